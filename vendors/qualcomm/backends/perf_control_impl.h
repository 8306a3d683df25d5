// Member definitions of PerfControl, included only by the translation unit
// that defines a backend's traits and instantiates the controller for it.
#ifndef VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_IMPL_H_
#define VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_IMPL_H_

#include <utility>

#include "vendors/qualcomm/backends/perf_control.h"

namespace qnn {

// The voting thread's vote function calls Apply on this object, so each scheduled vote reads the
// same records and infrastructure as direct votes. Traits::InitialRecords fills the up and down
// records before any vote can be made.
template <typename Traits>
PerfControl<Traits>::PerfControl(const qnn::QnnApi* api, uint32_t device_id,
                                 VotingThread::Clock::duration down_vote_delay)
    : api_(api),
      device_id_(device_id),
      voting_thread_([this](uint32_t kind) { Apply(kind); }, down_vote_delay) {
  Traits::InitialRecords(up_records_, down_records_);
}

// The infrastructure is checked again here because a controller that never acquired one has
// nothing to vote with. The down vote runs on this thread after the stop, so no scheduled vote can
// follow it.
template <typename Traits>
PerfControl<Traits>::~PerfControl() {
  // The voting thread goes first: what it holds still needs a live id.
  voting_thread_.Stop();
  const QnnDevice_Infrastructure_t infrastructure = infrastructure_.load();
  if (infrastructure == nullptr) return;
  Apply(kVoteDown);
  // An id that was never created is not destroyed.
  if (power_config_id_ != 0) Traits::DestroyPowerConfigId(infrastructure, power_config_id_);
}

// Each step runs only while its value is missing, so a call after a failure retries just the part
// that failed. The infrastructure is stored only after CheckInfrastructure accepts it. A zero id
// means none was created yet.
template <typename Traits>
bool PerfControl<Traits>::AcquireInfrastructureAndId() {
  if (infrastructure_.load() == nullptr) {
    QnnDevice_Infrastructure_t infrastructure = nullptr;
    const Qnn_ErrorHandle_t result = api_->deviceGetInfrastructure(&infrastructure);
    if (result != QNN_SUCCESS) {
      QnnLog(kQnnLogError, "ERROR: [Qnn] %s backend unable to create device infrastructure. Error %d",
             Traits::kName, static_cast<int>(result & 0xFFFF));
      return false;
    }
    if (infrastructure == nullptr) {
      // Nothing to create a power-config id with.
      QnnLog(kQnnLogError,
             "ERROR: [Qnn] %s backend failed to create device infrastructure but reported no "
             "error.",
             Traits::kName);
      return false;
    }
    if (!Traits::CheckInfrastructure(infrastructure)) return false;
    // The release store pairs with the acquire loads in Apply and ApplySetupList, which may run on
    // the voting thread.
    infrastructure_.store(infrastructure, std::memory_order_release);
  }

  if (power_config_id_.load() == 0) {
    uint32_t id = 0;
    const Qnn_ErrorHandle_t result =
        Traits::CreatePowerConfigId(infrastructure_.load(), device_id_, &id);
    if (result != QNN_SUCCESS) {
      QnnLog(kQnnLogError, "ERROR: [Qnn] %s backend unable to create power config. Error %d",
             Traits::kName, static_cast<int>(result & 0xFFFF));
      return false;
    }
    power_config_id_.store(id, std::memory_order_release);
  }
  return true;
}

// Both callers hold a Direct scope, which keeps the voting thread from applying, so Apply never
// reads records that are half rewritten. On kRefused the up, down and setup records, the mode and
// the hook are all left as they were. The hook sees the new mode before mode_ changes.
template <typename Traits>
PerfStart PerfControl<Traits>::StartWithAccess(uint32_t mode) {
  if (!AcquireInfrastructureAndId()) return PerfStart::kNoInfrastructure;
  // Written aside and kept only when the mode is accepted.
  VoteRecords up = up_records_;
  VoteRecords down = down_records_;
  Traits::WriteVoteRecords(mode, power_config_id_.load(), up, down);
  SetupRecords setup{};
  size_t setup_count = 0;
  if (!Traits::PrepareSetupList(mode, setup, &setup_count)) return PerfStart::kRefused;
  up_records_ = up;
  down_records_ = down;
  setup_records_ = setup;
  setup_count_ = setup_count;
  if (mode_change_hook_) mode_change_hook_(mode);
  mode_.store(mode, std::memory_order_relaxed);
  ApplySetupList();
  return PerfStart::kStarted;
}

// The manual flag changes only when the start succeeds. In manual mode the up vote is made at once
// on the caller's thread; in auto mode no vote is made here.
template <typename Traits>
PerfStart PerfControl<Traits>::Start(uint32_t mode, bool manual) {
  VotingThread::Direct access(voting_thread_);
  const PerfStart started = StartWithAccess(mode);
  if (started != PerfStart::kStarted) return started;
  manual_ = manual;
  if (manual) {
    ApplyDirect(access, kVoteUp);
  }
  return started;
}

// There are three cases: the same mode, a new non-zero mode, and 0. For example, with mode 2 in
// auto, a call (2, true) votes up once and sets manual; a second (2, true) call finds was_manual
// set and votes nothing.
template <typename Traits>
bool PerfControl<Traits>::SetPerfModeAndApplyIfManual(uint32_t new_mode, bool manual) {
  VotingThread::Direct access(voting_thread_);
  // Only a mode change that succeeds changes the control.
  const bool was_manual = manual_;
  if (new_mode == mode()) {
    QnnLog(kQnnLogDebug, "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Perf mode doesn't change.");
    // Auto left no vote in force; Manual holds the mode's level from now on.
    if (manual && !was_manual && new_mode != 0) {
      QnnLog(kQnnLogDebug, "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Work for kManual.");
      ApplyDirect(access, kVoteUp);
    }
    manual_ = manual;
    return true;
  }

  if (new_mode != 0) {
    QnnLog(kQnnLogDebug, "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Init new mode.");
    // On failure the function returns before manual_ is written, so both the mode and the control
    // stay as they were.
    const PerfStart started = StartWithAccess(new_mode);
    if (started == PerfStart::kNoInfrastructure) return false;
    if (started == PerfStart::kRefused) {
      QnnLog(kQnnLogError, "%s", Traits::kRefusedInModeChange);
      return false;
    }
    manual_ = manual;
    if (!manual) {
      QnnLog(kQnnLogDebug, "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Ignore due to kAuto.");
      return true;
    }
    QnnLog(kQnnLogDebug, "DEBUG: [Qnn] SetPerfModeAndApplyIfManual: Work for kManual.");
    ApplyDirect(access, kVoteUp);
    return true;
  }

  // Back to Default: fall to the Default level once.
  if (has_infrastructure()) {
    // The down records are rewritten to the Default level with the current id before either path
    // uses them. Without an infrastructure nothing is voted, but the mode is still reset to 0.
    Traits::WriteDefaultDownRecords(power_config_id_.load(), down_records_);
    if (manual) {
      ApplyDirect(access, kVoteDown);
    } else {
      ScheduleDownVote();  // delayed by the mode being left; handed over after this scope
    }
  }
  if (mode_change_hook_) mode_change_hook_(0);
  mode_.store(0, std::memory_order_relaxed);
  manual_ = manual;
  return true;
}

template <typename Traits>
void PerfControl<Traits>::ApplyUpList() {
  VotingThread::Direct access(voting_thread_);
  ApplyDirect(access, kVoteUp);
}

// Apply runs either on the voting thread or on a caller's thread inside a Direct scope. The
// pointer array has one slot more than kVoteRecordCount and starts all null, so the slot after the
// last record stays null and ends the list.
template <typename Traits>
void PerfControl<Traits>::Apply(uint32_t kind) {
  const QnnDevice_Infrastructure_t infrastructure = infrastructure_.load(std::memory_order_acquire);
  if (infrastructure == nullptr) return;
  const VoteRecords& records = kind == kVoteUp ? up_records_ : down_records_;
  std::array<const Record*, Traits::kVoteRecordCount + 1> list{};
  for (size_t i = 0; i < records.size(); ++i) list[i] = &records[i];
  // The result is ignored: a vote that does not take changes nothing here.
  Traits::SetPowerConfig(infrastructure, power_config_id_.load(std::memory_order_relaxed),
                         list.data());
}

// Supersede comes first, so a waiting or held scheduled vote cannot land after this one. Applied
// records the level the thread assumes once the scope ends.
template <typename Traits>
void PerfControl<Traits>::ApplyDirect(VotingThread::Direct& access, uint32_t kind) {
  access.Supersede();
  Apply(kind);
  access.Applied(kind);
}

// Only the first setup_count_ records are sent; a count of 0 sends nothing.
template <typename Traits>
void PerfControl<Traits>::ApplySetupList() {
  const QnnDevice_Infrastructure_t infrastructure = infrastructure_.load(std::memory_order_acquire);
  if (infrastructure == nullptr || setup_count_ == 0) return;
  std::array<const Record*, Traits::kSetupRecordCount + 1> list{};
  for (size_t i = 0; i < setup_count_; ++i) list[i] = &setup_records_[i];
  Traits::SetPowerConfig(infrastructure, power_config_id_.load(std::memory_order_relaxed),
                         list.data());
}

// Forwards to the given member vote, or only logs `warning` when there is no controller.
template <typename Traits>
void PerfControl<Traits>::VoteThrough(PerfControl* control, void (PerfControl::*vote)(),
                                      const char* warning) {
  if (control == nullptr) {
    QnnLog(kQnnLogWarning, "%s", warning);
    return;
  }
  (control->*vote)();
}

}  // namespace qnn

#endif  // VANTRO_VENDORS_QUALCOMM_BACKENDS_PERF_CONTROL_IMPL_H_
