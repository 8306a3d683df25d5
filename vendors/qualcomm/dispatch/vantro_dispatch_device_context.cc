/*
 * Keeps the state of one device context. Host tensor buffers sit in a slot table and are addressed
 * by handle, which is the slot index. A buffer is registered with QNN only when its QNN memory
 * handle is first asked for. QNN contexts are cached by bytecode address and size, so invocation
 * contexts on the same binary share one. The device context shares ownership of the manager and
 * backend, which are null before any initialisation, and owns the slots and the cache. Cache
 * entries are weak pointers, erased by the deleter of the holder they point to.
 */
#include "vendors/qualcomm/dispatch/vantro_dispatch_device_context.h"

#include "absl/strings/str_format.h"
#include "cc/internal/vantro_host_services.h"
#include "cc/vantro_logging.h"

namespace {

using vantro::Error;
using vantro::Expected;
using vantro::Status;
using vantro::qualcomm::QnnContextHolder;

constexpr char kVantroSourcePath[] = "vendors/qualcomm/dispatch/vantro_dispatch_device_context";

// The listed element type codes are the only ones RegisterWithQnn accepts. Any other element type
// fails with Unsupported before the buffer's layout or type is looked at.
bool HasQnnDataType(int32_t element_type) {
  switch (element_type) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 9: case 10:
    case 11: case 13: case 16: case 17: case 18:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace vantro::qualcomm {

// Works in three passes. A buffer already in use gets its existing handle back, so registering it
// twice yields one handle. Otherwise the first free slot is reused. Only when no slot is free does
// the table grow. For example, with slots [A in use, free, C in use], registering B returns 1 and
// registering A again returns 0.
VantroTensorBufferHandle TensorBufferSlots::Register(VantroTensorBufferT* buffer) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].in_use && slots_[i].buffer == buffer) return i;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    BufferSlot& slot = slots_[i];
    if (!slot.in_use) {
      slot.buffer = buffer;
      slot.mem_handle = nullptr;
      slot.in_use = true;
      // The new count lets attachments made under the slot's previous registration see that the
      // handle now names another buffer.
      Increment(slot.registration);
      return i;
    }
  }
  slots_.emplace_back(buffer);
  return slots_.size() - 1;
}

// Indexes slots_ without a bounds check, so callers must pass a handle below slots_.size(), as the
// InRange check in UnregisterTensorBuffer does.
Expected<void> TensorBufferSlots::Unregister(VantroTensorBufferHandle handle) {
  BufferSlot& slot = slots_[handle];
  VANTRO_LOG_DEBUG("Unregistering tensor buffer %p", static_cast<void*>(slot.buffer));
  Qnn_MemHandle_t mem_handle = slot.mem_handle;
  // Cleared before deregistration, so the slot never keeps a stale QNN handle, even when
  // memDeRegister fails.
  slot.mem_handle = nullptr;
  // Attachments made through this handle no longer name a buffer.
  if (slot.in_use) {
    Increment(slot.registration);
    Increment(unregistrations_);
  }
  slot.in_use = false;
  // The slot is already free at this point, so a QNN failure only reports its error code back.
  if (mem_handle != nullptr && manager_ != nullptr && manager_->Api() != nullptr) {
    const Qnn_ErrorHandle_t result = manager_->Api()->memDeRegister(&mem_handle, 1);
    if (result != QNN_SUCCESS) {
      return Error(Status::RuntimeFailure,
                   absl::StrFormat("Failed to unregister tensor buffer, QNN error code: %d",
                                   static_cast<int>(result)));
    }
  }
  return {};
}

bool TensorBufferSlots::Resolves(VantroTensorBufferHandle handle) const {
  // An unregistered slot still holds its old buffer, which the host may
  // have freed since: its handle names nothing until the slot is reused.
  return handle < slots_.size() && slots_[handle].in_use;
}

Expected<VantroTensorBufferT*> TensorBufferSlots::GetTensorBuffer(VantroTensorBufferHandle handle) {
  if (!Resolves(handle)) return Error(Status::NotFound, "Unexpected handle");
  return slots_[handle].buffer;
}

// Registration with QNN is lazy: it happens on the first request for a handle, and the result is
// kept in the slot until Unregister clears it.
Expected<Qnn_MemHandle_t> TensorBufferSlots::GetMemHandle(VantroTensorBufferHandle handle) {
  if (!Resolves(handle)) return Error(Status::NotFound, "Unexpected handle");
  BufferSlot& slot = slots_[handle];
  if (slot.mem_handle == nullptr) {
    auto registered = RegisterWithQnn(slot.buffer);
    if (!registered) return registered.GetError();
    slot.mem_handle = *registered;
  }
  return slot.mem_handle;
}

Expected<Qnn_MemHandle_t> TensorBufferSlots::RegisterWithQnn(VantroTensorBufferT* buffer) {
  VANTRO_LOG_DEBUG("Registering tensor buffer %p", static_cast<void*>(buffer));
  auto type = vantro::internal::GetTensorBufferType(*host_, buffer);
  if (!type) return Error(type.GetError().status(), "Failed to get tensor buffer type");
  auto tensor_type = vantro::internal::GetTensorBufferTensorType(*host_, buffer);
  if (!tensor_type) {
    return Error(tensor_type.GetError().status(), "Failed to get tensor buffer's type");
  }
  // The checks run in this order, so a wrong element type is reported before strides, and strides
  // before the buffer type.
  if (!HasQnnDataType(tensor_type->element_type)) {
    return Error(Status::Unsupported, "Failed to legalize datatype");
  }
  if ((tensor_type->layout.rank_and_flags & VANTRO_LAYOUT_HAS_STRIDES) != 0) {
    return Error(Status::RuntimeFailure, "Tensor strides are not supported by QNN");
  }
  switch (*type) {
    case kVantroTensorBufferTypeDmaBuf:
      return Error(Status::RuntimeFailure, "DmaBuf support is missing on this platform");
    case kVantroTensorBufferTypeFastRpc:
      return Error(Status::RuntimeFailure, "FastRPC support is missing on this platform");
    default:
      return Error(Status::RuntimeFailure, "Unsupported tensor buffer type");
  }
}

void QnnContextCache::Release::operator()(QnnContextHolder* holder) const noexcept {
  // Erases the entry only if its weak pointer has expired, so an entry already replaced by a newer
  // live holder for the same key survives. If the cache itself is gone, only the holder is freed.
  if (std::shared_ptr<QnnContextCache> alive = cache.lock()) {
    auto it = alive->entries_.find(key);
    if (it != alive->entries_.end() && it->second.expired()) alive->entries_.erase(it);
  }
  delete holder;  // frees the QNN context (and the profile handle it owns)
}

Expected<std::shared_ptr<QnnContextHolder>> QnnContextCache::GetOrCreate(
    QnnManager& manager, qnn::QnnBackend& backend, const void* bytecode, size_t size,
    Qnn_ProfileHandle_t profile) {
  // The key is the address and the size, so the same bytes at another address get a context of
  // their own.
  const Key key(reinterpret_cast<uintptr_t>(bytecode), size);
  if (auto it = entries_.find(key); it != entries_.end()) {
    // An entry whose holder has died falls through to creation and is overwritten by
    // insert_or_assign below.
    if (std::shared_ptr<QnnContextHolder> in_use = it->second.lock()) {
      VANTRO_LOG_INFO("Reusing cached QNN context for bytecode %p (size %zu)", bytecode, size);
      return in_use;
    }
  }
  VANTRO_LOG_INFO("Creating new QNN context for bytecode %p (size %zu)", bytecode, size);
  // Room first: once QNN has created the context nothing may throw before
  // the holder owns it, since it also owns the profile handle, which the
  // caller frees itself when this fails.
  std::shared_ptr<QnnContextHolder> holder(new QnnContextHolder(),
                                           Release{weak_from_this(), key});
  entries_.reserve(entries_.size() + 1);
  auto [configs, count] = manager.DefaultContextConfigs();
  auto created = manager.CreateContextFromBinary(backend, configs, count, bytecode, size, profile);
  // On failure the empty holder's deleter runs here, removing any expired entry under the same
  // key.
  if (!created) return created.GetError();
  *holder = std::move(created).Value();
  entries_.insert_or_assign(key, holder);  // reserved: does not allocate
  return holder;
}

}  // namespace vantro::qualcomm

// slots_ is built from the manager_ member, so manager_ must be declared before slots_ to be
// initialised by then.
VantroDispatchDeviceContextT::VantroDispatchDeviceContextT(
    const VantroHostApiTable* host, std::shared_ptr<vantro::qualcomm::QnnManager> manager,
    std::shared_ptr<qnn::QnnBackend> backend)
    : manager_(std::move(manager)),
      backend_(std::move(backend)),
      slots_(std::make_shared<vantro::qualcomm::TensorBufferSlots>(host, manager_)),
      context_cache_(std::make_shared<vantro::qualcomm::QnnContextCache>()) {}

VantroDispatchDeviceContextT::~VantroDispatchDeviceContextT() = default;

VantroTensorBufferHandle VantroDispatchDeviceContextT::RegisterTensorBuffer(
    VantroTensorBufferT* buffer) {
  return slots_->Register(buffer);
}

Expected<void> VantroDispatchDeviceContextT::UnregisterTensorBuffer(
    VantroTensorBufferHandle handle) {
  // Guards Unregister, which indexes slots_ without a bounds check.
  if (!slots_->InRange(handle)) {
    return VANTRO_LOCATED_ERROR(Status::NotFound, "Unexpected handle");
  }
  return slots_->Unregister(handle);
}

Expected<std::shared_ptr<QnnContextHolder>> VantroDispatchDeviceContextT::GetOrCreateQnnContext(
    const void* bytecode, size_t size, Qnn_ProfileHandle_t profile) {
  // Both pointers are null when this device context was created before any successful Initialize.
  if (manager_ == nullptr || backend_ == nullptr) {
    VANTRO_LOG_INFO("Creating new QNN context for bytecode %p (size %zu)", bytecode, size);
    return Error(Status::RuntimeFailure, "QNN is not initialized");
  }
  return context_cache_->GetOrCreate(*manager_, *backend_, bytecode, size, profile);
}
