/*
 * Turns the build-time emulator setting into the words that launch this build's programs and into
 * quoted shell commands. A scoped guard switches death tests to re-executing the test program
 * through those words and restores the previous style afterwards.
 */
#include "tests/support/program_launch_support.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"

#ifndef VANTRO_TEST_EMULATOR
// Undefined means a native build with no launcher words.
#define VANTRO_TEST_EMULATOR ""
#endif

namespace vantro::testing {

const std::vector<std::string>& ProgramLauncher() {
  static const std::vector<std::string> words =
      absl::StrSplit(VANTRO_TEST_EMULATOR, ' ', absl::SkipEmpty());
  return words;
}

std::string ShellCommandFor(const std::string& program) {
  std::vector<std::string> words = ProgramLauncher();
  words.push_back(program);
  // For launcher {"qemu"} and program "/t/x" this yields 'qemu' '/t/x'.
  return absl::StrCat("'", absl::StrJoin(words, "' '"), "'");
}

ScopedReexecutingDeathTests::ScopedReexecutingDeathTests()
    : saved_style_(GTEST_FLAG_GET(death_test_style)) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  // The child is started with these words, GoogleTest's own flags appended.
  if (!ProgramLauncher().empty()) {
    std::vector<std::string> argv = ProgramLauncher();
    const std::vector<std::string> own = ::testing::internal::GetArgvs();
    // Launcher words come first, then the test program's own argv, so the child starts under the
    // emulator.
    argv.insert(argv.end(), own.begin(), own.end());
    ::testing::internal::SetInjectableArgvs(argv);
  }
#endif
}

ScopedReexecutingDeathTests::~ScopedReexecutingDeathTests() {
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  // Cleared only when set, matching the constructor.
  if (!ProgramLauncher().empty()) ::testing::internal::ClearInjectableArgvs();
#endif
  GTEST_FLAG_SET(death_test_style, saved_style_);
}

}  // namespace vantro::testing
