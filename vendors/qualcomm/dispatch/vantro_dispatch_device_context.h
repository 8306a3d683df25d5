// The host's working context on the accelerator: the host table and the QNN
// manager and backend it was created with (kept alive by it), the
// registered tensor buffers, and the QNN contexts its invocation contexts
// use, one per distinct bytecode (address, size). Invocation contexts share
// the ownership of the buffer slots and of their QNN context, so they stay
// sound when the host destroys the device context first.
#ifndef VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_DEVICE_CONTEXT_H_
#define VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_DEVICE_CONTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "c/vantro_dispatch.h"
#include "c/vantro_host_api.h"
#include "cc/vantro_expected.h"
#include "vendors/qualcomm/backends/qnn_backend.h"
#include "vendors/qualcomm/qnn_interface.h"
#include "vendors/qualcomm/qnn_manager.h"

namespace vantro::qualcomm {

// The tensor buffers the host registered with one device context, by
// handle (the slot's position), and the host table used to query them.
// Each slot counts its registrations: a handle attached while the count
// read N names the same buffer only while it still reads N. The slots also
// count unregistrations, so attachments found sound while that count read M
// stay sound while it still reads M. The counts change on the device
// context's calls and are read on the invocation contexts' (other threads).
class TensorBufferSlots {
 public:
  using Counter = std::atomic<uint64_t>;

  // Borrows the host table; `manager` (may be null) deregisters QNN memory.
  TensorBufferSlots(const VantroHostApiTable* host, std::shared_ptr<QnnManager> manager)
      : host_(host), manager_(std::move(manager)) {}
  TensorBufferSlots(const TensorBufferSlots&) = delete;
  TensorBufferSlots& operator=(const TensorBufferSlots&) = delete;

  // Gives `buffer` a handle: its existing one, a free slot, or a new slot.
  VantroTensorBufferHandle Register(VantroTensorBufferT* buffer);
  // Whether `handle` names a slot at all, in use or not.
  [[nodiscard]] bool InRange(VantroTensorBufferHandle handle) const {
    return handle < slots_.size();
  }
  // Frees slot `handle` (in range) and its QNN memory registration, if any.
  [[nodiscard]] Expected<void> Unregister(VantroTensorBufferHandle handle);

  // The host buffer of a handle. A handle out of range, or whose slot was
  // unregistered (and not given out again), fails with NotFound and
  // "Unexpected handle".
  [[nodiscard]] Expected<VantroTensorBufferT*> GetTensorBuffer(VantroTensorBufferHandle handle);
  // The QNN memory handle of a handle, registering the buffer on first use;
  // handles that do not resolve fail as above.
  [[nodiscard]] Expected<Qnn_MemHandle_t> GetMemHandle(VantroTensorBufferHandle handle);

  // The registration count of a resolving handle's slot. It stays at its
  // address as long as these slots live and changes when the slot is
  // unregistered, so an attachment compares it with what it read.
  const Counter* Registration(VantroTensorBufferHandle handle) const {
    return &slots_[handle].registration;
  }
  // How many slots in use were unregistered so far.
  const Counter* Unregistrations() const { return &unregistrations_; }

  const VantroHostApiTable& host() const { return *host_; }

 private:
  struct BufferSlot {
    explicit BufferSlot(VantroTensorBufferT* given) : buffer(given) {}
    VantroTensorBufferT* buffer;
    Qnn_MemHandle_t mem_handle = nullptr;
    bool in_use = true;
    Counter registration{1};  // counts givings and freeings of the slot
  };
  // Only the device context's calls write the counts: no read-modify-write.
  static void Increment(Counter& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  // Whether `handle` names a slot in use.
  bool Resolves(VantroTensorBufferHandle handle) const;
  Expected<Qnn_MemHandle_t> RegisterWithQnn(VantroTensorBufferT* buffer);

  const VantroHostApiTable* host_;
  std::shared_ptr<QnnManager> manager_;
  // A deque: slots never move, so registration counts keep their addresses.
  std::deque<BufferSlot> slots_;
  Counter unregistrations_{0};
};

// The QNN contexts in use in one device context, by bytecode (address,
// size). An entry lives while an invocation context holds it: the last one
// to go frees the QNN context and removes the entry. So a cached context is
// only reused while the host must keep its bytecode alive, and the cache
// never holds more than its invocation contexts use.
class QnnContextCache : public std::enable_shared_from_this<QnnContextCache> {
 public:
  QnnContextCache() = default;
  QnnContextCache(const QnnContextCache&) = delete;
  QnnContextCache& operator=(const QnnContextCache&) = delete;

  // The QNN context of a bytecode: the one in use, or a new one created by
  // `manager` on `backend` with `profile`, which it then owns. The caller
  // keeps it (and `manager` and `backend`) alive while it uses it.
  [[nodiscard]] Expected<std::shared_ptr<QnnContextHolder>> GetOrCreate(
      QnnManager& manager, qnn::QnnBackend& backend, const void* bytecode, size_t size,
      Qnn_ProfileHandle_t profile);

  // Entries whose QNN context is alive.
  size_t size() const { return entries_.size(); }

 private:
  using Key = std::pair<uintptr_t, size_t>;
  // Frees a holder when its last user goes, removing its entry first when
  // the cache still exists.
  struct Release {
    std::weak_ptr<QnnContextCache> cache;
    Key key;
    void operator()(QnnContextHolder* holder) const noexcept;
  };

  absl::flat_hash_map<Key, std::weak_ptr<QnnContextHolder>> entries_;
};

}  // namespace vantro::qualcomm

struct VantroDispatchDeviceContextT {
 public:
  // Borrows the host table; shares the ownership of `manager` and
  // `backend` (one pair: the backend must go before the manager), which a
  // later initialisation may replace as the installed pair. Both may be
  // null when the host skipped initialisation (operations that need them
  // then fail).
  VantroDispatchDeviceContextT(const VantroHostApiTable* host,
                               std::shared_ptr<vantro::qualcomm::QnnManager> manager,
                               std::shared_ptr<qnn::QnnBackend> backend);
  VantroDispatchDeviceContextT(const VantroDispatchDeviceContextT&) = delete;
  VantroDispatchDeviceContextT& operator=(const VantroDispatchDeviceContextT&) = delete;
  // Lets go of its shares: what no invocation context still uses is freed.
  ~VantroDispatchDeviceContextT();

  // Gives `buffer` a handle: its existing one, a free slot, or a new slot.
  VantroTensorBufferHandle RegisterTensorBuffer(VantroTensorBufferT* buffer);
  // Frees the slot and its QNN memory registration, if any.
  [[nodiscard]] vantro::Expected<void> UnregisterTensorBuffer(VantroTensorBufferHandle handle);

  // The QNN context of a bytecode, shared with the invocation contexts
  // that use it.
  [[nodiscard]] vantro::Expected<std::shared_ptr<vantro::qualcomm::QnnContextHolder>>
  GetOrCreateQnnContext(const void* bytecode, size_t size, Qnn_ProfileHandle_t profile);

  const VantroHostApiTable& host() const { return slots_->host(); }
  vantro::qualcomm::QnnManager* manager() const { return manager_.get(); }
  qnn::QnnBackend* backend() const { return backend_.get(); }
  // For the invocation contexts, which share them too.
  const std::shared_ptr<vantro::qualcomm::QnnManager>& shared_manager() const { return manager_; }
  const std::shared_ptr<qnn::QnnBackend>& shared_backend() const { return backend_; }
  const std::shared_ptr<vantro::qualcomm::TensorBufferSlots>& shared_slots() const {
    return slots_;
  }

 private:
  std::shared_ptr<vantro::qualcomm::QnnManager> manager_;
  std::shared_ptr<qnn::QnnBackend> backend_;
  std::shared_ptr<vantro::qualcomm::TensorBufferSlots> slots_;
  std::shared_ptr<vantro::qualcomm::QnnContextCache> context_cache_;
};

#endif  // VANTRO_VENDORS_QUALCOMM_DISPATCH_VANTRO_DISPATCH_DEVICE_CONTEXT_H_
