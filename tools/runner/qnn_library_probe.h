// One QNN library looked at the way the QNN manager loads it: the places
// it is searched in the manager's order, where it was found, its provider
// list and API versions, its build id, and the manager's own version gates
// (vendors/qualcomm/qnn_manager.h) applied to it. The doctor reports these
// facts; nothing here decides anything the manager does not.
#ifndef VANTRO_TOOLS_RUNNER_QNN_LIBRARY_PROBE_H_
#define VANTRO_TOOLS_RUNNER_QNN_LIBRARY_PROBE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vendors/qualcomm/backends/qnn_options.h"
#include "vendors/qualcomm/qnn_interface.h"
#include "vendors/qualcomm/qnn_manager.h"

namespace vantro::runner {

// Which library of the manager's set-up a probe is for.
enum class QnnLibraryRole { kSystem, kBackend, kSaver };

// One place tried (or not: a place after the one that loaded is never tried).
struct SearchAttempt {
  std::string place;  // "qnn_lib_dir", "shared_library_dir", "platform search"
  std::string path;   // as handed to the loader
  enum class Outcome { kLoaded, kFailed, kNotTried } outcome = Outcome::kNotTried;
  std::string error;  // the loader's text for kFailed
};

// One version gate's inputs and verdict.
struct GateReport {
  std::string api;  // "core API", "backend API", "system API"
  Qnn_Version_t offered{};
  Qnn_Version_t required{};
  qualcomm::VersionGateResult result;
};

struct QnnLibraryReport {
  QnnLibraryRole role = QnnLibraryRole::kSystem;
  std::string file_name;
  std::vector<SearchAttempt> searched;
  // Where the loaded library lives: the loader's own path for it, and the
  // file that path leads to through links.
  std::optional<std::string> resolved_path;
  std::optional<std::string> real_path;
  // The provider list: its length, and the first entry's name and backend id.
  std::optional<uint32_t> provider_count;
  std::string provider_name;
  uint32_t backend_id = 0;
  std::vector<GateReport> gates;
  std::optional<std::string> build_id;  // the backend's, asked only once accepted
  bool accepted = false;
  // Why the manager would stop at this library when it is not accepted (a
  // gate's message, or what kept the provider from being read).
  std::string refusal;
};

// The library of `role` (for kBackend, `options.GetBackendType()`'s), probed
// with the manager's open mode, search order and gates. The libraries stay
// loaded for the life of the process, as the manager's do.
QnnLibraryReport ProbeQnnLibrary(QnnLibraryRole role, const qnn::Options& options,
                                 const std::optional<std::string>& shared_library_dir);

// "v2.41.0" style text of a version.
std::string VersionText(const Qnn_Version_t& version);

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_QNN_LIBRARY_PROBE_H_
