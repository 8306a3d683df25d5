// The plug-in, loaded like a host loads it, against real QNN libraries:
// they are older than what it requires, so initialisation must refuse them
// with their true version numbers, unload them, and leave the next
// initialisation clean. One case per configured SDK and library: the system
// library, the saver, and (aarch64) the HTP backend, each next to simulated
// libraries that pass.
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/qnn_sdk/sdk_libraries.h"
#include "tests/support/plugin_harness.h"

namespace vantro::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::Contains;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

std::string SimLibrary(const std::string& file) {
  return std::string(VANTRO_SIM_QNN_DIR) + "/" + file;
}

// "2.18.0" as a pattern.
std::string Escaped(const std::string& version) {
  return absl::StrReplaceAll(version, {{".", "\\."}});
}

// Which real library of an SDK stands in the library directory.
enum class RealLibrary { kSystem, kSaver, kHtp };

struct GateCase {
  RealSdk sdk;
  RealLibrary library;
};

void PrintTo(const GateCase& c, std::ostream* os);

std::string CaseName(const ::testing::TestParamInfo<GateCase>& info) {
  const char* library = info.param.library == RealLibrary::kSystem  ? "system"
                        : info.param.library == RealLibrary::kSaver ? "saver"
                                                                    : "htp";
  return absl::StrCat(info.param.sdk.name, "_", library);
}

void PrintTo(const GateCase& c, std::ostream* os) {
  *os << CaseName(::testing::TestParamInfo<GateCase>(c, 0));
}

std::vector<GateCase> GateCases() {
  std::vector<GateCase> cases;
  for (const RealSdk& sdk : RealSdks()) {
    cases.push_back({sdk, RealLibrary::kSystem});
    cases.push_back({sdk, RealLibrary::kSaver});
    if (sdk.has_htp) cases.push_back({sdk, RealLibrary::kHtp});
  }
  return cases;
}

class RealQnnVersionGateTest : public ::testing::TestWithParam<GateCase> {
 protected:
  void SetUp() override {
    LoadSdkRuntime(GetParam().sdk.lib_dir);
    vantro::sim::Reset();
    live_before_ = vantro::sim::LiveHandleCount();
  }

  std::string Real(const std::string& file) const { return GetParam().sdk.lib_dir + "/" + file; }

  // After a refused initialisation: nothing of `lib_dir` stays mapped, the
  // simulation holds no more handles than before, and initialising again
  // with the simulated libraries works.
  void ExpectCleanAfterRefusal(const std::string& lib_dir) {
    EXPECT_FALSE(MapsAnythingFrom(lib_dir)) << "a library of " << lib_dir << " stayed loaded";
    EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before_);
    PluginRoad road;
    CaptureStderr();
    EXPECT_EQ(road.Initialize(PayloadWithSimLibraries()), kVantroStatusOk);
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(log, Not(ContainsRegex("mismatched|not supported"))) << log;
    EXPECT_THAT(vantro::sim::LoadedLibraries(), Contains("QnnSystem.dll"));
    EXPECT_THAT(vantro::sim::LoadedLibraries(), Contains("QnnHtp.dll"));
  }

  int live_before_ = 0;
};

TEST_P(RealQnnVersionGateTest, RefusesTheRealLibraryWithItsTrueVersion) {
  const GateCase& c = GetParam();
  const std::string name = CaseName(::testing::TestParamInfo<GateCase>(c, 0));
  // The real library under the plug-in's file name, the others simulated
  // (and passing).
  std::map<std::string, std::string> links{{"QnnSystem.dll", SimLibrary("QnnSystem.dll")},
                                           {"QnnHtp.dll", SimLibrary("QnnHtp.dll")}};
  std::string payload;
  std::string what = "Qnn library";
  std::string version = c.sdk.core_version;
  std::string minimum = "2.41.0";
  switch (c.library) {
    case RealLibrary::kSystem:
      links["QnnSystem.dll"] = Real("libQnnSystem.so");
      what = "Qnn System library";
      version = c.sdk.system_version;
      minimum = "1.16.0";
      break;
    case RealLibrary::kSaver:
      links["QnnSaver.dll"] = Real("libQnnSaver.so");
      payload = absl::StrCat("saver_output_dir = \"", ScratchDir(name + "_output"), "\"\n");
      break;
    case RealLibrary::kHtp:
      links["QnnHtp.dll"] = Real("libQnnHtp.so");
      break;
  }
  const std::string lib_dir = LibraryDirWith(name, links);
  const std::string message =
      absl::StrCat(what, " version ", Escaped(version),
                   " is mismatched\\. The minimum supported version is ", Escaped(minimum), "\\.");
  PluginRoad road;
  CaptureStderr();
  EXPECT_NE(road.Initialize(absl::StrCat("qnn_lib_dir = \"", lib_dir, "\"\n", payload)),
            kVantroStatusOk);
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, ContainsRegex(absl::StrCat(
                       "ERROR: \\[qnn_manager:[0-9]+\\] ", message,
                       " Please make sure you have the correct library version\\.\n")))
      << log;
  // What a user sees, shown in the test's output.
  std::cout << log;
  ExpectCleanAfterRefusal(lib_dir);
}

INSTANTIATE_TEST_SUITE_P(Sdks, RealQnnVersionGateTest, ::testing::ValuesIn(GateCases()),
                         CaseName);

}  // namespace
}  // namespace vantro::testing
