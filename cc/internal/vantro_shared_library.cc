/*
 * Implements the SharedLibrary owner over a platform layer chosen at compile time, plus the string
 * rules of the Windows loader. Load goes through LoadImpl to PlatformOpen and keeps the path and
 * handle. SymbolAddress serves LookupSymbol through PlatformSymbol and leaves any failure text in
 * a per-thread string, which LookupSymbol reads back through LoaderErrorText. A move hands the
 * handle over and leaves the source kInvalid, so only one object closes it. The windows_loader
 * functions only compute strings: PlanOpen turns a path into open attempts, and the *Text
 * functions build messages.
 */
#include "cc/internal/vantro_shared_library.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"

namespace vantro {
namespace {

// The loader error text of the calling thread.
std::string& ThreadLoaderError() {
  // Per thread, so that a failure on one thread cannot overwrite the text another thread is about
  // to read.
  thread_local std::string text;
  return text;
}

}  // namespace
}  // namespace vantro

// Each platform file defines, in namespace vantro, PlatformOpen (dlopen),
// PlatformSymbol (dlsym), PlatformError (dlerror), PlatformClose,
// IsProgramModule, PlatformStopThreadsBeforeUnload,
// PlatformReleaseBeforeUnload, kThreadsHoldModule, PlatformHoldModule and
// PlatformEndThread; open and symbol
// failures leave their text in ThreadLoaderError().
#if defined(_WIN32)
#include "cc/internal/vantro_shared_library_windows.inc"
#else
#include "cc/internal/vantro_shared_library_posix.inc"
#endif

namespace vantro {

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : kind_(std::exchange(other.kind_, HandleKind::kInvalid)),
      path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)) {
  // A moved-from std::string is valid but unspecified; clearing it keeps the path empty, matching
  // kInvalid.
  other.path_.clear();
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  // Without this check, a self-move would unload the library and then take over the emptied
  // fields.
  if (this != &other) {
    Unload();
    kind_ = std::exchange(other.kind_, HandleKind::kInvalid);
    path_ = std::move(other.path_);
    other.path_.clear();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { Unload(); }

void SharedLibrary::Unload() {
  // Only kPath handles came from PlatformOpen; the kProgram sentinel and a handle to the program's
  // own module are never closed.
  if (kind_ == HandleKind::kPath && handle_ != nullptr && !IsProgramModule(handle_)) {
    PlatformClose(handle_);
  }
  // Reset happens even when nothing was closed, so a second Unload, or destroying a moved-from
  // object, does nothing.
  kind_ = HandleKind::kInvalid;
  path_.clear();
  handle_ = nullptr;
}

Expected<SharedLibrary> SharedLibrary::Load(absl::string_view path, int mode) {
  return LoadImpl(HandleKind::kPath, path, mode);
}

Expected<SharedLibrary> SharedLibrary::LoadImpl(HandleKind kind, absl::string_view path,
                                                int mode) {
  switch (kind) {
    case HandleKind::kInvalid:
      return Error(Status::DynamicLoadingFailure,
                   "This is a logic error. LoadImpl should not be called with "
                   "HandleKind::kInvalid");
    case HandleKind::kProgram:
      // The kProgram sentinel handle has no path, and Unload never closes it because its kind is
      // not kPath.
      return SharedLibrary(HandleKind::kProgram, std::string(), ProgramHandle());
    case HandleKind::kPath: {
      if (path.empty()) {
        return Error(Status::DynamicLoadingFailure,
                     "Cannot not load shared library: empty path.");
      }
      // A string_view need not end in a null, but PlatformOpen takes a C string; this copy also
      // becomes the stored path.
      std::string stored(path);
      void* handle = PlatformOpen(stored.c_str(), mode);
      if (handle == nullptr) {
        // The loader's error text is read straight after the failed open, before another loader
        // call can replace it.
        return Error(Status::DynamicLoadingFailure,
                     absl::StrCat("Could not load shared library ", stored, ": ",
                                  PlatformError(), "."));
      }
      return SharedLibrary(HandleKind::kPath, std::move(stored), handle);
    }
  }
  // A kind from a newer caller: nothing is opened and lookups fail.
  return SharedLibrary(kind, std::string(), nullptr);
}

void* SharedLibrary::SymbolAddress(const char* name) const {
  // Cleared first, so that a successful lookup leaves no stale text from an earlier failure.
  ThreadLoaderError().clear();
  // Checked here on every platform: a null handle means "search everything"
  // to glibc's dlsym, which must never stand in for a missing library.
  if (handle_ == nullptr || name == nullptr) {
    ThreadLoaderError() = "Invalid handle or symbol name";
    return nullptr;
  }
  return PlatformSymbol(handle_, name);
}

std::string SharedLibrary::LoaderErrorText() { return ThreadLoaderError(); }

void StopModuleThreadsBeforeUnload(void (*stop_threads)()) {
  PlatformStopThreadsBeforeUnload(stop_threads);
}

void ReleaseBeforeModuleUnload(void (*release)()) { PlatformReleaseBeforeUnload(release); }

bool ModuleThreadsHoldTheModule() { return kThreadsHoldModule; }

void* HoldModuleForThread() { return PlatformHoldModule(); }

void EndThreadReleasingModule(void* hold) { PlatformEndThread(hold); }

namespace windows_loader {

std::string ToBackslashes(absl::string_view path) {
  return absl::StrReplaceAll(path, {{"/", "\\"}});
}

// "dir\lib.so" gives "dir\lib.dll". "lib.so.1" is unchanged because the last ".so" is not at the
// end.
std::string FallbackName(absl::string_view path) {
  constexpr absl::string_view kSo = ".so";
  const size_t position = path.rfind(kSo);
  if (position != absl::string_view::npos && position + kSo.size() == path.size()) {
    return absl::StrCat(path.substr(0, position), ".dll");
  }
  return std::string(path);
}

// "C:\x" and "\\server\x" are absolute. "\x" and "C:x" are not, so they fall to the system search
// order.
bool IsAbsolutePath(absl::string_view path) {
  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && absl::ascii_isalpha(static_cast<unsigned char>(path[0])) &&
      path[1] == ':' && is_separator(path[2])) {
    return true;
  }
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// With mode 0, "d/lib.so" plans "d\lib.so" and then "d\lib.dll", both with kLoadLibrary. With
// kRtldNoLoad, both use kGetModuleHandleEx.
std::vector<OpenAttempt> PlanOpen(absl::string_view path, int mode) {
  auto call_for = [mode](const std::string& name) {
    if ((mode & kRtldNoLoad) != 0) return OpenCall::kGetModuleHandleEx;
    return IsAbsolutePath(name) ? OpenCall::kLoadLibraryEx : OpenCall::kLoadLibrary;
  };
  std::string native = ToBackslashes(path);
  std::string fallback = FallbackName(native);
  std::vector<OpenAttempt> attempts;
  attempts.push_back({native, call_for(native)});
  if (fallback != native) attempts.push_back({fallback, call_for(fallback)});
  return attempts;
}

std::string OpenFailureText(absl::string_view path, absl::string_view fallback,
                            absl::string_view system_message) {
  std::string text = absl::StrCat("Failed to load library '", path, "'");
  // The fallback is named only when it differs from the path, so a path without ".so" is not
  // reported twice.
  if (fallback != path) absl::StrAppend(&text, " or fallback '", fallback, "'");
  absl::StrAppend(&text, ": ", system_message);
  return text;
}

std::string SymbolFailureText(absl::string_view name, absl::string_view system_message) {
  return absl::StrCat("Failed to find symbol '", name, "': ", system_message);
}

std::string SystemMessageText(uint32_t code, const char* formatted) {
  // Code 0 is checked before the text, so it reads "No error" even when the system formatted
  // nothing.
  if (code == 0) return "No error";
  // The system may have no text for a code; say which code it was.
  if (formatted == nullptr) return absl::StrCat("Unknown error ", code);
  return std::string(absl::StripTrailingAsciiWhitespace(formatted));
}

}  // namespace windows_loader

}  // namespace vantro
