/*
 * Checks whether the plug-in would load with the given options and, optionally, a model, and
 * prints the findings as text or JSON. RunDoctor builds the QNN options from the payload and
 * probes the system library and the backend (or saver) library. It then reads the model through a
 * QnnManager and drives the plug-in through its export via PluginSession, recording each step.
 * Everything lands in one DoctorReport; Verdict picks the first refusal by a fixed priority, and
 * Text or Json only format that report. ADSP_LIBRARY_PATH is read before and after the plug-in
 * runs to show whether the plug-in changed it.
 */
#include "tools/runner/doctor.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "cc/internal/vantro_environment.h"
#include "cc/vantro_expected.h"
#include "cc/vantro_logging.h"
#include "nlohmann/json.hpp"
#include "tools/runner/context_binary_view.h"
#include "tools/runner/plugin_session.h"
#include "tools/runner/qnn_library_probe.h"
#include "tools/runner/qnn_sdk_libraries.h"
#include "tools/runner/runner.h"
#include "vendors/qualcomm/context_binary_info.h"
#include "vendors/qualcomm/qnn_manager.h"

namespace vantro::runner {
namespace {

// Read before and after WalkTheRoad so the report can show the value the plug-in left behind.
constexpr char kAdspLibraryPath[] = "ADSP_LIBRARY_PATH";

// What the model is and what the plug-in's rule says of it.
struct ModelReport {
  std::string path;
  // Counts the bytes actually read, so it is set even when reading stops with an error; it is 0
  // for a file that did not open.
  size_t size = 0;
  std::string error;  // why it could not be read, if it could not
  // info and sdk are set together at the end of ReadModel, and only when the binary parsed.
  // Formatting code may therefore dereference sdk whenever info has a value.
  std::optional<qualcomm::ContextBinaryInfo> info;
  // Filled only once a QnnManager was created; otherwise it keeps its default value.
  qualcomm::QnnSdkVersion backend_sdk;
  std::optional<qualcomm::SdkCompatibilityResult> sdk;
};

// One operation of the plug-in's table, as a host calls it.
struct RoadStep {
  std::string operation;
  bool ok = false;
  // Empty when ok is true.
  std::string error;
};

struct DoctorReport {
  std::string plugin_path, vendor, plugin_build;
  int backend_type = 0;
  std::string qnn_lib_dir, saver_output_dir;
  std::optional<std::string> shared_library_dir;
  std::optional<std::string> adsp_before, adsp_after;
  std::vector<QnnLibraryReport> libraries;
  std::optional<ModelReport> model;
  // Steps in the order they were attempted. The walk stops at the first failure, so only the last
  // entry can be a failed one.
  std::vector<RoadStep> road;
  // True only when verdict is empty and the road is non-empty with every step succeeded.
  bool ready = false;
  // The first refusal found by Verdict, or empty when none was found.
  std::string verdict;
};

const char* RoleText(QnnLibraryRole role) {
  switch (role) {
    case QnnLibraryRole::kSystem: return "system library";
    case QnnLibraryRole::kBackend: return "backend library";
    case QnnLibraryRole::kSaver: return "saver, in the backend's place";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

const char* SdkVerdictName(qualcomm::SdkCompatibility verdict) {
  switch (verdict) {
    case qualcomm::SdkCompatibility::kMatches: return "matches";
    // Verdict treats only kNewer as a refusal; an older binary still lets the report be ready.
    case qualcomm::SdkCompatibility::kOlder: return "older, accepted with a warning";
    case qualcomm::SdkCompatibility::kNewer: return "newer, refused";
  }
  return "";
}

std::string SdkText(const qualcomm::QnnSdkVersion& v) {
  return absl::StrFormat("%d.%d.%d", v.major, v.minor, v.patch);
}

// Returns nullopt when no model path was given. Otherwise it always returns a report, with error
// set by the first stage that failed.
std::optional<ModelReport> ReadModel(const DoctorOptions& options, const qnn::Options& qnn_options) {
  if (!options.model_path.has_value()) return std::nullopt;
  ModelReport model;
  model.path = *options.model_path;
  std::ifstream in(model.path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  model.size = bytes.size();
  // Reading to the end sets eof together with fail, so eof marks a complete read. A failure
  // without eof, such as a file that would not open, is reported as unreadable.
  if (!in.good() && !in.eof()) {
    model.error = absl::StrCat("cannot read ", model.path);
    return model;
  }
  // Read as the runner reads models: the plug-in's manager over the same
  // libraries, without the saver (it would start a recording).
  qnn::Options reading = qnn_options;
  // An empty directory turns the saver off. RunDoctor uses the same test when it picks the backend
  // role.
  reading.SetSaverOutputDir("");
  Expected<std::unique_ptr<qualcomm::QnnManager>> manager =
      qualcomm::QnnManager::Create(reading, options.shared_library_dir);
  ClearPendingError();
  if (!manager) {
    model.error = absl::StrCat("the QNN libraries cannot read it: ", manager.GetError().message());
    return model;
  }
  Expected<qualcomm::ContextBinaryInfo> info =
      qualcomm::ContextBinaryInfo::ReadWithoutSdkCheck(**manager, bytes.data(), bytes.size());
  ClearPendingError();
  // Read before the manager is moved into the keep-alive list below.
  model.backend_sdk = (*manager)->SdkVersion();
  // Kept, as the runner keeps its reader's: the libraries stay loaded.
  static auto* const kept = new std::vector<std::unique_ptr<qualcomm::QnnManager>>();
  kept->push_back(std::move(manager).Value());
  // The manager is kept even when parsing fails, so backend_sdk is still reported.
  if (!info) {
    model.error = info.GetError().message();
    return model;
  }
  // The SDK rule is applied here, against the backend version just read, so the report shows its
  // verdict and message even when it refuses.
  model.sdk = qualcomm::CheckSdkCompatibility(info->sdk_version(), model.backend_sdk);
  model.info = std::move(info).Value();
  return model;
}

// Initialise, open a device context and, with a model, create the
// invocation context, through the plug-in's export.
void WalkTheRoad(const DoctorOptions& options, const std::string& payload, DoctorReport& report) {
  // Records one road step from an Expected result and returns whether it succeeded. This lets
  // calls be chained with && so the walk stops at the first failure.
  auto step = [&](const char* operation, const Expected<void>& done) {
    report.road.push_back({operation, done.HasValue(),
                           done.HasValue() ? std::string() : done.GetError().message()});
    return done.HasValue();
  };
  Expected<std::unique_ptr<PluginSession>> loaded = PluginSession::Load(options.plugin_path);
  // A plug-in that cannot be loaded yields a single "load" step. There is no session, so vendor
  // and build id stay empty.
  if (!loaded) {
    report.road.push_back({"load", false, loaded.GetError().message()});
    return;
  }
  PluginSession& session = **loaded;
  EnvironmentSettings environment{options.log_severity.value_or(kVantroLogWarning),
                                  options.shared_library_dir};
  const bool initialized = step("initialize", session.Initialize(payload, environment));
  // Vendor and build id are read even after a failed initialise, so the report names the plug-in
  // whatever happened.
  report.vendor = session.VendorId();
  report.plugin_build = session.BuildId();
  // Short-circuit: the device context is opened only after a successful initialise, and a failed
  // open ends the walk.
  if (!initialized || !step("device_context_create", session.OpenDevice())) return;
  // The invocation is tried whenever some model bytes were read, even if ReadModel reported a
  // parse error, so the plug-in's own outcome is recorded too. The file is read again as bytes and
  // the buffer is moved into the session.
  if (report.model.has_value() && report.model->size > 0) {
    std::ifstream in(report.model->path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    step("invocation_context_create", session.CreateInvocation(std::move(bytes), options.function));
  }
}

// Priority order: the first refused library, then a model error, then an SDK rule of kNewer, then
// the first failed road step; an empty string means none of these was found. For example, a
// refused backend library together with a failed initialise reports the library's refusal, because
// libraries are checked first.
std::string Verdict(DoctorReport& report) {
  for (const QnnLibraryReport& library : report.libraries) {
    if (!library.accepted) return absl::StrCat(library.file_name, ": ", library.refusal);
  }
  if (report.model.has_value()) {
    const ModelReport& model = *report.model;
    if (!model.error.empty()) return absl::StrCat(model.path, ": ", model.error);
    if (model.sdk.has_value() && model.sdk->verdict == qualcomm::SdkCompatibility::kNewer) {
      return absl::StrCat(model.path, ": ", model.sdk->message);
    }
  }
  for (const RoadStep& step : report.road) {
    if (!step.ok) return absl::StrCat(step.operation, ": ", step.error);
  }
  return "";
}

// ------------------------------------------------------------------ text

std::string Text(const DoctorReport& r) {
  std::string text;
  absl::StrAppend(&text, "plug-in: ", r.plugin_path, "\n");
  if (!r.vendor.empty()) {
    // The comma is added only when there is a build id, so a vendor without one prints alone.
    absl::StrAppend(&text, "  ", r.vendor, r.plugin_build.empty() ? "" : ", ", r.plugin_build,
                    "\n");
  }
  // An absent shared_library_dir prints as "(none)". The saver directory is appended only when it
  // is set.
  absl::StrAppendFormat(&text, "options: backend type %d, qnn_lib_dir \"%s\", shared_library_dir %s%s\n",
                        r.backend_type, r.qnn_lib_dir,
                        r.shared_library_dir ? absl::StrCat("\"", *r.shared_library_dir, "\"")
                                             : std::string("(none)"),
                        r.saver_output_dir.empty()
                            ? ""
                            : absl::StrCat(", saver_output_dir \"", r.saver_output_dir, "\""));
  for (const QnnLibraryReport& l : r.libraries) {
    absl::StrAppend(&text, "\n", l.file_name, " (", RoleText(l.role), ")\n");
    // Attempts are numbered from 1. Only the first line carries the "searched:" label; later lines
    // are padded with spaces to line up under it.
    for (size_t i = 0; i < l.searched.size(); ++i) {
      const SearchAttempt& a = l.searched[i];
      // Any outcome other than loaded or failed prints as "not tried".
      const char* outcome = a.outcome == SearchAttempt::Outcome::kLoaded   ? "loaded"
                            : a.outcome == SearchAttempt::Outcome::kFailed ? "not loaded"
                                                                           : "not tried";
      absl::StrAppendFormat(&text, "  %s %d. %-18s %s: %s%s\n", i == 0 ? "searched:" : "         ",
                            i + 1, a.place, a.path, outcome,
                            a.error.empty() ? "" : absl::StrCat(" (", a.error, ")"));
    }
    if (l.resolved_path.has_value()) {
      // The real path is appended after an arrow only when it is known and differs from the path
      // found.
      absl::StrAppend(&text, "  found:    ", *l.resolved_path,
                      l.real_path.has_value() && *l.real_path != *l.resolved_path
                          ? absl::StrCat(" -> ", *l.real_path)
                          : "",
                      "\n");
    }
    if (l.provider_count.has_value()) {
      absl::StrAppendFormat(&text, "  providers: %d (\"%s\", backend id %d)\n", *l.provider_count,
                            l.provider_name, l.backend_id);
    }
    for (const GateReport& g : l.gates) {
      // The API name plus its colon is padded to 12 columns. Each gate shows the version offered
      // against the one the plug-in requires, then the gate's verdict.
      absl::StrAppendFormat(&text, "  %-12s %s (the plug-in requires %s): %s\n", g.api + ":",
                            VersionText(g.offered), VersionText(g.required),
                            qualcomm::VersionGateName(g.result.verdict));
      if (!g.result.message.empty()) absl::StrAppend(&text, "    \"", g.result.message, "\"\n");
    }
    if (l.build_id.has_value()) absl::StrAppend(&text, "  build id:  ", *l.build_id, "\n");
    // A reason is appended only for a refused library whose refusal text is not empty.
    absl::StrAppend(&text, "  verdict:   ", l.accepted ? "accepted" : "refused",
                    l.accepted || l.refusal.empty() ? "" : absl::StrCat(": ", l.refusal), "\n");
  }
  // Two equal optionals (both absent, or the same string) print "(unchanged)". Otherwise the
  // earlier value follows as "(was ...)", with "unset" for an absent one.
  absl::StrAppend(&text, "\n", kAdspLibraryPath, ": ", r.adsp_after.value_or("(unset)"),
                  r.adsp_after == r.adsp_before
                      ? " (unchanged)"
                      : absl::StrCat(" (was ", r.adsp_before.value_or("unset"), ")"),
                  "\n");
  if (r.model.has_value()) {
    const ModelReport& m = *r.model;
    absl::StrAppendFormat(&text, "\nmodel: %s (%d bytes)\n", m.path, m.size);
    if (!m.error.empty()) absl::StrAppend(&text, "  not read: ", m.error, "\n");
    if (m.info.has_value()) {
      // The binary's description is indented two spaces so it sits under the model line.
      absl::StrAppend(&text, ContextBinaryText(*m.info, "  "));
      // m.sdk is dereferenced without a check because ReadModel sets it whenever it sets info.
      absl::StrAppend(&text, "  SDK rule against the backend's build id (SDK ",
                      SdkText(m.backend_sdk), "): ", SdkVerdictName(m.sdk->verdict), "\n    \"",
                      m.sdk->message, "\"\n");
    }
  }
  absl::StrAppend(&text, "\nthe plug-in, asked through its export:\n");
  for (const RoadStep& s : r.road) {
    absl::StrAppend(&text, "  ", s.operation, ": ", s.ok ? "ok" : absl::StrCat("failed (", s.error, ")"),
                    "\n");
  }
  // A ready report mentions the context only when a model was given. Otherwise the line shows the
  // refusal that Verdict chose.
  absl::StrAppend(&text, "\nverdict: ",
                  r.ready ? absl::StrCat("ready: the plug-in initialises",
                                         r.model ? " and creates the context" : "")
                          : absl::StrCat("refused: ", r.verdict),
                  "\n");
  return text;
}

// ------------------------------------------------------------------ json

nlohmann::json VersionJson(const Qnn_Version_t& v) {
  return {{"major", v.major}, {"minor", v.minor}, {"patch", v.patch}};
}

// Mirrors Text field for field, but absent optionals become JSON null instead of placeholder
// words.
std::string Json(const DoctorReport& r) {
  nlohmann::json j;
  j["plugin"] = {{"path", r.plugin_path}, {"vendor", r.vendor}, {"build_id", r.plugin_build}};
  j["options"] = {{"backend_type", r.backend_type},
                  {"qnn_lib_dir", r.qnn_lib_dir},
                  {"shared_library_dir", r.shared_library_dir ? nlohmann::json(*r.shared_library_dir)
                                                              : nlohmann::json(nullptr)},
                  {"saver_output_dir", r.saver_output_dir}};
  nlohmann::json libraries = nlohmann::json::array();
  for (const QnnLibraryReport& l : r.libraries) {
    nlohmann::json lib;
    lib["file_name"] = l.file_name;
    lib["role"] = RoleText(l.role);
    nlohmann::json searched = nlohmann::json::array();
    for (const SearchAttempt& a : l.searched) {
      searched.push_back({{"place", a.place},
                          {"path", a.path},
                          {"outcome", a.outcome == SearchAttempt::Outcome::kLoaded   ? "loaded"
                                      : a.outcome == SearchAttempt::Outcome::kFailed ? "not loaded"
                                                                                     : "not tried"},
                          {"error", a.error}});
    }
    lib["searched"] = searched;
    lib["resolved_path"] = l.resolved_path ? nlohmann::json(*l.resolved_path) : nlohmann::json();
    lib["real_path"] = l.real_path ? nlohmann::json(*l.real_path) : nlohmann::json();
    lib["provider_count"] = l.provider_count ? nlohmann::json(*l.provider_count) : nlohmann::json();
    lib["provider_name"] = l.provider_name;
    lib["backend_id"] = l.backend_id;
    nlohmann::json gates = nlohmann::json::array();
    for (const GateReport& g : l.gates) {
      gates.push_back({{"api", g.api},
                       {"version", VersionJson(g.offered)},
                       {"required", VersionJson(g.required)},
                       {"verdict", qualcomm::VersionGateName(g.result.verdict)},
                       {"message", g.result.message}});
    }
    lib["gates"] = gates;
    lib["build_id"] = l.build_id ? nlohmann::json(*l.build_id) : nlohmann::json();
    lib["accepted"] = l.accepted;
    lib["refusal"] = l.refusal;
    libraries.push_back(std::move(lib));
  }
  j["libraries"] = libraries;
  j["adsp_library_path"] = {
      {"before", r.adsp_before ? nlohmann::json(*r.adsp_before) : nlohmann::json()},
      {"after", r.adsp_after ? nlohmann::json(*r.adsp_after) : nlohmann::json()}};
  if (r.model.has_value()) {
    const ModelReport& m = *r.model;
    nlohmann::json model = {{"path", m.path}, {"size", m.size}, {"error", m.error}};
    if (m.info.has_value()) {
      // update merges the binary's keys (build_id, sdk_version, context_tensors, graphs) into the
      // model object beside path, size and error; none of these names overlap.
      model.update(ContextBinaryJson(*m.info));
      model["backend_sdk_version"] = {
          {"major", m.backend_sdk.major}, {"minor", m.backend_sdk.minor}, {"patch", m.backend_sdk.patch}};
      model["sdk_rule"] = {{"verdict", SdkVerdictName(m.sdk->verdict)}, {"message", m.sdk->message}};
    }
    j["model"] = model;
  }
  nlohmann::json road = nlohmann::json::array();
  for (const RoadStep& s : r.road) {
    road.push_back({{"operation", s.operation}, {"ok", s.ok}, {"error", s.error}});
  }
  j["plugin_road"] = road;
  j["ready"] = r.ready;
  // An empty string when the report is ready.
  j["refusal"] = r.verdict;
  // Names come from libraries and models and need not be UTF-8.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// Order matters here. The SDK library set is created before anything loads from it, and the
// payload is parsed before libraries are probed. ReadModel runs before WalkTheRoad because the
// walk uses the model's size, and ADSP_LIBRARY_PATH is re-read only after the walk. If the SDK
// directory or the payload cannot be prepared, the function prints a message on standard error and
// returns the failure code without a report.
int RunDoctor(const DoctorOptions& options) {
  // The doctor's own copy of the plug-in's code stays quiet: what it finds
  // is in the report, and the plug-in itself logs what it refuses.
  VantroSetMinLoggerSeverity(VantroGetCurrentLogger(), kVantroLogSilent);

  std::unique_ptr<QnnSdkLibraries> sdk_libraries;  // outlives everything that loads from it
  // When an SDK root is given, its platform's library directory replaces this value.
  // DefaultQnnSdkPlatform is used when no platform is named.
  std::optional<std::string> qnn_lib_dir = options.qnn_lib_dir;
  if (options.qnn_sdk_root.has_value()) {
    Expected<std::unique_ptr<QnnSdkLibraries>> created = QnnSdkLibraries::Create(
        *options.qnn_sdk_root,
        options.qnn_sdk_platform.empty() ? DefaultQnnSdkPlatform() : options.qnn_sdk_platform);
    if (!created) {
      std::fprintf(stderr, "vantro_runner doctor: %s\n", created.GetError().message().c_str());
      return kExitFailure;
    }
    sdk_libraries = std::move(created).Value();
    qnn_lib_dir = sdk_libraries->directory();
  }
  const PayloadResult payload = ComposePayload(options.options_path, qnn_lib_dir);
  Expected<qnn::Options> qnn_options =
      payload.ok ? OptionsOfPayload(payload.text) : Error(Status::InvalidArgument, payload.error);
  if (!qnn_options) {
    std::fprintf(stderr, "vantro_runner doctor: %s\n", qnn_options.GetError().message().c_str());
    return kExitFailure;
  }

  DoctorReport report;
  report.plugin_path = options.plugin_path;
  report.backend_type = static_cast<int>(qnn_options->GetBackendType());
  report.qnn_lib_dir = std::string(qnn_options->GetQnnLibDir());
  report.saver_output_dir = std::string(qnn_options->GetSaverOutputDir());
  report.shared_library_dir = options.shared_library_dir;
  report.adsp_before = ReadEnvironmentVariable(kAdspLibraryPath);

  // The plug-in's set-up order: the system library, then the backend's
  // (or the saver in its place).
  report.libraries.push_back(
      ProbeQnnLibrary(QnnLibraryRole::kSystem, *qnn_options, options.shared_library_dir));
  // A non-empty saver directory puts the saver in the backend's slot, matching the order in which
  // the plug-in sets them up.
  report.libraries.push_back(ProbeQnnLibrary(
      report.saver_output_dir.empty() ? QnnLibraryRole::kBackend : QnnLibraryRole::kSaver,
      *qnn_options, options.shared_library_dir));
  report.model = ReadModel(options, *qnn_options);
  WalkTheRoad(options, payload.text, report);
  report.adsp_after = ReadEnvironmentVariable(kAdspLibraryPath);

  report.verdict = Verdict(report);
  // Starts false for an empty road, so a report with no recorded steps is never ready.
  bool road_ok = !report.road.empty();
  for (const RoadStep& step : report.road) road_ok = road_ok && step.ok;
  report.ready = report.verdict.empty() && road_ok;
  if (report.ready) report.verdict.clear();

  // The report is printed either way; only the exit code depends on readiness.
  const std::string text = options.json ? Json(report) : Text(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return report.ready ? kExitOk : kExitFailure;
}

}  // namespace vantro::runner
