// What a host can do to the lifetimes of what the plug-in holds: reuse a
// bytecode buffer for another model, load model after model into one device
// context, destroy the device context before its invocation contexts,
// unregister an attached buffer, and hand in a bytecode record that wraps
// the address space.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sim/qnn/context_binary_format.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/context_binary_support.h"
#include "tests/support/plugin_harness.h"

namespace vantro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// out = x * w, four floats, with the weights w stored in the binary. Two
// weight orders give two models of the same size.
std::vector<uint8_t> ScaleModel(const std::vector<float>& weights) {
  vantro::sim::ContextBinaryTensor w = SimTensor(2, "w", QNN_TENSOR_TYPE_STATIC, {4});
  w.data.resize(weights.size() * sizeof(float));
  std::memcpy(w.data.data(), weights.data(), w.data.size());
  vantro::sim::ContextBinaryGraph graph;
  graph.name = "scale";
  graph.tensors = {SimTensor(1, "x", QNN_TENSOR_TYPE_APP_WRITE, {4}), w,
                   SimTensor(3, "out", QNN_TENSOR_TYPE_APP_READ, {4})};
  graph.inputs = {1};
  graph.outputs = {3};
  graph.ops.push_back(SimOp(vantro::sim::OpKind::kMul, {1, 2}, {3}));
  vantro::sim::ContextBinary binary;
  binary.graphs.push_back(graph);
  return vantro::sim::WriteContextBinary(binary);
}

const std::vector<float> kWeightsA = {1, 2, 3, 4};
const std::vector<float> kWeightsB = {4, 3, 2, 1};

class DispatchLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantro::sim::Reset();
    live_before_ = vantro::sim::LiveHandles();
    CaptureStderr();
    ASSERT_EQ(road_.Initialize(PayloadWithSimLibraries()), kVantroStatusOk);
    road_.OpenDevice();
    GetCapturedStderr();
  }

  int LiveSinceSetUp(const std::string& kind) {
    return vantro::sim::LiveHandles()[kind] - live_before_[kind];
  }

  // An invocation context on `bytes` where they are (the caller keeps them).
  VantroStatus Create(const std::vector<uint8_t>& bytes, VantroDispatchInvocationContextT** out,
                      VantroDispatchDeviceContextT* device = nullptr) {
    VantroMemBufferT record{};
    record.base_addr = bytes.data();
    record.size = bytes.size();
    return road_.table().invocation_context_create(
        nullptr, device != nullptr ? device : road_.device(), 0, &record, nullptr, 0, 0, out);
  }

  // Registers x = 1 1 1 1 and an output buffer of four floats and attaches
  // them; the output buffer goes to `*out`.
  void Attach(VantroDispatchInvocationContextT* invocation, VantroTensorBufferT** out,
              VantroTensorBufferHandle* x_handle = nullptr,
              VantroTensorBufferHandle* out_handle = nullptr) {
    VantroTensorBufferT* x = nullptr;
    const VantroTensorBufferHandle hx = road_.NewFloatBuffer(4, &x);
    const VantroTensorBufferHandle hout = road_.NewFloatBuffer(4, out);
    for (int i = 0; i < 4; ++i) road_.FloatData(x)[i] = 1.0f;
    ASSERT_EQ(road_.table().attach_input(invocation, 0, hx), kVantroStatusOk);
    ASSERT_EQ(road_.table().attach_output(invocation, 0, hout), kVantroStatusOk);
    if (x_handle != nullptr) *x_handle = hx;
    if (out_handle != nullptr) *out_handle = hout;
  }

  std::vector<float> Floats(VantroTensorBufferT* buffer) {
    const float* data = road_.FloatData(buffer);
    return std::vector<float>(data, data + 4);
  }

  PluginRoad road_;
  std::map<std::string, int> live_before_;
};

// The host frees model A's buffer and gets the same address back for
// model B, of the same size: B must run, not A's cached QNN context.
TEST_F(DispatchLifetimeTest, ABytecodeBufferReusedForAnotherModelRunsThatModel) {
  std::vector<uint8_t> buffer = ScaleModel(kWeightsA);
  const std::vector<uint8_t> model_b = ScaleModel(kWeightsB);
  ASSERT_EQ(model_b.size(), buffer.size());
  ASSERT_NE(model_b, buffer);

  VantroDispatchInvocationContextT* invocation = nullptr;
  VantroTensorBufferT* out = nullptr;
  CaptureStderr();
  ASSERT_EQ(Create(buffer, &invocation), kVantroStatusOk);
  Attach(invocation, &out);
  ASSERT_EQ(road_.table().invoke(invocation), kVantroStatusOk);
  EXPECT_THAT(Floats(out), ElementsAreArray(kWeightsA));
  ASSERT_EQ(road_.table().invocation_context_destroy(invocation), kVantroStatusOk);
  EXPECT_EQ(vantro::sim::CountCalls("contextFree"), 1u) << "the last user went";

  std::memcpy(buffer.data(), model_b.data(), buffer.size());
  ASSERT_EQ(Create(buffer, &invocation), kVantroStatusOk);
  Attach(invocation, &out);
  ASSERT_EQ(road_.table().invoke(invocation), kVantroStatusOk);
  EXPECT_THAT(Floats(out), ElementsAreArray(kWeightsB));
  ASSERT_EQ(road_.table().invocation_context_destroy(invocation), kVantroStatusOk);
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, Not(HasSubstr("Reusing cached QNN context")));
  EXPECT_EQ(vantro::sim::CountCalls("contextCreateFromBinary"), 2u);
  EXPECT_EQ(LiveSinceSetUp("context"), 0);
}

// Live invocation contexts on one binary share one QNN context; the last
// to go frees it, and the cache holds nothing for bytecodes nobody uses.
TEST_F(DispatchLifetimeTest, AQnnContextLivesWhileAnInvocationContextUsesIt) {
  const std::vector<uint8_t> bytes = ScaleModel(kWeightsA);
  VantroDispatchInvocationContextT* first = nullptr;
  VantroDispatchInvocationContextT* second = nullptr;
  CaptureStderr();
  ASSERT_EQ(Create(bytes, &first), kVantroStatusOk);
  ASSERT_EQ(Create(bytes, &second), kVantroStatusOk);
  const std::string log = GetCapturedStderr();
  EXPECT_THAT(log, MatchesRegex("(.|\n)*INFO: \\[vantro_dispatch_device_context:[0-9]+\\] Reusing "
                                "cached QNN context for bytecode (0x)?[0-9a-fA-F]+ "
                                "\\(size [0-9]+\\)\n(.|\n)*"));
  EXPECT_EQ(vantro::sim::CountCalls("contextCreateFromBinary"), 1u);
  EXPECT_EQ(LiveSinceSetUp("context"), 1);

  ASSERT_EQ(road_.table().invocation_context_destroy(first), kVantroStatusOk);
  EXPECT_EQ(vantro::sim::CountCalls("contextFree"), 0u) << "the second still uses it";
  VantroTensorBufferT* out = nullptr;
  Attach(second, &out);
  ASSERT_EQ(road_.table().invoke(second), kVantroStatusOk);
  EXPECT_THAT(Floats(out), ElementsAreArray(kWeightsA));
  ASSERT_EQ(road_.table().invocation_context_destroy(second), kVantroStatusOk);
  EXPECT_EQ(vantro::sim::CountCalls("contextFree"), 1u);
  EXPECT_EQ(LiveSinceSetUp("context"), 0);
}

TEST_F(DispatchLifetimeTest, ModelAfterModelInOneDeviceContextKeepsNoQnnContext) {
  constexpr int kModels = 1000;
  const std::vector<uint8_t> model = ScaleModel(kWeightsA);
  std::vector<std::vector<uint8_t>> copies;  // each bytecode stays alive, at its own address
  copies.reserve(kModels);
  CaptureStderr();
  for (int i = 0; i < kModels; ++i) {
    copies.push_back(model);
    VantroDispatchInvocationContextT* invocation = nullptr;
    ASSERT_EQ(Create(copies.back(), &invocation), kVantroStatusOk);
    ASSERT_EQ(road_.table().invocation_context_destroy(invocation), kVantroStatusOk);
  }
  GetCapturedStderr();
  EXPECT_EQ(vantro::sim::CountCalls("contextFree"), static_cast<uint32_t>(kModels));
  EXPECT_EQ(LiveSinceSetUp("context"), 0);
}

// The host destroys the device context first: its invocation contexts go on
// working on what they share of it, and free their QNN context when they go.
TEST_F(DispatchLifetimeTest, InvocationContextsOutliveTheirDeviceContext) {
  const std::vector<uint8_t> bytes = ScaleModel(kWeightsA);
  VantroDispatchDeviceContextT* device = nullptr;
  ASSERT_EQ(road_.table().device_context_create(road_.host().table(), nullptr, &device),
            kVantroStatusOk);
  VantroDispatchInvocationContextT* invocation = nullptr;
  ASSERT_EQ(Create(bytes, &invocation, device), kVantroStatusOk);
  VantroTensorBufferT* x = nullptr;
  VantroTensorBufferT* out = nullptr;
  VantroTensorBufferHandle hx = 0;
  VantroTensorBufferHandle hout = 0;
  for (auto [buffer, handle] : {std::pair{&x, &hx}, std::pair{&out, &hout}}) {
    vantro::sim::TensorBufferSpec spec;
    spec.tensor_type = FloatTensorType({4});
    spec.size = 4 * sizeof(float);
    *buffer = road_.host().NewTensorBuffer(spec);
    ASSERT_EQ(road_.table().register_tensor_buffer(device, *buffer, handle), kVantroStatusOk);
  }
  for (int i = 0; i < 4; ++i) road_.FloatData(x)[i] = 2.0f;
  ASSERT_EQ(road_.table().attach_input(invocation, 0, hx), kVantroStatusOk);

  EXPECT_EQ(road_.table().device_context_destroy(device), kVantroStatusOk);
  EXPECT_EQ(LiveSinceSetUp("context"), 1) << "still used";

  const VantroRankedTensorTypeT type = FloatTensorType({4});
  VantroTensorBufferRequirementsT* requirements = nullptr;
  EXPECT_EQ(road_.table().get_output_requirements(invocation, 0, &type, &requirements),
            kVantroStatusOk);
  EXPECT_EQ(road_.table().attach_output(invocation, 0, hout), kVantroStatusOk);
  EXPECT_EQ(road_.table().invocation_context_set_options(invocation, nullptr), kVantroStatusOk);
  ASSERT_EQ(road_.table().invoke(invocation), kVantroStatusOk);
  EXPECT_THAT(Floats(out), ElementsAre(2, 4, 6, 8));
  EXPECT_EQ(road_.table().detach_input(invocation, 0, hx), kVantroStatusOk);
  EXPECT_EQ(road_.table().invocation_context_destroy(invocation), kVantroStatusOk);
  EXPECT_EQ(vantro::sim::CountCalls("contextFree"), 1u);
  EXPECT_EQ(LiveSinceSetUp("context"), 0);
  EXPECT_EQ(LiveSinceSetUp("graph"), 0);
}

// An attached buffer unregistered since (and perhaps freed by the host, or
// its slot given to another buffer): invoke refuses and writes nothing.
TEST_F(DispatchLifetimeTest, InvokeRefusesBuffersUnregisteredAfterAttach) {
  struct Case {
    const char* name;
    bool output;        // unregister the output buffer, else the input
    bool reuse_slot;    // then register another buffer, which gets the slot
    bool attach_again;  // then attach that handle again: invoke runs
    const char* message;
  };
  const Case cases[] = {
      {"input unregistered", false, false, false,
       "The tensor buffer attached to input 0 was unregistered after it was attached"},
      {"output unregistered", true, false, false,
       "The tensor buffer attached to output 0 was unregistered after it was attached"},
      {"input slot given to another buffer", false, true, false,
       "The tensor buffer attached to input 0 was unregistered after it was attached"},
      {"output slot given to another buffer, attached again", true, true, true, nullptr},
  };
  const std::vector<uint8_t> bytes = ScaleModel(kWeightsA);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VantroDispatchInvocationContextT* invocation = nullptr;
    ASSERT_EQ(Create(bytes, &invocation), kVantroStatusOk);
    VantroTensorBufferT* out = nullptr;
    VantroTensorBufferHandle hx = 0;
    VantroTensorBufferHandle hout = 0;
    Attach(invocation, &out, &hx, &hout);
    const VantroTensorBufferHandle dropped = c.output ? hout : hx;
    ASSERT_EQ(road_.table().unregister_tensor_buffer(road_.device(), dropped), kVantroStatusOk);
    for (int i = 0; i < 4; ++i) road_.FloatData(out)[i] = -1.0f;
    if (c.reuse_slot) {
      VantroTensorBufferT* other = nullptr;
      ASSERT_EQ(road_.NewFloatBuffer(4, &other), dropped);
      if (c.output) out = other;
      if (c.attach_again) {
        ASSERT_EQ(road_.table().attach_output(invocation, 0, dropped), kVantroStatusOk);
      }
    }

    CaptureStderr();
    const VantroStatus status = road_.table().invoke(invocation);
    const std::string log = GetCapturedStderr();
    if (c.message == nullptr) {
      EXPECT_EQ(status, kVantroStatusOk) << log;
      EXPECT_THAT(Floats(out), ElementsAreArray(kWeightsA));
    } else {
      EXPECT_EQ(status, kVantroStatusRuntimeFailure);
      EXPECT_THAT(log, MatchesRegex(std::string("ERROR: \\[dispatch_api:[0-9]+\\] Failed to "
                                                "execute invocation context: ") +
                                    c.message + "\n"));
      EXPECT_THAT(Floats(out), ElementsAre(-1, -1, -1, -1)) << "nothing written";
      EXPECT_EQ(vantro::sim::CountCalls("graphExecute"), 0u);
    }
    ASSERT_EQ(road_.table().invocation_context_destroy(invocation), kVantroStatusOk);
    vantro::sim::ClearCalls();
  }
}

// A bytecode record whose bytes would lie beyond the address space is
// refused before anything is read.
TEST_F(DispatchLifetimeTest, BytecodeOutsideTheAddressSpaceIsRefused) {
  const std::vector<uint8_t> bytes = ScaleModel(kWeightsA);
  const uint64_t base = reinterpret_cast<uintptr_t>(bytes.data());
  struct Case {
    const char* name;
    uint64_t offset;
    uint64_t size;
  };
  const Case cases[] = {
      {"base + offset wraps to 0x1000", 0x1000 - base, bytes.size()},
      {"offset 2^62", uint64_t{1} << 62, bytes.size()},
      {"largest offset", UINT64_MAX, 1},
      {"size wraps", 0, UINT64_MAX - base + 2},
      {"largest size", 0, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VantroMemBufferT record{};
    record.base_addr = bytes.data();
    record.offset = c.offset;
    record.size = c.size;
    VantroDispatchInvocationContextT* invocation = nullptr;
    CaptureStderr();
    EXPECT_EQ(road_.table().invocation_context_create(nullptr, road_.device(), 0, &record,
                                                      "scale", 0, 0, &invocation),
              kVantroStatusInvalidArgument);
    EXPECT_THAT(GetCapturedStderr(),
                MatchesRegex("ERROR: \\[dispatch_api:[0-9]+\\] Failed to create context from "
                             "context binary: ERROR: "
                             "\\[vendors/qualcomm/dispatch/vantro_dispatch_invocation_context:"
                             "[0-9]+\\]\n\xE2\x94\x94 Bytecode offset or size is out of range "
                             "for function scale, base address: (0x)?[0-9a-fA-F]+, size: "
                             "[0-9]+\n"));
    EXPECT_EQ(invocation, nullptr);
  }
  EXPECT_EQ(vantro::sim::CountCalls("systemContextGetBinaryInfo"), 0u) << "nothing read";
  EXPECT_EQ(vantro::sim::CountCalls("contextCreateFromBinary"), 0u);
}

}  // namespace
}  // namespace vantro::testing
