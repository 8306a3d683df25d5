// FreeLibrary of the plug-in DLL, cycle after cycle: the detach
// notification releases the installed backend and manager (the
// controller's final down vote, every QNN handle freed). Under automatic
// voting a running voting thread holds the DLL, so the unload happens when
// that thread, idle after its last vote, ends and hands the DLL back.
// A copy under another file name is loaded, so that FreeLibrary really
// unloads it (the harness keeps the built DLL loaded).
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
#include "tests/support/sim_backend_support.h"

namespace vantro::testing {
namespace {

// A copy of the built plug-in named `file_name` beside it, as a Windows
// path; empty (with a test failure) when it cannot be made.
std::string CopyOfPlugin(const char* file_name) {
  std::filesystem::path copy = std::filesystem::path(VANTRO_PLUGIN_PATH);
  copy.replace_filename(file_name);
  // The copy an earlier run left; MinGW's copy_file does not overwrite.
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

// Load, one inference in Burst on a thread that ends, FreeLibrary: the DLL
// is unmapped (at once under manual control, which votes on the calling
// thread; once the voting thread has ended under automatic control), live
// QNN handles are back where they were and the last vote is the down vote.
TEST(WindowsPluginUnloadTest, FreeLibraryReleasesTheBackendAndManagerEveryCycle) {
  struct Case {
    const char* name;
    const char* file_name;
    bool automatic;
  };
  const Case cases[] = {
      {"manual Burst", "VantroDispatch_Qualcomm_manual.dll", false},
      {"Auto Burst", "VantroDispatch_Qualcomm_auto.dll", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = CopyOfPlugin(c.file_name);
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
      bool invoked = false;
      std::thread host([&] { invoked = InvokeOnceInBurst(*table, c.automatic); });
      host.join();
      ASSERT_TRUE(invoked);
      const size_t votes_before_unload = vantro::sim::PowerConfigCalls().size();

      EXPECT_TRUE(FreeLibrary(plugin));
      if (!c.automatic) {
        EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the plug-in stayed loaded";
      }
      ASSERT_TRUE(WaitUntil([&] { return GetModuleHandleA(path.c_str()) == nullptr; },
                            std::chrono::seconds(30)))
          << "the plug-in stayed loaded";
      EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before);
      const std::vector<vantro::sim::PowerConfigCall> votes = vantro::sim::PowerConfigCalls();
      ASSERT_GT(votes.size(), votes_before_unload) << "no vote after the unload began";
      const auto records = vantro::sim::HtpPowerConfigs(votes.back());
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records[0].dcvsV3Config.sleepLatency, 65535u)
          << "the last vote is not the down vote";
    }
    std::error_code error;
    std::filesystem::remove(path, error);
  }
}

}  // namespace
}  // namespace vantro::testing
