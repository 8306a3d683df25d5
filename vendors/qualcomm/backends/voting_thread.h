// The background thread through which the HTP and DSP performance
// controllers apply their automatic power votes. A vote sets a level, so the
// thread keeps levels, not a history: at most one request waits beside the
// one in hand, and a newer request replaces a waiting one (its level would
// be overwritten before any work ran at it). A delayed down vote waits a
// while in hand and is dropped when a newer request (or stop) arrives
// first, so back-to-back executions keep the high clock level.
//
// Votes made on the caller's thread (direct votes) go through a `Direct`
// scope, so that they and the scheduled votes reach QNN in the order they
// were made.
//
// Where a running thread holds the plug-in module loaded (Windows), the
// thread ends by itself once it has been idle for `kIdleEnd`, handing the
// module back, so that the host's FreeLibrary takes effect after the last
// vote; the next request starts a new one.
#ifndef VANTRO_VENDORS_QUALCOMM_BACKENDS_VOTING_THREAD_H_
#define VANTRO_VENDORS_QUALCOMM_BACKENDS_VOTING_THREAD_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qnn {

// Vote kinds handed to the vote function.
enum : uint32_t {
  kVoteUp = 0,
  kVoteDown = 1,
};

class VotingThread {
 public:
  // Called on the voting thread, outside the lock, with a vote kind.
  using VoteFunction = std::function<void(uint32_t kind)>;
  using Clock = std::chrono::steady_clock;

  // How long a delayed down vote waits for a newer request.
  static constexpr std::chrono::milliseconds kDownVoteDelay{300};

  // How long an idle thread that holds the module waits for a request
  // before it ends.
  static constexpr std::chrono::milliseconds kIdleEnd{1000};
  // What `idle_end` is unless a test says otherwise: kIdleEnd where the
  // thread holds the module, never (Clock::duration::max()) elsewhere.
  static Clock::duration PlatformIdleEnd();

  // The thread itself starts with the first request. `down_vote_delay` is
  // the wait of delayed down votes; tests shorten or lengthen it to make the
  // drop/keep decision certain. An idle thread ends after `idle_end`
  // (Clock::duration::max(): never).
  explicit VotingThread(VoteFunction vote, Clock::duration down_vote_delay = kDownVoteDelay,
                        Clock::duration idle_end = PlatformIdleEnd());
  VotingThread(const VotingThread&) = delete;
  VotingThread& operator=(const VotingThread&) = delete;
  // Stops: what is in hand or waiting is still applied (a delayed down vote
  // is dropped), then the thread is joined.
  ~VotingThread();

  // Asks for a vote; never blocks beyond the lock and allocates nothing. A
  // request that finds the thread idle is handed to it; otherwise it
  // replaces the one waiting (and a delayed down vote in hand). The thread
  // is woken only when it is idle, or when an undelayed request replaces its
  // delayed down vote and QNN does not already hold that level: an up vote
  // between back-to-back executions, which changes no level, costs no wake
  // (the thread re-applies it within `kRedundantVoteLatency`).
  void Queue(uint32_t kind, bool delayed);

  // How soon a thread holding a delayed down vote sees an up vote that
  // replaced it without waking it.
  static constexpr std::chrono::milliseconds kRedundantVoteLatency{10};

  // Exclusive access for a vote made on the calling thread: waits for the
  // vote being applied (and any direct vote before it), and keeps the thread
  // from applying until the scope ends. Requests queued meanwhile wait and
  // are handed over at the end.
  class Direct {
   public:
    explicit Direct(VotingThread& thread);
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;
    ~Direct();
    // Drops the scheduled votes made before now (the waiting one, the
    // delayed down vote in hand): the caller's own vote replaces them.
    void Supersede();
    // Notes the vote the caller applied (kVoteUp or kVoteDown): the level
    // QNN holds when the scope ends. Without it the level is unknown then.
    void Applied(uint32_t kind) { applied_ = kind; }

   private:
    VotingThread& thread_;
    uint32_t applied_ = kLevelUnknown;
  };

  // Sets the stop flag and joins; what is in hand or waiting is still
  // applied (a delayed down vote is dropped), unless `drop_queued`. Safe to
  // call again once joined; no request is taken after it.
  void Stop(bool drop_queued = false);

  // Whether a thread is running: started by a request, not yet stopped or
  // ended after being idle.
  bool started() const;
  // The most requests that waited at once (in hand and waiting) since the
  // construction: at most 2 (soak, benchmark).
  size_t peak_queue_length() const;

 private:
  struct Request {
    uint32_t kind = kVoteUp;
    bool delayed = false;  // a down vote to hold; only down votes are delayed
    Clock::time_point made{};  // when a delayed one was asked for
  };
  // Where the request in hand stands.
  enum class Hand {
    kNone,      // nothing: the thread is idle
    kHeld,      // a delayed down vote waiting out its delay
    kTake,      // to be applied as soon as the thread runs
    kApplying,  // in the vote function
  };

  static constexpr uint32_t kLevelUnknown = 0xFFFFFFFF;

  void StartLocked();
  // The thread's loop; returns at stop, or when it ended itself after being
  // idle (then it is detached, and the object may already be gone).
  void Run();
  // Puts `request` in hand; true when the thread must be woken for it.
  bool HandOverLocked(const Request& request);
  // After a vote or a direct scope: hands the waiting request over.
  void HandOverWaitingLocked();
  void NotePeakLocked();
  // Stops every voting thread of this module that is still running,
  // dropping what they hold, before the module's code goes away: the
  // plug-in's process-wide backend, which owns one, is never destroyed.
  static void StopAllBeforeUnload();

  VoteFunction vote_;
  const Clock::duration down_vote_delay_;
  const Clock::duration idle_end_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;         // the voting thread waits on it
  std::condition_variable direct_done_;  // direct votes wait on it
  Request in_hand_;
  Hand hand_ = Hand::kNone;
  Request waiting_;
  bool has_waiting_ = false;
  bool idle_ = true;          // the thread sleeps until something is handed over
  bool lazy_ = false;         // the kTake in hand is an up vote that changes no level
  uint32_t level_ = kLevelUnknown;  // the vote QNN holds from the last one applied
  bool direct_ = false;       // a direct vote holds the access
  int direct_waiters_ = 0;    // direct votes waiting for the access
  size_t peak_queue_length_ = 0;
  bool stop_ = false;
  std::mutex join_mutex_;  // one Stop joins at a time
  VotingThread* next_live_ = nullptr;  // the module's registry of live threads
  std::thread thread_;  // started by a request; joined by Stop, or detached when it ends itself
};

}  // namespace qnn

#endif  // VANTRO_VENDORS_QUALCOMM_BACKENDS_VOTING_THREAD_H_
