// Listens to the process's standard error stream while still passing it
// through: the runner reads the plug-in's own log lines (its profiling
// statistics) this way, with no side channel into the plug-in or QNN.
//
// While a tap is open, file descriptor 2 is a pipe; a reader thread copies
// everything to the original stream and keeps a copy. Cut() returns what
// was written since the previous cut, with everything written before the
// call included (it waits for the reader to catch up).
#ifndef VANTRO_TOOLS_RUNNER_STDERR_TAP_H_
#define VANTRO_TOOLS_RUNNER_STDERR_TAP_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

#include "cc/vantro_expected.h"

namespace vantro::runner {

class StderrTap {
 public:
  // Redirects the standard error stream into the tap. Fails where pipes
  // cannot be made (or on platforms without them).
  [[nodiscard]] static Expected<std::unique_ptr<StderrTap>> Open();

  StderrTap(const StderrTap&) = delete;
  StderrTap& operator=(const StderrTap&) = delete;
  // Restores the original stream; text not yet cut is passed through only.
  ~StderrTap();

  // The text written to the standard error stream since the last cut.
  std::string Cut();

 private:
  StderrTap() = default;
  void Read();

  int saved_fd_ = -1;  // the original stream
  int read_fd_ = -1;
  int write_fd_ = -1;  // what descriptor 2 now is
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable marked_;
  std::string pending_;   // read, not yet cut
  std::string segment_;    // read since the last marker
  std::string completed_;  // ended by a marker, waiting for Cut
  uint64_t marks_seen_ = 0;
  uint64_t marks_sent_ = 0;
};

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_STDERR_TAP_H_
