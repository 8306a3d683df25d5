// The runner: executes a QNN context binary through the Qualcomm dispatch
// plug-in the way a Vantro host does (the plug-in's one export, its
// operation table, the simulated host's services), then prints the
// results and the per-invoke latency, and checks them against expected
// values when asked.
//   vantro_runner --model model.bin [--options payload.toml]
//                 [--qnn-lib-dir DIR | --qnn-sdk-root DIR [--qnn-sdk-platform NAME]]
//                 [--input FILE]... [--seed N] [--iterations N] [--warmup N]
//                 [--output-dir DIR] [--expect FILE] [--json] [--profile-trace FILE]
//   vantro_runner doctor [--qnn-lib-dir DIR | --qnn-sdk-root DIR] [--options FILE]
//                 [--model FILE] [--json]
// Exit status: 0 success, 1 the run failed, 2 outputs differ from --expect.
// The doctor exits 0 only when the plug-in initialises (and creates the
// invocation context for --model).
#include <cstdio>
#include <string>

#include "CLI/CLI.hpp"
#include "tools/runner/doctor.h"
#include "tools/runner/qnn_sdk_libraries.h"
#include "tools/runner/runner.h"

#ifndef VANTRO_RUNNER_DEFAULT_PLUGIN
#define VANTRO_RUNNER_DEFAULT_PLUGIN ""
#endif

namespace {

// The options the run and the doctor share: where the plug-in, its payload
// and the QNN libraries are. `Options` is RunnerOptions or DoctorOptions.
template <typename Options>
void AddLoadingOptions(CLI::App& command, Options& options) {
  command.add_option("--plugin", options.plugin_path, "Path of the plug-in library")
      ->capture_default_str();
  command.add_option("--options", options.options_path,
                     "Qualcomm options payload (TOML) handed over as \"qualcomm\"");
  CLI::Option* lib_dir =
      command.add_option("--qnn-lib-dir", options.qnn_lib_dir,
                         "Directory of the QNN libraries (sets qnn_lib_dir in the payload)");
  CLI::Option* sdk_root = command
                              .add_option("--qnn-sdk-root", options.qnn_sdk_root,
                                          "Installed QNN SDK whose lib/<platform> libraries to "
                                          "use, linked under the names the plug-in loads "
                                          "(QnnHtp.dll, ...)")
                              ->excludes(lib_dir);
  command
      .add_option("--qnn-sdk-platform", options.qnn_sdk_platform,
                  "The SDK's library directory under lib/ (default: this build's platform, " +
                      std::string(vantro::runner::DefaultQnnSdkPlatform()) + ")")
      ->needs(sdk_root);
  command.add_option("--shared-library-dir", options.shared_library_dir,
                     "Shared-library directory, environment option 1");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Runs a QNN context binary through the Vantro Qualcomm dispatch plug-in, as a "
      "host does, and prints its results and per-invoke latency."};
  // A later option replaces an earlier one, so wrapper scripts can be
  // given options that override their own.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  vantro::runner::RunnerOptions options;
  options.plugin_path = VANTRO_RUNNER_DEFAULT_PLUGIN;
  AddLoadingOptions(app, options);
  // Required unless the doctor is asked (checked after parsing: a required
  // option of the main command would be required of the doctor too).
  app.add_option("--model", options.model_path, "Context binary to run");
  app.add_option("--function", options.function,
                 "Graph to run (may be left out when the binary holds one graph)");
  app.add_option("--log-severity", options.log_severity,
                 "Plug-in log severity, environment option 25 "
                 "(-1 debug, 0 verbose, 1 info, 2 warning, 3 error, 4 silent)")
      ->check(CLI::Range(-1, 4));
  app.add_option("--input", options.input_files,
                 "Raw bytes of an input: FILE for the next input in order, or NAME=FILE; "
                 "inputs without a file are filled from --seed")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--seed", options.seed, "Seed of the generated inputs")->capture_default_str();
  app.add_option("--iterations", options.iterations, "Timed invokes")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--warmup", options.warmup, "Untimed invokes before them")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--output-dir", options.output_dir,
                 "Write each output's raw bytes to DIR/NAME.raw");
  app.add_option("--expect", options.expect_path,
                 "Expected output values; exit 2 when they differ");
  app.add_flag("--json", options.json, "Print a JSON summary instead of text");
  app.add_option("--preview", options.preview, "Values shown per tensor")->capture_default_str();
  app.add_option("--profile-trace", options.profile_trace_path,
                 "Write a Chrome trace (Perfetto, chrome://tracing) of the timed invokes with the "
                 "QNN events the plug-in prints for each when profiling is on");

  vantro::runner::DoctorOptions doctor;
  doctor.plugin_path = options.plugin_path;
  CLI::App* doctor_command = app.add_subcommand(
      "doctor",
      "Says whether the plug-in will load the QNN libraries (and the model), and if not, why: "
      "where each library was found, its versions, and the plug-in's own verdicts");
  AddLoadingOptions(*doctor_command, doctor);
  doctor_command->add_option("--model", doctor.model_path, "Context binary to check as well");
  doctor_command->add_option("--function", doctor.function, "Graph the invocation context binds");
  doctor_command
      ->add_option("--log-severity", doctor.log_severity,
                   "Plug-in log severity (default 2: its warnings and errors)")
      ->check(CLI::Range(-1, 4));
  doctor_command->add_flag("--json", doctor.json, "Print the report as JSON");
  CLI11_PARSE(app, argc, argv);

  if (doctor_command->parsed()) return vantro::runner::RunDoctor(doctor);
  if (options.model_path.empty()) {
    std::fprintf(stderr, "--model is required\nRun with --help for more information.\n");
    return vantro::runner::kExitFailure;
  }
  return vantro::runner::Run(options);
}
