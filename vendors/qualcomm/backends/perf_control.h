// One performance controller for the backends that vote for clock levels
// (HTP and DSP): per performance mode an "up" vote (the mode's level) and a
// "down" vote (where to fall back when idle), applied through QNN's
// performance infrastructure at once (Manual) or around each piece of work
// through a voting thread (Auto).
//
// The state machine lives here once; `Traits` supplies what differs per
// backend: the record type and its tables, the mode range and the down-record
// rule, the set-up list applied after a start (HTP's RPC polling, which may
// refuse a mode), the infrastructure's functions and the message texts. The
// HTP and DSP device headers define the same names, so each traits type is
// defined, and this template instantiated, in its backend's own translation
// unit (perf_control_impl.h holds the member definitions).
#ifndef VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_H_
#define VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "vendors/qualcomm/backends/created_on_first_use.h"
#include "vendors/qualcomm/backends/qnn_log.h"
#include "vendors/qualcomm/backends/voting_thread.h"
#include "vendors/qualcomm/qnn_interface.h"

namespace qnn {

// What one backend supplies to its controller. The members are defined, by
// explicit specialisation, in the backend's own translation unit beside its
// device records; the controller is instantiated there too.
template <typename RecordT, size_t kVoteRecords, size_t kSetupRecords>
struct PerfTraits {
  using Record = RecordT;  // one power-config record as QNN takes it
  static constexpr size_t kVoteRecordCount = kVoteRecords;
  static constexpr size_t kSetupRecordCount = kSetupRecords;
  using VoteRecords = std::array<Record, kVoteRecords>;
  using SetupRecords = std::array<Record, kSetupRecords>;

  // "HTP" or "DSP", as the infrastructure and id messages name it.
  static const char* const kName;
  // Logged when the set-up list refuses a mode in a mode change.
  static const char* const kRefusedInModeChange;

  // What the records hold before the first mode is written.
  static void InitialRecords(VoteRecords& up, VoteRecords& down);
  // A further check of a new infrastructure; false after logging why.
  static bool CheckInfrastructure(QnnDevice_Infrastructure_t infrastructure);
  static Qnn_ErrorHandle_t CreatePowerConfigId(QnnDevice_Infrastructure_t infrastructure,
                                               uint32_t device_id, uint32_t* id);
  static void DestroyPowerConfigId(QnnDevice_Infrastructure_t infrastructure, uint32_t id);
  // Applies a null-terminated list; the result is ignored.
  static void SetPowerConfig(QnnDevice_Infrastructure_t infrastructure, uint32_t id,
                             const Record** list);
  // Writes the records of `mode`, logging (and leaving) those it has none for.
  static void WriteVoteRecords(uint32_t mode, uint32_t id, VoteRecords& up, VoteRecords& down);
  static void WriteDefaultDownRecords(uint32_t id, VoteRecords& down);
  // The list applied after every start; false (after logging why) refuses
  // the mode.
  static bool PrepareSetupList(uint32_t mode, SetupRecords& records, size_t* count);
};

// How starting a mode ended.
enum class PerfStart {
  kStarted,
  kNoInfrastructure,  // the infrastructure or the power-config id could not be had
  kRefused,           // the set-up list refused the mode; nothing changed
};

template <typename Traits>
class PerfControl {
 public:
  using Record = typename Traits::Record;
  using VoteRecords = std::array<Record, Traits::kVoteRecordCount>;
  using SetupRecords = std::array<Record, Traits::kSetupRecordCount>;

  PerfControl(const qnn::QnnApi* api, uint32_t device_id,
              VotingThread::Clock::duration down_vote_delay);
  PerfControl(const PerfControl&) = delete;
  PerfControl& operator=(const PerfControl&) = delete;
  // Stops the voting thread first (what it holds is still applied), then
  // applies the final down vote and destroys the power-config id, so no
  // vote ever reaches QNN with a destroyed id.
  ~PerfControl();

  // Starts `mode` at the backend's Init: obtains the infrastructure and the
  // power-config id, writes the mode's records, applies the set-up list and,
  // under Manual, the up list.
  [[nodiscard]] PerfStart Start(uint32_t mode, bool manual);
  // Follows a new mode and control: starts a new mode (applied at once under
  // Manual), or falls back to the Default down vote. A switch from Auto to
  // Manual in the same mode applies the mode's up list. Mode changes from
  // several threads are serialised: the stored mode and the records always
  // belong to one mode, the last one asked for. A refused mode changes
  // nothing. False after logging why.
  [[nodiscard]] bool SetPerfModeAndApplyIfManual(uint32_t new_mode, bool manual);

  // Applies on the calling thread, after the vote being applied and instead
  // of the scheduled votes still waiting.
  void ApplyUpList();
  // Ask the voting thread; a down vote is delayed exactly when the stored
  // mode is SustainedHighPerformance or Burst.
  void ScheduleUpVote() { voting_thread_.Queue(kVoteUp, /*delayed=*/false); }
  void ScheduleDownVote() { voting_thread_.Queue(kVoteDown, DelaysDownVote(mode())); }

  uint32_t mode() const { return mode_.load(std::memory_order_relaxed); }
  uint32_t power_config_id() const { return power_config_id_.load(std::memory_order_acquire); }
  bool has_infrastructure() const {
    return infrastructure_.load(std::memory_order_acquire) != nullptr;
  }
  bool has_voting_thread() const { return voting_thread_.started(); }
  // Null until the first scheduled vote; for reading its queue figures.
  const VotingThread* voting_thread() const {
    return has_voting_thread() ? &voting_thread_ : nullptr;
  }

  // Test seam: called inside a mode change between writing the new mode's
  // records and storing the mode, where another thread's change could once
  // slip in.
  void set_mode_change_hook(std::function<void(uint32_t mode)> hook) {
    mode_change_hook_ = std::move(hook);
  }

  // The backends' voting operations: `warning` is logged when there is no
  // controller.
  static void VoteThrough(PerfControl* control, void (PerfControl::*vote)(),
                          const char* warning);

  // The backends' SetPerformanceMode: a controller exists once any mode but
  // Default was asked for; `failure` is logged when the change fails.
  template <typename Derived, typename Make>
  static bool SetPerformanceMode(CreatedOnFirstUse<Derived>& holder, Make&& make,
                                 uint32_t new_mode, bool manual, const char* failure);

 private:
  static bool DelaysDownVote(uint32_t mode) { return mode == 1 || mode == 2; }

  // Below, the caller holds a VotingThread::Direct scope: records, lists and
  // the control are touched only there and by the voting thread's votes,
  // which the scope excludes.
  PerfStart StartWithAccess(uint32_t mode);
  bool AcquireInfrastructureAndId();
  void Apply(uint32_t kind);
  // Applies `kind` now, in place of the votes scheduled before it.
  void ApplyDirect(VotingThread::Direct& access, uint32_t kind);
  void ApplySetupList();

  const qnn::QnnApi* api_;
  const uint32_t device_id_;
  std::atomic<uint32_t> power_config_id_{0};
  std::atomic<QnnDevice_Infrastructure_t> infrastructure_{nullptr};
  std::atomic<uint32_t> mode_{0};
  bool manual_ = false;
  VoteRecords up_records_;
  VoteRecords down_records_;
  SetupRecords setup_records_{};
  size_t setup_count_ = 0;
  std::function<void(uint32_t)> mode_change_hook_;
  // Last, so that it is stopped before anything its votes read goes.
  VotingThread voting_thread_;
};

template <typename Traits>
template <typename Derived, typename Make>
bool PerfControl<Traits>::SetPerformanceMode(CreatedOnFirstUse<Derived>& holder, Make&& make,
                                             uint32_t new_mode, bool manual,
                                             const char* failure) {
  Derived* control = new_mode != 0 ? holder.GetOrCreate(std::forward<Make>(make)) : holder.get();
  if (control == nullptr) return true;
  if (!control->SetPerfModeAndApplyIfManual(new_mode, manual)) {
    QnnLog(kQnnLogError, "%s", failure);
    return false;
  }
  return true;
}

}  // namespace qnn

#endif  // VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_H_
