// The shared-library loader: owns one library opened at run time, resolves
// its symbols to typed function pointers and unloads it when it goes. It is
// written against dlopen/dlsym/dlerror; a Windows build supplies those itself
// over the Windows module calls (vantro_shared_library_windows.inc).
#ifndef VANTRO_CC_INTERNAL_VANTRO_SHARED_LIBRARY_H_
#define VANTRO_CC_INTERNAL_VANTRO_SHARED_LIBRARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "cc/vantro_expected.h"

namespace vantro {

// Mode bits for SharedLibrary::Load, in glibc's dlopen values whatever the
// platform, so callers compute the same mode everywhere. The Windows layer
// honours only kRtldNoLoad.
inline constexpr int kRtldLazy = 0x1;
inline constexpr int kRtldNoLoad = 0x4;
inline constexpr int kRtldDeepBind = 0x8;
inline constexpr int kRtldGlobal = 0x100;

// What a SharedLibrary refers to.
enum class HandleKind : int32_t {
  kInvalid = 0,  // no library: the default and moved-from state
  kPath = 1,     // opened from a path
  kProgram = 2,  // the running program itself (native handle -1)
};

// Owns one library opened at run time. Move-only; destruction unloads.
class SharedLibrary {
 public:
  // The native handle that stands for the running program's own module.
  static void* ProgramHandle() { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }

  SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&& other) noexcept;
  // Unloads what this object held, then takes over `other`'s library.
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  ~SharedLibrary();

  // Opens the library at `path` with `mode` (kRtld* bits).
  [[nodiscard]] static Expected<SharedLibrary> Load(absl::string_view path, int mode);
  // Opens a library of `kind`; kPath opens `path`, kProgram refers to the
  // running program (path and mode unused).
  [[nodiscard]] static Expected<SharedLibrary> LoadImpl(HandleKind kind, absl::string_view path,
                                                        int mode);

  // Resolves `name` to a function pointer of type F.
  template <typename F>
  [[nodiscard]] Expected<F> LookupSymbol(const char* name) const {
    void* address = SymbolAddress(name);
    if (address == nullptr) {
      return LocatedError(Status::DynamicLoadingFailure,
                          absl::StrCat("Could not load symbol ", name == nullptr ? "" : name,
                                       ": ", LoaderErrorText(), "."),
                          kSourcePath, __LINE__);
    }
    return reinterpret_cast<F>(address);
  }

  HandleKind kind() const { return kind_; }
  // The path exactly as passed to Load; empty unless kind() is kPath.
  const std::string& path() const { return path_; }
  void* handle() const { return handle_; }

  // The calling thread's loader error text: cleared by every open and every
  // symbol lookup, left holding the explanation of the last failure.
  static std::string LoaderErrorText();

 private:
  static constexpr char kSourcePath[] = "cc/internal/vantro_shared_library";

  SharedLibrary(HandleKind kind, std::string path, void* handle)
      : kind_(kind), path_(std::move(path)), handle_(handle) {}

  // dlsym on this library's handle; null (with the loader error text set)
  // when the symbol or the library is missing.
  void* SymbolAddress(const char* name) const;
  // Unloads a library opened from a path and returns to kInvalid.
  void Unload();

  HandleKind kind_ = HandleKind::kInvalid;
  std::string path_;
  void* handle_ = nullptr;
};

// Keeps the threads this module starts from running its code after the
// module is unloaded; `stop_threads` stops and joins them. POSIX calls it
// when the module's statics are destroyed (at dlclose, or at exit). Windows
// destroys them under the loader lock, where a join never returns, so there
// it is never called: each thread holds the module instead (see
// HoldModuleForThread), and the module unloads once the last has ended.
// Calling again replaces `stop_threads`.
void StopModuleThreadsBeforeUnload(void (*stop_threads)());

// Whether the threads this module starts hold it loaded while they run
// (Windows). Such a thread must end by itself, through
// EndThreadReleasingModule, for a FreeLibrary of the host to take effect.
bool ModuleThreadsHoldTheModule();

// What a new thread of this module holds while it runs, taken on the
// starting thread before the thread exists: on Windows a reference to the
// module, so that a FreeLibrary leaves it mapped until the thread ends; null
// on POSIX, where the unload stops and joins the threads instead.
[[nodiscard]] void* HoldModuleForThread();

// The last act of a thread started with `hold`: on Windows the thread ends
// and hands back its reference in one call (FreeLibraryAndExitThread), so
// no code of the module runs after the module may be unmapped; never
// returns there. With a null `hold` (POSIX) it returns, and the thread
// returns normally.
void EndThreadReleasingModule(void* hold);

// Has `release` run when the host unloads this module while the process
// goes on, before the module's threads are stopped and its statics are
// destroyed; never at process exit, where the libraries `release` would call
// may already be finalised. Windows tells the two apart by DllMain's detach
// notification. POSIX has no such notification: `release` runs from a
// destructor function, which dlclose calls before the module's atexit
// handlers and exit calls after all of them, so a handler registered here
// (after the program started) marks the exit first. A module that stays
// mapped (on Windows held by a running thread of its own until that thread
// ends; on POSIX kept by another reference or by a live thread's
// thread-local objects) is not unloaded, and nothing runs yet.
// Calling again replaces `release`.
void ReleaseBeforeModuleUnload(void (*release)());

// The plain string rules of the Windows loader layer. They are compiled on
// every platform so that they can be checked where the tests run.
namespace windows_loader {

// How one attempt to open a module is made.
enum class OpenCall {
  kGetModuleHandleEx,  // RTLD_NOLOAD: only an already loaded module
  kLoadLibraryEx,      // absolute path, LOAD_WITH_ALTERED_SEARCH_PATH
  kLoadLibrary,        // any other path: the system's search order
};

struct OpenAttempt {
  std::string name;
  OpenCall call;
};

// Every "/" replaced by a backslash.
std::string ToBackslashes(absl::string_view path);
// `path` with a final ".so" replaced by ".dll"; `path` itself otherwise.
std::string FallbackName(absl::string_view path);
// A drive letter, ":" and a separator, or a root of two separators.
bool IsAbsolutePath(absl::string_view path);
// The attempts dlopen makes for `path` and `mode`, in order: the path in
// backslash form, then its fallback name when that differs.
std::vector<OpenAttempt> PlanOpen(absl::string_view path, int mode);
// The error text of a failed open of `path` (backslash form) whose fallback
// is `fallback` (equal to `path` when there is none).
std::string OpenFailureText(absl::string_view path, absl::string_view fallback,
                            absl::string_view system_message);
// The error text of a symbol that could not be found.
std::string SymbolFailureText(absl::string_view name, absl::string_view system_message);
// The system message of an error code: "No error" for 0, else the text the
// system formatted (null when it had none) with trailing white space removed.
std::string SystemMessageText(uint32_t code, const char* formatted);

}  // namespace windows_loader

}  // namespace vantro

#endif  // VANTRO_CC_INTERNAL_VANTRO_SHARED_LIBRARY_H_
