/*
 * Loads one QNN library the way the QNN manager does and records every step in a QnnLibraryReport.
 * ProbeQnnLibrary picks the file name and required backend version from the role, walks the
 * manager's search order until one place loads, reads the provider list through FirstProvider, and
 * applies the manager's gates through Gate. Gate and FirstProvider write into the same report, and
 * only the first refusal message is kept. The loaded library is finally handed to Keep, so it
 * stays mapped for the rest of the process.
 */
#include "tools/runner/qnn_library_probe.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "absl/strings/str_format.h"
#include "cc/internal/vantro_shared_library.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace vantro::runner {
namespace {

// Returned for a value outside the enum's three cases.
const char* PlaceName(qualcomm::LibraryPlace place) {
  switch (place) {
    case qualcomm::LibraryPlace::kQnnLibDir: return "qnn_lib_dir";
    case qualcomm::LibraryPlace::kSharedLibraryDir: return "shared_library_dir";
    case qualcomm::LibraryPlace::kPlatformSearch: return "platform search";
  }
  return "";
}

// The file the loader mapped for the object holding `symbol`.
std::optional<std::string> LoadedFileOf(const void* symbol) {
#if defined(_WIN32)
  (void)symbol;
  return std::nullopt;
#else
  // On Windows no path is found, so resolved_path and real_path stay empty there.
  Dl_info info{};
  // dladdr returns 0 when the address lies in no loaded object.
  if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  return std::string(info.dli_fname);
#endif
}

// Kept loaded until the process ends (see ProbeQnnLibrary).
void Keep(SharedLibrary library) {
  // The vector is never destroyed, so the libraries it holds are not unloaded even when static
  // objects are torn down at exit.
  static auto* const kept = new std::vector<std::unique_ptr<SharedLibrary>>();
  kept->push_back(std::make_unique<SharedLibrary>(std::move(library)));
}

// The first provider of a getProviders entry point, or the reason there is
// none the manager would accept.
template <typename Provider, typename GetProvidersFn>
const Provider* FirstProvider(const SharedLibrary& library, const char* symbol,
                              QnnLibraryReport& report) {
  // A library without this entry point has no provider the manager could use, so the loader's
  // message becomes the refusal.
  Expected<GetProvidersFn> get_providers = library.LookupSymbol<GetProvidersFn>(symbol);
  if (!get_providers) {
    report.refusal = get_providers.GetError().message();
    return nullptr;
  }
  // The path comes from the resolved symbol's address, so it names the file actually mapped, even
  // when the search step handed the loader a bare file name.
  if (!report.resolved_path.has_value()) {
    report.resolved_path = LoadedFileOf(reinterpret_cast<const void*>(*get_providers));
  }
  const Provider** providers = nullptr;
  uint32_t count = 0;
  if ((*get_providers)(&providers, &count) != QNN_SUCCESS) {
    report.refusal = absl::StrFormat("%s failed", symbol);
    return nullptr;
  }
  report.provider_count = count;
  // The first entry's name and id are recorded before the count test, so a refused list still
  // shows what its first provider was.
  const Provider* first = (providers != nullptr && count > 0) ? providers[0] : nullptr;
  if (first != nullptr) {
    report.provider_name = first->providerName != nullptr ? first->providerName : "";
    report.backend_id = first->backendId;
  }
  // Any count other than 1 refuses, e.g. 0 or 2; the count itself stays in provider_count.
  if (count != 1) {
    report.refusal = absl::StrFormat("the library offers %d providers; the plug-in takes exactly 1",
                                     count);
    return nullptr;
  }
  if (first == nullptr) report.refusal = "the library's one provider entry is null";
  return first;
}

// Adds a gate's verdict; false when it refuses.
bool Gate(QnnLibraryReport& report, const char* api, const Qnn_Version_t& offered,
          const Qnn_Version_t& required, qualcomm::VersionGateResult result) {
  // Only these two verdicts refuse; any other verdict lets the probe go on.
  const bool refused = result.verdict == qualcomm::VersionGate::kMismatched ||
                       result.verdict == qualcomm::VersionGate::kNotSupported;
  // Later refusals keep the first message, matching the order the manager would stop in.
  if (refused && report.refusal.empty()) report.refusal = result.message;
  report.gates.push_back({api, offered, required, std::move(result)});
  return !refused;
}

}  // namespace

std::string VersionText(const Qnn_Version_t& version) {
  return absl::StrFormat("%d.%d.%d", version.major, version.minor, version.patch);
}

QnnLibraryReport ProbeQnnLibrary(QnnLibraryRole role, const qnn::Options& options,
                                 const std::optional<std::string>& shared_library_dir) {
  QnnLibraryReport report;
  report.role = role;
  // The saver's required version is the default; kSystem never reads it, and kBackend replaces it
  // with its backend's version.
  Qnn_Version_t required_backend = qualcomm::kRequiredSaverApiVersion;
  switch (role) {
    case QnnLibraryRole::kSystem:
      report.file_name = qualcomm::kQnnSystemLibrary;
      break;
    case QnnLibraryRole::kSaver:
      report.file_name = qualcomm::kQnnSaverLibrary;
      break;
    case QnnLibraryRole::kBackend: {
      const std::optional<qualcomm::QnnBackendLibrary> backend =
          qualcomm::BackendLibraryFor(options.GetBackendType());
      // An unsupported backend type stops before any search, so searched stays empty.
      if (!backend.has_value()) {
        report.refusal = qualcomm::UnsupportedBackendMessage(options.GetBackendType());
        return report;
      }
      report.file_name = backend->file_name;
      required_backend = backend->backend_version;
      break;
    }
  }

  std::optional<SharedLibrary> library;
  for (const qualcomm::LibrarySearchStep& step : qualcomm::LibrarySearchOrder(
           options.GetQnnLibDir(), shared_library_dir, report.file_name)) {
    // Places after the one that loaded are still listed, keeping the kNotTried default outcome.
    SearchAttempt attempt{PlaceName(step.place), step.path};
    if (!library.has_value()) {
      Expected<SharedLibrary> loaded =
          SharedLibrary::Load(step.path, qualcomm::QnnManager::LibraryOpenMode(options));
      if (loaded) {
        attempt.outcome = SearchAttempt::Outcome::kLoaded;
        library = std::move(loaded).Value();
      } else {
        attempt.outcome = SearchAttempt::Outcome::kFailed;
        attempt.error = loaded.GetError().message();
      }
    }
    report.searched.push_back(std::move(attempt));
  }
  if (!library.has_value()) {
    // The report keeps every failed attempt with the loader's text, so the refusal only names the
    // file.
    report.refusal = absl::StrFormat("%s was found in none of the places searched",
                                     report.file_name);
    return report;
  }
  if (role == QnnLibraryRole::kSystem) {
    const QnnSystemInterface_t* provider =
        FirstProvider<QnnSystemInterface_t, decltype(&QnnSystemInterface_getProviders)>(
            *library, "QnnSystemInterface_getProviders", report);
    if (provider != nullptr) {
      // The system library has one gate; accepted is exactly its verdict.
      report.accepted = Gate(report, "system API", provider->systemApiVersion,
                             qualcomm::kRequiredSystemApiVersion,
                             qualcomm::SystemApiGate(provider->systemApiVersion));
    }
  } else {
    const QnnInterface_t* provider =
        FirstProvider<QnnInterface_t, decltype(&QnnInterface_getProviders)>(
            *library, "QnnInterface_getProviders", report);
    if (provider != nullptr) {
      const Qnn_Version_t& core = provider->apiVersion.coreApiVersion;
      const Qnn_Version_t& backend = provider->apiVersion.backendApiVersion;
      // The manager stops at the first refusal; both verdicts are shown.
      const bool core_ok = Gate(report, "core API", core, qualcomm::kRequiredCoreApiVersion,
                                qualcomm::CoreApiGate(core));
      const bool backend_ok = Gate(report, "backend API", backend, required_backend,
                                   qualcomm::BackendApiGate(backend, required_backend));
      // Both gates must pass; the core verdict is recorded even when the backend gate refuses, and
      // the other way round.
      report.accepted = core_ok && backend_ok;
      // The table's layout is known only for an accepted provider; the
      // saver answers only once initialised, which is the plug-in's to do.
      const auto& api = provider->QNN_INTERFACE_VER_NAME;
      if (report.accepted && role == QnnLibraryRole::kBackend &&
          api.backendGetBuildId != nullptr) {
        const char* build_id = nullptr;
        (void)api.backendGetBuildId(&build_id);
        if (build_id != nullptr) report.build_id = build_id;
      }
    }
  }
  // canonical follows links to the real file; on any error real_path stays empty and the probe
  // still returns normally.
  if (report.resolved_path.has_value()) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(*report.resolved_path, error);
    if (!error) report.real_path = real.string();
  }
  // The report holds only copies, so the library can be handed over last.
  Keep(std::move(*library));
  return report;
}

}  // namespace vantro::runner
