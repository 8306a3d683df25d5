/*
 * Loads the built plug-in once through its query export and drives its operation table from a
 * simulated host. PluginRoad owns one host, environment and device context, and records each
 * invocation context and bytecode copy it creates, so its destructor can tear down whatever a test
 * left open. The calls follow the host's order: Initialize, OpenDevice, CreateInvocation, buffer
 * registration, attach, invoke. InvokeOnceInBurst runs that whole sequence on a thread of its own.
 */
#include "tests/support/plugin_harness.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>
#include <thread>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"

namespace vantro::testing {

const VantroDispatchOperationTable& PluginTable() {
  // A function-local static: the library is loaded on first use, shared by every later caller and
  // never unloaded.
  static const VantroDispatchOperationTable* const table = [] {
#if defined(_WIN32)
    // As a Windows host loads it: LoadLibraryA on a backslash path.
    std::string path = VANTRO_PLUGIN_PATH;
    std::replace(path.begin(), path.end(), '/', '\\');
    HMODULE plugin = LoadLibraryA(path.c_str());
    if (plugin == nullptr) {
      ADD_FAILURE() << "LoadLibraryA(" << path << ") failed: " << GetLastError();
      // Every test depends on the table, so a failed load ends the process rather than leaving
      // later tests with nothing to call.
      std::abort();
    }
    void* query = reinterpret_cast<void*>(GetProcAddress(plugin, "VantroDispatchQueryInterface"));
#else
    // RTLD_NOW resolves all of the plug-in's symbols at load time, so a missing one fails here and
    // not in the middle of a test.
    void* plugin = dlopen(VANTRO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
      ADD_FAILURE() << dlerror();
      std::abort();
    }
    void* query = dlsym(plugin, "VantroDispatchQueryInterface");
#endif
    const VantroDispatchOperationTable* result = QueryTable(query);
    if (result == nullptr) std::abort();
    return result;
  }();
  return *table;
}

const VantroDispatchOperationTable* QueryTable(void* query_address) {
  auto query = reinterpret_cast<VantroDispatchQueryInterfaceFn>(query_address);
  const VantroDispatchOperationTable* table = nullptr;
  // A null query address, as from a failed dlsym or GetProcAddress, returns null without calling
  // anything.
  if (query == nullptr || query(0, 1, nullptr, &table) != kVantroStatusOk) return nullptr;
  return table;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << path;
  // An unopenable file yields an empty vector plus a non-fatal test failure, so the caller still
  // runs with no bytes.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::string ReadText(const std::string& path) {
  // Text mode: on Windows a file written as text reads back with "\n".
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string ExampleModelPath(const std::string& stem) {
  return absl::StrCat(VANTRO_SOURCE_DIR, "/examples/models/", stem, ".bin");
}

std::string PayloadWithSimLibraries(const std::string& extra) {
  // Any occurrence of the text, even inside a value, counts as naming the key; otherwise the sim
  // directory line is prepended before `extra`.
  if (absl::StrContains(extra, "qnn_lib_dir")) return extra;
  return absl::StrCat("qnn_lib_dir = \"", VANTRO_SIM_QNN_DIR, "\"\n", extra);
}

PluginRoad::PluginRoad() : PluginRoad(PluginTable()) {}

PluginRoad::PluginRoad(const VantroDispatchOperationTable& table) : table_(table) {
  environment_ = host_.NewEnvironment();
}

PluginRoad::~PluginRoad() {
  // Invocation contexts are destroyed newest first, and all of them before the device they were
  // created on.
  for (auto it = invocations_.rbegin(); it != invocations_.rend(); ++it) {
    table_.invocation_context_destroy(*it);
  }
  if (device_ != nullptr) table_.device_context_destroy(device_);
}

VantroStatus PluginRoad::Initialize(const std::string& payload, bool with_options) {
  VantroOptionsT* options = nullptr;
  if (with_options) {
    options = host_.NewOptions();
    host_.SetOpaqueOptionsText(options, "qualcomm", payload);
  }
  return table_.initialize(host_.table(), environment_, options);
}

VantroDispatchDeviceContextT* PluginRoad::OpenDevice() {
  EXPECT_EQ(table_.device_context_create(host_.table(), nullptr, &device_), kVantroStatusOk);
  return device_;
}

VantroStatus PluginRoad::CreateInvocation(const std::vector<uint8_t>& bytecode,
                                          const char* function_name,
                                          VantroDispatchInvocationContextT** out) {
  // The copy keeps the bytes alive for the invocation; moving the outer vector's elements on
  // reallocation keeps each inner buffer, so earlier base_addr pointers stay valid.
  bytecodes_.push_back(bytecode);
  VantroMemBufferT record{};
  record.base_addr = bytecodes_.back().data();
  record.offset = 0;
  record.size = bytecodes_.back().size();
  *out = nullptr;
  const VantroStatus status = table_.invocation_context_create(
      nullptr, device_, 0, &record, function_name, 0, 0, out);
  if (status == kVantroStatusOk) invocations_.push_back(*out);
  return status;
}

VantroStatus PluginRoad::CreateJitInvocation(const vantro::qualcomm::JitHandle* jit,
                                             const char* function_name,
                                             VantroDispatchInvocationContextT** out) {
  VantroMemBufferT record{};
  // The record carries the JIT handle's address instead of bytes, with size 0, so the handle must
  // outlive the context.
  record.base_addr = jit;
  *out = nullptr;
  const VantroStatus status = table_.invocation_context_create(
      nullptr, device_, kVantroBytecodeKindJitHandle, &record, function_name, 0, 0, out);
  if (status == kVantroStatusOk) invocations_.push_back(*out);
  return status;
}

VantroTensorBufferHandle PluginRoad::NewFloatBuffer(size_t count, VantroTensorBufferT** buffer) {
  vantro::sim::TensorBufferSpec spec;
  spec.tensor_type = FloatTensorType({static_cast<int32_t>(count)});
  // For example, count 8 gives dimensions {8} and 32 bytes.
  spec.size = count * sizeof(float);
  VantroTensorBufferT* created = host_.NewTensorBuffer(spec);
  if (buffer != nullptr) *buffer = created;
  VantroTensorBufferHandle handle = 0;
  // On a failed registration the test continues with handle 0 after a non-fatal failure.
  EXPECT_EQ(table_.register_tensor_buffer(device_, created, &handle), kVantroStatusOk);
  return handle;
}

float* PluginRoad::FloatData(VantroTensorBufferT* buffer) {
  return static_cast<float*>(host_.BufferMemory(buffer));
}

VantroStatus PluginRoad::AttachAddReluBuffers(VantroDispatchInvocationContextT* invocation,
                                              VantroTensorBufferT** output) {
  VantroTensorBufferT* a = nullptr;
  const VantroTensorBufferHandle ha = NewFloatBuffer(8, &a);
  const VantroTensorBufferHandle hb = NewFloatBuffer(8);
  const VantroTensorBufferHandle hout = NewFloatBuffer(8, output);
  // Elements 0 to 7 become -4 to 3; input 1 stays as the host created it.
  for (int i = 0; i < 8; ++i) FloatData(a)[i] = static_cast<float>(i - 4);
  VantroStatus status = table_.attach_input(invocation, 0, ha);
  // Each attach runs only if the previous one succeeded, so the first failing status is returned.
  if (status == kVantroStatusOk) status = table_.attach_input(invocation, 1, hb);
  if (status == kVantroStatusOk) status = table_.attach_output(invocation, 0, hout);
  return status;
}

bool InvokeOnceInAutoBurst(const VantroDispatchOperationTable& table) {
  return InvokeOnceInBurst(table, /*automatic=*/true);
}

bool InvokeOnceInBurst(const VantroDispatchOperationTable& table, bool automatic) {
  bool ok = false;
  // The road is built and destroyed inside the thread, so its contexts are torn down on that
  // thread before join returns.
  std::thread host([&] {
    PluginRoad road(table);
    road.host().SetEnvironmentInt(road.environment(), 25, 3);  // errors only
    // With automatic true this is "htp_performance_mode = 2\nhtp_perf_ctrl_mode = 1\n"; false
    // gives mode 0.
    const std::string payload = std::string("htp_performance_mode = 2\nhtp_perf_ctrl_mode = ") +
                                (automatic ? "1" : "0") + "\n";
    // An early return leaves `ok` false.
    if (road.Initialize(PayloadWithSimLibraries(payload)) != kVantroStatusOk) return;
    road.OpenDevice();
    VantroDispatchInvocationContextT* invocation = nullptr;
    if (road.CreateInvocation(ReadFileBytes(ExampleModelPath("add_relu")), nullptr,
                              &invocation) != kVantroStatusOk) {
      return;
    }
    ok = road.AttachAddReluBuffers(invocation) == kVantroStatusOk &&
         table.invoke(invocation) == kVantroStatusOk;
  });
  // Joining before reading `ok` orders the thread's write before the return.
  host.join();
  return ok;
}

VantroRankedTensorTypeT FloatTensorType(std::vector<int32_t> dimensions) {
  VantroRankedTensorTypeT type{};
  type.element_type = 1;
  type.layout.rank_and_flags = static_cast<uint32_t>(dimensions.size());
  // Only the first eight dimensions fit the fixed array; for {8} rank is 1 and dimensions[0] is 8.
  for (size_t i = 0; i < dimensions.size() && i < 8; ++i) type.layout.dimensions[i] = dimensions[i];
  return type;
}

}  // namespace vantro::testing
