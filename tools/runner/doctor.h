// `vantro_runner doctor`: will the plug-in load this, and if not, why.
//
// For each QNN library the plug-in would load (the system library, then
// the backend library of the payload's backend type, or the saver in its
// place) it reports the places searched in the plug-in's order, where the
// library was found, its providers, API versions and build id, and the
// verdict of the plug-in's own version gates with the plug-in's message;
// then ADSP_LIBRARY_PATH as the plug-in set it; with a model, the binary's
// build id and SDK version, the plug-in's SDK compatibility rule against
// the backend's build id, and its graphs and tensors as the inspector
// shows them. Finally the plug-in itself is asked, through its export like
// a host: initialise, open a device context and, with a model, create the
// invocation context. The verdicts come from the plug-in's own code.
#ifndef VANTRO_TOOLS_RUNNER_DOCTOR_H_
#define VANTRO_TOOLS_RUNNER_DOCTOR_H_

#include <cstdint>
#include <optional>
#include <string>

namespace vantro::runner {

struct DoctorOptions {
  std::string plugin_path;
  std::optional<std::string> options_path;
  std::optional<std::string> qnn_lib_dir;
  std::optional<std::string> qnn_sdk_root;
  std::string qnn_sdk_platform;
  std::optional<std::string> shared_library_dir;
  std::optional<std::string> model_path;
  std::string function;
  // The plug-in's own log severity (environment option 25); by default it
  // prints its warnings and errors only, which name what it refused.
  std::optional<int64_t> log_severity;
  bool json = false;
};

// Prints the report (text, or JSON with --json) on the standard output.
// Returns 0 only when the plug-in initialised (and, with a model, created
// the invocation context); 1 otherwise.
int RunDoctor(const DoctorOptions& options);

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_DOCTOR_H_
