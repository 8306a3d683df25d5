// The plug-in's whole road, driven like a host drives it, on a saver backend
// standing under "QnnSaver.dll" (Qualcomm's real saver behind the test
// shim), and what the saver's recording must then hold: exactly what the
// host and the model gave. Shared by the Linux and Windows tests.
#ifndef VANTRO_TESTS_QNN_SDK_SAVER_ROAD_H_
#define VANTRO_TESTS_QNN_SDK_SAVER_ROAD_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantro::testing {

// One road: the backend the plug-in is set to and the tensor record
// version the model hands out, with the configs the plug-in must pass.
struct SaverRoad {
  const char* name;
  int qnn_backend;  // 2 HTP, 1 GPU
  uint32_t tensor_version;
  // The device configs the plug-in hands QNN by default: none, for HTP's
  // device; GPU creates no device.
  std::optional<std::vector<std::string>> device_configs;
  // The context configs for graph_priority = 3, as the saver spells them.
  std::vector<std::string> context_configs;
};
void PrintTo(const SaverRoad& road, std::ostream* os);

// HTP (default performance mode) and GPU, each with version-1 and
// version-2 tensor records.
const std::vector<SaverRoad>& SaverRoads();

// Runs `road` through the plug-in with the QNN libraries of `lib_dir` (the
// simulated system library, a saver under "QnnSaver.dll") and the saver's
// output in `output_dir`: initialise, device, invocation context from a
// simulated context binary, requirements, register, attach, three invokes,
// teardown. Then reads the recording back and checks it.
void RunSaverRoadAndCheckRecording(const SaverRoad& road, const std::string& lib_dir,
                                   const std::string& output_dir);

// The environment variable that tells the shim where the real saver is.
inline constexpr char kSaverShimTarget[] = "VANTRO_SAVER_SHIM_TARGET";

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_QNN_SDK_SAVER_ROAD_H_
