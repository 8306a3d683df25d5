// How the context-binary tools show what a binary holds: its build id and
// SDK version, the context tensors, and each graph's input and output
// tensors with their types, shapes and quantisation. Shared by the
// inspector (vantro_inspect_context_binary) and the runner's doctor, so
// both show a binary the same way.
#ifndef VANTRO_TOOLS_RUNNER_CONTEXT_BINARY_VIEW_H_
#define VANTRO_TOOLS_RUNNER_CONTEXT_BINARY_VIEW_H_

#include <string>

#include "nlohmann/json.hpp"
#include "vendors/qualcomm/context_binary_info.h"

namespace vantro::runner {

// "build id: v2.41.0.250101 (SDK 2.41.0)", then the context tensors and the
// graphs, one line per tensor; every line ends with a newline and starts
// with `indent`.
std::string ContextBinaryText(const qualcomm::ContextBinaryInfo& info,
                              const std::string& indent = "");

// The same facts: "build_id", "sdk_version" {major, minor, patch},
// "context_tensors" and "graphs" [{name, inputs, outputs}].
nlohmann::json ContextBinaryJson(const qualcomm::ContextBinaryInfo& info);

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_CONTEXT_BINARY_VIEW_H_
