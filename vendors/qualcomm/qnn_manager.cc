/*
 * Loads the QNN system library and a backend (or saver) library, accepts each library's single
 * interface provider after API-version gates, and creates QNN system contexts and contexts from
 * binaries. Create runs SetUp, which sets ADSP_LIBRARY_PATH, loads and resolves the system
 * library, picks the backend file from BackendLibraryFor, loads and resolves it, then parses the
 * SDK version from the build id. The first failing step stops set-up, and Create then discards the
 * manager. Loading walks LibrarySearchOrder and keeps the first place that loads. Created contexts
 * come back in move-only holders that free them through function pointers taken from the accepted
 * tables.
 */
#include "vendors/qualcomm/qnn_manager.h"

#include <exception>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "cc/internal/vantro_environment.h"
#include "cc/vantro_logging.h"
#include "HTP/QnnHtpContext.h"
#include "vendors/qualcomm/backends/qnn_backend.h"
#include "vendors/qualcomm/build_id.h"
#include "vendors/qualcomm/qnn_saver_utils.h"

namespace vantro::qualcomm {
namespace {

// Location string handed to LocatedError in place of a file name.
constexpr char kVantroSourcePath[] = "vendors/qualcomm/qnn_manager";

// Read and rewritten by ConfigureAdspLibraryPath; its entries are separated by ';'.
constexpr char kAdspLibraryPath[] = "ADSP_LIBRARY_PATH";

// Logs a gate's refusal at ERROR or its newer-version note at WARNING and
// turns it into the set-up step's status.
Status LogVersionGate(const VersionGateResult& result) {
  switch (result.verdict) {
    case VersionGate::kAccepted:
      return Status::Ok;
    case VersionGate::kAcceptedNewer:
      VANTRO_LOG_WARNING("%s", result.message.c_str());
      return Status::Ok;
    case VersionGate::kMismatched:
    case VersionGate::kNotSupported:
      VANTRO_LOG_ERROR("%s", result.message.c_str());
      break;
  }
  // Reached for the two refusing verdicts, or a value outside the enum, and all of them become
  // DynamicLoadingFailure.
  return Status::DynamicLoadingFailure;
}

// Checks a provider's API version against the required one: the major must
// match, the minor must be at least the required one (a larger one only
// warns), the patch is printed but never compared. `what` names the
// library in the messages ("Qnn library", "Qnn backend library", ...).
VersionGateResult EvaluateVersionGate(const char* what, const Qnn_Version_t& got,
                                      const Qnn_Version_t& required) {
  // With required 2.41.0: got 3.0.0 stops here as not supported, got 2.40.9 fails below as
  // mismatched, got 2.42.0 passes with a warning, and got 2.41.7 is accepted silently because the
  // patch is never compared.
  if (got.major != required.major) {
    return {VersionGate::kNotSupported,
            absl::StrFormat("%s version %u.%u.%u is not supported. The minimum supported version "
                            "is %u.%u.%u. Please make sure you have the correct library version.",
                            what, got.major, got.minor, got.patch, required.major,
                            required.minor, required.patch)};
  }
  if (got.minor < required.minor) {
    return {VersionGate::kMismatched,
            absl::StrFormat("%s version %u.%u.%u is mismatched. The minimum supported version is "
                            "%u.%u.%u. Please make sure you have the correct library version.",
                            what, got.major, got.minor, got.patch, required.major,
                            required.minor, required.patch)};
  }
  if (got.minor > required.minor) {
    return {VersionGate::kAcceptedNewer,
            absl::StrFormat("%s version %u.%u.%u is used. The version Vantro using is %u.%u.%u.",
                            what, got.major, got.minor, got.patch, required.major,
                            required.minor, required.patch)};
  }
  return {VersionGate::kAccepted, ""};
}

// The one provider a getProviders entry point offers: the list it hands
// out, checked to hold exactly one non-null entry by the caller.
template <typename Provider, typename GetProvidersFn>
Expected<std::pair<const Provider**, uint32_t>> QueryProviders(const SharedLibrary& library,
                                                               const char* symbol,
                                                               const char* failure_text) {
  // A missing symbol returns the loader's lookup error unchanged. A non-success return from the
  // entry point becomes RuntimeFailure with failure_text.
  auto get_providers = library.LookupSymbol<GetProvidersFn>(symbol);
  if (!get_providers.HasValue()) return get_providers.GetError();
  const Provider** providers = nullptr;
  uint32_t count = 0;
  if (get_providers.Value()(&providers, &count) != QNN_SUCCESS) {
    return Error(Status::RuntimeFailure, failure_text);
  }
  // The count is passed through unchecked; ResolveApi and ResolveSystemApi refuse anything but one
  // non-null provider.
  return std::make_pair(providers, count);
}

Qnn_Priority_t QnnPriority(qnn::GraphPriority priority) {
  switch (priority) {
    case qnn::GraphPriority::kLow: return QNN_PRIORITY_LOW;
    case qnn::GraphPriority::kNormal: return QNN_PRIORITY_NORMAL;
    case qnn::GraphPriority::kNormalHigh: return QNN_PRIORITY_NORMAL_HIGH;
    case qnn::GraphPriority::kHigh: return QNN_PRIORITY_HIGH;
    // kDefault lands here too, but CreateContextFromBinary only asks for a priority when the
    // option is not kDefault.
    default: return QNN_PRIORITY_UNDEFINED;
  }
}

// The error of a failed step carried up with this file's location; the
// step's own message, parked as the pending error, joins behind it.
Error LocatedErrorWithCause(Status status, const char* message, int line) {
  Error cause(status);  // takes the pending message of the same status
  // The located message carries this file's path and the caller's line, so it points at the
  // failing call.
  Error located = LocatedError(status, message, kVantroSourcePath, line).ToError();
  ToStatus(cause);
  return Error(status, located.message());
}

}  // namespace

std::string JoinLibraryPath(absl::string_view directory, absl::string_view file_name) {
  std::string joined;
  try {
    joined = (std::filesystem::path(std::string(directory)) / std::string(file_name)).string();
  } catch (const std::exception&) {
    // Windows converts through the code page and throws for text it cannot
    // express; nothing may leave set-up as an exception, so join plainly.
    joined = absl::StrCat(directory, "/", file_name);
  }
  // The replacement covers backslashes from the input as well as from the join. For example, on
  // Windows "libs\\qnn" with "QnnHtp.dll" joins to "libs\\qnn\\QnnHtp.dll" and leaves as
  // "libs/qnn/QnnHtp.dll".
  return absl::StrReplaceAll(joined, {{"\\", "/"}});
}

const char* VersionGateName(VersionGate verdict) {
  switch (verdict) {
    case VersionGate::kAccepted: return "accepted";
    case VersionGate::kAcceptedNewer: return "accepted with the newer-version warning";
    case VersionGate::kMismatched: return "mismatched";
    case VersionGate::kNotSupported: return "not supported";
  }
  // Only for a value outside the four enumerators.
  return "unknown";
}

VersionGateResult CoreApiGate(const Qnn_Version_t& got) {
  return EvaluateVersionGate("Qnn library", got, kRequiredCoreApiVersion);
}

VersionGateResult BackendApiGate(const Qnn_Version_t& got, const Qnn_Version_t& required) {
  return EvaluateVersionGate("Qnn backend library", got, required);
}

VersionGateResult SystemApiGate(const Qnn_Version_t& got) {
  return EvaluateVersionGate("Qnn System library", got, kRequiredSystemApiVersion);
}

// Each row pairs the file loaded into the backend slot with the backend API version that
// ResolveApi requires. Any type not listed gets nullopt, which SetUp turns into RuntimeFailure. In
// saver mode the file is replaced by the saver, and the version by the saver's required version.
std::optional<QnnBackendLibrary> BackendLibraryFor(qnn::BackendType type) {
  switch (type) {
    case qnn::BackendType::kGpu: return QnnBackendLibrary{"libQnnGpu.so", {3, 16, 0}};
    case qnn::BackendType::kHtp: return QnnBackendLibrary{"QnnHtp.dll", {5, 52, 0}};
    case qnn::BackendType::kDsp: return QnnBackendLibrary{"QnnDsp.dll", {5, 0, 1}};
    case qnn::BackendType::kIr: return QnnBackendLibrary{"QnnIr.dll", {0, 1, 0}};
    case qnn::BackendType::kLpai: return QnnBackendLibrary{"QnnLpai.dll", {2, 37, 0}};
    default: return std::nullopt;
  }
}

std::string UnsupportedBackendMessage(qnn::BackendType type) {
  // The type is printed as its underlying integer, because it has no row to name it.
  return absl::StrFormat("Unsupported backend type: %d", static_cast<int>(type));
}

std::vector<LibrarySearchStep> LibrarySearchOrder(
    absl::string_view qnn_lib_dir, const std::optional<std::string>& shared_library_dir,
    absl::string_view file_name) {
  std::vector<LibrarySearchStep> steps;
  if (!qnn_lib_dir.empty()) {
    steps.push_back({LibraryPlace::kQnnLibDir, JoinLibraryPath(qnn_lib_dir, file_name)});
  }
  // The comparison is textual, so "a" and "a/" count as different. With qnn_lib_dir "a" and shared
  // "a", the steps are "a/QnnSystem.dll" and then "QnnSystem.dll". With shared "b",
  // "b/QnnSystem.dll" is tried in between.
  if (shared_library_dir.has_value() && !shared_library_dir->empty() &&
      *shared_library_dir != qnn_lib_dir) {
    steps.push_back(
        {LibraryPlace::kSharedLibraryDir, JoinLibraryPath(*shared_library_dir, file_name)});
  }
  // Always appended, so the list is never empty and LoadLib's loop always ends with the platform
  // search.
  steps.push_back({LibraryPlace::kPlatformSearch, std::string(file_name)});
  return steps;
}

// ------------------------------------------------------------ context holder

QnnContextHolder::QnnContextHolder(QnnContextHolder&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)),
      profile_(std::exchange(other.profile_, nullptr)),
      context_free_(std::exchange(other.context_free_, nullptr)),
      profile_free_(std::exchange(other.profile_free_, nullptr)) {}

QnnContextHolder& QnnContextHolder::operator=(QnnContextHolder&& other) noexcept {
  if (this != &other) {
    // Frees this holder's own handles before taking over the other's. The self check keeps it from
    // freeing what it is about to take.
    Release();
    context_ = std::exchange(other.context_, nullptr);
    profile_ = std::exchange(other.profile_, nullptr);
    context_free_ = std::exchange(other.context_free_, nullptr);
    profile_free_ = std::exchange(other.profile_free_, nullptr);
  }
  return *this;
}

void QnnContextHolder::Release() {
  // The profile is freed first and nulled, so the context free below then receives a null profile
  // whenever the profile was freed.
  if (profile_ != nullptr && profile_free_ != nullptr) {
    if (profile_free_(profile_) != QNN_SUCCESS) {
      VANTRO_LOG_ERROR("%s", "Failed to free profile handle\n");
    }
    profile_ = nullptr;
  }
  if (context_ != nullptr && context_free_ != nullptr) {
    if (context_free_(context_, profile_) != QNN_SUCCESS) {
      VANTRO_LOG_ERROR("%s", "Failed to free context handle\n");
    }
  }
  // Both handles are cleared even when a free failed or no free function was set, so a second
  // Release does nothing.
  context_ = nullptr;
  profile_ = nullptr;
}

// ------------------------------------------------------------------ manager

Expected<std::unique_ptr<QnnManager>> QnnManager::Create(
    const qnn::Options& options, std::optional<std::string> shared_library_dir) {
  // The constructor is private, so Create only hands out managers whose SetUp succeeded.
  std::unique_ptr<QnnManager> manager(new QnnManager());
  const Status status = manager->SetUp(options, std::move(shared_library_dir));
  if (status != Status::Ok) {
    manager.reset();  // unloads whatever set-up had loaded
    return LocatedErrorWithCause(status, "Failed to set up QNN manager", __LINE__);
  }
  return manager;
}

int QnnManager::LibraryOpenMode(const qnn::Options& options) {
  if (!options.GetCustomOpPackage().name.empty()) return kRtldLazy | kRtldGlobal;
  return kRtldLazy | kRtldDeepBind;
}

Status QnnManager::SetUp(const qnn::Options& options,
                         std::optional<std::string> shared_library_dir) {
  // Stored before any step, because ConfigureAdspLibraryPath and LoadLib read the members, not the
  // arguments.
  shared_library_dir_ = std::move(shared_library_dir);
  options_ = options;

  // Runs before any library is loaded. The system library and its provider come before the
  // backend, and the first non-Ok status ends set-up.
  if (Status status = ConfigureAdspLibraryPath(); status != Status::Ok) return status;
  if (Status status = LoadLib(LibrarySlot::kSystem, kQnnSystemLibrary); status != Status::Ok) {
    return status;
  }
  if (Status status = ResolveSystemApi(); status != Status::Ok) return status;

  const std::optional<QnnBackendLibrary> backend = BackendLibraryFor(options_.GetBackendType());
  if (!backend.has_value()) {
    VANTRO_LOG_ERROR("%s", UnsupportedBackendMessage(options_.GetBackendType()).c_str());
    return Status::RuntimeFailure;
  }
  // In saver mode this file name is not used; the saver is loaded instead.
  if (Status status = LoadBackendLib(backend->file_name); status != Status::Ok) return status;
  if (Status status = ResolveApi(backend->backend_version); status != Status::Ok) {
    return status;
  }
  // Reads Api(), so it must follow a successful ResolveApi.
  return ParseBuildId();
}

Status QnnManager::ConfigureAdspLibraryPath() {
  std::string directory;
  // Priority is DspSkelDir, then QnnLibDir, then the shared-library directory. With none of them
  // set, the variable is left untouched.
  if (!options_.GetDspSkelDir().empty()) {
    directory = std::string(options_.GetDspSkelDir());
  } else if (!options_.GetQnnLibDir().empty()) {
    directory = std::string(options_.GetQnnLibDir());
  } else if (shared_library_dir_.has_value() && !shared_library_dir_->empty()) {
    directory = *shared_library_dir_;
  } else {
    return Status::Ok;
  }
  VANTRO_LOG_INFO("Configuring ADSP_LIBRARY_PATH with dir: %s", directory.c_str());

  const std::optional<std::string> current = ReadEnvironmentVariable(kAdspLibraryPath);
  bool written = true;
  if (!current.has_value() || current->empty()) {
    written = WriteEnvironmentVariable(kAdspLibraryPath, directory.c_str());
  } else {
    bool present = false;
    // Membership is an exact text match per ';' piece, with no path normalization. With "d1;d2"
    // set, directory "d2" leaves it unchanged, while "d3" makes it "d3;d1;d2".
    for (absl::string_view piece : absl::StrSplit(*current, ';')) {
      if (piece == directory) {
        present = true;
        break;
      }
    }
    if (!present) {
      written = WriteEnvironmentVariable(kAdspLibraryPath,
                                         absl::StrCat(directory, ";", *current).c_str());
    }
  }
  // Only a failed write fails set-up; a directory that is already present counts as written.
  if (!written) return Status::RuntimeFailure;

  // Re-read only to show the final value in the debug log.
  if (ShouldLog(kVantroLogDebug)) {
    const std::string now = ReadEnvironmentVariable(kAdspLibraryPath).value_or("");
    VANTRO_LOG_DEBUG("ADSP_LIBRARY_PATH: %s", now.c_str());
  }
  return Status::Ok;
}

Status QnnManager::LoadLib(LibrarySlot slot, absl::string_view file_name) {
  const std::string name(file_name);
  // The same open mode is used for the system, backend and saver libraries.
  const int mode = LibraryOpenMode(options_);
  // Any slot other than kBackend loads into the system library.
  SharedLibrary& target = slot == LibrarySlot::kBackend ? backend_library_ : system_library_;

  // The first place that loads wins; a failed directory's error is dropped
  // and the search falls back to the next place.
  for (const LibrarySearchStep& step :
       LibrarySearchOrder(options_.GetQnnLibDir(), shared_library_dir_, name)) {
    VANTRO_LOG_INFO("Loading qnn shared library from \"%s\"", step.path.c_str());
    Expected<SharedLibrary> library = SharedLibrary::Load(step.path, mode);
    if (library.HasValue()) {
      // Replaces whatever the slot held before.
      target = std::move(library.Value());
      return Status::Ok;
    }
    switch (step.place) {
      case LibraryPlace::kQnnLibDir:
        VANTRO_LOG_INFO("Falling back from qnn_lib_dir to loading \"%s\"", name.c_str());
        break;
      case LibraryPlace::kSharedLibraryDir:
        VANTRO_LOG_INFO("Falling back from shared_library_dir to loading \"%s\"", name.c_str());
        break;
      case LibraryPlace::kPlatformSearch:
        VANTRO_LOG_ERROR("Failed to load qnn shared library from \"%s\": %s", name.c_str(),
                         SharedLibrary::LoaderErrorText().c_str());
        // Only the platform search's error reaches the caller; earlier failures were logged only
        // at info.
        return ToStatus(library.GetError());
    }
  }
  return Status::DynamicLoadingFailure;  // not reached: the search ends with the bare name
}

Status QnnManager::LoadBackendLib(absl::string_view file_name) {
  // In saver mode InitializeSaver runs right after the saver loads, with the saver output
  // directory, and before ResolveApi binds its provider.
  if (SaverInUse()) {
    // The saver stands in for the backend; the backend library is not loaded.
    if (Status status = LoadLib(LibrarySlot::kBackend, kQnnSaverLibrary); status != Status::Ok) {
      return status;
    }
    if (Status status = InitializeSaver(*this, options_.GetSaverOutputDir());
        status != Status::Ok) {
      return status;
    }
  } else if (Status status = LoadLib(LibrarySlot::kBackend, file_name); status != Status::Ok) {
    return status;
  }
  VANTRO_LOG_INFO("Loaded qnn shared library");
  return Status::Ok;
}

Status QnnManager::ResolveApi(const Qnn_Version_t& required_backend_version) {
  // LoadBackendLib must have filled the backend slot first.
  if (backend_library_.kind() == HandleKind::kInvalid) {
    VANTRO_LOG_ERROR("%s", "Cannot resolve functions: libQnn*.so has not been loaded.\n");
    return Status::DynamicLoadingFailure;
  }
  auto providers = QueryProviders<QnnInterface_t, decltype(&QnnInterface_getProviders)>(
      backend_library_, "QnnInterface_getProviders", "Failed to get providers");
  if (!providers.HasValue()) {
    VANTRO_LOG_ERROR("Failed to load providers from library: %s",
                     providers.GetError().message().c_str());
    return ToStatus(providers.GetError());
  }
  const auto [list, count] = providers.Value();
  // Zero providers and several providers are both refused; the code never chooses among them.
  if (count != 1) {
    VANTRO_LOG_ERROR("Found %zu providers, expected %u", static_cast<size_t>(count), 1u);
    return Status::DynamicLoadingFailure;
  }
  // A null list reported with count 1 is treated as a missing provider.
  const QnnInterface_t* provider = list != nullptr ? list[0] : nullptr;
  if (provider == nullptr) {
    VANTRO_LOG_ERROR("%s", "No valid interface was provided\n");
    return Status::DynamicLoadingFailure;
  }
  if (Status status = LogVersionGate(CoreApiGate(provider->apiVersion.coreApiVersion));
      status != Status::Ok) {
    return status;
  }
  // In saver mode the saver's API version replaces the backend table's requirement. The core API
  // gate above applies either way.
  const Qnn_Version_t& required_backend =
      SaverInUse() ? kRequiredSaverApiVersion : required_backend_version;
  if (Status status =
          LogVersionGate(BackendApiGate(provider->apiVersion.backendApiVersion, required_backend));
      status != Status::Ok) {
    return status;
  }
  // Stored only after both gates pass, so Api() stays null on any failure.
  interface_ = provider;
  return Status::Ok;
}

Status QnnManager::ResolveSystemApi() {
  auto providers = QueryProviders<QnnSystemInterface_t, decltype(&QnnSystemInterface_getProviders)>(
      system_library_, "QnnSystemInterface_getProviders", "Failed to get system providers");
  if (!providers.HasValue()) {
    VANTRO_LOG_ERROR("Failed to load system providers: %s",
                     providers.GetError().message().c_str());
    return ToStatus(providers.GetError());
  }
  const auto [list, count] = providers.Value();
  if (count != 1) {
    VANTRO_LOG_ERROR("Found %zu system providers, expected %u", static_cast<size_t>(count),
                     1u);
    return Status::DynamicLoadingFailure;
  }
  const QnnSystemInterface_t* provider = list != nullptr ? list[0] : nullptr;
  if (provider == nullptr) {
    VANTRO_LOG_ERROR("%s", "No valid system interface was provided\n");
    return Status::DynamicLoadingFailure;
  }
  if (Status status = LogVersionGate(SystemApiGate(provider->systemApiVersion));
      status != Status::Ok) {
    return status;
  }
  // Set only after the gate, so SystemApi() stays null on failure.
  system_interface_ = provider;
  return Status::Ok;
}

Status QnnManager::ParseBuildId() {
  const char* build_id = nullptr;
  // A missing build-id entry leaves build_id null, and that null goes to the parser as is. The
  // entry's status return is ignored.
  if (Api()->backendGetBuildId != nullptr) {
    (void)Api()->backendGetBuildId(&build_id);  // only the text matters
  }
  const std::optional<BuildIdVersion> version = ParseBuildIdVersion(build_id);
  if (!version.has_value()) {
    VANTRO_LOG_ERROR("Failed to parse build ID");
    return Status::RuntimeFailure;
  }
  // SdkVersion() reads zeros until this assignment runs.
  sdk_version_ = QnnSdkVersion{static_cast<uint32_t>(version->major),
                               static_cast<uint32_t>(version->minor),
                               static_cast<uint32_t>(version->patch)};
  return Status::Ok;
}

// ----------------------------------------------------------------- contexts

Expected<SystemContextHandle> QnnManager::CreateSystemContext() {
  QnnSystemContext_Handle_t handle = nullptr;
  // SystemApi() is dereferenced without a check, so this relies on set-up having accepted a system
  // provider.
  const Qnn_ErrorHandle_t result = SystemApi()->systemContextCreate(&handle);
  if (result != QNN_SUCCESS) {
    VANTRO_LOG_ERROR("Failed to create QNN system context: %d", static_cast<int>(result));
    return VANTRO_LOCATED_ERROR(Status::RuntimeFailure, "Failed to create QNN system context");
  }
  // The handle frees itself with the table's systemContextFree.
  return SystemContextHandle(handle, SystemApi()->systemContextFree);
}

Expected<QnnContextHolder> QnnManager::CreateContextFromBinary(qnn::QnnBackend& backend,
                                                               const QnnContext_Config_t** configs,
                                                               size_t count, const void* binary,
                                                               uint64_t binary_size,
                                                               Qnn_ProfileHandle_t profile) {
  // Only HTP gets appended settings and performance votes.
  const bool htp = options_.GetBackendType() == qnn::BackendType::kHtp;

  // HTP context settings, appended behind the caller's entries; the records
  // live on this frame until QNN has read them.
  QnnContext_Config_t priority_config{};
  QnnHtpContext_CustomConfig_t budget_custom{};
  QnnContext_Config_t budget_config{};
  QnnHtpContext_CustomConfig_t acceleration_custom{};
  QnnContext_Config_t acceleration_config{};
  std::vector<const QnnContext_Config_t*> prepared;
  if (htp) {
    // Each setting is added only when its option differs from the default: a priority other than
    // kDefault, a nonzero budget, or acceleration turned on.
    if (options_.GetGraphPriority() != qnn::GraphPriority::kDefault) {
      priority_config.option = QNN_CONTEXT_CONFIG_OPTION_PRIORITY;
      priority_config.priority = QnnPriority(options_.GetGraphPriority());
      prepared.push_back(&priority_config);
    }
    if (options_.GetHtpFileReadMemoryBudgetMB() != 0) {
      budget_custom.option = QNN_HTP_CONTEXT_CONFIG_OPTION_FILE_READ_MEMORY_BUDGET;
      budget_custom.fileReadMemoryBudgetInMb = options_.GetHtpFileReadMemoryBudgetMB();
      budget_config.option = QNN_CONTEXT_CONFIG_OPTION_CUSTOM;
      budget_config.customConfig = &budget_custom;
      prepared.push_back(&budget_config);
    }
    if (options_.GetHtpContextInitAcceleration()) {
      acceleration_custom.option = QNN_HTP_CONTEXT_CONFIG_OPTION_INIT_ACCELERATION;
      acceleration_custom.initAcceleration = true;
      acceleration_config.option = QNN_CONTEXT_CONFIG_OPTION_CUSTOM;
      acceleration_config.customConfig = &acceleration_custom;
      prepared.push_back(&acceleration_config);
    }
  }
  std::vector<const QnnContext_Config_t*> extended;
  const QnnContext_Config_t** list = configs;
  if (!prepared.empty()) {
    // The caller's terminator and any null entries are dropped; then the prepared records and a
    // fresh terminator follow. For count 2, [c0, null], with priority and budget set, QNN sees
    // [c0, priority, budget, null]. With nothing prepared, the caller's list goes through
    // unchanged.
    for (size_t i = 0; configs != nullptr && i < count; ++i) {
      if (configs[i] != nullptr) extended.push_back(configs[i]);
    }
    extended.insert(extended.end(), prepared.begin(), prepared.end());
    extended.push_back(nullptr);
    list = extended.data();
  }

  // Votes only under automatic control with a non-default performance mode.
  const bool vote = htp && options_.GetHtpPerfCtrlMode() == qnn::PerfCtrlMode::kAuto &&
                    options_.GetHtpPerformanceMode() != qnn::HtpPerformanceMode::kDefault;
  // The up vote comes before the creation. The down vote is scheduled after it whether or not the
  // creation succeeded.
  if (vote) backend.UpVote();
  Qnn_ContextHandle_t context = nullptr;
  const Qnn_ErrorHandle_t result =
      Api()->contextCreateFromBinary(backend.BackendHandle(), backend.DeviceHandle(), list, binary,
                                     binary_size, &context, profile);
  if (vote) {
    try {
      backend.ScheduleDownVote();
    } catch (...) {
      // The down vote may need the voting thread, which may fail to start.
      // The new context is freed on the way out; the profile handle stays
      // the caller's, as for any failed creation.
      if (result == QNN_SUCCESS && context != nullptr) Api()->contextFree(context, nullptr);
      // Rethrown after the cleanup, so a throwing ScheduleDownVote still reaches the caller.
      throw;
    }
  }

  // On failure nothing here owns the profile; it stays the caller's.
  if (result != QNN_SUCCESS) {
    VANTRO_LOG_ERROR("Failed to create QNN context: %d", static_cast<int>(result));
    return VANTRO_LOCATED_ERROR(Status::RuntimeFailure, "Failed to create QNN context");
  }
  // The holder frees through the accepted table's contextFree and profileFree, and from here on it
  // owns the profile as well.
  return QnnContextHolder(context, profile, Api()->contextFree, Api()->profileFree);
}

}  // namespace vantro::qualcomm
