// Starting this build's own programs from a test: the runner, or the test
// program itself for death tests that re-execute it. A cross build's
// programs run under an emulator (qemu-user for the ARM64 build); without a
// binfmt handler for their architecture the kernel cannot start them, so
// whatever a test starts goes through the same emulator ctest uses.
#ifndef VANTRO_TESTS_SUPPORT_PROGRAM_LAUNCH_SUPPORT_H_
#define VANTRO_TESTS_SUPPORT_PROGRAM_LAUNCH_SUPPORT_H_

#include <string>
#include <vector>

namespace vantro::testing {

// The words that start one of this build's programs before its path: empty
// for a native build, the emulator's command for a cross build.
const std::vector<std::string>& ProgramLauncher();

// A shell command that starts `program`, launcher included, every word
// single-quoted; arguments are appended by the caller.
std::string ShellCommandFor(const std::string& program);

// For its lifetime, death tests run in the "threadsafe" style: the child
// re-executes this test program (through the launcher), so it starts with a
// fresh loader state and none of the parent's threads.
class ScopedReexecutingDeathTests {
 public:
  ScopedReexecutingDeathTests();
  ~ScopedReexecutingDeathTests();
  ScopedReexecutingDeathTests(const ScopedReexecutingDeathTests&) = delete;
  ScopedReexecutingDeathTests& operator=(const ScopedReexecutingDeathTests&) = delete;

 private:
  std::string saved_style_;
};

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_SUPPORT_PROGRAM_LAUNCH_SUPPORT_H_
