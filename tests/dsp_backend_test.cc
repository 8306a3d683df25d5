// The DSP backend and its performance control against the simulated QNN:
// Init's failures, protection-domain configs, the up and down lists per mode
// as the DSP infrastructure received them, Auto voting, mode changes,
// teardown and the graph configuration.
#include "vendors/qualcomm/backends/dsp_backend.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DSP/QnnDspDevice.h"
#include "DSP/QnnDspGraph.h"
#include "DSP/QnnDspProperty.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_power_configs_dsp.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/racing_infrastructure.h"
#include "tests/support/sim_backend_support.h"
#include "vendors/qualcomm/backends/dsp_perf_control.h"
#include "vendors/qualcomm/backends/qnn_log.h"
#include "vendors/qualcomm/backends/qnn_options.h"

namespace qnn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using vantro::testing::CallsAmong;
using vantro::testing::ExpectOneTimeCreationUnderTwoThreads;
using vantro::testing::RacingInfrastructure;
using vantro::testing::ScopedQnnLogLevel;
using vantro::testing::SimCoreApi;
using vantro::testing::StderrCapture;
using vantro::testing::WaitUntil;

// An hour of voting delay, so a delayed down vote never lands while a test runs; a down vote that
// arrives anyway shows it was not delayed.
constexpr auto kForever = std::chrono::hours(1);
// The list the sim records for a down vote, in the "(option,value)" form AppliedLists writes;
// tests expect it at teardown, from Auto down votes and for an unknown mode on a fresh controller.
const char kDown[] = "(2,2000) (5,48) (5,64) (5,64) (1,1) (4,4)";

// Turns each setPowerConfig call the sim recorded into one string, its configs written as
// "(option,value)" and joined by spaces, in call order, so a whole vote compares as one string;
// any call recorded as HTP fails the test.
std::vector<std::string> AppliedLists() {
  std::vector<std::string> lists;
  for (const auto& call : vantro::sim::PowerConfigCalls()) {
    EXPECT_FALSE(call.htp);
    std::vector<std::string> parts;
    // Each call's config records are read back as DSP power configs.
    for (const QnnDspPerfInfrastructure_PowerConfig_t& config : vantro::sim::DspPowerConfigs(call)) {
      // Every member of the union is the one value word.
      parts.push_back(absl::StrFormat("(%u,%u)", static_cast<uint32_t>(config.config),
                                      config.dcvsEnableConfig));
    }
    // One string per call; a call with no configs gives an empty string.
    lists.push_back(absl::StrJoin(parts, " "));
  }
  return lists;
}

// Each test starts from a reset sim and the live handle count at that point, so Init failures and
// teardown can be checked for leaked handles.
class DspBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantro::sim::Reset();
    live_before_ = vantro::sim::LiveHandleCount();
  }
  // The sim's core API for the DSP library, used by every backend built here.
  const qnn::QnnApi* Api() { return SimCoreApi(vantro::sim::Library::kDsp); }

  // Sets backend type, mode and control, builds the backend with the given voting delay and runs
  // Init; a failing Init fails the test but the backend is still returned.
  std::unique_ptr<DspBackend> NewBackend(DspPerformanceMode mode, PerfCtrlMode control,
                                         VotingThread::Clock::duration delay = kForever) {
    Options options;
    options.SetBackendType(BackendType::kDsp);
    options.SetDspPerformanceMode(mode);
    options.SetDspPerfCtrlMode(control);
    auto backend = std::make_unique<DspBackend>(Api(), delay);
    EXPECT_TRUE(backend->Init(options, std::nullopt));
    return backend;
  }
  // Voting runs on its own thread, so this polls until at least `count` setPowerConfig calls are
  // recorded; false means WaitUntil gave up, which callers assert against.
  static bool WaitForLists(size_t count) {
    return WaitUntil([&] { return vantro::sim::PowerConfigCalls().size() >= count; });
  }
  // Returns the text after " configs=" (nine characters) in the first backendCreate call, the
  // whole detail if that marker is missing, or "<no backendCreate>" if the backend was never
  // created.
  static std::string BackendCreateConfigs() {
    for (const vantro::sim::Call& call : vantro::sim::Calls()) {
      if (call.name != "backendCreate") continue;
      const size_t at = call.detail.find(" configs=");
      return at == std::string::npos ? call.detail : call.detail.substr(at + 9);
    }
    return "<no backendCreate>";
  }

  // Info level for the whole fixture, so the adaptive PD lines reach stderr; tests that check
  // DEBUG lines lower it in their own scope.
  ScopedQnnLogLevel log_level_{kQnnLogInfo};
  int live_before_ = 0;
};

// Each case makes one sim step fail: Init must return false, print exactly two lines, leave no
// live handles, and release what it had made newest first; destroying the backend afterwards must
// release nothing more.
TEST_F(DspBackendTest, EachFailingInitStepLogsAndReleasesWhatWasMadeInReverseOrder) {
  const struct {
    const char* name;
    DspPerformanceMode mode;
    // Runs after Reset and Api(), so the failure it arms belongs to this case only.
    void (*arm)();
    std::string expected_stderr;
    std::vector<std::string> expected_releases;
  } cases[] = {
      {"logCreate fails", DspPerformanceMode::kDefault,
       [] { vantro::sim::FailCall("logCreate", 3); },
       "ERROR: [Qnn] Failed to create QNN logger: 3\n"
       "ERROR: [Qnn] Failed to create log handle.\n",
       {}},
      {"backendCreate fails", DspPerformanceMode::kDefault,
       [] { vantro::sim::FailCall("backendCreate", 4); },
       "ERROR: [Qnn] failed to call backend create, 4\n"
       "ERROR: [Qnn] Failed to create backend handle.\n",
       {"logFree"}},
      {"deviceGetInfrastructure fails (low 16 bits printed)", DspPerformanceMode::kBurst,
       [] { vantro::sim::FailCall("deviceGetInfrastructure", 0x70005); },
       "ERROR: [Qnn] DSP backend unable to create device infrastructure. Error 5\n"
       "ERROR: [Qnn] Failed to initialize DSP performance Control.\n",
       {"backendFree", "logFree"}},
      {"infrastructure null without error", DspPerformanceMode::kBurst,
       [] {
         // The sim answers success but hands back a null infrastructure, and Init must still fail.
         vantro::sim::InfrastructureConfig infrastructure;
         infrastructure.null_infrastructure = true;
         vantro::sim::SetInfrastructureConfig(infrastructure);
       },
       "ERROR: [Qnn] DSP backend failed to create device infrastructure but reported no error.\n"
       "ERROR: [Qnn] Failed to initialize DSP performance Control.\n",
       {"backendFree", "logFree"}},
      {"createPowerConfigId fails", DspPerformanceMode::kBurst,
       [] { vantro::sim::FailCall("createPowerConfigId", 0x10006); },
       "ERROR: [Qnn] DSP backend unable to create power config. Error 6\n"
       "ERROR: [Qnn] Failed to initialize DSP performance Control.\n",
       {"backendFree", "logFree"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the calls and armed failures left by the previous case.
    vantro::sim::Reset();
    const qnn::QnnApi* api = Api();
    c.arm();
    Options options;
    options.SetDspPerformanceMode(c.mode);
    auto backend = std::make_unique<DspBackend>(api);
    StderrCapture capture;
    EXPECT_FALSE(backend->Init(options, std::nullopt));
    // Only the low 16 bits of the error reach the log: 0x70005 prints as 5 and 0x10006 as 6.
    EXPECT_EQ(capture.Text(), c.expected_stderr);
    EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before_);
    // logCreate failing releases nothing; later failures free the backend before the log, the
    // reverse of creation.
    EXPECT_THAT(CallsAmong({"destroyPowerConfigId", "backendFree", "logFree"}),
                ElementsAreArray(c.expected_releases));
    // Clearing first leaves only the destructor's calls, so any release it repeats would show up.
    vantro::sim::ClearCalls();
    backend.reset();
    EXPECT_THAT(CallsAmong({"destroyPowerConfigId", "backendFree", "logFree"}), IsEmpty());
  }
}

// The PD session decides what backendCreate receives: "null" means no config list, kSigned the
// signed-PD record. Adaptive asks QNN: answer 0 picks unsigned, 1 signed, and no query at all
// picks signed; other sessions ignore the answer, and session 5 gives no configs and no log.
TEST_F(DspBackendTest, ProtectionDomainConfigs) {
  // The sim's text for a backendCreate config list holding the signed-PD option.
  const char kSigned[] = "[{option=0 dsp={option=2 use_signed_process_domain=1}}]";
  const struct {
    const char* name;
    PdSession session;
    bool capability_query;
    Qnn_ErrorHandle_t answer;
    std::string expected_configs;
    std::string expected_stderr;
  } cases[] = {
      {"unsigned", PdSession::kUnsigned, true, 1, "null", ""},
      {"signed", PdSession::kSigned, true, 0, kSigned, ""},
      {"adaptive, QNN answers unsigned", PdSession::kAdaptive, true, 0, "null",
       "INFO: [Qnn] DSP adaptive PD selected unsigned PD.\n"},
      {"adaptive, QNN answers signed", PdSession::kAdaptive, true, 1, kSigned,
       "INFO: [Qnn] DSP adaptive PD selected signed PD.\n"},
      {"adaptive without the query", PdSession::kAdaptive, false, 0, kSigned,
       "INFO: [Qnn] DSP adaptive PD selected signed PD.\n"},
      {"session outside the table", static_cast<PdSession>(5), true, 1, "null", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantro::sim::Reset();
    // Both are set before Init, which is where the adaptive session queries the capability.
    vantro::sim::SetCapabilityQueryAvailable(c.capability_query);
    vantro::sim::SetCapability(QNN_PROPERTY_CUSTOM_DSP_UNSIGNED_PD_SUPPORT, c.answer);
    Options options;
    options.SetDspPdSession(c.session);
    DspBackend backend(Api());
    StderrCapture capture;
    ASSERT_TRUE(backend.Init(options, std::nullopt));
    EXPECT_EQ(capture.Text(), c.expected_stderr);
    EXPECT_EQ(BackendCreateConfigs(), c.expected_configs);
    // Init on the DSP backend creates no device.
    EXPECT_EQ(backend.DeviceHandle(), nullptr);
    EXPECT_EQ(vantro::sim::CountCalls("deviceCreate"), 0u);
  }
}

// In Manual, Init applies the mode's up list once; teardown applies kDown, then destroys the power
// config id, then the backend, then the log.
TEST_F(DspBackendTest, ManualControlAppliesTheModesUpListAtInitAndDownAtTeardown) {
  const struct {
    const char* name;
    DspPerformanceMode mode;
    std::string up;
  } cases[] = {
      {"SustainedHighPerformance", DspPerformanceMode::kSustainedHighPerformance,
       "(2,100) (5,128) (5,128) (5,160) (1,0) (4,16)"},
      {"Burst", DspPerformanceMode::kBurst, "(2,40) (5,160) (5,160) (5,160) (1,0) (4,16)"},
      {"HighPerformance", DspPerformanceMode::kHighPerformance,
       "(2,100) (5,128) (5,128) (5,160) (1,0) (4,16)"},
      {"PowerSaver", DspPerformanceMode::kPowerSaver,
       "(2,1000) (5,64) (5,64) (5,64) (1,0) (4,16)"},
      {"LowPowerSaver", DspPerformanceMode::kLowPowerSaver,
       "(2,1000) (5,48) (5,48) (5,48) (1,0) (4,16)"},
      {"HighPowerSaver", DspPerformanceMode::kHighPowerSaver,
       "(2,1000) (5,80) (5,80) (5,80) (1,0) (4,16)"},
      {"LowBalanced", DspPerformanceMode::kLowBalanced,
       "(2,1000) (5,96) (5,96) (5,96) (1,0) (4,16)"},
      {"Balanced", DspPerformanceMode::kBalanced,
       "(2,1000) (5,112) (5,112) (5,112) (1,0) (4,16)"},
      // A first start with an unknown mode votes the down records, never
      // indeterminate memory.
      {"unknown mode 9 on a fresh controller", static_cast<DspPerformanceMode>(9), kDown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantro::sim::Reset();
    auto backend = NewBackend(c.mode, PerfCtrlMode::kManual);
    EXPECT_THAT(AppliedLists(), ElementsAre(c.up));
    // ClearCalls empties the call log that CallsAmong reads, while the power config record keeps
    // the Init list, as the next expectation shows.
    vantro::sim::ClearCalls();
    backend.reset();
    EXPECT_THAT(AppliedLists(), ElementsAre(c.up, kDown));
    EXPECT_THAT(CallsAmong({"setPowerConfig", "destroyPowerConfigId", "backendFree", "logFree"}),
                ElementsAre("setPowerConfig", "destroyPowerConfigId", "backendFree", "logFree"));
    // Teardown leaves the live handle count where SetUp found it.
    EXPECT_EQ(vantro::sim::LiveHandleCount(), live_before_);
  }
}

// Mode 11 is logged and the controller reapplies PowerSaver's up list, so the same list appears
// twice.
TEST_F(DspBackendTest, UnknownModeIsLoggedAndKeepsTheUpRecordsOfTheLastKnownMode) {
  auto backend = NewBackend(DspPerformanceMode::kPowerSaver, PerfCtrlMode::kManual);
  Options options;
  options.SetDspPerformanceMode(static_cast<DspPerformanceMode>(11));
  StderrCapture capture;
  ASSERT_TRUE(backend->SetPerformanceMode(options));
  EXPECT_EQ(capture.Text(), "INFO: [Qnn] Unknown perf mode 11, use default.\n");
  const std::string power_saver = "(2,1000) (5,64) (5,64) (5,64) (1,0) (4,16)";
  EXPECT_THAT(AppliedLists(), ElementsAre(power_saver, power_saver));
}

// Auto applies nothing at Init; the first up vote applies Burst. A down vote followed at once by
// an up vote is replaced, so the second list is Burst again, not kDown.
TEST_F(DspBackendTest, AutoBurstDropsADownVoteFollowedByAnUpVote) {
  const std::string burst = "(2,40) (5,160) (5,160) (5,160) (1,0) (4,16)";
  auto backend = NewBackend(DspPerformanceMode::kBurst, PerfCtrlMode::kAuto);
  EXPECT_THAT(AppliedLists(), IsEmpty());
  backend->ScheduleUpVote();
  ASSERT_TRUE(WaitForLists(1));
  backend->ScheduleDownVote();
  backend->ScheduleUpVote();
  ASSERT_TRUE(WaitForLists(2));
  EXPECT_THAT(AppliedLists(), ElementsAre(burst, burst));
}

// PowerSaver's down vote lands although the delay is an hour; SustainedHighPerformance's is held
// for at least the 20 ms given.
TEST_F(DspBackendTest, AutoDownVoteIsDelayedOnlyForTheFastModes) {
  {
    auto backend = NewBackend(DspPerformanceMode::kPowerSaver, PerfCtrlMode::kAuto);
    backend->ScheduleDownVote();
    ASSERT_TRUE(WaitForLists(1));  // an hour of delay would not let it through
    EXPECT_THAT(AppliedLists(), ElementsAre(kDown));
  }
  // Reset between the two backends, so WaitForLists counts from zero again.
  vantro::sim::Reset();
  {
    auto backend = NewBackend(DspPerformanceMode::kSustainedHighPerformance, PerfCtrlMode::kAuto,
                              std::chrono::milliseconds(20));
    const auto scheduled = std::chrono::steady_clock::now();
    backend->ScheduleDownVote();
    ASSERT_TRUE(WaitForLists(1));
    EXPECT_GE(std::chrono::steady_clock::now() - scheduled, std::chrono::milliseconds(20));
    EXPECT_THAT(AppliedLists(), ElementsAre(kDown));
  }
}

// Twenty votes are queued, alternating up and down and ending with a down vote, and the backend is
// destroyed at once.
TEST_F(DspBackendTest, TeardownAppliesQueuedVotesBeforeTheFinalDownAndTheIdRelease) {
  auto backend = NewBackend(DspPerformanceMode::kBalanced, PerfCtrlMode::kAuto);
  constexpr int kVotes = 10;
  for (int i = 0; i < kVotes; ++i) {
    backend->ScheduleUpVote();
    backend->ScheduleDownVote();
  }
  vantro::sim::ClearCalls();
  backend.reset();
  // Votes are levels: the requests replaced before the thread took them are
  // not applied; the last one asked for is, before the final down vote.
  const std::vector<std::string> lists = AppliedLists();
  // At least the last scheduled vote and the final down; at most all twenty votes plus the final
  // down, 2 * 10 + 1 = 21.
  ASSERT_GE(lists.size(), 2u);
  ASSERT_LE(lists.size(), 2u * kVotes + 1);
  EXPECT_EQ(lists[lists.size() - 2], kDown) << "the last scheduled vote";
  EXPECT_EQ(lists.back(), kDown);
  // The id is released only after every setPowerConfig, including the final down.
  const std::vector<std::string> order = CallsAmong({"setPowerConfig", "destroyPowerConfigId"});
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), "destroyPowerConfigId");
}

// Default mode makes no controller. Balanced creates one and applies its list; the same mode again
// applies nothing. Default then applies kDown and leaves mode 0. Burst in Auto sets the new mode
// but applies nothing, and the id is created only once.
TEST_F(DspBackendTest, ModeChanges) {
  ScopedQnnLogLevel debug(kQnnLogDebug);
  const std::string balanced = "(2,1000) (5,112) (5,112) (5,112) (1,0) (4,16)";
  auto backend = NewBackend(DspPerformanceMode::kDefault, PerfCtrlMode::kManual);
  ASSERT_EQ(backend->perf_control(), nullptr);

  Options options;
  options.SetDspPerformanceMode(DspPerformanceMode::kBalanced);
  {
    StderrCapture capture;
    ASSERT_TRUE(backend->SetPerformanceMode(options));
    EXPECT_EQ(capture.Text(),
              "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Init new mode.\n"
              "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Work for kManual.\n");
  }
  {
    StderrCapture capture;
    ASSERT_TRUE(backend->SetPerformanceMode(options));
    EXPECT_EQ(capture.Text(),
              "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Perf mode doesn't change.\n");
  }
  options.SetDspPerformanceMode(DspPerformanceMode::kDefault);
  ASSERT_TRUE(backend->SetPerformanceMode(options));
  EXPECT_EQ(backend->perf_control()->mode(), 0u);
  EXPECT_THAT(AppliedLists(), ElementsAre(balanced, kDown));

  options.SetDspPerformanceMode(DspPerformanceMode::kBurst);
  options.SetDspPerfCtrlMode(PerfCtrlMode::kAuto);
  {
    StderrCapture capture;
    ASSERT_TRUE(backend->SetPerformanceMode(options));
    EXPECT_EQ(capture.Text(),
              "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Init new mode.\n"
              "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Ignore due to kAuto.\n");
  }
  // Switching to Burst in Auto added no list to the two already applied.
  EXPECT_EQ(AppliedLists().size(), 2u);
  EXPECT_EQ(vantro::sim::CountCalls("createPowerConfigId"), 1u) << "the id is created once";
}

// Both cases end with one Burst list for different reasons: from Auto, Init applied nothing and
// the switch to Manual applies it; from Manual, Init applied it and the switch to Auto adds
// nothing.
TEST_F(DspBackendTest, SwitchingControlInTheSameModeAppliesTheUpListOnlyForManual) {
  ScopedQnnLogLevel debug(kQnnLogDebug);
  const std::string burst = "(2,40) (5,160) (5,160) (5,160) (1,0) (4,16)";
  const struct {
    const char* name;
    PerfCtrlMode from, to;
    std::string log;
    std::vector<std::string> lists;
  } cases[] = {
      {"Auto to Manual", PerfCtrlMode::kAuto, PerfCtrlMode::kManual,
       "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Perf mode doesn't change.\n"
       "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Work for kManual.\n",
       {burst}},
      {"Manual to Auto", PerfCtrlMode::kManual, PerfCtrlMode::kAuto,
       "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Perf mode doesn't change.\n", {burst}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantro::sim::Reset();
    std::unique_ptr<DspBackend> backend;
    {
      // Init's log lines go into this inner capture, so the compared text holds only the switch.
      StderrCapture init;
      backend = NewBackend(DspPerformanceMode::kBurst, c.from);
    }
    Options options;
    options.SetBackendType(BackendType::kDsp);
    options.SetDspPerformanceMode(DspPerformanceMode::kBurst);
    options.SetDspPerfCtrlMode(c.to);
    StderrCapture capture;
    ASSERT_TRUE(backend->SetPerformanceMode(options));
    EXPECT_EQ(capture.Text(), c.log);
    EXPECT_EQ(AppliedLists(), c.lists);
  }
}

// A switch to Manual after an invoke's votes in Burst applies the mode's up
// list at once: the delayed down vote still pending must not land after it.
// The delay is short, so one that was not cancelled arrives while the test
// waits.
TEST_F(DspBackendTest, SwitchToManualCancelsAPendingDelayedDownVote) {
  // In Burst this delay holds the down vote back; the test then sleeps six times as long, 300 ms.
  constexpr auto kDelay = std::chrono::milliseconds(50);
  const struct {
    const char* name;
    DspPerformanceMode mode;
    std::string up;
  } cases[] = {
      {"same mode", DspPerformanceMode::kBurst, "(2,40) (5,160) (5,160) (5,160) (1,0) (4,16)"},
      {"new mode", DspPerformanceMode::kBalanced, "(2,1000) (5,112) (5,112) (5,112) (1,0) (4,16)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantro::sim::Reset();
    // The up vote lands, then a down vote is scheduled with the 50 ms delay, and the switch to
    // Manual comes while it is still pending.
    auto backend = NewBackend(DspPerformanceMode::kBurst, PerfCtrlMode::kAuto, kDelay);
    backend->ScheduleUpVote();
    ASSERT_TRUE(WaitForLists(1));
    backend->ScheduleDownVote();
    Options manual;
    manual.SetBackendType(BackendType::kDsp);
    manual.SetDspPerformanceMode(c.mode);
    manual.SetDspPerfCtrlMode(PerfCtrlMode::kManual);
    ASSERT_TRUE(backend->SetPerformanceMode(manual));
    // Only the failing case depends on this wait: a down vote that was not
    // cancelled lands within it unless the machine stalls the thread.
    std::this_thread::sleep_for(6 * kDelay);
    // All applied lists are printed on failure, to show where a stray kDown landed.
    EXPECT_EQ(AppliedLists().back(), c.up) << absl::StrJoin(AppliedLists(), "\n");
  }
}

// The DSP's records for the racing infrastructure; every list is a vote.
struct DspRacing {
  using Infrastructure = QnnDspDevice_Infrastructure_t;
  // Traits for RacingInfrastructure: DSP library, DSP infrastructure type, and every config list
  // counted as a vote.
  static constexpr vantro::sim::Library kLibrary = vantro::sim::Library::kDsp;
  // The DSP infrastructure is returned unchanged.
  static Infrastructure& Functions(Infrastructure& infrastructure) { return infrastructure; }
  static bool IsVote(const QnnDspPerfInfrastructure_PowerConfig_t* const*) { return true; }
};

// Two host threads using the backend first on two contexts (allowed: the
// host serialises calls per context only).
TEST_F(DspBackendTest, FirstUseFromTwoThreadsCreatesOneControllerIdAndVotingThread) {
  // The power config ids alive before the race, so the helper can check that only one was added.
  const int ids_before = vantro::sim::LiveHandles()["power_config_id"];
  RacingInfrastructure<DspRacing> racing;
  Options initial;
  initial.SetBackendType(BackendType::kDsp);
  // Default options make no controller at Init, so the first Burst-in-Auto mode change, made from
  // two threads, is what creates it.
  auto backend = std::make_unique<DspBackend>(racing.api(), kForever);
  ASSERT_TRUE(backend->Init(initial, std::nullopt));
  racing.Arm();
  Options burst = initial;
  burst.SetDspPerformanceMode(DspPerformanceMode::kBurst);
  burst.SetDspPerfCtrlMode(PerfCtrlMode::kAuto);
  // The helper takes the backend and runs the two threads against it.
  ExpectOneTimeCreationUnderTwoThreads(std::move(backend), racing, burst, ids_before);
}

// Default mode has no controller, so the failing infrastructure call is reached by the first
// SetPerformanceMode that creates one; it logs both layers and returns false.
TEST_F(DspBackendTest, FailedModeChangeLogsAndReturnsFalse) {
  auto backend = NewBackend(DspPerformanceMode::kDefault, PerfCtrlMode::kManual);
  vantro::sim::FailCall("deviceGetInfrastructure", 2);
  Options options;
  options.SetDspPerformanceMode(DspPerformanceMode::kBurst);
  StderrCapture capture;
  EXPECT_FALSE(backend->SetPerformanceMode(options));
  EXPECT_EQ(capture.Text(),
            "ERROR: [Qnn] DSP backend unable to create device infrastructure. Error 2\n"
            "ERROR: [Qnn] Failed to set DSP performance mode in SetPerformanceMode\n");
}

// Default mode in Auto has no controller: UpVote logs nothing, each scheduled vote warns once, and
// nothing reaches the infrastructure.
TEST_F(DspBackendTest, VotingWithoutControllerWarnsAndUpVoteDoesNothing) {
  auto backend = NewBackend(DspPerformanceMode::kDefault, PerfCtrlMode::kAuto);
  StderrCapture capture;
  backend->UpVote();
  backend->ScheduleUpVote();
  backend->ScheduleDownVote();
  EXPECT_EQ(capture.Text(),
            "WARNING: [Qnn] ScheduleUpVote called but DSP performance control is not "
            "initialized.\n"
            "WARNING: [Qnn] ScheduleDownVote called but DSP performance control is not "
            "initialized.\n");
  EXPECT_TRUE(vantro::sim::PowerConfigCalls().empty());
}

// Even with a controller in Auto, UpVote applies nothing and logs nothing, and Init applied
// nothing either.
TEST_F(DspBackendTest, UpVoteOnABackendWithControlDoesNothing) {
  auto backend = NewBackend(DspPerformanceMode::kBurst, PerfCtrlMode::kAuto);
  StderrCapture capture;
  backend->UpVote();
  EXPECT_EQ(capture.Text(), "");
  EXPECT_TRUE(vantro::sim::PowerConfigCalls().empty());
}

// The graph configs hold one custom DSP encoding record: static gives 2, dynamic 1, and the
// out-of-table value 4 falls back to 2, as for static.
TEST_F(DspBackendTest, GraphConfigsCarryTheEncoding) {
  const struct {
    const char* name;
    DspEncoding encoding;
    uint32_t expected;
  } cases[] = {
      {"static", DspEncoding::kStatic, 2},
      {"dynamic", DspEncoding::kDynamic, 1},
      {"outside the table", static_cast<DspEncoding>(4), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DspBackend backend(Api());
    Options options;
    options.SetDspEncoding(c.encoding);
    GraphConfigs configs = backend.GetGraphConfigs(options, "g");
    ASSERT_EQ(configs.entries().size(), 1u) << "no priority entry";
    EXPECT_EQ(configs.entries()[0].option, QNN_GRAPH_CONFIG_OPTION_CUSTOM);
    // The entry's customConfig points at the DSP graph record.
    const auto* record = static_cast<const QnnDspGraph_CustomConfig_t*>(configs.entries()[0].customConfig);
    EXPECT_EQ(record->option, QNN_DSP_GRAPH_CONFIG_OPTION_ENCODING);
    EXPECT_EQ(static_cast<uint32_t>(record->encoding), c.expected);
    // The third word, which the encoding leaves unused, is zero.
    uint32_t words[3];
    // Reads the record's first three 32-bit words past its fields, so bytes the encoding does not
    // set are checked too.
    std::memcpy(words, record, sizeof(words));
    EXPECT_EQ(words[2], 0u);
    // The pointer list holds the one entry and then a null.
    EXPECT_EQ(configs.Pointers()[1], nullptr);
  }
}

}  // namespace
}  // namespace qnn
