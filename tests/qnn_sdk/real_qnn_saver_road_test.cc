// The plug-in's whole road, driven like a host drives it, recorded by
// Qualcomm's real saver (SDK 2.25, this platform's): the test shim stands
// under the saver's file name, forwards every call to it and presents only
// the versions the plug-in requires. The recording must hold exactly what
// the host and the model gave (tests/qnn_sdk/saver_road.h).
#include <optional>
#include <string>

#include "absl/strings/str_cat.h"
#include "cc/internal/vantro_environment.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/qnn_sdk/saver_road.h"
#include "tests/qnn_sdk/sdk_libraries.h"
#include "tests/support/environment_test_support.h"

namespace vantro::testing {
namespace {

class RealSaverRoadTest : public ::testing::TestWithParam<SaverRoad> {
 protected:
  void SetUp() override {
    LoadSdkRuntime(VANTRO_QNN_SDK_2_25_LIB_DIR);
    vantro::sim::Reset();
    saved_target_ = ReadEnvironmentVariable(kSaverShimTarget);
    ASSERT_TRUE(WriteEnvironmentVariable(
        kSaverShimTarget, absl::StrCat(VANTRO_QNN_SDK_2_25_LIB_DIR, "/libQnnSaver.so").c_str()));
  }
  void TearDown() override {
    EXPECT_TRUE(SetOrRemoveEnvironmentVariable(kSaverShimTarget, saved_target_));
  }

  std::optional<std::string> saved_target_;
};

TEST_P(RealSaverRoadTest, RecordsWhatTheHostAndTheModelGave) {
  const SaverRoad& road = GetParam();
  const std::string lib_dir = LibraryDirWith(
      road.name, {{"QnnSystem.dll", std::string(VANTRO_SIM_QNN_DIR) + "/QnnSystem.dll"},
                  {"QnnSaver.dll", VANTRO_SAVER_SHIM_PATH}});
  RunSaverRoadAndCheckRecording(road, lib_dir, ScratchDir(absl::StrCat(road.name, "_output")));
}

INSTANTIATE_TEST_SUITE_P(Roads, RealSaverRoadTest, ::testing::ValuesIn(SaverRoads()),
                         [](const ::testing::TestParamInfo<SaverRoad>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantro::testing
