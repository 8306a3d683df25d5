// `vantro_runner doctor` on the SDK's real QNN libraries: they are older
// than the plug-in requires, and the doctor must say so with their true
// versions and the plug-in's own "mismatched" message, and exit non-zero.
#include "gmock/gmock.h"
#include "gtest/gtest.h"

#if !defined(VANTRO_RUNNER_PATH)
// The runner is not built (VANTRO_BUILD_TOOLS=OFF): nothing to check.
TEST(RealQnnDoctorTest, NeedsTheTools) { GTEST_SKIP() << "the runner is not built"; }
#else

#include <cstdio>
#include <filesystem>
#include <string>

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "tests/qnn_sdk/sdk_libraries.h"
#include "tests/support/runner_command.h"

namespace vantro::testing {
namespace {

using ::testing::HasSubstr;

constexpr char kSystemMismatch[] =
    "Qnn System library version 1.1.0 is mismatched. The minimum supported version is 1.16.0. "
    "Please make sure you have the correct library version.";

using DoctorRun = CommandResult;

// Runs the doctor; the real libraries find the SDK's own C++ runtime
// beside them.
DoctorRun RunDoctor(const std::string& arguments, bool quiet = false) {
  return RunBuiltRunner(absl::StrCat("LD_LIBRARY_PATH='", SdkLibraryDir(), "' "), "doctor",
                        arguments, quiet);
}

class RealQnnDoctorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(SdkLibrary("libQnnSystem.so"))) {
      GTEST_SKIP() << "no real QnnSystem library in " << SdkLibraryDir();
    }
  }
};

TEST_F(RealQnnDoctorTest, RefusesTheRealSystemLibraryNamingItsVersion) {
  const std::string lib_dir =
      LibraryDirWith("doctor_real_system",
                     {{"QnnSystem.dll", SdkLibrary("libQnnSystem.so")},
                      {"QnnHtp.dll", std::string(VANTRO_SIM_QNN_DIR) + "/QnnHtp.dll"}});
  const std::string arguments = absl::StrCat("--qnn-lib-dir '", lib_dir, "'");
  const DoctorRun run = RunDoctor(arguments);
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr(absl::StrCat("  found:    ", lib_dir, "/QnnSystem.dll -> ")));
  EXPECT_THAT(run.output,
              HasSubstr("  system API:  1.1.0 (the plug-in requires 1.16.0): mismatched\n"));
  EXPECT_THAT(run.output, HasSubstr(absl::StrCat("    \"", kSystemMismatch, "\"\n")));
  EXPECT_THAT(run.output,
              HasSubstr(absl::StrCat("verdict: refused: QnnSystem.dll: ", kSystemMismatch)));
  // The plug-in itself, asked through its export, refuses with the same text.
  EXPECT_THAT(run.output, ::testing::ContainsRegex("ERROR: \\[qnn_manager:[0-9]+\\] Qnn System "
                                                   "library version 1\\.1\\.0 is mismatched"));
  EXPECT_THAT(run.output, HasSubstr("  initialize: failed ("));

  const DoctorRun json = RunDoctor(arguments + " --json", /*quiet=*/true);
  EXPECT_NE(json.exit_code, 0);
  const nlohmann::json j = nlohmann::json::parse(json.output, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << json.output;
  EXPECT_EQ(j["ready"], false);
  const nlohmann::json& gate = j["libraries"][0]["gates"][0];
  EXPECT_EQ(gate["verdict"], "mismatched");
  EXPECT_EQ(gate["message"], kSystemMismatch);
  EXPECT_EQ(gate["version"], nlohmann::json({{"major", 1}, {"minor", 1}, {"patch", 0}}));
}

// The SDK root itself, as a user would point at it: the system library is
// too old, and the SDK ships no HTP backend library for this platform.
TEST_F(RealQnnDoctorTest, AnOldSdkRootIsRefusedNamingItsVersions) {
  const std::string root = std::filesystem::path(SdkLibraryDir()).parent_path().parent_path();
  const DoctorRun run = RunDoctor(absl::StrCat("--qnn-sdk-root '", root, "'"));
  EXPECT_NE(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("1.1.0 (the plug-in requires 1.16.0): mismatched"));
  EXPECT_THAT(run.output, HasSubstr(kSystemMismatch));
}

}  // namespace
}  // namespace vantro::testing

#endif  // VANTRO_RUNNER_PATH
