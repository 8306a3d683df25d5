// A test library put under the saver's file name ("QnnSaver.dll") in a
// qnn_lib_dir: it loads a real QNN saver library (the path in
// VANTRO_SAVER_SHIM_TARGET) and forwards everything to it, presenting only
// other versions and another build id: the ones the plug-in requires. So
// the plug-in's whole road runs on Qualcomm's saver, which records it.
//
// The saver of SDK 2.25 offers core API 2.18, whose function table is a
// prefix of today's, member for member; the members added since stay null
// here. Its tensor records are today's.
#include <cstring>
#include <cstdlib>
#include <string>

#include "QnnInterface.h"
#include "Saver/QnnSaver.h"
#include "cc/internal/vantro_shared_library.h"

#if defined(_WIN32)
#define VANTRO_SAVER_SHIM_ENTRY extern "C" __declspec(dllexport)
#else
#define VANTRO_SAVER_SHIM_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The size of the real saver's provider record (core API 2.18); today's
// record is longer, by the members added to the table since.
constexpr size_t kRealProviderSize = 536;
static_assert(kRealProviderSize <= sizeof(QnnInterface_t));

// The core API version the plug-in requires, presented instead of 2.18.
constexpr Qnn_Version_t kPresentedCoreVersion{2, 41, 0};
// The build id presents that SDK version too; the rest of the real id
// (after "vMAJOR.MINOR.PATCH") is kept.
constexpr char kPresentedSdkVersion[] = "v2.41.0";

struct RealSaver {
  vantro::SharedLibrary library;
  decltype(&QnnSaver_initialize) initialize = nullptr;
  decltype(&QnnInterface_getProviders) get_providers = nullptr;
  QnnBackend_GetBuildIdFn_t get_build_id = nullptr;
  QnnInterface_t presented{};
  const QnnInterface_t* presented_list[1] = {&presented};
  std::string build_id;
  bool ready = false;
};

// Loaded on first use, released when this library is unloaded.
RealSaver& Real() {
  static RealSaver real = [] {
    RealSaver saver;
    const char* path = std::getenv("VANTRO_SAVER_SHIM_TARGET");
    if (path == nullptr) return saver;
    auto library = vantro::SharedLibrary::Load(path, vantro::kRtldLazy);
    if (!library.HasValue()) return saver;
    saver.library = std::move(library).Value();
    auto initialize =
        saver.library.LookupSymbol<decltype(&QnnSaver_initialize)>("QnnSaver_initialize");
    auto get_providers = saver.library.LookupSymbol<decltype(&QnnInterface_getProviders)>(
        "QnnInterface_getProviders");
    if (!initialize.HasValue() || !get_providers.HasValue()) return saver;
    saver.initialize = initialize.Value();
    saver.get_providers = get_providers.Value();
    saver.ready = true;
    return saver;
  }();
  return real;
}

Qnn_ErrorHandle_t PresentedBuildId(const char** build_id) {
  RealSaver& real = Real();
  const char* real_id = nullptr;
  const Qnn_ErrorHandle_t result = real.get_build_id(&real_id);
  if (result != QNN_SUCCESS || real_id == nullptr || build_id == nullptr) return result;
  // "v2.25.0.240728104910_97711" -> "v2.41.0.240728104910_97711"
  const std::string text(real_id);
  size_t dots = 0, at = 0;
  while (at < text.size() && dots < 3) {
    if (text[at] == '.') ++dots;
    if (dots < 3) ++at;
  }
  real.build_id = kPresentedSdkVersion + text.substr(at);
  *build_id = real.build_id.c_str();
  return QNN_SUCCESS;
}

}  // namespace

VANTRO_SAVER_SHIM_ENTRY Qnn_ErrorHandle_t QnnSaver_initialize(const QnnSaver_Config_t** config) {
  RealSaver& real = Real();
  return real.ready ? real.initialize(config) : QNN_COMMON_ERROR_LOADING_BINARIES;
}

VANTRO_SAVER_SHIM_ENTRY Qnn_ErrorHandle_t QnnInterface_getProviders(
    const QnnInterface_t*** provider_list, uint32_t* num_providers) {
  RealSaver& real = Real();
  if (!real.ready) return QNN_COMMON_ERROR_LOADING_BINARIES;
  const QnnInterface_t** real_list = nullptr;
  uint32_t count = 0;
  const Qnn_ErrorHandle_t result = real.get_providers(&real_list, &count);
  if (result != QNN_SUCCESS || real_list == nullptr || count != 1 || real_list[0] == nullptr) {
    return result != QNN_SUCCESS ? result : QNN_COMMON_ERROR_GENERAL;
  }
  std::memset(&real.presented, 0, sizeof(real.presented));
  std::memcpy(&real.presented, real_list[0], kRealProviderSize);
  real.presented.apiVersion.coreApiVersion = kPresentedCoreVersion;
  real.get_build_id = real.presented.QNN_INTERFACE_VER_NAME.backendGetBuildId;
  if (real.get_build_id != nullptr) {
    real.presented.QNN_INTERFACE_VER_NAME.backendGetBuildId = PresentedBuildId;
  }
  if (provider_list != nullptr) *provider_list = real.presented_list;
  if (num_providers != nullptr) *num_providers = 1;
  return QNN_SUCCESS;
}
