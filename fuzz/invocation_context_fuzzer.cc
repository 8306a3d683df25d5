// Fuzzes invocation contexts built from fuzzed graph descriptions: graph and
// tensor names (dump names and unsafe ones included), ranks, dimensions,
// data types, tensor kinds, record versions, dynamic dimensions and
// quantisation encodings, written as a simulated context binary. Each one
// goes the host's way through the plug-in's own device and invocation
// contexts (over the simulated QNN and host): creation by function name,
// requirements for each tensor, attachment in and out of range, execution
// with profiling and dumps, detachment, destruction. Nothing may crash, and
// after each input no QNN context, graph, profile or system context may be
// left alive.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "c/vantro_dispatch.h"
#include "c/vantro_host_api.h"
#include "cc/vantro_expected.h"
#include "fuzz/support/sim_qnn_manager.h"
#include "sim/host/sim_host.h"
#include "sim/qnn/context_binary_format.h"
#include "sim/qnn/sim_qnn.h"
#include "vendors/qualcomm/backends/qnn_backend.h"
#include "vendors/qualcomm/backends/qnn_options.h"
#include "vendors/qualcomm/dispatch/vantro_dispatch_device_context.h"
#include "vendors/qualcomm/dispatch/vantro_dispatch_invocation_context.h"
#include "vendors/qualcomm/qnn_manager.h"

namespace {

using vantro::qualcomm::QnnManager;
using vantro::sim::ContextBinary;
using vantro::sim::ContextBinaryGraph;
using vantro::sim::ContextBinaryTensor;

// Any broken expectation aborts the process, so libFuzzer reports it as a crash together with the
// input.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invocation_context_fuzzer: %s\n", what);
  std::abort();
}

// Shared with every device context, as an initialisation shares them; never freed.
std::shared_ptr<QnnManager>* g_manager = nullptr;
// This is created once in LLVMFuzzerInitialize from the manager's API and options, and every
// device context built in Walk receives it.
std::shared_ptr<qnn::QnnBackend>* g_backend = nullptr;
// A per-process directory under the temp path, set as the dump directory, whose contents are
// removed after every input.
std::string* g_dump_directory = nullptr;

// Tensor draws from this list when the consumed probability is below 0.9; otherwise it uses an
// arbitrary 32-bit word.
constexpr uint32_t kDataTypes[] = {
    QNN_DATATYPE_FLOAT_32,      QNN_DATATYPE_INT_32,         QNN_DATATYPE_UINT_8,
    QNN_DATATYPE_INT_8,         QNN_DATATYPE_FLOAT_16,       QNN_DATATYPE_UFIXED_POINT_8,
    QNN_DATATYPE_SFIXED_POINT_16, QNN_DATATYPE_BOOL_8,       QNN_DATATYPE_INT_64,
    QNN_DATATYPE_UINT_64,       QNN_DATATYPE_FLOAT_64,       QNN_DATATYPE_UINT_16,
};

// The host's element type for a QNN data type, or 0 when it has none.
int32_t HostElementType(uint32_t data_type) {
  // Some QNN types share a host type (UINT_8 with UFIXED_POINT_8, INT_16 with SFIXED_POINT_16);
  // unlisted words, such as the arbitrary ones Tensor makes, give 0.
  switch (data_type) {
    case QNN_DATATYPE_FLOAT_32: return 1;
    case QNN_DATATYPE_INT_32: return 2;
    case QNN_DATATYPE_UINT_8: case QNN_DATATYPE_UFIXED_POINT_8: return 3;
    case QNN_DATATYPE_INT_64: return 4;
    case QNN_DATATYPE_BOOL_8: return 6;
    case QNN_DATATYPE_INT_16: case QNN_DATATYPE_SFIXED_POINT_16: return 7;
    case QNN_DATATYPE_INT_8: return 9;
    case QNN_DATATYPE_FLOAT_16: return 10;
    case QNN_DATATYPE_FLOAT_64: return 11;
    case QNN_DATATYPE_UINT_64: return 13;
    case QNN_DATATYPE_UINT_32: return 16;
    case QNN_DATATYPE_UINT_16: return 17;
    default: return 0;
  }
}

// The name is up to 12 random characters. Choices 0 to 2 force the "_dump" suffix, including a
// "../"-prefixed form and a bare "_dump". Choices 3 to 5 keep the random text unchanged.
std::string Name(FuzzedDataProvider& fdp) {
  std::string name = fdp.ConsumeRandomLengthString(12);
  switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: name += "_dump"; break;
    case 1: name = "../" + name + "_dump"; break;
    case 2: name = "_dump"; break;
    default: break;
  }
  return name;
}

ContextBinaryTensor Tensor(FuzzedDataProvider& fdp, uint32_t id, bool output) {
  ContextBinaryTensor t;
  t.id = id;
  t.name = Name(fdp);
  const uint32_t kinds[] = {QNN_TENSOR_TYPE_APP_WRITE, QNN_TENSOR_TYPE_APP_READ,
                            QNN_TENSOR_TYPE_APP_READWRITE};
  // Outputs may be write, read or read-write, while inputs are only ever write or read-write.
  t.type = output ? kinds[fdp.ConsumeIntegralInRange<int>(0, 2)]
                  : (fdp.ConsumeBool() ? QNN_TENSOR_TYPE_APP_WRITE : QNN_TENSOR_TYPE_APP_READWRITE);
  t.data_type = fdp.ConsumeProbability<float>() < 0.9f ? fdp.PickValueInArray(kDataTypes)
                                                      : fdp.ConsumeIntegral<uint32_t>();
  // The rank runs from 0 to 10. Each dimension is 0 to 5 in about 95% of draws and an arbitrary
  // 32-bit value otherwise, so empty and huge tensors both appear.
  const size_t rank = fdp.ConsumeIntegralInRange<size_t>(0, 10);
  for (size_t i = 0; i < rank; ++i) {
    t.dimensions.push_back(fdp.ConsumeProbability<float>() < 0.95f
                               ? fdp.ConsumeIntegralInRange<uint32_t>(0, 5)
                               : fdp.ConsumeIntegral<uint32_t>());
  }
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 1:
      t.encoding_definition = QNN_DEFINITION_DEFINED;
      t.encoding = QNN_QUANTIZATION_ENCODING_SCALE_OFFSET;
      t.scale = fdp.ConsumeFloatingPoint<float>();
      t.offset = fdp.ConsumeIntegral<int32_t>();
      break;
    case 2:
      if (!t.dimensions.empty()) {
        t.encoding_definition = QNN_DEFINITION_DEFINED;
        t.encoding = QNN_QUANTIZATION_ENCODING_AXIS_SCALE_OFFSET;
        t.axis = fdp.ConsumeIntegralInRange<int32_t>(0, static_cast<int32_t>(rank) - 1);
        // This gives one scale/offset pair per element along the axis, but none when that
        // dimension exceeds 16. For example, dimensions {3, 40} get 3 pairs on axis 0 and none on
        // axis 1.
        t.scale_offsets.resize(t.dimensions[t.axis] > 16 ? 0 : t.dimensions[t.axis]);
        for (auto& pair : t.scale_offsets) {
          pair.scale = fdp.ConsumeFloatingPoint<float>();
          pair.offset = fdp.ConsumeIntegral<int32_t>();
        }
      }
      break;
    case 3:
      // Case 3 sets arbitrary definition and encoding words with no scale data, while case 0 keeps
      // ContextBinaryTensor's defaults.
      t.encoding_definition = fdp.ConsumeIntegral<uint32_t>();
      t.encoding = fdp.ConsumeIntegral<uint32_t>();
      break;
    default:
      break;
  }
  // The record version is 1 or 2 in about 90% of draws and an arbitrary word otherwise.
  t.record_version = fdp.ConsumeProbability<float>() < 0.9f ? fdp.ConsumeIntegralInRange(1u, 2u)
                                                           : fdp.ConsumeIntegral<uint32_t>();
  // Only version-2 records can get dynamic dimensions, with one flag set to 1 for every dimension.
  if (t.record_version == 2 && fdp.ConsumeProbability<float>() < 0.2f) {
    t.dynamic_dimensions.assign(t.dimensions.size(), 1);
  }
  return t;
}

ContextBinary Binary(FuzzedDataProvider& fdp) {
  ContextBinary binary;
  // Choices 0 and 1 use two fixed build ids and choice 2 uses a random one; choices 3 to 9 leave
  // the default.
  switch (fdp.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: binary.build_id = "v2.42.0"; break;
    case 1: binary.build_id = "v2.40.9.1"; break;
    case 2: binary.build_id = fdp.ConsumeRandomLengthString(16); break;
    default: break;
  }
  const int graphs = fdp.ConsumeIntegralInRange<int>(0, 3);
  // Ids start at 1 and keep counting across all graphs and the context tensor, so no two tensors
  // share an id.
  uint32_t next_id = 1;
  for (int g = 0; g < graphs; ++g) {
    ContextBinaryGraph graph;
    graph.name = fdp.ConsumeBool() ? "g" + std::to_string(g) : fdp.ConsumeRandomLengthString(8);
    if (fdp.ConsumeProbability<float>() < 0.05f) graph.info_version = fdp.ConsumeIntegral<uint32_t>();
    const int inputs = fdp.ConsumeIntegralInRange<int>(0, 3);
    const int outputs = fdp.ConsumeIntegralInRange<int>(0, 4);
    // The first `inputs` tensors become inputs and the rest outputs; with inputs=2 and outputs=1,
    // ids 1 and 2 are inputs and 3 is the output.
    for (int i = 0; i < inputs + outputs; ++i) {
      const bool output = i >= inputs;
      graph.tensors.push_back(Tensor(fdp, next_id, output));
      (output ? graph.outputs : graph.inputs).push_back(next_id);
      ++next_id;
    }
    // A copy op is added only when both sides exist, linking the first input to the first output.
    if (inputs > 0 && outputs > 0 && fdp.ConsumeBool()) {
      vantro::sim::ContextBinaryOp copy;
      copy.kind = vantro::sim::OpKind::kCopy;
      copy.inputs = {graph.inputs.front()};
      copy.outputs = {graph.outputs.front()};
      graph.ops.push_back(copy);
    }
    binary.graphs.push_back(std::move(graph));
  }
  // The optional context-level tensor is built with input rules, so it is never read-only.
  if (fdp.ConsumeBool()) binary.context_tensors.push_back(Tensor(fdp, next_id++, false));
  return binary;
}

VantroRankedTensorTypeT TensorType(FuzzedDataProvider& fdp, const qnn::TensorWrapper& wrapper) {
  VantroRankedTensorTypeT type{};
  // The data type is read through v1 only for versions 1 and 2; any other version gives 0, which
  // HostElementType maps to 0.
  const uint32_t version = qnn::QnnWord(wrapper.tensor().version);
  const uint32_t data_type =
      version == 1 || version == 2 ? qnn::QnnWord(wrapper.tensor().v1.dataType) : 0;
  type.element_type = fdp.ConsumeProbability<float>() < 0.9f ? HostElementType(data_type)
                                                            : fdp.ConsumeIntegral<int32_t>();
  const auto& dims = wrapper.dimensions();
  uint32_t rank = static_cast<uint32_t>(dims.size());
  // In about 10% of cases the rank is an arbitrary 0 to 127, independent of how many dimensions
  // the tensor has.
  if (fdp.ConsumeProbability<float>() < 0.1f) rank = fdp.ConsumeIntegralInRange<uint32_t>(0, 127);
  type.layout.rank_and_flags = rank;
  if (fdp.ConsumeProbability<float>() < 0.05f) type.layout.rank_and_flags |= VANTRO_LAYOUT_HAS_STRIDES;
  // This fills every one of the kVantroMaxRank slots; slots past the wrapper's dimensions get
  // random values.
  for (size_t i = 0; i < kVantroMaxRank; ++i) {
    type.layout.dimensions[i] =
        i < dims.size() ? static_cast<int32_t>(dims[i]) : fdp.ConsumeIntegral<int32_t>();
  }
  return type;
}

void Bind(FuzzedDataProvider& fdp, vantro::sim::Host& host, VantroDispatchDeviceContextT& device,
          VantroDispatchInvocationContextT& invocation, bool output, int32_t count) {
  // The loop also tries -1 and count, which lie on either side of the valid range, so count=2
  // tries -1, 0, 1 and 2. Out-of-range indices build their type and buffer from tensor 0.
  for (int32_t i = -1; i <= count; ++i) {
    const auto& wrapper =
        output ? invocation.outputs()[i >= 0 && i < count ? i : 0]
               : invocation.inputs()[i >= 0 && i < count ? i : 0];
    const VantroRankedTensorTypeT type = TensorType(fdp, wrapper);
    (void)invocation.GetRequirements(type);
    vantro::sim::TensorBufferSpec spec;
    spec.tensor_type = type;
    const uint64_t size = wrapper.ByteSize();
    // The buffer takes the tensor's byte size when that is from 1 to 65536, and 16 bytes
    // otherwise.
    spec.size = size > 0 && size <= (uint64_t{1} << 16) ? size : 16;
    spec.buffer_type = fdp.ConsumeProbability<float>() < 0.9f ? kVantroTensorBufferTypeHostMemory
                                                             : fdp.ConsumeIntegralInRange(0, 6);
    VantroTensorBufferT* buffer = host.NewTensorBuffer(spec);
    // In about 5% of cases the handle is an arbitrary 64-bit value that need not belong to any
    // registered buffer.
    const VantroTensorBufferHandle handle =
        fdp.ConsumeProbability<float>() < 0.95f ? device.RegisterTensorBuffer(buffer)
                                                : fdp.ConsumeIntegral<uint64_t>();
    const auto attached = output ? invocation.AttachOutput(i, handle) : invocation.AttachInput(i, handle);
    // An out-of-range index must be refused whatever the handle and buffer are.
    if ((i < 0 || i >= count) && attached) Fail("attached out of range");
  }
}

void Walk(FuzzedDataProvider& fdp) {
  const ContextBinary binary = Binary(fdp);
  const std::vector<uint8_t> bytes = vantro::sim::WriteContextBinary(binary);
  std::string function;
  const char* function_name = nullptr;
  // The function name is null, empty, a graph's name, or random text. Choice 2 with no graphs
  // leaves `function` empty, so it passes "".
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: break;
    case 1: function_name = ""; break;
    case 2:
      if (!binary.graphs.empty()) {
        function = binary.graphs[fdp.ConsumeIntegralInRange<size_t>(0, binary.graphs.size() - 1)].name;
      }
      function_name = function.c_str();
      break;
    default:
      function = fdp.ConsumeRandomLengthString(8);
      function_name = function.c_str();
      break;
  }

  vantro::sim::Host host;
  VantroDispatchDeviceContextT device(host.table(), *g_manager, *g_backend);
  VantroMemBufferT record{};
  record.base_addr = bytes.data();
  record.size = bytes.size();
  // Creation may fail on malformed bytes or an unknown function; only the handle-leak check then
  // runs for this input.
  auto created = VantroDispatchInvocationContextT::CreateFromBytecode(device, record, function_name);
  if (!created) return;
  VantroDispatchInvocationContextT& invocation = **created;
  const auto inputs = static_cast<int32_t>(invocation.inputs().size());
  const auto outputs = static_cast<int32_t>(invocation.outputs().size());
  if (inputs > 0) Bind(fdp, host, device, invocation, false, inputs);
  if (outputs > 0) Bind(fdp, host, device, invocation, true, outputs);
  // A dump output is written whole at every run: keep the files small.
  bool small_dumps = true;
  // An output whose name ends in "_dump" and whose byte size exceeds 1 MiB (1 << 20) disables
  // every run for this input.
  for (const auto& output : invocation.outputs()) {
    const std::string& name = output.name();
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, "_dump") == 0 &&
        output.ByteSize() > (uint64_t{1} << 20)) {
      small_dumps = false;
    }
  }
  // This allows 0 to 2 runs, each writing dumps into g_dump_directory.
  const int runs = small_dumps ? fdp.ConsumeIntegralInRange<int>(0, 2) : 0;
  for (int run = 0; run < runs; ++run) (void)invocation.Invoke();
  for (int32_t i = 0; i < inputs; ++i) {
    const uint32_t version = qnn::QnnWord(invocation.inputs()[i].tensor().version);
    // Detaching an input must succeed exactly when its tensor record version is 1 or 2.
    if (invocation.DetachInput(i).HasValue() != (version == 1 || version == 2)) {
      Fail("detach disagrees with the tensor's version");
    }
  }
  // Output detach results are ignored.
  for (int32_t i = 0; i < outputs; ++i) (void)invocation.DetachOutput(i);
  // The index equal to the input count lies one past the end and must be refused.
  if (invocation.DetachInput(inputs)) Fail("detached out of range");
}

}  // namespace

// Basic profiling is switched on, so runs also create profile handles, which the leak check
// afterwards counts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qnn::Options options;
  options.SetProfiling(qnn::Profiling::kBasic);
  g_manager = new std::shared_ptr<QnnManager>(
      vantro::fuzz::CreateQuietSimQnnManager("invocation_context_fuzzer", options));
  g_backend = new std::shared_ptr<qnn::QnnBackend>(
      qnn::CreateBackend((*g_manager)->Api(), (*g_manager)->options(), std::nullopt, false));
  if (*g_backend == nullptr) Fail("no backend");
  // The process id in the path keeps concurrent fuzzing processes from sharing dump files.
  g_dump_directory = new std::string(std::filesystem::temp_directory_path().string() +
                                     "/vantro_fuzz_dumps_" + std::to_string(::getpid()) + "/");
  vantro::qualcomm::SetDumpDirectoryForTesting(g_dump_directory->c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Walk(fdp);
  // Clearing the pending error keeps one input's error from carrying into the next.
  vantro::ClearPendingError();
  // std::map::operator[] inserts 0 for a kind the simulation does not report, so an absent kind
  // passes.
  std::map<std::string, int> live = vantro::sim::LiveHandles();
  for (const char* kind : {"context", "graph", "profile", "system_context"}) {
    if (live[kind] != 0) {
      std::fprintf(stderr, "invocation_context_fuzzer: %d %s handle(s) left alive\n", live[kind],
                   kind);
      std::abort();
    }
  }
  std::error_code ignored;
  // The error_code overload keeps a missing directory (no dumps written) from throwing.
  std::filesystem::remove_all(*g_dump_directory, ignored);
  return 0;
}
