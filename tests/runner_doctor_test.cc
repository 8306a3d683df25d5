// `vantro_runner doctor` on the simulated QNN libraries: where each library
// was found and at which versions, the verdicts of the plug-in's own gates
// with its messages, the SDK rule on a model, the search order, and the
// exit status that says whether the plug-in would load it all.
#include "gmock/gmock.h"
#include "gtest/gtest.h"

#if !defined(VANTRO_RUNNER_PATH)
// The runner is not built (VANTRO_BUILD_TOOLS=OFF): nothing to check.
TEST(RunnerDoctorTest, NeedsTheTools) { GTEST_SKIP() << "the runner is not built"; }
#else

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "nlohmann/json.hpp"
#include "sim/qnn/context_binary_format.h"
#include "sim/qnn/context_binary_text.h"
#include "tests/support/plugin_harness.h"
#include "tests/support/runner_command.h"

namespace vantro::runner {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// The report, with the plug-in's own lines unless quiet.
using DoctorRun = testing::CommandResult;

// Directory of the simulated QNN libraries, fixed when the test is compiled.
std::string SimDir() { return VANTRO_SIM_QNN_DIR; }

// The prefix keeps this file's scratch files apart from other tests' files in the shared temporary
// directory.
std::string TempPath(const std::string& name) {
  return absl::StrCat(::testing::TempDir(), "/runner_doctor_test_", name);
}

// Runs the doctor with `arguments`; `scenario` (simulation settings, one
// per line) is handed to the simulated QNN.
DoctorRun RunDoctor(const std::string& arguments, const std::string& scenario = "",
                    bool quiet = false) {
  // One file per test: ctest runs the tests of this file side by side.
  const std::string scenario_path = TempPath(absl::StrCat(
      ::testing::UnitTest::GetInstance()->current_test_info()->name(), "_scenario.txt"));
  // The temporary stream truncates and closes at the end of this statement, so the runner reads
  // only this call's settings. An empty scenario leaves an empty file.
  std::ofstream(scenario_path, std::ios::trunc) << scenario;
  // The variable is set in the command's prefix, so only the runner process sees it. The single
  // quotes keep spaces in the path intact for the shell.
  return testing::RunBuiltRunner(absl::StrCat("VANTRO_SIM_QNN_SCENARIO='", scenario_path, "' "),
                                 "doctor", arguments, quiet);
}

// The main job's setup: the simulated libraries, the example options payload and the fc_dequant
// model.
std::string MainJobArguments() {
  return absl::StrCat("--qnn-lib-dir '", SimDir(), "' --options '", VANTRO_SOURCE_DIR,
                      "/examples/main_job/options.toml' --model '",
                      testing::ExampleModelPath("fc_dequant"), "'");
}

// With allow_exceptions off, bad text gives a discarded value instead of throwing. The tests check
// for that with is_discarded before they index the result.
nlohmann::json ParseJson(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

TEST(RunnerDoctorTest, TheSimulatedLibrariesAndTheExampleModelAreReady) {
  const DoctorRun run = RunDoctor(MainJobArguments());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_THAT(out, HasSubstr("QnnSystem.dll (system library)\n"));
  // The first place searched, qnn_lib_dir, loads the library, so the platform search that follows
  // is reported as not tried.
  EXPECT_THAT(out, HasSubstr(absl::StrCat("  searched: 1. qnn_lib_dir        ", SimDir(),
                                          "/QnnSystem.dll: loaded\n")));
  EXPECT_THAT(out, HasSubstr("2. platform search    QnnSystem.dll: not tried\n"));
  EXPECT_THAT(out, HasSubstr(absl::StrCat("  found:    ", SimDir(), "/QnnSystem.dll\n")));
  // Each gate line gives the version found, the version the plug-in requires and the verdict.
  // Equal versions are accepted.
  EXPECT_THAT(out, HasSubstr("  system API:  1.16.0 (the plug-in requires 1.16.0): accepted\n"));
  EXPECT_THAT(out, HasSubstr("QnnHtp.dll (backend library)\n"));
  EXPECT_THAT(out, HasSubstr(absl::StrCat("  found:    ", SimDir(), "/QnnHtp.dll\n")));
  EXPECT_THAT(out, HasSubstr("  providers: 1 (\"VantroSim_QnnHtp\", backend id 6)\n"));
  EXPECT_THAT(out, HasSubstr("  core API:    2.41.0 (the plug-in requires 2.41.0): accepted\n"));
  EXPECT_THAT(out, HasSubstr("  backend API: 5.52.0 (the plug-in requires 5.52.0): accepted\n"));
  EXPECT_THAT(out, HasSubstr("  build id:  v2.41.0.250101\n"));
  EXPECT_THAT(out, HasSubstr(absl::StrCat("ADSP_LIBRARY_PATH: ", SimDir())));
  EXPECT_THAT(out, HasSubstr("  build id: v2.41.0.250101 (SDK 2.41.0)\n"));
  EXPECT_THAT(out, HasSubstr("  graph \"fc_dequant\"\n"));
  EXPECT_THAT(out, ContainsRegex("  input  x +id=[0-9]+ app_write ufixed8 \\[1, 4\\] 4 bytes"));
  EXPECT_THAT(out, HasSubstr("SDK 2.41.0): matches\n    \"Context binary SDK version matches "
                             "current SDK: 2.41.0\"\n"));
  EXPECT_THAT(out, HasSubstr("  initialize: ok\n  device_context_create: ok\n"
                             "  invocation_context_create: ok\n"));
  EXPECT_THAT(out, HasSubstr("\nverdict: ready: the plug-in initialises and creates the context\n"));

  // With quiet on, the plug-in's standard-error lines stay out of the output, which is then only
  // the JSON document.
  const DoctorRun json = RunDoctor(MainJobArguments() + " --json", "", /*quiet=*/true);
  EXPECT_EQ(json.exit_code, 0) << json.output;
  const nlohmann::json j = ParseJson(json.output);
  ASSERT_FALSE(j.is_discarded()) << json.output;
  EXPECT_EQ(j["ready"], true);
  // The libraries appear in the same order as in the text report: the system library first, then
  // the backend.
  ASSERT_EQ(j["libraries"].size(), 2u);
  EXPECT_EQ(j["libraries"][0]["file_name"], "QnnSystem.dll");
  EXPECT_EQ(j["libraries"][0]["resolved_path"], SimDir() + "/QnnSystem.dll");
  // The system library's first gate holds its API version split into fields, so 1.16.0 gives minor
  // 16.
  EXPECT_EQ(j["libraries"][0]["gates"][0]["version"]["minor"], 16);
  EXPECT_EQ(j["libraries"][1]["resolved_path"], SimDir() + "/QnnHtp.dll");
  EXPECT_EQ(j["libraries"][1]["gates"][1]["verdict"], "accepted");
  EXPECT_EQ(j["libraries"][1]["build_id"], "v2.41.0.250101");
  EXPECT_EQ(j["model"]["graphs"][0]["name"], "fc_dequant");
  EXPECT_EQ(j["model"]["sdk_rule"]["verdict"], "matches");
}

// Each verdict of the plug-in's gates, with the plug-in's message; where
// the plug-in refuses, its own log line (on the standard error stream)
// carries the same text.
TEST(RunnerDoctorTest, ReportsEachVerdictOfThePluginsGatesWithItsMessage) {
  // Each case holds a scenario override for the simulation, the exit status expected, the gate
  // line of the report and the plug-in's message.
  struct Case {
    const char* name;
    const char* scenario;
    int exit_code;
    const char* verdict_line;
    const char* message;
  };
  // A newer core API is only warned about, so the run stays ready with exit 0. An older backend
  // API, or a system API of another major version, is refused with exit 1.
  const Case cases[] = {
      {"newer core API", "htp.core = 2.42.0\n", 0,
       "  core API:    2.42.0 (the plug-in requires 2.41.0): accepted with the newer-version "
       "warning\n",
       "Qnn library version 2.42.0 is used. The version Vantro using is 2.41.0."},
      {"older backend API", "htp.backend = 5.51.3\n", 1,
       "  backend API: 5.51.3 (the plug-in requires 5.52.0): mismatched\n",
       "Qnn backend library version 5.51.3 is mismatched. The minimum supported version is "
       "5.52.0. Please make sure you have the correct library version."},
      {"system API of another major", "system.core = 2.16.0\n", 1,
       "  system API:  2.16.0 (the plug-in requires 1.16.0): not supported\n",
       "Qnn System library version 2.16.0 is not supported. The minimum supported version is "
       "1.16.0. Please make sure you have the correct library version."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DoctorRun run = RunDoctor(MainJobArguments(), c.scenario);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.verdict_line));
    // In the report, the plug-in's message appears quoted and indented by four spaces under its
    // gate line.
    EXPECT_THAT(run.output, HasSubstr(absl::StrCat("    \"", c.message, "\"\n")));
    if (c.exit_code != 0) {
      // This is the plug-in's own log line on standard error. The dots in the message are escaped
      // so the regex matches them literally, and the number in the tag may be any run of digits.
      EXPECT_THAT(run.output, ContainsRegex(absl::StrCat(
                                  "ERROR: \\[qnn_manager:[0-9]+\\] ",
                                  absl::StrReplaceAll(c.message, {{".", "\\."}}), "\n")));
      EXPECT_THAT(run.output, HasSubstr(absl::StrCat("\nverdict: refused: ")));
      // The closing verdict repeats the same message after "refused: ".
      EXPECT_THAT(run.output, HasSubstr(c.message + std::string("\n")));
    } else {
      EXPECT_THAT(run.output, HasSubstr("\nverdict: ready"));
    }
  }

  // The simulated backend offers two providers. The plug-in takes exactly one, so the doctor
  // refuses and exits 1 even though no version gate fails.
  const DoctorRun providers = RunDoctor(MainJobArguments(), "htp.provider_count = 2\n");
  EXPECT_EQ(providers.exit_code, 1) << providers.output;
  EXPECT_THAT(providers.output, HasSubstr("  providers: 2 ("));
  EXPECT_THAT(providers.output,
              HasSubstr("verdict: refused: QnnHtp.dll: the library offers 2 providers; the "
                        "plug-in takes exactly 1\n"));
}

// A binary produced by a newer SDK than the backend's: the plug-in's SDK
// rule refuses it, and the doctor says so with the plug-in's message.
TEST(RunnerDoctorTest, ABinaryNewerThanTheBackendIsRefusedWithThePluginsSdkMessage) {
  // The example model's build id is rewritten to SDK 2.42.1, newer than the simulated backend's
  // 2.41.0. The text is then turned into a binary context file.
  const std::string text = absl::StrReplaceAll(
      testing::ReadText(absl::StrCat(VANTRO_SOURCE_DIR, "/examples/models/add_relu.txt")),
      {{"build_id v2.41.0.250101", "build_id v2.42.1.260101"}});
  sim::ContextBinary binary;
  std::string error;
  // On failure, ParseContextBinaryText fills `error`, which is printed with the failed assertion.
  ASSERT_TRUE(sim::ParseContextBinaryText(text, &binary, &error)) << error;
  const std::vector<uint8_t> bytes = sim::WriteContextBinary(binary);
  const std::string model = TempPath("newer.bin");
  // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
  // statement, before the runner reads the file.
  std::ofstream(model, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  // Only the library directory and the model are given; there is no options payload here.
  const std::string arguments =
      absl::StrCat("--qnn-lib-dir '", SimDir(), "' --model '", model, "'");
  const std::string message =
      "Context binary (2.42.1) is newer than the current SDK (2.41.0). Please update your SDK.";
  const DoctorRun run = RunDoctor(arguments);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("  build id: v2.42.1.260101 (SDK 2.42.1)\n"));
  EXPECT_THAT(run.output, HasSubstr("  graph \"add_relu\"\n"));
  EXPECT_THAT(run.output, HasSubstr(absl::StrCat("(SDK 2.41.0): newer, refused\n    \"", message,
                                                 "\"\n")));
  // Context creation is where the SDK rule refuses the binary. The closing verdict names the model
  // path and then the message.
  EXPECT_THAT(run.output, HasSubstr("  invocation_context_create: failed ("));
  EXPECT_THAT(run.output, HasSubstr(absl::StrCat("verdict: refused: ", model, ": ", message)));
  // The libraries themselves were fine.
  EXPECT_THAT(run.output, Not(HasSubstr("  verdict:   refused")));

  const DoctorRun json = RunDoctor(arguments + " --json", "", /*quiet=*/true);
  EXPECT_EQ(json.exit_code, 1);
  const nlohmann::json j = ParseJson(json.output);
  ASSERT_FALSE(j.is_discarded()) << json.output;
  EXPECT_EQ(j["ready"], false);
  EXPECT_EQ(j["model"]["sdk_rule"]["verdict"], "newer, refused");
  EXPECT_EQ(j["model"]["sdk_rule"]["message"], message);
  EXPECT_EQ(j["model"]["sdk_version"]["minor"], 42);
  // In the JSON the backend library is still accepted; only the model makes "ready" false.
  EXPECT_EQ(j["libraries"][1]["accepted"], true);
}

// The plug-in's search order: qnn_lib_dir, then the shared-library
// directory, then the bare name; the first that loads wins.
TEST(RunnerDoctorTest, ShowsEveryPlaceSearchedInThePluginsOrder) {
  // A fresh empty directory, so the first step of the search, qnn_lib_dir, has nothing to load.
  const std::string empty = TempPath("empty_lib_dir");
  std::filesystem::remove_all(empty);
  std::filesystem::create_directories(empty);
  const DoctorRun run = RunDoctor(
      absl::StrCat("--qnn-lib-dir '", empty, "' --shared-library-dir '", SimDir(), "'"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Step 1 fails with the loader's error in parentheses, step 2 loads from the simulated
  // directory, and step 3 is never tried. Dots and parentheses are escaped for the regex.
  EXPECT_THAT(run.output,
              ContainsRegex(absl::StrCat("  searched: 1\\. qnn_lib_dir +", empty,
                                         "/QnnHtp\\.dll: not loaded \\(Could not load shared "
                                         "library [^\n]*\\)\n +2\\. shared_library_dir +",
                                         SimDir(), "/QnnHtp\\.dll: loaded\n +3\\. platform "
                                         "search +QnnHtp\\.dll: not tried\n")));
  // qnn_lib_dir comes before the shared-library directory here too.
  EXPECT_THAT(run.output, HasSubstr(absl::StrCat("ADSP_LIBRARY_PATH: ", empty)));
  // No model is given, so the verdict ends after initialisation and says nothing about creating
  // the context.
  EXPECT_THAT(run.output, HasSubstr("verdict: ready: the plug-in initialises\n"));
}

}  // namespace
}  // namespace vantro::runner

#endif  // VANTRO_RUNNER_PATH
