// Unloading the plug-in right after an invoke under automatic voting in
// Burst, while its voting thread waits out the delayed down vote: nothing of
// the plug-in may run after its code is unmapped. The plug-in is loaded from
// a copy under a path of its own, so that dlclose really unmaps it (the
// harness keeps the built one loaded for the whole process). POSIX only.
// Unloading releases what the plug-in holds process-wide: the backend (with
// its controller's final down vote) and the manager, cycle after cycle.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_power_configs_htp.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/program_launch_support.h"
#include "vendors/qualcomm/backends/voting_thread.h"

// LeakSanitizer's check, present only in the sanitizer builds.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace vantro::testing {
namespace {

// Exit codes of the child that loads, invokes and unloads.
enum : int { kUnloadedCleanly = 0, kSetUpFailed = 2, kStillMapped = 3 };

// The child's whole run: load the copy, invoke, unload at once, then stay
// alive well past the down vote's delay. A voting thread left running wakes
// into unmapped code and kills the child.
[[noreturn]] void LoadInvokeUnloadAndWait(const std::string& path) {
  void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const VantroDispatchOperationTable* table =
      plugin == nullptr ? nullptr : QueryTable(dlsym(plugin, "VantroDispatchQueryInterface"));
  if (table == nullptr || !InvokeOnceInAutoBurst(*table)) {
    std::fprintf(stderr, "set-up failed\n");
    _exit(kSetUpFailed);
  }
  dlclose(plugin);
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    std::fprintf(stderr, "the copy stayed mapped after dlclose\n");
    _exit(kStillMapped);
  }
  std::fprintf(stderr, "unmapped\n");
  std::this_thread::sleep_for(4 * qnn::VotingThread::kDownVoteDelay);
  // No exit handlers: the unloaded copy's process-wide objects are gone
  // with it, and a leak check would only report them.
  _exit(kUnloadedCleanly);
}

// A copy of the built plug-in under a path of its own, named after `stem`.
std::filesystem::path CopyOfPlugin(const char* stem) {
  const std::filesystem::path copy = std::filesystem::path(::testing::TempDir()) /
                                     absl::StrCat(stem, "_", getpid(), ".so");
  std::filesystem::copy_file(VANTRO_PLUGIN_PATH, copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

TEST(PluginUnloadTest, UnloadingWithinTheDownVoteDelayLeavesNoVotingThreadRunning) {
  const ScopedReexecutingDeathTests reexecuting;
  const std::filesystem::path copy = CopyOfPlugin("VantroDispatch_Qualcomm_unload");
  vantro::sim::Reset();
  EXPECT_EXIT(LoadInvokeUnloadAndWait(copy.string()), ::testing::ExitedWithCode(kUnloadedCleanly),
              "unmapped");
  std::filesystem::remove(copy);
}

// Exit codes of the child that loads, infers and unloads in cycles.
enum : int { kReleased = 0, kHandlesLeft = 4, kNoFinalDownVote = 5, kMemoryLost = 6 };

// Whether `call` is an HTP down vote (the down list sleeps longest).
bool IsHtpDownVote(const vantro::sim::PowerConfigCall& call) {
  const auto records = vantro::sim::HtpPowerConfigs(call);
  return !records.empty() &&
         records[0].option == QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3 &&
         records[0].dcvsV3Config.sleepLatency == 65535;
}

// The child's whole run: cycles of load, one inference in Auto Burst on a
// thread that ends, unload at once. Each cycle must leave the plug-in
// unmapped, no QNN handle alive and the HTP voted down.
[[noreturn]] void LoadInferUnloadCycles(const std::string& path, int cycles) {
  const int live_before = vantro::sim::LiveHandleCount();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const VantroDispatchOperationTable* table =
        plugin == nullptr ? nullptr : QueryTable(dlsym(plugin, "VantroDispatchQueryInterface"));
    if (table == nullptr || !InvokeOnceInAutoBurst(*table)) {
      std::fprintf(stderr, "cycle %d: set-up failed\n", cycle);
      _exit(kSetUpFailed);
    }
    const size_t votes_before_unload = vantro::sim::PowerConfigCalls().size();
    dlclose(plugin);
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) {
      std::fprintf(stderr, "cycle %d: the copy stayed mapped after dlclose\n", cycle);
      _exit(kStillMapped);
    }
    if (vantro::sim::LiveHandleCount() != live_before) {
      std::fprintf(stderr, "cycle %d: %d QNN handles left alive\n", cycle,
                   vantro::sim::LiveHandleCount() - live_before);
      _exit(kHandlesLeft);
    }
    const std::vector<vantro::sim::PowerConfigCall> votes = vantro::sim::PowerConfigCalls();
    if (votes.size() <= votes_before_unload || !IsHtpDownVote(votes.back())) {
      std::fprintf(stderr, "cycle %d: no final down vote at unload\n", cycle);
      _exit(kNoFinalDownVote);
    }
  }
  // Under LeakSanitizer: what the unmapped copies allocated and did not
  // free is unreachable now, and reported.
  if (&__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0) {
    std::fprintf(stderr, "memory lost at unload\n");
    _exit(kMemoryLost);
  }
  std::fprintf(stderr, "released every cycle\n");
  _exit(kReleased);
}

TEST(PluginUnloadTest, UnloadingReleasesTheBackendAndManagerEveryCycle) {
  const ScopedReexecutingDeathTests reexecuting;
  const std::filesystem::path copy = CopyOfPlugin("VantroDispatch_Qualcomm_cycles");
  vantro::sim::Reset();
  EXPECT_EXIT(LoadInferUnloadCycles(copy.string(), 5), ::testing::ExitedWithCode(kReleased),
              "released every cycle");
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace vantro::testing
