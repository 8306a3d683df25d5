// Prints what a QNN context binary holds, read the way the plug-in reads it
// (a QnnManager over the QNN libraries in a directory, then
// ContextBinaryInfo): its build id and SDK version, the context tensors, and
// each graph's input and output tensors with their data types, shapes and
// quantisation.
//   vantro_inspect_context_binary model.bin [--json] [--qnn-lib-dir DIR]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CLI/CLI.hpp"
#include "cc/vantro_expected.h"
#include "cc/vantro_logging.h"
#include "nlohmann/json.hpp"
#include "tools/runner/context_binary_view.h"
#include "vendors/qualcomm/backends/qnn_options.h"
#include "vendors/qualcomm/context_binary_info.h"
#include "vendors/qualcomm/qnn_manager.h"

namespace {

using vantro::qualcomm::ContextBinaryInfo;
using vantro::qualcomm::QnnManager;

#ifndef VANTRO_SIM_QNN_DIR
#define VANTRO_SIM_QNN_DIR ""
#endif

void PrintText(const std::string& path, size_t size, const ContextBinaryInfo& info) {
  std::cout << path << ": " << size << " bytes\n" << vantro::runner::ContextBinaryText(info);
}

void PrintJson(const std::string& path, size_t size, const ContextBinaryInfo& info) {
  nlohmann::json j = {{"binary", path}, {"size", size}};
  j.update(vantro::runner::ContextBinaryJson(info));
  std::cout << j.dump(2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Prints a QNN context binary's SDK version, graphs and tensors, read through the "
               "QNN system interface as the plug-in reads it."};
  std::string path;
  std::string lib_dir = VANTRO_SIM_QNN_DIR;
  std::string backend = "htp";
  bool json = false;
  bool verbose = false;
  app.add_option("binary", path, "Context binary to inspect")->required();
  app.add_option("--qnn-lib-dir", lib_dir, "Directory of the QNN libraries")
      ->capture_default_str();
  app.add_option("--backend", backend, "QNN backend whose libraries read the binary")
      ->check(CLI::IsMember({"htp", "dsp", "gpu", "ir", "lpai"}))
      ->capture_default_str();
  app.add_flag("--json", json, "Print JSON instead of text");
  app.add_flag("-v,--verbose", verbose, "Show the plug-in's informational log lines");
  CLI11_PARSE(app, argc, argv);

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path << ": cannot be read\n";
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());

  // The library loading lines would drown the answer; warnings (an older
  // binary) and errors stay.
  if (!verbose) VantroSetMinLoggerSeverity(VantroGetCurrentLogger(), kVantroLogWarning);

  const std::map<std::string, qnn::BackendType> kBackends = {
      {"htp", qnn::BackendType::kHtp}, {"dsp", qnn::BackendType::kDsp},
      {"gpu", qnn::BackendType::kGpu}, {"ir", qnn::BackendType::kIr},
      {"lpai", qnn::BackendType::kLpai}};
  qnn::Options options;
  options.SetBackendType(kBackends.at(backend));
  options.SetQnnLibDir(lib_dir);
  vantro::Expected<std::unique_ptr<QnnManager>> manager =
      QnnManager::Create(options, std::nullopt);
  if (!manager.HasValue()) {
    std::cerr << "cannot load the QNN libraries from " << lib_dir << ": "
              << manager.GetError().message() << "\n";
    return 1;
  }
  vantro::Expected<ContextBinaryInfo> info =
      ContextBinaryInfo::Create(*manager.Value(), bytes.data(), bytes.size());
  if (!info.HasValue()) {
    std::cerr << path << ": " << info.GetError().message() << "\n";
    return 1;
  }
  if (json) {
    PrintJson(path, bytes.size(), info.Value());
  } else {
    PrintText(path, bytes.size(), info.Value());
  }
  return 0;
}
