#include "tests/qnn_sdk/saver_road.h"

#include <cstring>
#include <filesystem>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "c/vantro_dispatch.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/context_binary_format.h"
#include "sim/qnn/context_binary_text.h"
#include "tests/qnn_sdk/saver_recording.h"
#include "tests/support/plugin_harness.h"

namespace vantro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

constexpr char kGraph[] = "fc_dequant";
constexpr int kInvokes = 3;

// The main job's model (a quantised input, a float output), its tensor
// records handed out in `version`.
std::string ModelText(uint32_t version) {
  return absl::StrFormat(
      "graph fc_dequant\n"
      "  tensor x    id=11 version=%1$u type=app_write dtype=ufixed8 shape=1,4 scale=0.05 "
      "offset=-128\n"
      "  tensor w    id=12 version=%1$u type=static dtype=ufixed8 shape=3,4 axis=0 "
      "scales=0.02,0.01,0.04 offsets=-128,-128,-128 "
      "data=138,148,118,128,178,78,128,128,128,128,153,103\n"
      "  tensor bias id=13 version=%1$u type=static dtype=float32 shape=3 data=[0.5,-0.25,0]\n"
      "  tensor y    id=14 version=%1$u type=native dtype=ufixed8 shape=1,3 scale=0.1 "
      "offset=-128\n"
      "  tensor out  id=15 version=%1$u type=app_read dtype=float32 shape=1,3\n"
      "  op fully_connected inputs=x,w,bias outputs=y\n"
      "  op dequantize      inputs=y outputs=out\n"
      "end\n",
      version);
}

// A host-memory buffer of `size` bytes holding a tensor of `type`.
VantroTensorBufferT* NewBuffer(PluginRoad& road, const VantroRankedTensorTypeT& type,
                               size_t size) {
  vantro::sim::TensorBufferSpec spec;
  spec.tensor_type = type;
  spec.size = size;
  return road.host().NewTensorBuffer(spec);
}

VantroRankedTensorTypeT TensorType(int32_t element_type, std::vector<int32_t> dimensions) {
  VantroRankedTensorTypeT type = FloatTensorType(std::move(dimensions));
  type.element_type = element_type;
  return type;
}

// The record the saver saw against the model's tensor and the client
// buffer the host gave.
void ExpectRecord(const SavedTensor& saved, const vantro::sim::ContextBinaryTensor& model,
                  uint32_t buffer_size) {
  SCOPED_TRACE(model.name);
  EXPECT_EQ(saved.version, model.record_version);
  EXPECT_EQ(saved.id, model.id);
  EXPECT_EQ(saved.name, model.name);
  EXPECT_EQ(saved.type, model.type);
  EXPECT_EQ(saved.data_format, model.data_format);
  EXPECT_EQ(saved.data_type, model.data_type);
  EXPECT_EQ(saved.encoding_definition, model.encoding_definition);
  EXPECT_EQ(saved.quantization_encoding, model.encoding);
  EXPECT_EQ(saved.scale, model.scale);
  EXPECT_EQ(saved.offset, model.offset);
  EXPECT_EQ(saved.dimensions, model.dimensions);
  EXPECT_EQ(saved.mem_type, static_cast<uint32_t>(QNN_TENSORMEMTYPE_RAW));
  EXPECT_EQ(saved.data_size, buffer_size);
}

// Works in `directory` for its lifetime.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~ScopedWorkingDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

}  // namespace

void PrintTo(const SaverRoad& road, std::ostream* os) { *os << road.name; }

const std::vector<SaverRoad>& SaverRoads() {
  static const std::vector<SaverRoad>* const roads = [] {
    const std::vector<std::string> none;
    // QNN_PRIORITY_NORMAL_HIGH; GPU contexts get no priority.
    const std::vector<std::string> htp_context{
        "QNN_CONTEXT_CONFIG_OPTION_PRIORITY, .priority=(Qnn_Priority_t)150"};
    return new std::vector<SaverRoad>{
        {"htp_v1", 2, 1, none, htp_context},
        {"htp_v2", 2, 2, none, htp_context},
        {"gpu_v1", 1, 1, std::nullopt, none},
        {"gpu_v2", 1, 2, std::nullopt, none},
    };
  }();
  return *roads;
}

void RunSaverRoadAndCheckRecording(const SaverRoad& c, const std::string& lib_dir,
                                   const std::string& output_dir) {
  vantro::sim::ContextBinary model;
  std::string error;
  ASSERT_TRUE(vantro::sim::ParseContextBinaryText(ModelText(c.tensor_version), &model, &error))
      << error;
  const std::vector<uint8_t> binary = vantro::sim::WriteContextBinary(model);
  const vantro::sim::ContextBinaryTensor& x = *model.graphs[0].FindTensor(11);
  const vantro::sim::ContextBinaryTensor& out = *model.graphs[0].FindTensor(15);

  std::vector<std::vector<uint8_t>> inputs;
  // The aarch64 saver of SDK 2.25 writes into the working directory
  // whatever output directory it is given (the x86_64 one honours it): the
  // road runs in that directory.
  {
    const ScopedWorkingDirectory in_output_dir(output_dir);
    PluginRoad road;
    ASSERT_EQ(road.Initialize(absl::StrCat("qnn_lib_dir = \"", lib_dir, "\"\nsaver_output_dir = \"",
                                           output_dir, "\"\nqnn_backend = ", c.qnn_backend,
                                           "\ngraph_priority = 3\n")),
              kVantroStatusOk);
    ASSERT_NE(road.OpenDevice(), nullptr);
    VantroDispatchInvocationContextT* invocation = nullptr;
    ASSERT_EQ(road.CreateInvocation(binary, kGraph, &invocation), kVantroStatusOk);
    const VantroDispatchOperationTable& table = road.table();

    // uint8 [1,4] in (host element type 3), float [1,3] out.
    const VantroRankedTensorTypeT x_type = TensorType(3, {1, 4});
    const VantroRankedTensorTypeT out_type = FloatTensorType({1, 3});
    VantroTensorBufferRequirementsT* requirements = nullptr;
    ASSERT_EQ(table.get_input_requirements(invocation, 0, &x_type, &requirements),
              kVantroStatusOk);
    EXPECT_EQ(road.host().ReadRequirements(requirements)->buffer_size, 4u);
    ASSERT_EQ(table.get_output_requirements(invocation, 0, &out_type, &requirements),
              kVantroStatusOk);
    EXPECT_EQ(road.host().ReadRequirements(requirements)->buffer_size, 12u);

    VantroTensorBufferT* x_buffer = NewBuffer(road, x_type, 4);
    VantroTensorBufferT* out_buffer = NewBuffer(road, out_type, 12);
    VantroTensorBufferHandle x_handle = 0;
    VantroTensorBufferHandle out_handle = 0;
    ASSERT_EQ(table.register_tensor_buffer(road.device(), x_buffer, &x_handle), kVantroStatusOk);
    ASSERT_EQ(table.register_tensor_buffer(road.device(), out_buffer, &out_handle),
              kVantroStatusOk);
    ASSERT_EQ(table.attach_input(invocation, 0, x_handle), kVantroStatusOk);
    ASSERT_EQ(table.attach_output(invocation, 0, out_handle), kVantroStatusOk);
    for (int i = 0; i < kInvokes; ++i) {
      const std::vector<uint8_t> bytes{static_cast<uint8_t>(10 * i + 1), 148, 118,
                                       static_cast<uint8_t>(200 - i)};
      std::memcpy(road.host().BufferMemory(x_buffer), bytes.data(), bytes.size());
      inputs.push_back(bytes);
      ASSERT_EQ(table.invoke(invocation), kVantroStatusOk) << "invoke " << i;
    }

    // Teardown in host order; the road destroys the contexts.
    EXPECT_EQ(table.detach_input(invocation, 0, x_handle), kVantroStatusOk);
    EXPECT_EQ(table.detach_output(invocation, 0, out_handle), kVantroStatusOk);
    EXPECT_EQ(table.unregister_tensor_buffer(road.device(), x_handle), kVantroStatusOk);
    EXPECT_EQ(table.unregister_tensor_buffer(road.device(), out_handle), kVantroStatusOk);
  }

  const SaverRecording recording = ReadSaverRecording(output_dir);
  EXPECT_THAT(recording.backend_configs, Optional(IsEmpty()));
  EXPECT_EQ(recording.device_configs, c.device_configs);
  EXPECT_THAT(recording.context_configs, Optional(c.context_configs));
  EXPECT_EQ(recording.context_binary, binary);
  EXPECT_THAT(recording.retrieved_graphs, ElementsAre(kGraph));
  ASSERT_EQ(recording.executes.size(), static_cast<size_t>(kInvokes));
  for (int i = 0; i < kInvokes; ++i) {
    SCOPED_TRACE(absl::StrCat("execute ", i));
    const SavedExecute& execute = recording.executes[i];
    EXPECT_EQ(execute.graph, kGraph);
    ASSERT_EQ(execute.inputs.size(), 1u);
    ASSERT_EQ(execute.outputs.size(), 1u);
    ExpectRecord(execute.inputs[0], x, 4);
    ExpectRecord(execute.outputs[0], out, 12);
    EXPECT_EQ(execute.inputs[0].data, inputs[i]);
  }
}

}  // namespace vantro::testing
