// FreeLibrary of the plug-in DLL right after an invoke under automatic
// voting in Burst, while its voting thread waits out the delayed down vote.
// Windows runs a DLL's static destructors under the loader lock, where the
// thread cannot be joined, so the DLL pins itself when a voting thread
// starts: it stays mapped, and the thread that wakes later runs its code.
// A copy under another file name is loaded, so that FreeLibrary would really
// unload it (the harness keeps the built DLL loaded).
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "c/vantro_dispatch.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_power_configs_htp.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/plugin_harness.h"
#include "vendors/qualcomm/backends/voting_thread.h"

namespace vantro::testing {
namespace {

// A copy of the built plug-in named `file_name` beside it, as a Windows
// path; empty (with a test failure) when it cannot be made.
std::string CopyOfPlugin(const char* file_name) {
  std::filesystem::path copy = std::filesystem::path(VANTRO_PLUGIN_PATH);
  copy.replace_filename(file_name);
  // The copy an earlier run left (the pin holds it only while that run
  // lives); MinGW's copy_file does not overwrite.
  std::error_code error;
  std::filesystem::remove(copy, error);
  std::filesystem::copy_file(VANTRO_PLUGIN_PATH, copy, error);
  EXPECT_FALSE(error) << error.message();
  if (error) return "";
  std::string path = copy.string();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(WindowsPluginUnloadTest, FreeLibraryWithinTheDownVoteDelayLeavesThePluginMapped) {
  const std::string path = CopyOfPlugin("VantroDispatch_Qualcomm_unload.dll");
  ASSERT_FALSE(path.empty());

  vantro::sim::Reset();
  HMODULE plugin = LoadLibraryA(path.c_str());
  ASSERT_NE(plugin, nullptr) << "LoadLibraryA failed: " << GetLastError();
  const VantroDispatchOperationTable* table = QueryTable(
      reinterpret_cast<void*>(GetProcAddress(plugin, "VantroDispatchQueryInterface")));
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(InvokeOnceInAutoBurst(*table));

  EXPECT_TRUE(FreeLibrary(plugin));
  EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "the plug-in was unloaded";
  // A voting thread left running in unloaded code would fault in this wait
  // and end the test program.
  std::this_thread::sleep_for(4 * qnn::VotingThread::kDownVoteDelay);
}

// FreeLibrary of a plug-in that started no voting thread (Burst under
// manual control votes on the calling thread) really unloads it, and the
// detach notification releases the installed backend and manager: the
// controller's final down vote, every QNN handle freed. Cycle after cycle.
TEST(WindowsPluginUnloadTest, FreeLibraryReleasesTheBackendAndManagerEveryCycle) {
  const std::string path = CopyOfPlugin("VantroDispatch_Qualcomm_cycles.dll");
  ASSERT_FALSE(path.empty());

  vantro::sim::Reset();
  const int live_before = vantro::sim::LiveHandleCount();
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    HMODULE plugin = LoadLibraryA(path.c_str());
    ASSERT_NE(plugin, nullptr) << "LoadLibraryA failed: " << GetLastError();
    const VantroDispatchOperationTable* table = QueryTable(
        reinterpret_cast<void*>(GetProcAddress(plugin, "VantroDispatchQueryInterface")));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(InvokeOnceInBurst(*table, /*automatic=*/false));
    const size_t votes_before_unload = vantro::sim::PowerConfigCalls().size();

    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the plug-in stayed loaded";
    EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before);
    const std::vector<vantro::sim::PowerConfigCall> votes = vantro::sim::PowerConfigCalls();
    ASSERT_GT(votes.size(), votes_before_unload) << "no vote at unload";
    const auto records = vantro::sim::HtpPowerConfigs(votes.back());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].dcvsV3Config.sleepLatency, 65535u)
        << "the last vote is not the down vote";
  }
  std::error_code error;
  std::filesystem::remove(path, error);
}

}  // namespace
}  // namespace vantro::testing
