// invoke through the export: results against an independent reference,
// votes around execution under each control mode, the profiling text, the
// tensor dumps, and per-invocation options.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HTP/QnnHtpProfile.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/context_binary_format.h"
#include "sim/qnn/sim_power_configs_htp.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/context_binary_support.h"
#include "tests/support/dsp_power_config_text.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/sim_backend_support.h"
#include "tests/support/sim_jit_graph.h"

namespace vantro::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Waits for the voting thread to have applied `count` power configs. The
// wait only bounds a failing test: a loaded machine may take long.
bool WaitForPowerConfigs(size_t count) {
  // The count is a running total of every recorded power config, not a count since this call, so
  // callers add the votes they expect to a size read earlier, as in `before + 2`.
  return vantro::testing::WaitUntil(
      [count] { return vantro::sim::PowerConfigCalls().size() >= count; });
}

// The power configs applied once the latest one is an HTP vote for the
// core corner `corner`. Waiting for the vote that must come, rather than for
// a quiet spell, keeps a slow voting thread from passing for a finished one.
size_t PowerConfigsOnceTheLastVoteIs(uint32_t corner) {
  // Updated on every poll, so the value returned is the size seen at the poll that matched, or at
  // the last poll if the wait ran out and the expectation failed.
  size_t count = 0;
  EXPECT_TRUE(vantro::testing::WaitUntil([&] {
    const std::vector<vantro::sim::PowerConfigCall> calls = vantro::sim::PowerConfigCalls();
    count = calls.size();
    // No record yet, or a last record with no HTP config list, cannot be the awaited vote, so
    // polling goes on.
    if (calls.empty()) return false;
    const std::vector<QnnHtpPerfInfrastructure_PowerConfig_t> configs =
        vantro::sim::HtpPowerConfigs(calls.back());
    if (configs.empty()) return false;
    // Only the first config of the latest record is examined; the DCVS v3 entry there carries the
    // corner target the tests key on.
    const QnnHtpPerfInfrastructure_PowerConfig_t& last = configs[0];
    // Both the option and the corner must match; for example, the auto-control test waits for
    // corner 64, the down vote that follows the QNN context's creation.
    return last.option == QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3 &&
           static_cast<uint32_t>(last.dcvsV3Config.coreVoltageCornerTarget) == corner;
  })) << "no vote for corner " << corner;
  return count;
}

// One applied power config in short: an HTP vote as its sleep latency and
// core corner target (down votes sleep 65535), a DSP list as its first
// record.
std::string DescribePowerConfig(const vantro::sim::PowerConfigCall& call) {
  // Non-HTP records are described by the DSP helper, which yields text such as "dsp (2,2000)" in
  // the destruction cases.
  if (!call.htp) return vantro::testing::DescribeDspPowerConfig(call);
  const std::vector<QnnHtpPerfInfrastructure_PowerConfig_t> configs =
      vantro::sim::HtpPowerConfigs(call);
  if (configs.empty()) return "htp []";
  const QnnHtpPerfInfrastructure_PowerConfig_t& first = configs[0];
  // A config that is not DCVS v3 is named by its option number, so a mismatch shows in the failure
  // message rather than reading a field of the wrong kind.
  if (first.option != QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3) {
    return absl::StrCat("htp option ", static_cast<uint32_t>(first.option));
  }
  // A down vote reads "htp latency 65535 core 64", the exact text the destruction cases compare
  // against.
  return absl::StrCat("htp latency ", first.dcvsV3Config.sleepLatency, " core ",
                      first.dcvsV3Config.coreVoltageCornerTarget);
}

// Waits until no power config has arrived for 50 ms; returns the count.
// Only a check that nothing more comes once the votes a test expects have
// been waited for: a slow voting thread can outlast any quiet spell.
size_t WaitForQuietPowerConfigs() {
  // The baseline is the size now; the loop returns only after a 50 ms sleep in which the size did
  // not change.
  size_t count = vantro::sim::PowerConfigCalls().size();
  for (;;) {
    // There is no upper bound: while new configs keep arriving at least every 50 ms, this keeps
    // looping.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t now = vantro::sim::PowerConfigCalls().size();
    if (now == count) return count;
    count = now;
  }
}

// Fixture for one add_relu invocation with three eight-float buffers; the derived dump and options
// fixtures reuse its road and invocation.
class DispatchExecutionTest : public ::testing::Test {
 protected:
  // Resetting the simulator first keeps power configs and calls recorded by earlier tests from
  // shifting the counts each test reads.
  void SetUp() override { vantro::sim::Reset(); }

  // Initialises with `extra`, opens a device and binds add_relu with its
  // three buffers attached.
  void StartAddRelu(const std::string& extra = "") {
    CaptureStderr();
    ASSERT_EQ(road_.Initialize(PayloadWithSimLibraries(extra)), kVantroStatusOk);
    road_.OpenDevice();
    ASSERT_EQ(road_.CreateInvocation(ReadFileBytes(ExampleModelPath("add_relu")), nullptr,
                                     &invocation_),
              kVantroStatusOk);
    GetCapturedStderr();
    // Eight floats per buffer, the element count the tests fill and read back; the out pointers
    // give direct access to each buffer's storage.
    const VantroTensorBufferHandle a = road_.NewFloatBuffer(8, &a_);
    const VantroTensorBufferHandle b = road_.NewFloatBuffer(8, &b_);
    const VantroTensorBufferHandle out = road_.NewFloatBuffer(8, &out_);
    // Inputs 0 and 1 receive a and b, and output 0 receives out; the buffers stay attached for
    // every later invoke.
    ASSERT_EQ(road_.table().attach_input(invocation_, 0, a), kVantroStatusOk);
    ASSERT_EQ(road_.table().attach_input(invocation_, 1, b), kVantroStatusOk);
    ASSERT_EQ(road_.table().attach_output(invocation_, 0, out), kVantroStatusOk);
  }

  // Wraps invoke with stderr capture, so each call's log is read on its own; the text is dropped
  // when no `log` is given.
  VantroStatus Invoke(std::string* log = nullptr) {
    CaptureStderr();
    const VantroStatus status = road_.table().invoke(invocation_);
    const std::string text = GetCapturedStderr();
    if (log != nullptr) *log = text;
    return status;
  }

  // The road owns the plug-in's initialisation, device and buffers for the fixture's lifetime; the
  // pointers below stay null until StartAddRelu fills them.
  PluginRoad road_;
  VantroDispatchInvocationContextT* invocation_ = nullptr;
  VantroTensorBufferT* a_ = nullptr;
  VantroTensorBufferT* b_ = nullptr;
  VantroTensorBufferT* out_ = nullptr;
};

TEST_F(DispatchExecutionTest, OutputsMatchAnIndependentReference) {
  StartAddRelu();
  // Three runs with different data reuse one invocation, checking that attached buffers are read
  // afresh on every invoke.
  for (int run = 0; run < 3; ++run) {
    std::vector<float> expected(8);
    for (int i = 0; i < 8; ++i) {
      // For run 0 and i = 0: a = 0.25 × (0 − 4 + 0) = −1 and b = (0 % 5) − 2 = −2, so the expected
      // value is 0. For i = 7: a = 0.75 and b = (49 % 5) − 2 = 2, so the expected value is 2.75.
      const float a = 0.25f * static_cast<float>(i - 4 + run);
      const float b = static_cast<float>((i * 7 + run) % 5) - 2.0f;
      road_.FloatData(a_)[i] = a;
      road_.FloatData(b_)[i] = b;
      // ReLU of the sum is computed on the host, independent of the simulated graph, and compared
      // exactly.
      expected[i] = a + b > 0 ? a + b : 0.0f;
    }
    ASSERT_EQ(Invoke(), kVantroStatusOk);
    EXPECT_THAT(std::vector<float>(road_.FloatData(out_), road_.FloatData(out_) + 8),
                ElementsAreArray(expected));
  }
}

TEST_F(DispatchExecutionTest, FailedExecutionIsReported) {
  StartAddRelu();
  // The next graphExecute fails with code 1001; invoke must turn that into a runtime failure with
  // one error line.
  vantro::sim::FailCall("graphExecute", 1001);
  std::string log;
  EXPECT_EQ(Invoke(&log), kVantroStatusRuntimeFailure);
  // MatchesRegex must match the whole text, so the log holds exactly this one line.
  EXPECT_THAT(log, MatchesRegex("ERROR: \\[dispatch_api:[0-9]+\\] Failed to execute invocation "
                                "context: Failed to execute graph\n"));
  // A null invocation is refused before anything runs.
  EXPECT_EQ(road_.table().invoke(nullptr), kVantroStatusInvalidArgument);
}

TEST_F(DispatchExecutionTest, ManualControlVotesOnceAtStartAndNeverAroundExecution) {
  // Burst mode with manual control, as the destruction cases label modes 2 and 0.
  StartAddRelu("htp_performance_mode = 2\nhtp_perf_ctrl_mode = 0\n");
  // Manual control votes on the calling thread only: nothing is pending.
  const size_t after_init = vantro::sim::PowerConfigCalls().size();
  EXPECT_GT(after_init, 0u) << "the manual up vote and RPC polling at start";
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  // Two runs add no record at all.
  EXPECT_EQ(vantro::sim::PowerConfigCalls().size(), after_init);
}

TEST_F(DispatchExecutionTest, AutoControlVotesAroundEveryExecutionEvenWhenItFails) {
  // HighPerformance: down votes are applied at once, so each run gives an
  // up and a down vote.
  StartAddRelu("htp_performance_mode = 3\nhtp_perf_ctrl_mode = 1\n");
  // Start-up votes (RPC polling, the replaced backend's final down vote, the
  // up vote before the QNN context's creation) are applied on the calling
  // thread; the down vote after the creation (corner 64) comes last.
  const size_t before = PowerConfigsOnceTheLastVoteIs(64);
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  // The first run's up and down votes.
  ASSERT_TRUE(WaitForPowerConfigs(before + 2));
  // The second run fails, yet it must still vote up and then down.
  vantro::sim::FailCall("graphExecute", 5);
  EXPECT_EQ(Invoke(), kVantroStatusRuntimeFailure);
  // Indices before to before + 3 are then up, down, up, down; the checks below read them in that
  // order.
  ASSERT_TRUE(WaitForPowerConfigs(before + 4));
  const auto calls = vantro::sim::PowerConfigCalls();
  // Up records carry the mode's corner (128), down records 64 as target.
  EXPECT_EQ(vantro::sim::HtpPowerConfigs(calls[before])[0].dcvsV3Config.coreVoltageCornerTarget, 128u);
  EXPECT_EQ(vantro::sim::HtpPowerConfigs(calls[before + 1])[0].dcvsV3Config.coreVoltageCornerTarget, 64u);
  EXPECT_EQ(vantro::sim::HtpPowerConfigs(calls[before + 2])[0].dcvsV3Config.coreVoltageCornerTarget, 128u);
  EXPECT_EQ(vantro::sim::HtpPowerConfigs(calls[before + 3])[0].dcvsV3Config.coreVoltageCornerTarget, 64u);
}

TEST_F(DispatchExecutionTest, DestroyingUnderAutomaticControlVotesDownOnce) {
  // DescribePowerConfig's text for an HTP down vote.
  static constexpr char kHtpDown[] = "htp latency 65535 core 64";
  struct Case {
    const char* name;
    std::string payload;             // the manager's options
    std::string invocation_payload;  // options given to the invocation context, if any
    bool creation_votes;             // the QNN context's creation voted up and down
    const char* destroy_vote;        // the vote destruction applies, null for none
  };
  // Burst delays its down vote while HighPerformance applies it at once, so the Burst case checks
  // that a delayed vote still lands after destruction. Manual control and the default mode never
  // vote on destruction.
  const Case cases[] = {
      {"HTP HighPerformance, Auto", "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 1\n", "", true,
       kHtpDown},
      {"HTP Burst, Auto: delayed, and still applied",
       "htp_performance_mode = 2\nhtp_perf_ctrl_mode = 1\n", "", true, kHtpDown},
      {"DSP HighPerformance, Auto",
       "qnn_backend = 3\ndsp_performance_mode = 3\ndsp_perf_ctrl_mode = 1\n", "", false,
       "dsp (2,2000)"},
      {"HTP HighPerformance, Manual", "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 0\n", "",
       false, nullptr},
      {"HTP Default mode, Auto", "htp_perf_ctrl_mode = 1\n", "", false, nullptr},
      {"invocation options turn Auto on", "",
       "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 1\n", false, kHtpDown},
      {"invocation options turn Auto off", "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 1\n",
       "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 0\n", true, nullptr},
  };
  // Read once, before the loop; each case's record points into this storage, which stays alive
  // across every case.
  const std::vector<uint8_t> bytes = ReadFileBytes(ExampleModelPath("add_relu"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty record list, but the previous case's road has already been
    // destroyed, and its votes may surface during this initialisation.
    vantro::sim::Reset();
    // A road per case; it is destroyed at the end of the iteration, after this case's own
    // invocation is gone.
    PluginRoad road;
    CaptureStderr();
    ASSERT_EQ(road.Initialize(PayloadWithSimLibraries(c.payload)), kVantroStatusOk);
    // What the initialisation applied, the previous case's backend's last
    // vote among it, is in place when it returns.
    const size_t initialized = vantro::sim::PowerConfigCalls().size();
    road.OpenDevice();
    // Created through the table directly: this test destroys it, not the road.
    VantroMemBufferT record{};
    record.base_addr = bytes.data();
    record.size = bytes.size();
    VantroDispatchInvocationContextT* invocation = nullptr;
    // Bytecode kind 0 with the record describing the add_relu bytes; the road does not track this
    // invocation, so the test alone destroys it.
    const VantroStatus created = road.table().invocation_context_create(
        nullptr, road.device(), 0, &record, nullptr, 0, 0, &invocation);
    GetCapturedStderr();
    ASSERT_EQ(created, kVantroStatusOk);
    // The creation's votes settle first; its down vote may be delayed.
    if (c.creation_votes) {
      ASSERT_TRUE(WaitUntil([initialized] {
        const auto calls = vantro::sim::PowerConfigCalls();
        return calls.size() > initialized && DescribePowerConfig(calls.back()) == kHtpDown;
      }));
    }
    // Options set on the invocation override the manager's options; the last two cases turn
    // automatic control on or off this way.
    if (!c.invocation_payload.empty()) {
      VantroOptionsT* options = road.host().NewOptions();
      road.host().SetOpaqueOptionsText(options, "qualcomm", c.invocation_payload);
      CaptureStderr();
      const VantroStatus set = road.table().invocation_context_set_options(invocation, options);
      GetCapturedStderr();
      ASSERT_EQ(set, kVantroStatusOk);
    }
    // Everything from creation and from option changes has settled, so any record after `before`
    // comes from destruction.
    const size_t before = WaitForQuietPowerConfigs();

    CaptureStderr();
    // The destroy call itself must log nothing in every case.
    EXPECT_EQ(road.table().invocation_context_destroy(invocation), kVantroStatusOk);
    EXPECT_EQ(GetCapturedStderr(), "") << "no vote without a controller, so no warning either";
    if (c.destroy_vote != nullptr) {
      // At least one new record is waited for, so the snapshot below is sure to hold
      // calls[before].
      ASSERT_TRUE(WaitUntil([&] { return vantro::sim::PowerConfigCalls().size() > before; }));
    }
    const auto calls = vantro::sim::PowerConfigCalls();
    // Exactly one record after destruction when a vote is expected, and none otherwise, even after
    // a further quiet spell.
    ASSERT_EQ(WaitForQuietPowerConfigs(), before + (c.destroy_vote != nullptr ? 1 : 0));
    if (c.destroy_vote != nullptr) EXPECT_EQ(DescribePowerConfig(calls[before]), c.destroy_vote);
  }
}

TEST_F(DispatchExecutionTest, ProfilingStatisticsAreLogged) {
  // The top-level events are INIT (1500 µs), EXECUTE (99 cycles, with two node sub-events) and MEM
  // (4096 bytes).
  vantro::sim::ProfileEvent init;
  init.identifier = "INIT";
  init.type = 1;
  init.unit = QNN_PROFILE_EVENTUNIT_MICROSEC;
  init.value = 1500;
  vantro::sim::ProfileEvent execute;
  execute.identifier = "EXECUTE";
  execute.type = QNN_HTP_PROFILE_EVENTTYPE_GRAPH_EXECUTE_ACCEL_TIME_CYCLE;
  execute.unit = QNN_PROFILE_EVENTUNIT_CYCLES;
  execute.value = 99;
  vantro::sim::ProfileEvent node;
  node.identifier = "relu";
  node.type = QNN_PROFILE_EVENTTYPE_NODE;
  node.unit = QNN_PROFILE_EVENTUNIT_MICROSEC;
  node.value = 7;
  // A copy of the relu node with its unit changed to bytes; the full-log regex below has no line
  // for it, so such a sub-event must not be printed.
  vantro::sim::ProfileEvent skipped = node;
  skipped.identifier = "skipped";
  skipped.unit = QNN_PROFILE_EVENTUNIT_BYTES;
  execute.sub_events = {node, skipped};
  vantro::sim::ProfileEvent bytes;
  bytes.identifier = "MEM";
  bytes.type = 2;
  bytes.unit = QNN_PROFILE_EVENTUNIT_BYTES;
  bytes.value = 4096;
  // Set before StartAddRelu, so the profile created at invocation creation reports these events.
  vantro::sim::SetProfileEvents({init, execute, bytes});

  StartAddRelu("profiling = 1\n");
  std::string log;
  ASSERT_EQ(Invoke(&log), kVantroStatusOk);
  // Top-level events are indented by four spaces and sub-events by eight, with a blank line after
  // the block; the regex covers the whole log.
  EXPECT_THAT(log, MatchesRegex("INFO: \\[vantro_dispatch_invocation_context:[0-9]+\\] \n"
                                "Execute Stats:\n"
                                "----------------\n"
                                "    INIT: 1500 us\n"
                                "    EXECUTE: 99 cycles\n"
                                "        relu: 7 us\n"
                                "    MEM: 4096 bytes\n\n"));

  // When reading the events fails, invoke itself fails rather than only skipping the statistics.
  vantro::sim::FailCall("profileGetEvents", 3);
  EXPECT_EQ(Invoke(&log), kVantroStatusRuntimeFailure);
  EXPECT_THAT(log, HasSubstr("Failed to get the profile events"));
}

class DispatchDumpTest : public DispatchExecutionTest {
 protected:
  void SetUp() override {
    DispatchExecutionTest::SetUp();
    // Clearing the directory before and after each test keeps a previous test's files from
    // satisfying these reads.
    std::filesystem::remove_all(kDumpDirectory);
  }
  void TearDown() override { std::filesystem::remove_all(kDumpDirectory); }

  // A graph copying its input to an ordinary output and to a dump output
  // named `dump_name` with the given quantisation.
  std::vector<uint8_t> DumpModel(const std::string& dump_name, bool scale_offset) {
    vantro::sim::ContextBinary binary;
    vantro::sim::ContextBinaryGraph graph;
    graph.name = "g";
    vantro::sim::ContextBinaryTensor x;
    x.id = 1;
    x.name = "x";
    x.type = QNN_TENSOR_TYPE_APP_WRITE;
    x.dimensions = {4};
    vantro::sim::ContextBinaryTensor out = x;
    out.id = 2;
    out.name = "out";
    out.type = QNN_TENSOR_TYPE_APP_READ;
    vantro::sim::ContextBinaryTensor dump = out;
    dump.id = 3;
    dump.name = dump_name;
    // The scale and offset are defined only in the quantised variant; the plain variant leaves the
    // dump tensor's encoding as copied from `out`.
    if (scale_offset) {
      dump.encoding_definition = QNN_DEFINITION_DEFINED;
      dump.encoding = QNN_QUANTIZATION_ENCODING_SCALE_OFFSET;
      dump.scale = 0.5f;
      dump.offset = -128;
    }
    graph.tensors = {x, out, dump};
    graph.inputs = {1};
    // The dump output is listed first, yet attach index 0 below still means `out`, since dump
    // outputs go last.
    graph.outputs = {3, 2};
    vantro::sim::ContextBinaryOp copy;
    copy.kind = vantro::sim::OpKind::kCopy;
    copy.inputs = {1};
    copy.outputs = {2};
    graph.ops.push_back(copy);
    // The same op is reused with its outputs changed, so the second copy targets the dump tensor.
    copy.outputs = {3};
    graph.ops.push_back(copy);
    binary.graphs.push_back(graph);
    return vantro::sim::WriteContextBinary(binary);
  }

  // Runs the dump model once on `road` and returns the run's log.
  std::string RunDumpModel(PluginRoad& road, const std::string& dump_name, bool scale_offset) {
    CaptureStderr();
    EXPECT_EQ(road.Initialize(PayloadWithSimLibraries()), kVantroStatusOk);
    road.OpenDevice();
    VantroDispatchInvocationContextT* invocation = nullptr;
    EXPECT_EQ(road.CreateInvocation(DumpModel(dump_name, scale_offset), nullptr, &invocation),
              kVantroStatusOk);
    GetCapturedStderr();
    // Without an invocation there is nothing to run; the empty log makes the caller's log checks
    // fail.
    if (invocation == nullptr) return "";
    VantroTensorBufferT* in = nullptr;
    const VantroTensorBufferHandle in_handle = road.NewFloatBuffer(4, &in);
    // Only the ordinary output gets a buffer; the dump output is never attached.
    const VantroTensorBufferHandle out_handle = road.NewFloatBuffer(4);
    const float values[4] = {1.5f, -2, 3, 0};
    std::memcpy(road.FloatData(in), values, sizeof(values));
    EXPECT_EQ(road.table().attach_input(invocation, 0, in_handle), kVantroStatusOk);
    EXPECT_EQ(road.table().attach_output(invocation, 0, out_handle), kVantroStatusOk);
    CaptureStderr();
    EXPECT_EQ(road.table().invoke(invocation), kVantroStatusOk);
    return GetCapturedStderr();
  }
};

TEST_F(DispatchDumpTest, WritesRawBytesAndScaleFile) {
  // The dump is a copy of x, so the raw file must hold the input's bytes unchanged.
  RunDumpModel(road_, "out_dump", /*scale_offset=*/true);
  const std::string raw = ReadText(std::string(kDumpDirectory) + "out_dump.raw");
  const float values[4] = {1.5f, -2, 3, 0};
  EXPECT_EQ(raw, std::string(reinterpret_cast<const char*>(values), sizeof(values)));
  // The file holds the scale, then the offset negated: scale 0.5 and offset −128 give "0.5,128".
  EXPECT_EQ(ReadText(std::string(kDumpDirectory) + "out_dump.csv"), "0.5,128\n");
}

TEST_F(DispatchDumpTest, WithoutScaleOffsetTheScaleFileIsOneAndZero) {
  RunDumpModel(road_, "plain_dump", /*scale_offset=*/false);
  // With no quantisation defined, the scale file holds scale 1 and offset 0.
  EXPECT_EQ(ReadText(std::string(kDumpDirectory) + "plain_dump.csv"), "1,0\n");
}

TEST_F(DispatchDumpTest, NamesThatWouldLeaveTheDirectoryAreRefused) {
  // A parent reference, a forward-slash subdirectory and a backslash parent reference must all be
  // refused.
  for (const char* name : {"../escape_dump", "sub/dir_dump", "..\\win_dump"}) {
    SCOPED_TRACE(name);
    // The path checked after the run is removed first, so its absence reflects this run only.
    std::filesystem::remove("/data/local/tmp/escape_dump.raw");
    PluginRoad road;
    const std::string log = RunDumpModel(road, name, false);
    EXPECT_THAT(log, HasSubstr("Refusing to dump tensor with unsafe name"));
    // The refusal is logged as an error, while RunDumpModel still expects the invoke itself to
    // succeed.
    EXPECT_THAT(log, MatchesRegex("(.|\n)*ERROR: \\[vantro_dispatch_invocation_context:[0-9]+\\] "
                                  "Failed to dump tensor id: 1\n(.|\n)*"));
    EXPECT_FALSE(std::filesystem::exists("/data/local/tmp/escape_dump.raw"));
  }
}

TEST_F(DispatchDumpTest, DumpOutputsGoLastForBinariesAndJitHandles) {
  // Outputs a, b_dump, c in graph order, each computed differently from x,
  // so that which buffer received which output shows the order.
  vantro::sim::ContextBinaryGraph graph;
  graph.name = "g";
  graph.tensors = {SimTensor(1, "x", QNN_TENSOR_TYPE_APP_WRITE),
                   SimTensor(2, "a", QNN_TENSOR_TYPE_APP_READ),
                   SimTensor(3, "b_dump", QNN_TENSOR_TYPE_APP_READ),
                   SimTensor(4, "c", QNN_TENSOR_TYPE_APP_READ)};
  graph.inputs = {1};
  graph.outputs = {2, 3, 4};
  // Output a is a copy of x, b_dump is ReLU(x), and c is x × x, so every output's values are
  // distinct.
  graph.ops = {SimOp(vantro::sim::OpKind::kCopy, {1}, {2}),
               SimOp(vantro::sim::OpKind::kRelu, {1}, {3}),
               SimOp(vantro::sim::OpKind::kMul, {1, 1}, {4})};
  vantro::sim::ContextBinary binary;
  binary.graphs = {graph};
  const float x[4] = {1.5f, -2, 3, -0.5f};
  const float relu[4] = {1.5f, 0, 3, 0};

  // Each pass rebuilds the invocation, once from a serialized context binary and once from a JIT
  // handle.
  for (const bool jit : {false, true}) {
    SCOPED_TRACE(jit ? "JIT handle" : "context binary");
    std::filesystem::remove_all(kDumpDirectory);
    // Holds the JIT graph for the whole pass, since the invocation is created from its handle.
    std::optional<SimJitGraph> jit_graph;
    if (jit) jit_graph.emplace(binary, "g");
    PluginRoad road;
    CaptureStderr();
    ASSERT_EQ(road.Initialize(PayloadWithSimLibraries()), kVantroStatusOk);
    road.OpenDevice();
    VantroDispatchInvocationContextT* invocation = nullptr;
    const VantroStatus created =
        jit ? road.CreateJitInvocation(&jit_graph->handle(), nullptr, &invocation)
            : road.CreateInvocation(vantro::sim::WriteContextBinary(binary), nullptr, &invocation);
    GetCapturedStderr();
    ASSERT_EQ(created, kVantroStatusOk);

    VantroTensorBufferT* in = nullptr;
    VantroTensorBufferT* outputs[3] = {};
    const VantroTensorBufferHandle in_handle = road.NewFloatBuffer(4, &in);
    std::memcpy(road.FloatData(in), x, sizeof(x));
    ASSERT_EQ(road.table().attach_input(invocation, 0, in_handle), kVantroStatusOk);
    for (int i = 0; i < 3; ++i) {
      const VantroTensorBufferHandle handle = road.NewFloatBuffer(4, &outputs[i]);
      // A sentinel of −7 shows which buffers the run left untouched.
      for (int k = 0; k < 4; ++k) road.FloatData(outputs[i])[k] = -7;
      ASSERT_EQ(road.table().attach_output(invocation, i, handle), kVantroStatusOk);
    }
    // Clearing the call list leaves the scan below with only this run's graphExecute.
    vantro::sim::ClearCalls();
    CaptureStderr();
    ASSERT_EQ(road.table().invoke(invocation), kVantroStatusOk);
    // A successful dump logs nothing.
    EXPECT_EQ(GetCapturedStderr(), "");

    auto values = [&](int i) {
      return std::vector<float>(road.FloatData(outputs[i]), road.FloatData(outputs[i]) + 4);
    };
    EXPECT_THAT(values(0), ElementsAreArray(x)) << "index 0 is a";
    // c moves ahead of b_dump: 1.5² = 2.25, (−2)² = 4, 3² = 9 and (−0.5)² = 0.25.
    EXPECT_THAT(values(1), ElementsAreArray({2.25f, 4.0f, 9.0f, 0.25f})) << "index 1 is c";
    // The third buffer keeps its sentinel; the dump output's values reach only the raw file.
    EXPECT_THAT(values(2), ElementsAreArray({-7.0f, -7.0f, -7.0f, -7.0f}))
        << "index 2 is b_dump, which writes into its own storage";
    EXPECT_EQ(ReadText(std::string(kDumpDirectory) + "b_dump.raw"),
              std::string(reinterpret_cast<const char*>(relu), sizeof(relu)));
    std::string execute;
    // The detail of the last graphExecute is kept, which lists the outputs in the order they were
    // passed.
    for (const vantro::sim::Call& call : vantro::sim::Calls()) {
      if (call.name == "graphExecute") execute = call.detail;
    }
    // The outputs are passed as a, c, then b_dump (ids 2, 4, 3), not in graph order.
    EXPECT_THAT(execute, MatchesRegex(".* outputs=\\[\\{id=2 name=\"a\"[^}]*\\}, "
                                      "\\{id=4 name=\"c\"[^}]*\\}, "
                                      "\\{id=3 name=\"b_dump\"[^}]*\\}\\] .*"));
    CaptureStderr();
    // Only three outputs exist, so index 3 is refused.
    EXPECT_EQ(road.table().attach_output(invocation, 3, in_handle), kVantroStatusRuntimeFailure);
    GetCapturedStderr();
  }
}

TEST_F(DispatchDumpTest, AnUnwritableDirectoryIsLoggedAndInvokeStillSucceeds) {
  // A file where the directory should be: it can be neither created nor
  // written into, whoever runs the test.
  const std::filesystem::path blocked =
      std::filesystem::path(kDumpDirectory).parent_path();  // without the final separator
  std::filesystem::create_directories(blocked.parent_path());
  // The file is removed on every exit from the test, including a failed assertion; the error_code
  // overload keeps the destructor from throwing.
  struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remove_on_exit{blocked};
  // A regular file at the directory's own path blocks both creating the directory and writing into
  // it.
  std::ofstream(blocked) << "not a directory";
  ASSERT_TRUE(std::filesystem::is_regular_file(blocked));

  const std::string log = RunDumpModel(road_, "out_dump", /*scale_offset=*/true);
  // The QNN-side error comes first, then the write failure, then the dump failure; the invoke
  // still returned Ok inside RunDumpModel.
  EXPECT_THAT(log, MatchesRegex("ERROR: \\[Qnn\\] [^\n]+\n"
                                "ERROR: \\[vantro_dispatch_invocation_context:[0-9]+\\] Failed to "
                                "write dumped tensor\n"
                                "ERROR: \\[vantro_dispatch_invocation_context:[0-9]+\\] Failed to "
                                "dump tensor id: 1\n"));
  EXPECT_TRUE(std::filesystem::is_regular_file(blocked)) << "left as it was";
}

class DispatchOptionsTest : public DispatchExecutionTest {
 protected:
  // Wraps options text in a host options object under `identifier` and applies it to the fixture's
  // invocation, capturing the log.
  VantroStatus SetOptions(const std::string& identifier, const std::string& payload,
                          std::string* log = nullptr) {
    VantroOptionsT* options = road_.host().NewOptions();
    road_.host().SetOpaqueOptionsText(options, identifier, payload);
    CaptureStderr();
    const VantroStatus status = road_.table().invocation_context_set_options(invocation_, options);
    const std::string text = GetCapturedStderr();
    if (log != nullptr) *log = text;
    return status;
  }
};

TEST_F(DispatchOptionsTest, InvocationOptionsTurnOnAutomaticVoting) {
  StartAddRelu();  // manager options: default performance mode
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  // The default performance mode records no power config, either at start-up or around a run.
  EXPECT_TRUE(vantro::sim::PowerConfigCalls().empty());
  ASSERT_EQ(SetOptions("qualcomm", "htp_performance_mode = 3\nhtp_perf_ctrl_mode = 1\n"),
            kVantroStatusOk);
  // The new mode's RPC settings are applied at once; automatic control
  // queues nothing before a run.
  const size_t before = vantro::sim::PowerConfigCalls().size();
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  EXPECT_TRUE(WaitForPowerConfigs(before + 2)) << "an up and a down vote around the run";

  // Resetting goes back to the manager's options (manual control, which
  // votes on the calling thread): no more votes around runs.
  CaptureStderr();
  // Null options drop the invocation's own options and return it to the manager's.
  ASSERT_EQ(road_.table().invocation_context_set_options(invocation_, nullptr), kVantroStatusOk);
  GetCapturedStderr();
  const size_t after_reset = vantro::sim::PowerConfigCalls().size();
  ASSERT_EQ(Invoke(), kVantroStatusOk);
  // The run after the reset adds no record.
  EXPECT_EQ(vantro::sim::PowerConfigCalls().size(), after_reset);
}

TEST_F(DispatchOptionsTest, RejectedOptionsKeepThePreviousOnes) {
  StartAddRelu();
  struct Case {
    const char* name;
    std::string identifier;
    std::string payload;
    VantroStatus status;
    std::string log;  // regex of the whole line
  };
  // An unknown identifier gives NotFound, and a payload that fails to parse gives a runtime
  // failure; in both cases the log is one whole line.
  const Case cases[] = {
      {"other identifier", "mediatek", "log_level = 3", kVantroStatusNotFound,
       "ERROR: \\[dispatch_api:[0-9]+\\] Failed to set invocation context options: Failed to find "
       "Qualcomm options in VantroOptions\n"},
      {"malformed boolean", "qualcomm", "use_conv_hmx = 1", kVantroStatusRuntimeFailure,
       "ERROR: \\[dispatch_api:[0-9]+\\] Failed to set invocation context options: Failed to "
       "parse Qualcomm options from TOML payload\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_EQ(SetOptions(c.identifier, c.payload, &log), c.status);
    EXPECT_THAT(log, MatchesRegex(c.log));
  }
  std::string log;
  // An unknown key is accepted rather than rejected.
  EXPECT_EQ(SetOptions("qualcomm", "unknown_key = 1\n", &log), kVantroStatusOk);
  // A null context is refused even when the options are also null.
  EXPECT_EQ(road_.table().invocation_context_set_options(nullptr, nullptr),
            kVantroStatusInvalidArgument);
}

TEST_F(DispatchOptionsTest, OpaqueOptionsFailureCarriesTheHostsText) {
  StartAddRelu();
  // The host's opaque-options entry fails with NotFound; that status is passed through unchanged.
  road_.host().FailEntry(vantro::sim::HostEntry::kGetOpaqueOptions, kVantroStatusNotFound);
  std::string log;
  EXPECT_EQ(SetOptions("qualcomm", "", &log), kVantroStatusNotFound);
  // The host's failure appears on a second, continuation line tagged with the options wrapper's
  // location.
  EXPECT_THAT(log, MatchesRegex("ERROR: \\[dispatch_api:[0-9]+\\] Failed to set invocation "
                                "context options: Failed to get opaque options\n\xE2\x94\x94 ERROR: "
                                "\\[cc/internal/vantro_options_wrapper:[0-9]+\\]\n"));
}

TEST_F(DispatchOptionsTest, RefusedPerformanceModeIsReported) {
  StartAddRelu();
  // A new HTP mode needs the device infrastructure; make it fail.
  vantro::sim::FailCall("deviceGetInfrastructure", 1);
  std::string log;
  EXPECT_EQ(SetOptions("qualcomm", "htp_performance_mode = 2\n", &log), kVantroStatusRuntimeFailure);
  EXPECT_THAT(log, HasSubstr("Failed to set invocation context options: Failed to set performance "
                             "mode.\n"));
}

}  // namespace
}  // namespace vantro::testing
