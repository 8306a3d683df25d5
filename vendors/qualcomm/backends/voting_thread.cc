#include "vendors/qualcomm/backends/voting_thread.h"

#include <algorithm>
#include <utility>

#include "cc/internal/vantro_shared_library.h"

namespace qnn {
namespace {

// The voting threads alive in this module, linked through their
// `next_live_`; nothing of it is on the heap, so an unload of the module
// leaves nothing behind. The unload's stop may run after this file's
// statics are destroyed, on POSIX only: there libstdc++'s mutex is
// constant-initialised and has no destructor. On Windows nothing uses it
// after the release at unload, and its destructor frees what the threads
// library allocated for it.
std::mutex live_mutex;
VotingThread* live_head = nullptr;

}  // namespace

VotingThread::Clock::duration VotingThread::PlatformIdleEnd() {
  return vantro::ModuleThreadsHoldTheModule() ? Clock::duration(kIdleEnd)
                                              : Clock::duration::max();
}

VotingThread::VotingThread(VoteFunction vote, Clock::duration down_vote_delay,
                           Clock::duration idle_end)
    : vote_(std::move(vote)), down_vote_delay_(down_vote_delay), idle_end_(idle_end) {
  std::lock_guard<std::mutex> lock(live_mutex);
  next_live_ = live_head;
  live_head = this;
}

VotingThread::~VotingThread() {
  {
    // Waits while an unload stops this thread; it is then already joined.
    std::lock_guard<std::mutex> lock(live_mutex);
    VotingThread** link = &live_head;
    while (*link != this) link = &(*link)->next_live_;
    *link = next_live_;
  }
  Stop(/*drop_queued=*/false);
  vote_ = nullptr;
}

void VotingThread::StartLocked() {
  // Only a running thread ties the module down: a controller that never
  // started one leaves the plug-in free to unload.
  vantro::StopModuleThreadsBeforeUnload(&VotingThread::StopAllBeforeUnload);
  void* const hold = vantro::HoldModuleForThread();
  // After Run the thread touches only its own copy of `hold`: once it ended
  // itself, this object may be destroyed at any time.
  thread_ = std::thread([this, hold] {
    Run();
    vantro::EndThreadReleasingModule(hold);
  });
}

void VotingThread::Stop(bool drop_queued) {
  // An unload may stop the thread while its owner does.
  std::lock_guard<std::mutex> joining(join_mutex_);
  bool joinable;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    if (drop_queued) {
      has_waiting_ = false;
      lazy_ = false;
      if (hand_ == Hand::kHeld || hand_ == Hand::kTake) hand_ = Hand::kNone;
    }
    joinable = thread_.joinable();
  }
  wake_.notify_all();
  if (joinable) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  has_waiting_ = false;
  hand_ = Hand::kNone;
}

void VotingThread::StopAllBeforeUnload() {
  std::lock_guard<std::mutex> lock(live_mutex);
  for (VotingThread* thread = live_head; thread != nullptr; thread = thread->next_live_) {
    thread->Stop(/*drop_queued=*/true);
  }
}

bool VotingThread::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable();
}

size_t VotingThread::peak_queue_length() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_queue_length_;
}

void VotingThread::NotePeakLocked() {
  const size_t pending = (hand_ != Hand::kNone ? 1 : 0) + (has_waiting_ ? 1 : 0);
  peak_queue_length_ = std::max(peak_queue_length_, pending);
}

bool VotingThread::HandOverLocked(const Request& request) {
  const bool replaces_held = hand_ == Hand::kHeld || (hand_ == Hand::kTake && lazy_);
  in_hand_ = request;
  hand_ = request.delayed ? Hand::kHeld : Hand::kTake;
  lazy_ = false;
  if (idle_) {
    idle_ = false;
    return true;
  }
  if (!replaces_held) return false;  // the thread is running and looks again
  // A thread holding a delayed down vote sleeps until its deadline; a newer
  // delayed one only moves that deadline later, which it sees when it wakes.
  if (request.delayed) return false;
  // An up vote where QNN holds the up level already changes no level: the
  // thread re-applies it at its next look instead of being woken for it.
  if (request.kind == kVoteUp && level_ == kVoteUp) {
    lazy_ = true;
    return false;
  }
  return true;
}

void VotingThread::HandOverWaitingLocked() {
  if (!has_waiting_ || direct_ || direct_waiters_ > 0) return;
  has_waiting_ = false;
  HandOverLocked(waiting_);
}

void VotingThread::Queue(uint32_t kind, bool delayed) {
  Request request;
  request.kind = kind;
  request.delayed = delayed && kind == kVoteDown;
  if (request.delayed) request.made = Clock::now();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    if (!thread_.joinable()) StartLocked();
    if (direct_ || direct_waiters_ > 0 || (hand_ == Hand::kTake && !lazy_) ||
        hand_ == Hand::kApplying) {
      // Whatever waited is superseded before it was applied.
      waiting_ = request;
      has_waiting_ = true;
    } else {
      wake = HandOverLocked(request);
    }
    NotePeakLocked();
  }
  if (wake) wake_.notify_one();
}

void VotingThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (hand_ == Hand::kNone) {
      if (has_waiting_ && !direct_ && direct_waiters_ == 0) {
        HandOverWaitingLocked();
        continue;
      }
      if (stop_) return;
      idle_ = true;
      if (idle_end_ == Clock::duration::max()) {
        wake_.wait(lock);
        continue;
      }
      if (wake_.wait_for(lock, idle_end_) == std::cv_status::no_timeout || hand_ != Hand::kNone ||
          has_waiting_ || stop_) {
        continue;
      }
      // Idle for `idle_end_`: the thread ends, and the next request starts
      // another. A direct vote needs no thread.
      thread_.detach();
      return;
    }
    idle_ = false;
    if (hand_ == Hand::kHeld) {
      if (stop_) {  // stop drops a delayed down vote
        hand_ = Hand::kNone;
        continue;
      }
      const Clock::time_point deadline = in_hand_.made + down_vote_delay_;
      const Clock::time_point now = Clock::now();
      if (now < deadline) {
        // Looks again now and then for an up vote that replaced this one
        // without a wake.
        wake_.wait_until(lock, std::min(deadline, now + kRedundantVoteLatency));
        continue;  // it may have been replaced or dropped meanwhile
      }
      if (direct_ || direct_waiters_ > 0) {  // kept, but after the direct vote
        wake_.wait(lock);
        continue;
      }
    }
    hand_ = Hand::kApplying;
    lazy_ = false;
    const uint32_t kind = in_hand_.kind;
    lock.unlock();
    vote_(kind);
    lock.lock();
    hand_ = Hand::kNone;
    level_ = kind;
    if (direct_waiters_ > 0) {
      direct_done_.notify_all();
    } else {
      HandOverWaitingLocked();
    }
  }
}

VotingThread::Direct::Direct(VotingThread& thread) : thread_(thread) {
  std::unique_lock<std::mutex> lock(thread_.mutex_);
  if (thread_.hand_ == Hand::kTake && thread_.lazy_) {
    // Made before this vote: applied first, without waiting for a look.
    thread_.lazy_ = false;
    thread_.wake_.notify_one();
  }
  ++thread_.direct_waiters_;
  thread_.direct_done_.wait(lock, [this] {
    return !thread_.direct_ && thread_.hand_ != Hand::kTake && thread_.hand_ != Hand::kApplying;
  });
  --thread_.direct_waiters_;
  thread_.direct_ = true;
}

VotingThread::Direct::~Direct() {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(thread_.mutex_);
    thread_.direct_ = false;
    thread_.level_ = applied_;
    if (thread_.direct_waiters_ > 0) {
      thread_.direct_done_.notify_all();
    } else {
      thread_.HandOverWaitingLocked();
    }
    // Also a held vote whose deadline passed during the direct one.
    wake = thread_.hand_ != Hand::kNone;
  }
  if (wake) thread_.wake_.notify_one();
}

void VotingThread::Direct::Supersede() {
  bool dropped_held;
  {
    std::lock_guard<std::mutex> lock(thread_.mutex_);
    thread_.has_waiting_ = false;
    dropped_held = thread_.hand_ == Hand::kHeld;
    if (dropped_held) thread_.hand_ = Hand::kNone;
  }
  // The thread sleeps until the dropped vote's deadline: let it go idle.
  if (dropped_held) thread_.wake_.notify_one();
}

}  // namespace qnn
