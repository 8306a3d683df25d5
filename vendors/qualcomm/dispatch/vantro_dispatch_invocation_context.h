// One QNN graph bound to the tensors the host attaches, with what it needs to
// execute: its QNN context (shared with the other invocation contexts on the
// same bytecode), an optional profile handle, the tensor descriptions (dump
// outputs last) and optional per-invocation options. It shares what it reads
// of its device context (host table, buffer slots), so it stays usable when
// the host destroys the device context first.
#ifndef VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_INVOCATION_CONTEXT_H_
#define VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_INVOCATION_CONTEXT_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "c/vantro_dispatch.h"
#include "c/vantro_host_api.h"
#include "cc/vantro_expected.h"
#include "vendors/qualcomm/backends/qnn_backend.h"
#include "vendors/qualcomm/backends/qnn_options.h"
#include "vendors/qualcomm/dispatch/jit_handle.h"
#include "vendors/qualcomm/qnn_interface.h"
#include "vendors/qualcomm/qnn_manager.h"
#include "vendors/qualcomm/tensor_wrapper.h"

struct VantroDispatchDeviceContextT;
namespace vantro::qualcomm {
class TensorBufferSlots;
}  // namespace vantro::qualcomm

struct VantroDispatchInvocationContextT {
 public:
  using Ptr = std::unique_ptr<VantroDispatchInvocationContextT>;

  // Binds the graph named `function_name` of a context binary (`bytecode`
  // bytes at base + offset).
  static vantro::Expected<Ptr> CreateFromBytecode(VantroDispatchDeviceContextT& device_context,
                                                  const VantroMemBufferT& bytecode,
                                                  const char* function_name);
  // Binds the graph of an already built JIT handle.
  static vantro::Expected<Ptr> CreateFromJitHandle(VantroDispatchDeviceContextT& device_context,
                                                   const vantro::qualcomm::JitHandle* jit);

  VantroDispatchInvocationContextT(const VantroDispatchInvocationContextT&) = delete;
  VantroDispatchInvocationContextT& operator=(const VantroDispatchInvocationContextT&) = delete;
  // A final down vote under automatic control; releases a profile handle
  // that the cached QNN context does not own.
  ~VantroDispatchInvocationContextT();

  // Host buffer kinds and size for a tensor type.
  vantro::Expected<VantroTensorBufferRequirementsT*> GetRequirements(
      const VantroRankedTensorTypeT& tensor_type) const;

  // Points input/output `index` at the buffer of `handle`, or detaches it.
  vantro::Expected<void> AttachInput(int32_t index, VantroTensorBufferHandle handle);
  vantro::Expected<void> AttachOutput(int32_t index, VantroTensorBufferHandle handle);
  vantro::Expected<void> DetachInput(int32_t index);
  vantro::Expected<void> DetachOutput(int32_t index);

  // Executes the graph once, with votes, profiling statistics and dumps.
  vantro::Expected<void> Invoke();

  // Sets (non-null) or resets (null) the per-invocation options.
  vantro::Expected<void> SetOptions(VantroOptionsT* options);

  // Stores a copy of the host's 40-byte record (null marks it absent).
  void SetHostRecord(const void* record);

  const std::vector<qnn::TensorWrapper>& inputs() const { return inputs_; }
  const std::vector<qnn::TensorWrapper>& outputs() const { return outputs_; }
  Qnn_ProfileHandle_t profile() const { return profile_; }
  const qnn::Options& EffectiveOptions() const;

 private:
  VantroDispatchInvocationContextT(VantroDispatchDeviceContextT& device_context,
                                   std::shared_ptr<vantro::qualcomm::QnnContextHolder> qnn_context,
                                   Qnn_ContextHandle_t context, Qnn_ProfileHandle_t profile,
                                   bool owns_profile, Qnn_GraphHandle_t graph,
                                   const std::vector<qnn::TensorWrapper>& inputs,
                                   const std::vector<qnn::TensorWrapper>& outputs);

  // What an attached tensor was attached to: the registration count of its
  // slot and the value read at attach. A tensor attached to nothing reads
  // a constant count.
  struct Attachment {
    const std::atomic<uint64_t>* registration;
    uint64_t seen;
  };
  static const Attachment kDetached;
  // The attachment of a tensor to the resolving `handle`, as of now.
  Attachment AttachmentOf(VantroTensorBufferHandle handle) const;

  vantro::Expected<void> Bind(VantroTensorBufferHandle handle, qnn::TensorWrapper& wrapper,
                              Attachment& attachment);
  // Fails when a tensor's buffer was unregistered since it was attached:
  // its handle may name another buffer now, or memory the host freed.
  vantro::Expected<void> CheckAttachments() const;
  vantro::Expected<void> PrintProfilingStatistics() const;
  vantro::Expected<void> DumpTensor(const qnn::TensorWrapper& wrapper) const;
  // DumpTensor, with an exception counted (and logged) as a failed dump.
  bool TryDumpTensor(const qnn::TensorWrapper& wrapper) const noexcept;
  // Whether the effective options vote around each execution.
  void UpdateAutoVote();

  // Shared with the device context: its host table and buffer slots, and
  // the pair installed when it was created, kept alive across later
  // initialisations and past the device context.
  std::shared_ptr<vantro::qualcomm::TensorBufferSlots> slots_;
  std::shared_ptr<vantro::qualcomm::QnnManager> manager_;
  std::shared_ptr<qnn::QnnBackend> backend_;
  // Declared after the pair, so freed before it; null for a JIT handle.
  std::shared_ptr<vantro::qualcomm::QnnContextHolder> qnn_context_;
  Qnn_ContextHandle_t context_;
  Qnn_ProfileHandle_t profile_;
  bool owns_profile_;
  Qnn_GraphHandle_t graph_;
  std::vector<qnn::TensorWrapper> inputs_;
  size_t num_dump_outputs_ = 0;  // set while outputs_ is built, so declared first
  std::vector<qnn::TensorWrapper> outputs_;  // ordinary outputs, then dump outputs
  std::vector<Attachment> input_attachments_;   // one per input
  std::vector<Attachment> output_attachments_;  // one per output
  // The slots' count of unregistrations, and its value when the
  // attachments were last found sound: invoke checks them only when it
  // changed.
  const std::atomic<uint64_t>* unregistrations_;
  uint64_t unregistrations_checked_;
  // Reused on every invoke so that execution allocates nothing.
  std::vector<Qnn_Tensor_t> input_records_;
  std::vector<Qnn_Tensor_t> output_records_;
  std::optional<qnn::Options> invocation_options_;
  bool auto_vote_ = false;
  std::array<unsigned char, kVantroHostRecordSize> host_record_{};
  bool has_host_record_ = false;
};

namespace vantro::qualcomm {

// Where dump outputs are written ("/data/local/tmp/dumped_tensors/").
const char* DumpDirectory();
// Tests point dumps elsewhere; `directory` must outlive the dumps.
void SetDumpDirectoryForTesting(const char* directory);

// Whether a dump output may be written under `name` inside the dump
// directory: no path separators, no "..", not empty.
bool IsSafeDumpName(const std::string& name);

}  // namespace vantro::qualcomm

#endif  // VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_INVOCATION_CONTEXT_H_
