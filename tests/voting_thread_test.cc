// The voting thread on its own: latest-wins requests, the delayed down
// vote's drop and keep decisions, direct votes, stop, and that the vote runs
// outside the lock. The drop
// cases use a delay far longer than any test, the keep cases a short one, so
// no result depends on how fast a loaded machine schedules the thread.
#include "vendors/qualcomm/backends/voting_thread.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/sim_backend_support.h"

namespace qnn {
namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

constexpr auto kForever = std::chrono::hours(1);
constexpr auto kShortDelay = std::chrono::milliseconds(5);
// Bounds only a failing test.
constexpr auto kEventTimeout = std::chrono::seconds(20);

// Records the votes the thread applies, with when they were applied.
class VoteRecorder {
 public:
  VotingThread::VoteFunction Function() {
    return [this](uint32_t kind) {
      std::lock_guard<std::mutex> lock(mutex_);
      kinds_.push_back(kind);
      times_.push_back(Clock::now());
      changed_.notify_all();
    };
  }
  // Waits until `count` votes were applied; false on timeout.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kEventTimeout, [&] { return kinds_.size() >= count; });
  }
  std::vector<uint32_t> kinds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kinds_;
  }
  Clock::time_point time(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> kinds_;
  std::vector<Clock::time_point> times_;
};

// Holds the first vote until released, so that requests pile up behind it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kEventTimeout, [&] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// A vote function that holds the first vote at `gate`, so that requests
// pile up behind it, and records every vote.
VotingThread::VoteFunction HoldingTheFirstVote(Gate& gate, VoteRecorder& recorder) {
  auto first = std::make_shared<bool>(true);  // touched on the voting thread only
  return [&gate, first, record = recorder.Function()](uint32_t kind) {
    if (*first) {
      *first = false;
      gate.Wait();
    }
    record(kind);
  };
}

// Votes are levels: a request that a newer one replaces before the thread
// takes it is never applied, so at most one waits beside the one in hand
// however fast requests come, and the last one asked for is applied last.
TEST(VotingThreadTest, ARequestWaitingBehindAVoteIsReplacedByTheNewerOne) {
  struct Request {
    uint32_t kind;
    bool delayed;
  };
  const Request kUp{kVoteUp, false};
  const Request kDown{kVoteDown, false};
  const Request kDelayedDown{kVoteDown, true};
  struct Case {
    const char* name;
    std::vector<Request> queued;  // behind an up vote in progress
    std::vector<uint32_t> applied;  // after the held up vote
  };
  std::vector<Request> invokes;  // up and delayed down, as Burst invokes queue them
  std::vector<Request> alternating;  // as HighPerformance invokes queue them
  for (int i = 0; i < 1000; ++i) {
    invokes.push_back(kUp);
    invokes.push_back(kDelayedDown);
    alternating.push_back(kUp);
    alternating.push_back(kDown);
  }
  const Case cases[] = {
      // The last delayed down vote is dropped by the stop at the end.
      {"invokes in Burst", invokes, {}},
      {"invokes in HighPerformance", alternating, {kVoteDown}},
      {"repeated up votes", {kUp, kUp, kUp, kUp}, {kVoteUp}},
      {"down votes, then up votes, then a down vote", {kDown, kDown, kUp, kUp, kDown}, {kVoteDown}},
      {"delayed down replaced by a down", {kDelayedDown, kDown}, {kVoteDown}},
      {"delayed down votes replaced by an up", {kDelayedDown, kDelayedDown, kUp}, {kVoteUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoteRecorder recorder;
    Gate gate;
    {
      VotingThread thread(HoldingTheFirstVote(gate, recorder), kForever);
      thread.Queue(kVoteUp, false);
      ASSERT_TRUE(gate.WaitEntered());
      for (const Request& request : c.queued) thread.Queue(request.kind, request.delayed);
      EXPECT_EQ(thread.peak_queue_length(), 2u);
      gate.Open();
      ASSERT_TRUE(recorder.WaitForCount(1 + c.applied.size()));
    }  // a delayed down vote left last is dropped by stop
    std::vector<uint32_t> expected = {kVoteUp};
    expected.insert(expected.end(), c.applied.begin(), c.applied.end());
    EXPECT_EQ(recorder.kinds(), expected);
  }
}

// With votes slower than requests and no gate, whatever the interleaving:
// never more than two requests pending, and the level QNN ends at is the
// last one asked for.
TEST(VotingThreadTest, SlowVotesKeepTheQueueBoundedAndEndAtTheLastRequest) {
  VoteRecorder recorder;
  auto record = recorder.Function();
  size_t peak = 0;
  {
    VotingThread thread(
        [&](uint32_t kind) {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          record(kind);
        },
        kForever);
    for (int i = 0; i < 20000; ++i) {
      thread.Queue(kVoteUp, false);
      thread.Queue(kVoteDown, false);
    }
    thread.Queue(kVoteUp, false);
    peak = thread.peak_queue_length();
  }  // stop applies what is still pending
  EXPECT_LE(peak, 2u);
  const std::vector<uint32_t> kinds = recorder.kinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), kVoteUp);
  EXPECT_LT(kinds.size(), 40001u) << "every request was applied: none was replaced";
}

// A request made while the thread is idle is handed to it and so is not
// replaced by the next one: both are applied, in order.
TEST(VotingThreadTest, RequestToAnIdleThreadIsAppliedEvenWhenAnotherFollowsAtOnce) {
  VoteRecorder recorder;
  VotingThread thread(recorder.Function(), kForever);
  thread.Queue(kVoteDown, false);
  thread.Queue(kVoteUp, false);
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteDown, kVoteUp));
}

TEST(VotingThreadTest, NewerRequestDropsDelayedDownVote) {
  VoteRecorder recorder;
  {
    VotingThread thread(recorder.Function(), kForever);
    thread.Queue(kVoteUp, false);
    ASSERT_TRUE(recorder.WaitForCount(1));
    thread.Queue(kVoteDown, true);
    thread.Queue(kVoteUp, false);
    ASSERT_TRUE(recorder.WaitForCount(2));
  }
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteUp, kVoteUp));
}

TEST(VotingThreadTest, NewerRequestWhileWaitingDropsDelayedDownVote) {
  VoteRecorder recorder;
  {
    VotingThread thread(recorder.Function(), kForever);
    thread.Queue(kVoteDown, true);
    // Usually the thread is waiting on the deadline by now; when it is not,
    // the down vote is dropped on taking it, with the same outcome.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.Queue(kVoteDown, false);
    ASSERT_TRUE(recorder.WaitForCount(1));
  }
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteDown));
}

TEST(VotingThreadTest, DelayedDownVoteIsAppliedAfterTheDelayWhenNothingFollows) {
  constexpr auto kDelay = std::chrono::milliseconds(50);
  VoteRecorder recorder;
  VotingThread thread(recorder.Function(), kDelay);
  const Clock::time_point queued = Clock::now();
  thread.Queue(kVoteDown, true);
  ASSERT_TRUE(recorder.WaitForCount(1));
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteDown));
  // Only a lower bound: a loaded machine may apply it much later.
  EXPECT_GE(recorder.time(0) - queued, kDelay);
}

TEST(VotingThreadTest, OnlyDelayedDownVotesWait) {
  struct Case {
    const char* name;
    uint32_t kind;
    bool delayed;
  };
  const Case cases[] = {
      {"up, not delayed", kVoteUp, false},
      {"up, delayed flag ignored", kVoteUp, true},
      {"down, not delayed", kVoteDown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoteRecorder recorder;
    VotingThread thread(recorder.Function(), kForever);
    thread.Queue(c.kind, c.delayed);
    ASSERT_TRUE(recorder.WaitForCount(1));
    EXPECT_THAT(recorder.kinds(), ElementsAre(c.kind));
  }
}

TEST(VotingThreadTest, StopDropsAWaitingDelayedDownVoteAndReturns) {
  VoteRecorder recorder;
  auto thread = std::make_unique<VotingThread>(recorder.Function(), kForever);
  thread->Queue(kVoteDown, true);
  thread.reset();  // would hang for an hour if stop did not cut the wait
  EXPECT_TRUE(recorder.kinds().empty());
}

TEST(VotingThreadTest, StopAppliesTheRequestStillWaiting) {
  VoteRecorder recorder;
  Gate gate;
  auto thread = std::make_unique<VotingThread>(HoldingTheFirstVote(gate, recorder), kForever);
  thread->Queue(kVoteUp, false);
  ASSERT_TRUE(gate.WaitEntered());
  thread->Queue(kVoteDown, true);
  thread->Queue(kVoteUp, false);
  thread->Queue(kVoteDown, false);  // the last one: still applied
  std::thread stopper([&] { thread.reset(); });
  // Lets the stop flag be set while the request waits; the result is the
  // same when the gate opens first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  gate.Open();
  stopper.join();
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteUp, kVoteDown));
}

TEST(VotingThreadTest, QueueDoesNotWaitForAVoteInProgress) {
  VoteRecorder recorder;
  Gate gate;
  VotingThread thread(HoldingTheFirstVote(gate, recorder), kForever);
  thread.Queue(kVoteUp, false);
  ASSERT_TRUE(gate.WaitEntered());
  auto queued = std::async(std::launch::async, [&] { thread.Queue(kVoteDown, false); });
  const bool returned = queued.wait_for(kEventTimeout) == std::future_status::ready;
  gate.Open();
  EXPECT_TRUE(returned) << "Queue blocked while the vote function ran";
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteUp, kVoteDown));
}

constexpr uint32_t kDirectVote = 7;  // recorded by the tests' direct votes

// A direct vote waits for the vote being applied, drops the request waiting
// behind it, and the dropped request never lands after it.
TEST(VotingThreadTest, DirectVoteWaitsForTheVoteBeingAppliedAndDropsTheWaitingOne) {
  VoteRecorder recorder;
  Gate gate;
  auto record = recorder.Function();
  {
    VotingThread thread(HoldingTheFirstVote(gate, recorder), kForever);
    thread.Queue(kVoteUp, false);
    ASSERT_TRUE(gate.WaitEntered());
    thread.Queue(kVoteDown, false);
    auto direct = std::async(std::launch::async, [&] {
      VotingThread::Direct access(thread);
      access.Supersede();
      record(kDirectVote);
    });
    // Not a bound on time: any wait shows a direct vote that did not wait.
    EXPECT_EQ(direct.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.Open();
    EXPECT_EQ(direct.wait_for(kEventTimeout), std::future_status::ready);
  }
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteUp, kDirectVote));
}

// A delayed down vote waiting out its delay is dropped by a direct vote. The
// delay is finite, so one that was not dropped lands while the test waits.
TEST(VotingThreadTest, DirectVoteDropsAHeldDelayedDownVote) {
  constexpr auto kDelay = std::chrono::milliseconds(50);
  VoteRecorder recorder;
  auto record = recorder.Function();
  VotingThread thread(recorder.Function(), kDelay);
  thread.Queue(kVoteDown, true);
  {
    VotingThread::Direct access(thread);
    access.Supersede();
    record(kDirectVote);
  }
  std::this_thread::sleep_for(6 * kDelay);
  EXPECT_THAT(recorder.kinds(), ElementsAre(kDirectVote));
  // The thread is idle again: a new request is applied at once.
  thread.Queue(kVoteUp, false);
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_THAT(recorder.kinds(), ElementsAre(kDirectVote, kVoteUp));
}

// Requests made during a direct vote wait for it: scheduled and direct votes
// reach QNN in the order they were made.
TEST(VotingThreadTest, RequestsMadeDuringADirectVoteFollowIt) {
  VoteRecorder recorder;
  auto record = recorder.Function();
  VotingThread thread(recorder.Function(), kForever);
  {
    VotingThread::Direct access(thread);
    thread.Queue(kVoteUp, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a wrong vote
    record(kDirectVote);
  }
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_THAT(recorder.kinds(), ElementsAre(kDirectVote, kVoteUp));
}

TEST(VotingThreadTest, DirectVoteWaitsForADelayedDownVoteBeingApplied) {
  VoteRecorder recorder;
  Gate gate;
  auto record = recorder.Function();
  VotingThread thread(
      [&](uint32_t kind) {
        gate.Wait();
        record(kind);
      },
      kShortDelay);
  thread.Queue(kVoteDown, true);
  ASSERT_TRUE(gate.WaitEntered());  // kept after its delay, now being applied
  auto direct = std::async(std::launch::async, [&] { VotingThread::Direct access(thread); });
  // Not a bound on time: any wait shows a direct vote that did not wait.
  EXPECT_EQ(direct.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gate.Open();
  EXPECT_EQ(direct.wait_for(kEventTimeout), std::future_status::ready);
  EXPECT_THAT(recorder.kinds(), ElementsAre(kVoteDown));
}

TEST(VotingThreadTest, ShortDelayKeepsEachDownVoteOfASlowSequence) {
  VoteRecorder recorder;
  VotingThread thread(recorder.Function(), kShortDelay);
  for (int i = 0; i < 3; ++i) {
    thread.Queue(kVoteUp, false);
    ASSERT_TRUE(recorder.WaitForCount(2 * i + 1));
    thread.Queue(kVoteDown, true);
    ASSERT_TRUE(recorder.WaitForCount(2 * i + 2));
  }
  EXPECT_THAT(recorder.kinds(),
              ElementsAre(kVoteUp, kVoteDown, kVoteUp, kVoteDown, kVoteUp, kVoteDown));
}

// A thread that holds the module (Windows) ends itself after being idle, so
// that the host's FreeLibrary can take effect; the next request starts
// another, and nothing asked for is lost on the way.
TEST(VotingThreadTest, AnIdleThreadEndsAndTheNextRequestStartsAnother) {
  constexpr auto kIdleEnd = std::chrono::milliseconds(20);
  VoteRecorder recorder;
  VotingThread thread(recorder.Function(), kShortDelay, kIdleEnd);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    thread.Queue(kVoteUp, false);
    ASSERT_TRUE(recorder.WaitForCount(2 * round + 1));
    thread.Queue(kVoteDown, true);
    ASSERT_TRUE(recorder.WaitForCount(2 * round + 2));
    EXPECT_TRUE(vantro::testing::WaitUntil([&] { return !thread.started(); }, kEventTimeout))
        << "the idle thread did not end";
  }
  EXPECT_THAT(recorder.kinds(),
              ElementsAre(kVoteUp, kVoteDown, kVoteUp, kVoteDown, kVoteUp, kVoteDown));
}

// Threads that end as soon as they are idle, raced by new requests, direct
// votes and the owner's destruction: every object is destroyed while its
// thread may be ending. The sanitizer stages catch a touch of a destroyed
// object or a lost wake (a request never applied hangs the wait).
TEST(VotingThreadTest, ThreadsEndingThemselvesRaceRequestsDirectVotesAndDestruction) {
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    VoteRecorder recorder;
    {
      VotingThread thread(recorder.Function(), kShortDelay, Clock::duration::zero());
      thread.Queue(kVoteUp, false);
      ASSERT_TRUE(recorder.WaitForCount(1));
      if (i % 2 == 1) {
        VotingThread::Direct direct(thread);
        direct.Supersede();
        direct.Applied(kVoteDown);
      }
      thread.Queue(kVoteUp, false);
      ASSERT_TRUE(recorder.WaitForCount(2));
      if (i % 3 == 0) std::this_thread::yield();
    }
    EXPECT_EQ(recorder.kinds().back(), kVoteUp);
  }
}

}  // namespace
}  // namespace qnn
