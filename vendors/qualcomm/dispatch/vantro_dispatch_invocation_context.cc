/*
 * Binds the host's registered tensor buffers to one QNN graph and runs it, with optional
 * profiling, tensor dumps and per-invocation performance options. A context is built either from
 * bytecode, resolving a graph by name through the device context's shared QNN context cache, or
 * from a JIT handle. Attach and detach calls write each graph tensor's memory fields and record,
 * for each input and output, which slot registration count they saw. Invoke re-checks those
 * records only when the device context's shared unregistration counter has moved. It then copies
 * the tensors into reusable records and executes the graph between performance votes.
 */
#include "vendors/qualcomm/dispatch/vantro_dispatch_invocation_context.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "c/options/vantro_qualcomm_options.h"
#include "cc/options/vantro_qualcomm_options.h"
#include "cc/internal/vantro_host_services.h"
#include "cc/internal/vantro_opaque_options_wrapper.h"
#include "cc/internal/vantro_options_wrapper.h"
#include "cc/vantro_logging.h"
#include "cc/vantro_ranked_tensor_type.h"
#include "HTP/QnnHtpProfile.h"
#include "vendors/qualcomm/backends/qnn_log.h"
#include "vendors/qualcomm/common.h"
#include "vendors/qualcomm/context_binary_info.h"
#include "vendors/qualcomm/dispatch/current_exception_text.h"
#include "vendors/qualcomm/dispatch/vantro_dispatch_device_context.h"

namespace {

using vantro::Error;
using vantro::Expected;
using vantro::Status;
using vantro::qualcomm::QnnContextHolder;
using vantro::qualcomm::QnnManager;

constexpr char kVantroSourcePath[] = "vendors/qualcomm/dispatch/vantro_dispatch_invocation_context";

// Frees a profile handle on the way out of a failed creation, unless
// ownership was handed on.
class ProfileGuard {
 public:
  // Keeps the API table so the destructor can call profileFree; a null profile leaves nothing to
  // free.
  ProfileGuard(const qnn::QnnApi* api, Qnn_ProfileHandle_t profile)
      : api_(api), profile_(profile) {}
  ~ProfileGuard() {
    if (profile_ != nullptr) api_->profileFree(profile_);
  }
  // Called once another owner takes the handle; after it the destructor does nothing.
  void Release() { profile_ = nullptr; }

 private:
  const qnn::QnnApi* api_;
  Qnn_ProfileHandle_t profile_;
};

// A dump output is a version 1 or 2 tensor named with the "_dump" suffix and of type APP_READ, for
// example "conv_dump". Other versions are never read through v1 here, so they never count.
bool IsDumpOutput(const qnn::TensorWrapper& wrapper) {
  const Qnn_Tensor_t& tensor = wrapper.tensor();
  const uint32_t version = qnn::QnnWord(tensor.version);
  if (version != QNN_TENSOR_VERSION_1 && version != QNN_TENSOR_VERSION_2) return false;
  const std::string& name = wrapper.name();
  return name.size() >= 5 && absl::EndsWith(name, "_dump") &&
         qnn::QnnWord(tensor.v1.type) == QNN_TENSOR_TYPE_APP_READ;
}

// Ordinary outputs first, then dump outputs, each in graph order.
std::vector<qnn::TensorWrapper> OrderOutputs(const std::vector<qnn::TensorWrapper>& outputs,
                                             size_t* num_dump_outputs) {
  std::vector<qnn::TensorWrapper> ordered;
  ordered.reserve(outputs.size());
  for (const auto& output : outputs) {
    if (!IsDumpOutput(output)) ordered.push_back(output);
  }
  *num_dump_outputs = outputs.size() - ordered.size();
  for (const auto& output : outputs) {
    if (IsDumpOutput(output)) ordered.push_back(output);
  }
  return ordered;
}

// Only the HTP and DSP backends vote, and only with a non-default performance mode under automatic
// performance control.
bool AutoVoteApplies(const qnn::Options& options) {
  switch (options.GetBackendType()) {
    case qnn::BackendType::kHtp:
      return options.GetHtpPerformanceMode() != qnn::HtpPerformanceMode::kDefault &&
             options.GetHtpPerfCtrlMode() == qnn::PerfCtrlMode::kAuto;
    case qnn::BackendType::kDsp:
      return options.GetDspPerformanceMode() != qnn::DspPerformanceMode::kDefault &&
             options.GetDspPerfCtrlMode() == qnn::PerfCtrlMode::kAuto;
    default:
      return false;
  }
}

// Unknown units give an empty name, so the line then ends after the value and a space.
const char* UnitName(uint32_t unit) {
  switch (unit) {
    case QNN_PROFILE_EVENTUNIT_MICROSEC: return "us";
    case QNN_PROFILE_EVENTUNIT_BYTES: return "bytes";
    case QNN_PROFILE_EVENTUNIT_CYCLES: return "cycles";
    case QNN_PROFILE_EVENTUNIT_COUNT: return "count";
    default: return "";
  }
}

// Writes "indent identifier: value unit" and a newline; a null identifier prints as empty.
void AppendEventLine(std::string* text, const char* indent, const QnnProfile_EventData_t& data) {
  absl::StrAppend(text, indent, data.identifier != nullptr ? data.identifier : "", ": ",
                  data.value, " ", UnitName(data.unit), "\n");
}

// Negative indexes fail as well as those past the end: index 3 with a count of 3 fails.
Expected<void> CheckIndex(int32_t index, size_t count, const char* message) {
  if (index < 0 || static_cast<size_t>(index) >= count) {
    return Error(Status::RuntimeFailure, message);
  }
  return {};
}

// Whether the `size` bytecode bytes at `base` + `offset` lie inside the
// address space. Beyond wrapping the address, a 64-bit address above 2^57
// is no user address on any platform this runs on (x86-64 with five-level
// paging gives user space 2^56 bytes, AArch64 at most 2^52): reading the
// binary's metadata there would fault.
bool BytecodeInAddressSpace(uintptr_t base, uint64_t offset, uint64_t size) {
  // On 64-bit builds the bound is 2^57; on narrower ones it is the whole pointer range, so only
  // wrapping is refused.
  constexpr uint64_t kEnd = sizeof(uintptr_t) >= 8 ? uint64_t{1} << 57 : UINTPTR_MAX;
  // The tests run in order so that no subtraction underflows: base <= kEnd makes kEnd - base
  // valid, and the offset test makes the last difference valid. Example: base 2^57 - 16 with
  // offset 8 allows size 8 but not size 9.
  return base <= kEnd && offset <= kEnd - base && size <= kEnd - base - offset;
}

// A plain pointer: nothing to free, so an unload of the module leaves
// nothing behind.
const char* g_dump_directory = "/data/local/tmp/dumped_tensors/";

}  // namespace

namespace vantro::qualcomm {

// Read anew on each dump, so a change applies from the next dump on.
const char* DumpDirectory() { return g_dump_directory; }

// Stores the pointer itself, not a copy, so the string must stay alive while dumps may run.
void SetDumpDirectoryForTesting(const char* directory) { g_dump_directory = directory; }

// Keeps a tensor name to a single path component inside the dump directory. It refuses empty
// names, any "..", even inside a name like "a..b", and any slash or backslash, so "layer/out" is
// refused.
bool IsSafeDumpName(const std::string& name) {
  if (name.empty() || absl::StrContains(name, "..")) return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
#if defined(_WIN32)
  if (name.find(':') != std::string::npos) return false;  // drive-relative paths
#endif
  return true;
}

}  // namespace vantro::qualcomm

namespace {
// Never changes, and its value equals kDetached's seen count, so a detached tensor never reads as
// stale.
const std::atomic<uint64_t> kNoRegistration{0};
}  // namespace

// The detached state that every attachment starts in and returns to after a detach.
const VantroDispatchInvocationContextT::Attachment VantroDispatchInvocationContextT::kDetached{
    &kNoRegistration, 0};

// Shares the device context's slots, manager, backend and QNN context so that they outlive it. The
// unregistration count is taken now, so the first Invoke checks attachments only if an
// unregistration came after creation. The record vectors are sized once and reused by each Invoke.
VantroDispatchInvocationContextT::VantroDispatchInvocationContextT(
    VantroDispatchDeviceContextT& device_context,
    std::shared_ptr<vantro::qualcomm::QnnContextHolder> qnn_context, Qnn_ContextHandle_t context,
    Qnn_ProfileHandle_t profile, bool owns_profile, Qnn_GraphHandle_t graph,
    const std::vector<qnn::TensorWrapper>& inputs, const std::vector<qnn::TensorWrapper>& outputs)
    : slots_(device_context.shared_slots()),
      manager_(device_context.shared_manager()),
      backend_(device_context.shared_backend()),
      qnn_context_(std::move(qnn_context)),
      context_(context),
      profile_(profile),
      owns_profile_(owns_profile),
      graph_(graph),
      inputs_(inputs),
      outputs_(OrderOutputs(outputs, &num_dump_outputs_)),
      input_attachments_(inputs_.size(), kDetached),
      output_attachments_(outputs_.size(), kDetached),
      unregistrations_(slots_->Unregistrations()),
      unregistrations_checked_(unregistrations_->load(std::memory_order_relaxed)),
      input_records_(inputs_.size()),
      output_records_(outputs_.size()) {
  // No invocation options exist yet, so voting follows the manager's options.
  UpdateAutoVote();
}

VantroDispatchInvocationContextT::~VantroDispatchInvocationContextT() {
  if (auto_vote_) {
    // The down vote may be the first to need the voting thread, whose start
    // can fail; nothing may leave a destructor (destruction returns 0).
    try {
      backend_->ScheduleDownVote();
    } catch (...) {
      VANTRO_LOG_ERROR("Failed to schedule the final down vote: %s",
                       vantro::qualcomm::CurrentExceptionText());
    }
  }
  // The profile is freed here only when this context owns it, which is when the QNN context was
  // reused with a different profile.
  if (owns_profile_ && profile_ != nullptr) manager_->Api()->profileFree(profile_);
}

// Checks the bytecode range and parses the binary's graph list. It then picks a graph, creates a
// profile if profiling is on, gets the shared QNN context, retrieves and configures the graph, and
// builds the context.
Expected<VantroDispatchInvocationContextT::Ptr> VantroDispatchInvocationContextT::CreateFromBytecode(
    VantroDispatchDeviceContextT& device_context, const VantroMemBufferT& bytecode,
    const char* function_name) {
  QnnManager* manager = device_context.manager();
  qnn::QnnBackend* backend = device_context.backend();
  // A device context whose host skipped initialisation has no manager or backend.
  if (manager == nullptr || backend == nullptr || manager->Api() == nullptr) {
    return Error(Status::RuntimeFailure, "QNN is not initialized");
  }
  // The bytes must lie inside the address space, as a tensor buffer's must:
  // nothing is read otherwise.
  if (!BytecodeInAddressSpace(reinterpret_cast<uintptr_t>(bytecode.base_addr), bytecode.offset,
                              bytecode.size)) {
    return VANTRO_LOCATED_ERROR(Status::InvalidArgument, "Bytecode offset or size is out of range");
  }
  // A null base stays null whatever the offset: QNN then refuses the binary,
  // instead of reading at the offset taken as an address.
  const void* bytes = bytecode.base_addr == nullptr
                          ? nullptr
                          : static_cast<const char*>(bytecode.base_addr) + bytecode.offset;
  const size_t size = bytecode.size;

  // Reads the binary's metadata (graph names and tensors) before any QNN context exists.
  auto info = vantro::qualcomm::ContextBinaryInfo::Create(*manager, bytes, size);
  if (!info) return info.GetError();
  const auto& graphs = info->graphs();
  if (graphs.empty()) return Error(Status::RuntimeFailure, "No graph found");

  // With one graph and no name, that graph is used; otherwise the name must match exactly. With
  // graphs {"a", "b"} and a null name, "" is searched for, nothing matches, and creation fails.
  const vantro::qualcomm::GraphInfo* chosen = nullptr;
  const bool no_name = function_name == nullptr || function_name[0] == '\0';
  if (graphs.size() == 1 && no_name) {
    chosen = &graphs.front();
  } else {
    const char* wanted = function_name != nullptr ? function_name : "";
    for (const auto& graph : graphs) {
      if (graph.name() == wanted) {
        chosen = &graph;
        break;
      }
    }
  }
  if (chosen == nullptr) return Error(Status::RuntimeFailure, "Function name not found");

  const qnn::QnnApi* api = manager->Api();
  Qnn_ProfileHandle_t profile = nullptr;
  const qnn::Profiling profiling = manager->options().GetProfiling();
  // The profiling level is passed to QNN as the enum's numeric value.
  if (profiling != qnn::Profiling::kOff) {
    if (api->profileCreate(backend->BackendHandle(), static_cast<uint32_t>(profiling),
                           &profile) != QNN_SUCCESS) {
      return Error(Status::RuntimeFailure, "Failed to create profile handle");
    }
  }
  ProfileGuard profile_guard(api, profile);

  // A new QNN context is created with this profile; a cached one keeps the profile it was created
  // with.
  auto holder = device_context.GetOrCreateQnnContext(bytes, size, profile);
  if (!holder) {
    return VANTRO_LOCATED_ERROR(holder.GetError().status(), holder.GetError().message());
  }
  // A freshly created QNN context owns the profile handle it was created with.
  const bool owns_profile = profile != nullptr && (*holder)->profile() != profile;
  // With a fresh context the holder's profile equals ours, so the context owns it and the guard
  // lets go. A reused context has a different profile, so ours stays with this invocation context
  // and the guard keeps it until construction succeeds. A null profile is never owned.
  if (!owns_profile) profile_guard.Release();

  Qnn_GraphHandle_t graph = nullptr;
  // Looks up the chosen graph by name in the shared context.
  if (api->graphRetrieve((*holder)->context(), chosen->name().c_str(), &graph) != QNN_SUCCESS) {
    return Error(Status::RuntimeFailure, "Failed to retrieve graph");
  }
  const qnn::RetrievedGraph retrieved{graph, chosen->name(), profile};
  if (!backend->AfterGraphRetrieve(retrieved, manager->options())) {
    return Error(Status::RuntimeFailure, "Failed to configure graph after retrieve");
  }
  // Created before the guard lets go: copying the tensors may throw, and
  // the profile handle is the context's only once it exists.
  const Qnn_ContextHandle_t context = (*holder)->context();
  Ptr created(new VantroDispatchInvocationContextT(device_context, std::move(holder).Value(),
                                                   context, profile, owns_profile, graph,
                                                   chosen->inputs(), chosen->outputs()));
  // From here the profile belongs to the new context (when owned) or to the QNN context.
  profile_guard.Release();
  return created;
}

// Has no QNN context share and no profile, so nothing here keeps the JIT handle's context alive,
// and nothing is freed on destruction.
Expected<VantroDispatchInvocationContextT::Ptr>
VantroDispatchInvocationContextT::CreateFromJitHandle(VantroDispatchDeviceContextT& device_context,
                                                      const vantro::qualcomm::JitHandle* jit) {
  if (jit == nullptr) return Error(Status::InvalidArgument, "Invalid JIT handle");
  QnnManager* manager = device_context.manager();
  if (manager == nullptr || device_context.backend() == nullptr || manager->Api() == nullptr) {
    return Error(Status::RuntimeFailure, "QNN is not initialized");
  }
  Qnn_GraphHandle_t graph = nullptr;
  if (manager->Api()->graphRetrieve(jit->context, jit->graph_name.c_str(), &graph) !=
      QNN_SUCCESS) {
    return Error(Status::RuntimeFailure, "Failed to retrieve graph from JIT handle");
  }
  return Ptr(new VantroDispatchInvocationContextT(device_context, nullptr, jit->context, nullptr,
                                                  false, graph, jit->inputs, jit->outputs));
}

// Options set through SetOptions override the manager's until they are reset with a null.
const qnn::Options& VantroDispatchInvocationContextT::EffectiveOptions() const {
  return invocation_options_.has_value() ? *invocation_options_ : manager_->options();
}

void VantroDispatchInvocationContextT::UpdateAutoVote() {
  auto_vote_ = AutoVoteApplies(EffectiveOptions());
}

// Copies exactly the record's fixed size; a null only clears the flag and leaves the old bytes.
void VantroDispatchInvocationContextT::SetHostRecord(const void* record) {
  has_host_record_ = record != nullptr;
  if (record != nullptr) std::memcpy(host_record_.data(), record, host_record_.size());
}

// Buffer types follow the manager's options, not per-invocation ones. GPU uses DMA-BUF, raw I/O
// uses host memory, and otherwise FastRPC is listed before DMA-BUF. Strided layouts are refused,
// and the size comes from the tensor type.
Expected<VantroTensorBufferRequirementsT*> VantroDispatchInvocationContextT::GetRequirements(
    const VantroRankedTensorTypeT& tensor_type) const {
  if ((tensor_type.layout.rank_and_flags & VANTRO_LAYOUT_HAS_STRIDES) != 0) {
    return Error(Status::RuntimeFailure, "Tensor strides are not supported by QNN");
  }
  static constexpr int32_t kHostMemory[] = {kVantroTensorBufferTypeHostMemory};
  static constexpr int32_t kDmaBuf[] = {kVantroTensorBufferTypeDmaBuf};
  static constexpr int32_t kMemHandle[] = {kVantroTensorBufferTypeFastRpc,
                                           kVantroTensorBufferTypeDmaBuf};
  const qnn::Options& options = manager_->options();
  absl::Span<const int32_t> types = kMemHandle;
  if (options.GetBackendType() == qnn::BackendType::kGpu) {
    types = kDmaBuf;
  } else if (options.GetGraphIOTensorMemType() == qnn::GraphIOTensorMemType::kRaw) {
    types = kHostMemory;
  }
  auto size = vantro::ByteSize(tensor_type);
  if (!size) return size.GetError();
  auto requirements =
      vantro::internal::CreateTensorBufferRequirements(slots_->host(), types, *size);
  if (!requirements) return Error(Status::RuntimeFailure, "Not implemented");
  return *requirements;
}

Expected<void> VantroDispatchInvocationContextT::AttachInput(int32_t index,
                                                             VantroTensorBufferHandle handle) {
  VANTRO_RETURN_IF_ERROR(CheckIndex(index, inputs_.size(), "Invalid graph_input_index"));
  return Bind(handle, inputs_[index], input_attachments_[index]);
}

// The index counts in the reordered outputs, so dump outputs come after all ordinary ones.
Expected<void> VantroDispatchInvocationContextT::AttachOutput(int32_t index,
                                                              VantroTensorBufferHandle handle) {
  VANTRO_RETURN_IF_ERROR(CheckIndex(index, outputs_.size(), "Invalid graph_output_index"));
  return Bind(handle, outputs_[index], output_attachments_[index]);
}

// Records the slot's registration counter and its value now; a later unregistration changes the
// value.
VantroDispatchInvocationContextT::Attachment VantroDispatchInvocationContextT::AttachmentOf(
    VantroTensorBufferHandle handle) const {
  const std::atomic<uint64_t>* registration = slots_->Registration(handle);
  return Attachment{registration, registration->load(std::memory_order_relaxed)};
}

// Resolves the handle, then either points the tensor at host memory or at the buffer's QNN memory
// handle. All checks run before any field is written, so a failed bind leaves the tensor and its
// attachment as they were.
Expected<void> VantroDispatchInvocationContextT::Bind(VantroTensorBufferHandle handle,
                                                      qnn::TensorWrapper& wrapper,
                                                      Attachment& attachment) {
  const VantroHostApiTable& host = slots_->host();
  auto buffer = slots_->GetTensorBuffer(handle);
  if (!buffer) return buffer.GetError();
  auto type = vantro::internal::GetTensorBufferType(host, *buffer);
  if (!type) return VANTRO_LOCATED_ERROR(type.GetError().status(), "");

  Qnn_Tensor_t& tensor = wrapper.mutable_tensor();
  auto check_version = [&tensor]() -> Expected<void> {
    const uint32_t version = qnn::QnnWord(tensor.version);
    if (version == QNN_TENSOR_VERSION_1) return {};
    if (version == QNN_TENSOR_VERSION_2) {
      if (tensor.v2.isDynamicDimensions != nullptr) {
        return Error(Status::RuntimeFailure, "Dynamic dimensions not yet supported");
      }
      return {};
    }
    return Error(Status::RuntimeFailure, "Unsupported QNN tensor version");
  };

  if (*type == kVantroTensorBufferTypeHostMemory) {
    auto memory = vantro::internal::GetTensorBufferHostMemory(host, *buffer);
    if (!memory) return VANTRO_LOCATED_ERROR(memory.GetError().status(), "");
    auto size = vantro::internal::GetTensorBufferSize(host, *buffer);
    if (!size) return VANTRO_LOCATED_ERROR(size.GetError().status(), "");
    auto offset = vantro::internal::GetTensorBufferOffset(host, *buffer);
    if (!offset) return VANTRO_LOCATED_ERROR(offset.GetError().status(), "");
    // QNN's data size field holds 32 bits, so sizes of 2^32 bytes or more are refused.
    if (*size >= (uint64_t{1} << 32)) {
      return Error(Status::RuntimeFailure, "Host tensor buffer is too large for QNN");
    }
    // The bound bytes must lie inside the address space: an offset that
    // wraps the address would have QNN read and write through it. No memory
    // has no bytes to be offset into: a null address with an offset would
    // be bound as the offset itself (as a null bytecode base keeps null).
    const uintptr_t address = reinterpret_cast<uintptr_t>(*memory);
    // Example: an address 16 bytes below the top of the pointer range with an offset of 32 fails
    // the second test.
    if ((address == 0 && *offset != 0) || *offset > UINTPTR_MAX - address ||
        *size > UINTPTR_MAX - address - *offset) {
      return Error(Status::RuntimeFailure, "Host tensor buffer offset is out of range");
    }
    VANTRO_RETURN_IF_ERROR(check_version());
    tensor.v1.memType = QNN_TENSORMEMTYPE_RAW;
    tensor.v1.clientBuf.data = reinterpret_cast<void*>(address + *offset);
    tensor.v1.clientBuf.dataSize = static_cast<uint32_t>(*size);
    // Recorded only after the tensor points at the buffer, so the attachment matches what QNN will
    // use.
    attachment = AttachmentOf(handle);
    return {};
  }
  // Any other buffer type goes through a QNN memory handle, registered on the handle's first use.
  auto mem_handle = slots_->GetMemHandle(handle);
  if (!mem_handle) return mem_handle.GetError();
  VANTRO_RETURN_IF_ERROR(check_version());
  tensor.v1.memType = QNN_TENSORMEMTYPE_MEMHANDLE;
  tensor.v1.memHandle = *mem_handle;
  attachment = AttachmentOf(handle);
  return {};
}

namespace {

// Clears the memory type and client buffer so QNN sees no memory bound to the tensor.
Expected<void> Detach(qnn::TensorWrapper& wrapper) {
  Qnn_Tensor_t& tensor = wrapper.mutable_tensor();
  const uint32_t version = qnn::QnnWord(tensor.version);
  if (version != QNN_TENSOR_VERSION_1 && version != QNN_TENSOR_VERSION_2) {
    return VANTRO_LOCATED_ERROR(Status::RuntimeFailure, "Unsupported QNN tensor version");
  }
  tensor.v1.memType = QNN_TENSORMEMTYPE_UNDEFINED;
  tensor.v1.clientBuf.data = nullptr;
  tensor.v1.clientBuf.dataSize = 0;
  return {};
}

}  // namespace

// The attachment is reset only after the tensor was cleared; on an unsupported version both stay
// as they were.
Expected<void> VantroDispatchInvocationContextT::DetachInput(int32_t index) {
  VANTRO_RETURN_IF_ERROR(CheckIndex(index, inputs_.size(), "Invalid graph_input_index"));
  VANTRO_RETURN_IF_ERROR(Detach(inputs_[index]));
  input_attachments_[index] = kDetached;
  return {};
}

Expected<void> VantroDispatchInvocationContextT::DetachOutput(int32_t index) {
  VANTRO_RETURN_IF_ERROR(CheckIndex(index, outputs_.size(), "Invalid graph_output_index"));
  VANTRO_RETURN_IF_ERROR(Detach(outputs_[index]));
  output_attachments_[index] = kDetached;
  return {};
}

// Compares each recorded registration count with the slot's current one. It reports the first
// stale input, and failing that the first stale output.
Expected<void> VantroDispatchInvocationContextT::CheckAttachments() const {
  auto stale = [](const std::vector<Attachment>& attachments) -> int {
    for (size_t i = 0; i < attachments.size(); ++i) {
      if (attachments[i].registration->load(std::memory_order_relaxed) != attachments[i].seen) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  if (const int input = stale(input_attachments_); input >= 0) {
    return Error(Status::RuntimeFailure,
                 absl::StrCat("The tensor buffer attached to input ", input,
                              " was unregistered after it was attached"));
  }
  if (const int output = stale(output_attachments_); output >= 0) {
    return Error(Status::RuntimeFailure,
                 absl::StrCat("The tensor buffer attached to output ", output,
                              " was unregistered after it was attached"));
  }
  return {};
}

Expected<void> VantroDispatchInvocationContextT::Invoke() {
  // No write through a buffer the host may have freed since it attached it.
  // Only an unregistration since the last check can have made one stale.
  const uint64_t unregistrations = unregistrations_->load(std::memory_order_relaxed);
  // Example: checked at 3 and now 4, so attachments are checked. On success 4 is stored; on
  // failure 3 stays, so the next Invoke checks again.
  if (unregistrations != unregistrations_checked_) {
    VANTRO_RETURN_IF_ERROR(CheckAttachments());
    unregistrations_checked_ = unregistrations;
  }
  // Copied through local pointers: stores into the records cannot move
  // them, so nothing is reloaded from the vectors per tensor.
  const size_t num_inputs = inputs_.size();
  const qnn::TensorWrapper* inputs = inputs_.data();
  Qnn_Tensor_t* input_records = input_records_.data();
  // Copied on each Invoke, so attaches and detaches made between invocations take effect.
  for (size_t i = 0; i < num_inputs; ++i) input_records[i] = inputs[i].tensor();

  const size_t num_outputs = outputs_.size();
  // For 5 outputs with 2 dump outputs, dumps start at index 3.
  const size_t first_dump = num_outputs - num_dump_outputs_;
  qnn::TensorWrapper* outputs = outputs_.data();
  Qnn_Tensor_t* output_records = output_records_.data();
  for (size_t i = 0; i < first_dump; ++i) output_records[i] = outputs[i].tensor();
  for (size_t i = first_dump; i < num_outputs; ++i) {
    // Dump outputs write into the wrapper's own storage (a raw client
    // buffer), whatever was attached.
    outputs[i].AllocateData();
    output_records[i] = outputs[i].tensor();
  }

  const bool vote = auto_vote_;
  // The down vote comes before the result check, so a failed execution still votes down.
  if (vote) backend_->ScheduleUpVote();
  const Qnn_ErrorHandle_t result = manager_->Api()->graphExecute(
      graph_, input_records, static_cast<uint32_t>(num_inputs), output_records,
      static_cast<uint32_t>(num_outputs), profile_, nullptr);
  if (vote) backend_->ScheduleDownVote();
  if (result != QNN_SUCCESS) return Error(Status::RuntimeFailure, "Failed to execute graph");

  // A failure to print the statistics fails Invoke even though the graph ran.
  if (profile_ != nullptr) {
    auto printed = PrintProfilingStatistics();
    if (!printed) {
      return VANTRO_LOCATED_ERROR(printed.GetError().status(), printed.GetError().message());
    }
  }
  // A failed dump is only logged and never fails the invocation.
  for (size_t i = first_dump; i < outputs_.size(); ++i) {
    if (!TryDumpTensor(outputs_[i])) {
      VANTRO_LOG_ERROR("Failed to dump tensor id: %d", static_cast<int>(i));
    }
  }
  return {};
}

// Turns any exception from DumpTensor into a false result, as noexcept requires.
bool VantroDispatchInvocationContextT::TryDumpTensor(
    const qnn::TensorWrapper& wrapper) const noexcept {
  // Building the file names can throw (an allocation; on Windows the
  // conversion of a name the code page cannot express): a failed dump like
  // any other, which never fails invoke.
  try {
    return DumpTensor(wrapper).HasValue();
  } catch (...) {
    VANTRO_LOG_ERROR("Failed to write dumped tensor: %s", vantro::qualcomm::CurrentExceptionText());
    return false;
  }
}

// Logs each top-level event once. Only the accelerator execution-time event is expanded, into its
// node sub-events measured in microseconds or cycles, and all of it goes out as one log message.
Expected<void> VantroDispatchInvocationContextT::PrintProfilingStatistics() const {
  const qnn::QnnApi* api = manager_->Api();
  std::string text = "\nExecute Stats:\n----------------\n";
  const QnnProfile_EventId_t* events = nullptr;
  uint32_t num_events = 0;
  if (api->profileGetEvents(profile_, &events, &num_events) != QNN_SUCCESS) {
    return Error(Status::RuntimeFailure, "Failed to get the profile events");
  }
  for (uint32_t i = 0; i < num_events; ++i) {
    QnnProfile_EventData_t data{};
    if (api->profileGetEventData(events[i], &data) != QNN_SUCCESS) {
      return Error(Status::RuntimeFailure, "Failed to get the event data from profiling result");
    }
    AppendEventLine(&text, "    ", data);
    // Every top-level event is printed before this filter; only the expansion is limited.
    if (data.type != QNN_HTP_PROFILE_EVENTTYPE_GRAPH_EXECUTE_ACCEL_TIME_CYCLE) continue;
    const QnnProfile_EventId_t* sub_events = nullptr;
    uint32_t num_sub_events = 0;
    if (api->profileGetSubEvents(events[i], &sub_events, &num_sub_events) != QNN_SUCCESS) {
      return Error(Status::RuntimeFailure, "Failed to get the event data from profiling result");
    }
    for (uint32_t j = 0; j < num_sub_events; ++j) {
      QnnProfile_EventData_t sub{};
      if (api->profileGetEventData(sub_events[j], &sub) != QNN_SUCCESS) {
        return Error(Status::RuntimeFailure,
                     "Failed to get the sub event data from profiling result");
      }
      if (sub.type == QNN_PROFILE_EVENTTYPE_NODE &&
          (sub.unit == QNN_PROFILE_EVENTUNIT_MICROSEC || sub.unit == QNN_PROFILE_EVENTUNIT_CYCLES)) {
        AppendEventLine(&text, "        ", sub);
      }
    }
  }
  VANTRO_LOG_INFO("%s", text.c_str());
  return {};
}

// Writes the tensor's client buffer to name.raw and its scale and zero point to name.csv. A
// failure to create the directory is only logged; opening the file then fails.
Expected<void> VantroDispatchInvocationContextT::DumpTensor(const qnn::TensorWrapper& wrapper) const {
  namespace fs = std::filesystem;
  const fs::path directory(vantro::qualcomm::DumpDirectory());
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) qnn::QnnLog(qnn::kQnnLogError, "ERROR: [Qnn] %s", error.message().c_str());

  const std::string& name = wrapper.name();
  if (!vantro::qualcomm::IsSafeDumpName(name)) {
    VANTRO_LOG_ERROR("Refusing to dump tensor with unsafe name: %s", name.c_str());
    return Error(Status::RuntimeFailure);
  }
  const Qnn_Tensor_t& tensor = wrapper.tensor();
  {
    std::ofstream raw(directory / (name + ".raw"), std::ios::binary | std::ios::trunc);
    if (!raw.is_open()) {
      VANTRO_LOG_ERROR("Failed to write dumped tensor");
      return Error(Status::RuntimeFailure);
    }
    raw.write(static_cast<const char*>(tensor.v1.clientBuf.data),
              static_cast<std::streamsize>(tensor.v1.clientBuf.dataSize));
  }
  float scale = 1.0f;
  int64_t zero_point = 0;
  const Qnn_QuantizeParams_t& quantization = tensor.v1.quantizeParams;
  if (qnn::QnnWord(quantization.encodingDefinition) == QNN_DEFINITION_DEFINED &&
      qnn::QnnWord(quantization.quantizationEncoding) == QNN_QUANTIZATION_ENCODING_SCALE_OFFSET) {
    scale = quantization.scaleOffsetEncoding.scale;
    // The zero point is the negated offset: an offset of -128 gives 128. Other encodings keep
    // scale 1 and zero point 0.
    zero_point = -static_cast<int64_t>(quantization.scaleOffsetEncoding.offset);
  }
  std::ofstream csv(directory / (name + ".csv"), std::ios::trunc);
  csv << scale << "," << zero_point << "\n";
  return {};
}

// A null resets to the manager's options and applies their performance mode again. Otherwise the
// Qualcomm TOML payload is parsed and mapped, and the new options are stored only once their
// performance mode applied, so any failure keeps the previous ones.
Expected<void> VantroDispatchInvocationContextT::SetOptions(VantroOptionsT* options) {
  if (options == nullptr) {
    // Cleared before the mode is applied, so a failed reset still leaves the manager's options in
    // effect.
    invocation_options_.reset();
    UpdateAutoVote();
    if (!backend_->SetPerformanceMode(manager_->options())) {
      return Error(Status::RuntimeFailure, "Failed to reset performance mode.");
    }
    return {};
  }
  const VantroHostApiTable& host = slots_->host();
  auto opaque = vantro::internal::GetOpaqueOptions(host, options);
  if (!opaque) {
    return Error(vantro::ToStatus(opaque.GetError()), "Failed to get opaque options");
  }
  auto data = vantro::internal::FindOpaqueOptionsData(host, *opaque,
                                                      VtrGetQualcommOptionsIdentifier());
  if (!data || *data == nullptr) {
    return Error(Status::NotFound, "Failed to find Qualcomm options in VantroOptions");
  }
  VtrQualcommOptionsT* record = nullptr;
  if (VtrCreateQualcommOptionsFromToml(static_cast<const char*>(*data), &record) !=
      kVantroStatusOk) {
    return Error(Status::RuntimeFailure, "Failed to parse Qualcomm options from TOML payload");
  }
  vantro::qualcomm::QualcommOptions qualcomm_options(record);
  qnn::Options new_options;
  const Status mapped = vantro::qualcomm::ApplyQualcommOptions(new_options, qualcomm_options);
  if (mapped != Status::Ok) return VANTRO_LOCATED_ERROR(mapped, "");
  vantro::ClearPendingError();
  if (!backend_->SetPerformanceMode(new_options)) {
    return Error(Status::RuntimeFailure, "Failed to set performance mode.");
  }
  invocation_options_ = std::move(new_options);
  UpdateAutoVote();
  return {};
}
