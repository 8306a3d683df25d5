// The runner's profiling trace: the parser of the plug-in's statistics
// text, the standard-error tap it reads them through, the Chrome trace and
// event figures built from them, and the built runner writing the trace of
// the main job.
#include "gmock/gmock.h"
#include "gtest/gtest.h"

#if !defined(VANTRO_RUNNER_PATH)
// The runner is not built (VANTRO_BUILD_TOOLS=OFF): nothing to check.
TEST(RunnerProfileTest, NeedsTheTools) { GTEST_SKIP() << "the runner is not built"; }
#else

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "tests/support/plugin_harness.h"
#include "tests/support/runner_command.h"
#include "tools/runner/profile_trace.h"
#include "tools/runner/profiling_text.h"
#include "tools/runner/stderr_tap.h"

namespace vantro::runner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ------------------------------------------------------------------ parser

// The plug-in's block as the standard logger prints it (the INFO line's
// text begins with a line break; the logger ends it with another).
constexpr char kMainJobBlock[] =
    "INFO: [vantro_dispatch_invocation_context:451] \n"
    "Execute Stats:\n"
    "----------------\n"
    "    EXECUTE: 41 us\n"
    "        fully_connected: 1200 cycles\n"
    "        dequantize: 310 cycles\n"
    "    ACCEL_MEMORY: 4096 bytes\n"
    "\n";

TEST(ProfilingTextTest, ReadsEventsAndSubEventsAmongOtherLogLines) {
  // The two copies of the block are surrounded by unrelated log lines. Those lines must fall into
  // neither block and must not be counted as malformed.
  const std::string log = absl::StrCat("INFO: [dispatch_api:10] something else\n", kMainJobBlock,
                                       "WARNING: [Qnn] unrelated\n", kMainJobBlock);
  const ParsedProfiling parsed = ParseProfilingText(log);
  EXPECT_TRUE(parsed.malformed_lines.empty());
  // Each time the header and its dashed rule appear, a new block starts, so two copies give two
  // blocks of events.
  ASSERT_EQ(parsed.blocks.size(), 2u);
  for (const ProfileBlock& block : parsed.blocks) {
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[0].name, "EXECUTE");
    EXPECT_EQ(block[0].value, 41u);
    EXPECT_EQ(block[0].unit, "us");
    ASSERT_EQ(block[0].sub_events.size(), 2u);
    EXPECT_EQ(block[0].sub_events[0].name, "fully_connected");
    EXPECT_EQ(block[0].sub_events[0].value, 1200u);
    EXPECT_EQ(block[0].sub_events[0].unit, "cycles");
    EXPECT_EQ(block[0].sub_events[1].name, "dequantize");
    EXPECT_EQ(block[1].name, "ACCEL_MEMORY");
    EXPECT_EQ(block[1].unit, "bytes");
    EXPECT_TRUE(block[1].sub_events.empty());
  }
}

TEST(ProfilingTextTest, OddButValidLinesAndMalformedOnes) {
  // Covered here: a sub-event with no event before it, colons inside a name, the largest uint64
  // value, an empty unit, a non-numeric value, a value one past the uint64 maximum, a unit the
  // parser does not accept, and event lines after a non-indented line that ends the block.
  const std::string log =
      "Execute Stats:\n"
      "----------------\n"
      "        orphan: 5 cycles\n"          // a sub-event before any event
      "    node: conv: 1: 18446744073709551615 count\n"  // colons in the name, the largest value
      "    UNNAMED_UNIT: 7 \n"               // a unit QNN did not name
      "    no value here\n"
      "    BAD: 12x us\n"
      "    TOO_BIG: 18446744073709551616 us\n"
      "    ODD_UNIT: 3 furlongs\n"
      "        fine: 9 us\n"
      "after the block\n"
      "    OUTSIDE: 1 us\n";
  const ParsedProfiling parsed = ParseProfilingText(log);
  ASSERT_EQ(parsed.blocks.size(), 1u);
  const ProfileBlock& block = parsed.blocks[0];
  ASSERT_EQ(block.size(), 2u);
  EXPECT_EQ(block[0].name, "node: conv: 1");
  // 18446744073709551615 is the uint64 maximum and is accepted. TOO_BIG is one more, overflows,
  // and is reported as malformed.
  EXPECT_EQ(block[0].value, 18446744073709551615u);
  EXPECT_EQ(block[0].unit, "count");
  EXPECT_EQ(block[1].name, "UNNAMED_UNIT");
  // A line with a value and no unit gives an empty unit, not a malformed line.
  EXPECT_EQ(block[1].unit, "");
  // The sub-event after the malformed lines belongs to the last good event.
  ASSERT_EQ(block[1].sub_events.size(), 1u);
  EXPECT_EQ(block[1].sub_events[0].name, "fine");
  // Malformed lines are kept as written, leading spaces included, in the order they appear.
  // OUTSIDE is not listed because the block had already ended.
  EXPECT_THAT(parsed.malformed_lines,
              ElementsAre("        orphan: 5 cycles", "    no value here", "    BAD: 12x us",
                          "    TOO_BIG: 18446744073709551616 us", "    ODD_UNIT: 3 furlongs"));
}

TEST(ProfilingTextTest, AHeaderWithoutItsRuleIsNoBlock) {
  // A header must be followed by its dashed rule. Here neither header is, so the EXECUTE line
  // belongs to no block. The next check shows that "\r\n" line endings are accepted, and that a
  // block with no events still counts.
  const ParsedProfiling parsed =
      ParseProfilingText("Execute Stats:\n    EXECUTE: 1 us\nExecute Stats:\n");
  EXPECT_TRUE(parsed.blocks.empty());
  // An empty block (no events) is still a block: the invoke printed one.
  EXPECT_EQ(ParseProfilingText("Execute Stats:\r\n----------------\r\n\r\n").blocks.size(), 1u);
}

// -------------------------------------------------------------------- tap

// The tap passes everything through to what descriptor 2 was and hands
// out each stretch once, in order, whoever wrote it.
TEST(StderrTapTest, CutsWhatWasWrittenAndPassesItThrough) {
  // Descriptor 2 is pointed at this file for the duration of the test, so everything the tap
  // passes through can be read back afterwards.
  const std::string file = absl::StrCat(::testing::TempDir(), "/stderr_tap_through.txt");
  // Flushing first keeps text that stdio buffered earlier from landing in the file.
  std::fflush(stderr);
  // The copy of the original descriptor 2 is used to restore it at the end.
  const int saved = dup(2);
  const int sink = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  dup2(sink, 2);
  // After dup2 the file is reachable through descriptor 2, so this second descriptor is no longer
  // needed.
  close(sink);
  std::vector<std::string> cuts;
  {
    // The tap is opened after the redirect, so it passes text on to the file. It goes out of scope
    // at the closing brace, before stderr is flushed and restored.
    Expected<std::unique_ptr<StderrTap>> tap = StderrTap::Open();
    ASSERT_TRUE(tap) << tap.GetError().message();
    std::fprintf(stderr, "first line\n");
    // A raw write to descriptor 2 that bypasses stdio is caught as well.
    ASSERT_EQ(write(2, "raw\n", 4), 4);
    cuts.push_back((*tap)->Cut());
    // Nothing was written since the previous cut, so this cut is empty; each stretch of text is
    // handed out only once.
    cuts.push_back((*tap)->Cut());
    // 100000 bytes exceed a pipe's default capacity on Linux, yet the expected cut holds every
    // byte.
    const std::string big(100000, 'x');  // more than a pipe holds at once
    std::fputs(big.c_str(), stderr);
    // The 0x1E byte here is ordinary content and comes back unchanged, both in the cut and in the
    // file.
    std::fputs("\x1e not a marker\n", stderr);
    cuts.push_back((*tap)->Cut());
    // Text written after the last cut still reaches the file, but it appears in no cut.
    std::fprintf(stderr, "after the last cut\n");
  }
  // Flushing before the restore makes stdio's buffered text go to the file and not to the restored
  // stderr.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  const std::string big(100000, 'x');
  EXPECT_THAT(cuts, ElementsAre("first line\nraw\n", "", big + "\x1e not a marker\n"));
  // The file holds everything in the order it was written, including the text after the last cut.
  EXPECT_EQ(testing::ReadText(file),
            absl::StrCat("first line\nraw\n", big, "\x1e not a marker\nafter the last cut\n"));
}

// ------------------------------------------------------------------ trace

ProfileEvent Event(const std::string& name, uint64_t value, const std::string& unit,
                   std::vector<ProfileEvent> subs = {}) {
  return ProfileEvent{name, value, unit, std::move(subs)};
}

TEST(ProfileTraceTest, InvokesHoldTheirEventsChildrenInsideParents) {
  std::vector<InvokeSpan> spans(2);
  // The first invoke starts at 0 and lasts 100; the second starts at 150 and lasts 50. The fields
  // appear in that order in the initialiser.
  spans[0] = {0, 100,
              {Event("EXECUTE", 60, "us",
                     {Event("conv", 30, "us"), Event("relu", 40, "us"), Event("fc", 1200, "cycles")}),
               Event("ACCEL_MEMORY", 4096, "bytes"), Event("LATE", 70, "us")}};
  // An invoke with no events still gets its own slice, named "invoke 2", since invokes are
  // numbered from 1.
  spans[1] = {150, 50, {}};
  const nlohmann::json j = nlohmann::json::parse(ChromeTraceJson(spans, "vantro_runner m.bin"));
  const nlohmann::json& events = j["traceEvents"];
  std::map<std::string, nlohmann::json> by_name;
  // The map keeps the last event of each name. The names here are unique, so every event is found.
  for (const nlohmann::json& e : events) by_name[e["name"].get<std::string>()] = e;
  EXPECT_EQ(by_name["process_name"]["args"]["name"], "vantro_runner m.bin");
  EXPECT_EQ(by_name["thread_name"]["ph"], "M");
  EXPECT_EQ(by_name["invoke 1"]["ts"], 0.0);
  EXPECT_EQ(by_name["invoke 1"]["dur"], 100.0);
  EXPECT_EQ(by_name["invoke 2"]["ts"], 150.0);
  // Laid end to end: EXECUTE [0,60), conv [0,30), relu [30,60) cut from 70
  // us, fc at 60 with no duration, ACCEL_MEMORY at 60, LATE [60,100) cut.
  struct Case {
    const char* name;
    double ts, dur;
    bool clipped;
  };
  // Only slices that were shortened carry "clipped" in their args. An event measured in cycles or
  // bytes has no time, so it sits at the running position with zero duration.
  for (const Case& c : {Case{"EXECUTE", 0, 60, false}, Case{"conv", 0, 30, false},
                        Case{"relu", 30, 30, true}, Case{"fc", 60, 0, false},
                        Case{"ACCEL_MEMORY", 60, 0, false}, Case{"LATE", 60, 40, true}}) {
    SCOPED_TRACE(c.name);
    const nlohmann::json& e = by_name[c.name];
    EXPECT_EQ(e["ph"], "X");
    EXPECT_EQ(e["ts"].get<double>(), c.ts);
    EXPECT_EQ(e["dur"].get<double>(), c.dur);
    EXPECT_EQ(e["args"].contains("clipped"), c.clipped);
  }
  // The args keep the reported figure even when the slice was cut: relu shows value 40 over a
  // duration of 30. A unit other than microseconds is stored under the unit's own name.
  EXPECT_EQ(by_name["relu"]["args"]["value"], 40);
  EXPECT_EQ(by_name["fc"]["args"]["cycles"], 1200);
  EXPECT_EQ(by_name["ACCEL_MEMORY"]["args"]["bytes"], 4096);
}

TEST(ProfileTraceTest, FiguresPerEventAcrossInvokes) {
  std::vector<InvokeSpan> spans;
  // Three invokes report EXECUTE at 30, 10 and 20 us, each with fc at 100 times the value in
  // cycles.
  for (uint64_t v : {30, 10, 20}) {
    spans.push_back({0, 1, {Event("EXECUTE", v, "us", {Event("fc", v * 100, "cycles")})}});
  }
  // An invoke with no events adds nothing, so the count stays at 3.
  spans.push_back({0, 1, {}});
  // There is one figure per event path, the parent before its child, and a sub-event's path is
  // "parent/child".
  const std::vector<EventFigures> figures = SummarizeEvents(spans);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].path, "EXECUTE");
  EXPECT_EQ(figures[0].unit, "us");
  EXPECT_EQ(figures[0].values.count, 3u);
  EXPECT_EQ(figures[0].values.min_us, 10);
  // Sorted, the values are 10, 20 and 30, so the median is 20. fc's largest value is 30 * 100 =
  // 3000.
  EXPECT_EQ(figures[0].values.median_us, 20);
  EXPECT_EQ(figures[0].values.max_us, 30);
  EXPECT_EQ(figures[1].path, "EXECUTE/fc");
  EXPECT_EQ(figures[1].values.max_us, 3000);
}

// ---------------------------------------------------------------- command

// Runs the main job with `extra` arguments; standard error joins the
// output unless `quiet`.
std::string RunMainJob(const std::string& extra, bool quiet, int* exit_code) {
  const std::string source = VANTRO_SOURCE_DIR;
  const std::string example = source + "/examples/main_job";
  // The subcommand is empty, so this is the plain run: 2 warm-up and 3 timed invokes of the main
  // job.
  const testing::CommandResult run = testing::RunBuiltRunner(
      absl::StrCat("VANTRO_SIM_QNN_SCENARIO='", example, "/sim_scenario.txt' "), "",
      absl::StrCat("--qnn-lib-dir '", VANTRO_SIM_QNN_DIR, "' --model '", source,
                   "/examples/models/fc_dequant.bin' --options '", example,
                   "/options.toml' --input '", example, "/input_x.raw' --warmup 2 --iterations 3 ",
                   extra),
      quiet);
  *exit_code = run.exit_code;
  return run.output;
}

TEST(RunnerProfileCommandTest, TheMainJobWritesATraceWithQnnEventsInsideEachInvoke) {
  const std::string trace = absl::StrCat(::testing::TempDir(), "/runner_main_job_trace.json");
  // The old trace is removed so a file from an earlier run cannot pass the checks below.
  std::filesystem::remove(trace);
  int exit_code = -1;
  const std::string output = RunMainJob(absl::StrCat("--profile-trace '", trace, "'"), false, &exit_code);
  ASSERT_EQ(exit_code, 0) << output;
  // The plug-in's statistics still reach the standard error stream.
  EXPECT_THAT(output, HasSubstr("    EXECUTE: 41 us\n        fully_connected: 1200 cycles\n"));
  // The summary line gives the trace path and the number of invokes written.
  EXPECT_THAT(output, HasSubstr(absl::StrCat("trace:   ", trace, " (3 invokes")));

  const nlohmann::json j =
      nlohmann::json::parse(testing::ReadText(trace), nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(j.is_discarded());
  std::vector<nlohmann::json> invokes, executes, subs;
  for (const nlohmann::json& e : j["traceEvents"]) {
    // Only complete slices ("X") are counted; metadata events are skipped.
    if (e["ph"] != "X") continue;
    if (e["cat"] == "invoke") invokes.push_back(e);
    if (e["name"] == "EXECUTE") executes.push_back(e);
    if (e["name"] == "fully_connected") subs.push_back(e);
  }
  ASSERT_EQ(invokes.size(), 3u);  // the timed ones, not the warm-up
  ASSERT_EQ(executes.size(), 3u);
  ASSERT_EQ(subs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Each EXECUTE must start with its invoke and end inside it, and its sub-event must start no
    // earlier than it does.
    const double start = invokes[i]["ts"], end = start + invokes[i]["dur"].get<double>();
    EXPECT_EQ(executes[i]["ts"].get<double>(), start);
    EXPECT_LE(executes[i]["ts"].get<double>() + executes[i]["dur"].get<double>(), end);
    EXPECT_EQ(executes[i]["args"]["value"], 41);
    EXPECT_EQ(subs[i]["args"]["cycles"], 1200);
    EXPECT_GE(subs[i]["ts"].get<double>(), executes[i]["ts"].get<double>());
    // Invokes appear in order of non-decreasing start time.
    if (i > 0) EXPECT_GE(start, invokes[i - 1]["ts"].get<double>());
  }
}

TEST(RunnerProfileCommandTest, TheJsonSummaryHasEventFiguresAcrossInvokes) {
  int exit_code = -1;
  // With quiet on, the output is only the JSON summary.
  std::string output = RunMainJob("--json", /*quiet=*/true, &exit_code);
  ASSERT_EQ(exit_code, 0) << output;
  const nlohmann::json j = nlohmann::json::parse(output, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(j.is_discarded()) << output;
  const nlohmann::json& events = j["profile_events"];
  // Four paths in block order, each sub-event right after its parent: EXECUTE, its two sub-events,
  // then ACCEL_MEMORY.
  ASSERT_EQ(events.size(), 4u) << events.dump();
  EXPECT_EQ(events[0]["name"], "EXECUTE");
  EXPECT_EQ(events[0]["unit"], "us");
  EXPECT_EQ(events[0]["count"], 3);
  // All three timed invokes report 41 us, so min, median and max are equal.
  for (const char* figure : {"min", "median", "max"}) EXPECT_EQ(events[0][figure], 41.0);
  EXPECT_EQ(events[1]["name"], "EXECUTE/fully_connected");
  EXPECT_EQ(events[2]["name"], "EXECUTE/dequantize");
  EXPECT_EQ(events[3]["name"], "ACCEL_MEMORY");
  EXPECT_EQ(events[3]["max"], 4096.0);
}

}  // namespace
}  // namespace vantro::runner

#endif  // VANTRO_RUNNER_PATH
