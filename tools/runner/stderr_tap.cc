#include "tools/runner/stderr_tap.h"

#include <cstdio>
#include <utility>

#include "absl/strings/string_view.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace vantro::runner {
namespace {

// Written into the pipe by Cut() and taken out by the reader: never passed
// through. Record separators do not occur in the plug-in's log text.
constexpr absl::string_view kMarker = "\x1e" "vantro-runner-cut" "\x1e";

#if !defined(_WIN32)
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}
#endif

}  // namespace

Expected<std::unique_ptr<StderrTap>> StderrTap::Open() {
#if defined(_WIN32)
  return Error(Status::Unsupported, "reading the plug-in's log needs POSIX pipes");
#else
  std::unique_ptr<StderrTap> tap(new StderrTap());
  int fds[2];
  if (::pipe(fds) != 0) {
    return Error(Status::RuntimeFailure,
                 std::string("cannot make a pipe for the standard error stream: ") +
                     std::strerror(errno));
  }
  std::fflush(stderr);
  tap->saved_fd_ = ::dup(2);
  if (tap->saved_fd_ < 0 || ::dup2(fds[1], 2) < 0) {
    const std::string reason = std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    if (tap->saved_fd_ >= 0) ::close(tap->saved_fd_);
    tap->saved_fd_ = -1;
    return Error(Status::RuntimeFailure,
                 "cannot redirect the standard error stream: " + reason);
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  tap->read_fd_ = fds[0];
  tap->write_fd_ = fds[1];
  tap->reader_ = std::thread([t = tap.get()] { t->Read(); });
  return tap;
#endif
}

StderrTap::~StderrTap() {
#if !defined(_WIN32)
  std::fflush(stderr);
  // Descriptor 2 back to the original stream; closing the last write end
  // ends the reader once it has passed everything through.
  ::dup2(saved_fd_, 2);
  ::close(write_fd_);
  if (reader_.joinable()) reader_.join();
  ::close(read_fd_);
  ::close(saved_fd_);
#endif
}

std::string StderrTap::Cut() {
#if defined(_WIN32)
  return "";
#else
  std::fflush(stderr);
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t mark = ++marks_sent_;
  lock.unlock();
  WriteAll(write_fd_, kMarker.data(), kMarker.size());
  lock.lock();
  marked_.wait(lock, [&] { return marks_seen_ >= mark; });
  return std::exchange(completed_, std::string());
#endif
}

void StderrTap::Read() {
#if !defined(_WIN32)
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(read_fd_, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      WriteAll(saved_fd_, pending_.data(), pending_.size());
      pending_.clear();
      marks_seen_ = marks_sent_;  // nobody waits past the end
      marked_.notify_all();
      return;
    }
    pending_.append(chunk, static_cast<size_t>(n));
    // Pass through and keep everything up to the next marker; a marker
    // split across reads waits for its rest.
    for (;;) {
      const size_t at = pending_.find(kMarker.data(), 0, kMarker.size());
      if (at == std::string::npos) {
        size_t keep = pending_.size();
        const size_t start = pending_.rfind(kMarker[0]);
        if (start != std::string::npos && pending_.size() - start < kMarker.size() &&
            kMarker.substr(0, pending_.size() - start) == absl::string_view(pending_).substr(start)) {
          keep = start;
        }
        WriteAll(saved_fd_, pending_.data(), keep);
        segment_.append(pending_, 0, keep);
        pending_.erase(0, keep);
        break;
      }
      WriteAll(saved_fd_, pending_.data(), at);
      segment_.append(pending_, 0, at);
      pending_.erase(0, at + kMarker.size());
      completed_ += std::exchange(segment_, std::string());
      ++marks_seen_;
      marked_.notify_all();
    }
  }
#endif
}

}  // namespace vantro::runner
