// Qualcomm's real saver for Windows (QnnSaver.dll of SDK 2.25, an MSVC
// build) under the plug-in DLL, loaded the way a Windows host loads it:
// the plug-in must refuse it naming its true core version and unload it,
// and, behind the test shim that presents the versions the plug-in
// requires, record the plug-in's whole road (tests/qnn_sdk/saver_road.h).
// Library directories hold copies: the plug-in finds its libraries by file
// name in one directory.
#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "cc/internal/vantro_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/qnn_sdk/saver_road.h"
#include "tests/support/environment_test_support.h"
#include "tests/support/plugin_harness.h"

namespace vantro::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// `path` as the system spells it in full (a drive, backslashes).
std::string FullPath(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(buffer, length);
}

std::string RealSaver() { return FullPath(VANTRO_QNN_SDK_2_25_WINDOWS_SAVER); }

// A fresh directory `name` under this build tree holding copies: file
// name -> source path. Returned as a full path with forward slashes (as
// the options text takes it: a backslash there starts an escape).
std::string LibraryDirWith(const std::string& name,
                           const std::map<std::string, std::string>& copies) {
  const fs::path directory = fs::path(VANTRO_WINDOWS_REAL_QNN_SCRATCH_DIR) / name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const auto& [file, source] : copies) {
    fs::copy_file(source, directory / file);
    // A copy keeps a read-only source's attribute, and Windows refuses to
    // delete a read-only file: the next run could not empty the directory.
    fs::permissions(directory / file, fs::perms::owner_write, fs::perm_options::add);
  }
  return absl::StrReplaceAll(FullPath(directory.string()), {{"\\", "/"}});
}

std::string SimLibrary(const std::string& file) {
  return absl::StrCat(VANTRO_SIM_QNN_DIR, "/", file);
}

TEST(WindowsRealQnnTest, RefusesTheRealSaverWithItsCoreVersionAndUnloadsIt) {
  vantro::sim::Reset();
  const int live_before = vantro::sim::LiveHandleCount();
  const std::string lib_dir = LibraryDirWith(
      "real_saver", {{"QnnSystem.dll", SimLibrary("QnnSystem.dll")}, {"QnnSaver.dll", RealSaver()}});
  const std::string output_dir = LibraryDirWith("real_saver_output", {});
  {
    PluginRoad road;
    CaptureStderr();
    EXPECT_NE(road.Initialize(absl::StrCat("qnn_lib_dir = \"", lib_dir, "\"\nsaver_output_dir = \"",
                                           output_dir, "\"\n")),
              kVantroStatusOk);
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Qnn library version 2.18.0 is mismatched. The minimum supported "
                               "version is 2.41.0. Please make sure you have the correct library "
                               "version.\n"))
        << log;
  }
  EXPECT_EQ(GetModuleHandleA(FullPath(lib_dir + "/QnnSaver.dll").c_str()), nullptr)
      << "the real saver stayed loaded";
  EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before);

  PluginRoad road;
  CaptureStderr();
  EXPECT_EQ(road.Initialize(PayloadWithSimLibraries()), kVantroStatusOk);
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, Not(HasSubstr("mismatched"))) << log;
  EXPECT_THAT(vantro::sim::LoadedLibraries(), Contains("QnnHtp.dll"));
}

class WindowsRealSaverRoadTest : public ::testing::TestWithParam<SaverRoad> {
 protected:
  void SetUp() override {
    vantro::sim::Reset();
    saved_target_ = ReadEnvironmentVariable(kSaverShimTarget);
    ASSERT_TRUE(WriteEnvironmentVariable(kSaverShimTarget, RealSaver().c_str()));
  }
  void TearDown() override {
    EXPECT_TRUE(SetOrRemoveEnvironmentVariable(kSaverShimTarget, saved_target_));
  }

  std::optional<std::string> saved_target_;
};

TEST_P(WindowsRealSaverRoadTest, RecordsWhatTheHostAndTheModelGave) {
  const SaverRoad& road = GetParam();
  const std::string lib_dir =
      LibraryDirWith(road.name, {{"QnnSystem.dll", SimLibrary("QnnSystem.dll")},
                                 {"QnnSaver.dll", VANTRO_SAVER_SHIM_PATH}});
  const std::string output_dir = LibraryDirWith(absl::StrCat(road.name, "_output"), {});
  RunSaverRoadAndCheckRecording(road, lib_dir, output_dir);
}

INSTANTIATE_TEST_SUITE_P(Roads, WindowsRealSaverRoadTest, ::testing::ValuesIn(SaverRoads()),
                         [](const ::testing::TestParamInfo<SaverRoad>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantro::testing
