// The stop signals of the native programs: taken on a thread of their own,
// told to the loop through a descriptor, and the process ended by that
// thread when it has not ended by itself. Each case runs in a child of its
// own (a death test): the signals are the whole process's.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "framework/posix/StopSignals.h"

namespace {

using framework::TStopSignals;

// What bounds each child: a child the piece fails to end dies by SIGALRM
// this long after it started, and the case names that.
constexpr unsigned BoundSeconds = 30;
// The exit codes of a child that ended by itself.
constexpr int Cleanly = 3, Wrongly = 4;

// Waits for the stop descriptor to become readable, at most the bound.
bool Readable(const TStopSignals& stops) {
  pollfd ready{stops.Descriptor(), POLLIN, 0};
  return poll(&ready, 1, BoundSeconds * 1000) == 1 && (ready.revents & POLLIN) != 0;
}

// A process stuck in a call that never returns, as long as the bound.
[[noreturn]] void Stuck() {
  for (;;) pause();
}

TEST(StopSignalsDeathTest, AStopSignalIsTakenAndToldToTheLoopWhichEndsCleanly) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    EXPECT_EXIT(
        {
          alarm(BoundSeconds);
          bool told = false;
          {
            TStopSignals stops(7);
            kill(getpid(), number);
            told = Readable(stops) && stops.Taken() == number;
          }  // let go within the grace: the thread ends, the process stays
          _exit(told ? Cleanly : Wrongly);
        },
        testing::ExitedWithCode(Cleanly), "");
  }
}

TEST(StopSignalsDeathTest, ASignalSentJustBeforeIsSentEvenBeforeTheThreadTakesIt) {
  // As the hack decides, at the end of a start that failed, how it ends:
  // the signal came a moment before, and its thread may not have run yet.
  // Asked at once, many times over, so that some asks come first.
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(testing::Message() << "signal " << number << ", round " << round);
      EXPECT_EXIT(
          {
            alarm(BoundSeconds);
            TStopSignals stops(7);
            kill(getpid(), number);
            _exit(stops.Sent() == number ? Cleanly : Wrongly);
          },
          testing::ExitedWithCode(Cleanly), "");
    }
  }
}

TEST(StopSignalsDeathTest, NothingIsSentBeforeASignal) {
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        TStopSignals stops(7);
        _exit(stops.Sent() == 0 ? Cleanly : Wrongly);
      },
      testing::ExitedWithCode(Cleanly), "");
}

TEST(StopSignalsDeathTest, AProcessStuckPastTheGraceEndsWithTheStatusGiven) {
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        TStopSignals stops(5);
        kill(getpid(), SIGTERM);
        Stuck();
      },
      testing::ExitedWithCode(5), "");
}

TEST(StopSignalsDeathTest, WithoutAStatusAStuckProcessDiesByTheSignal) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    EXPECT_EXIT(
        {
          alarm(BoundSeconds);
          TStopSignals stops(std::nullopt);
          kill(getpid(), number);
          Stuck();
        },
        testing::KilledBySignal(number), "");
  }
}

TEST(StopSignalsDeathTest, ASecondStopSignalEndsItAtOnceByThatSignal) {
  // Dying by SIGTERM, the first, would be the end after the grace.
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        TStopSignals stops(std::nullopt);
        kill(getpid(), SIGTERM);
        if (!Readable(stops)) _exit(Wrongly);
        kill(getpid(), SIGHUP);
        Stuck();
      },
      testing::KilledBySignal(SIGHUP), "");
}

TEST(StopSignalsDeathTest, ThreadsStartedAfterItKeepTheSignalsBlocked) {
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        TStopSignals stops(std::nullopt);
        bool blocked = false;
        std::thread([&blocked] {
          sigset_t mask;
          pthread_sigmask(SIG_BLOCK, nullptr, &mask);
          blocked = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1 &&
                    sigismember(&mask, SIGHUP) == 1;
        }).join();
        _exit(blocked ? Cleanly : Wrongly);
      },
      testing::ExitedWithCode(Cleanly), "");
}

TEST(StopSignalsDeathTest, LetGoWithoutASignalItEndsItsThreadAndNotTheProcess) {
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        { TStopSignals stops(7); }
        _exit(Cleanly);
      },
      testing::ExitedWithCode(Cleanly), "");
}

TEST(StopSignalsDeathTest, DieByEndsTheProcessByThatSignal) {
  // As a program ends once it has let go of everything, with the signals
  // blocked in its thread.
  EXPECT_EXIT(
      {
        alarm(BoundSeconds);
        TStopSignals stops(7);
        TStopSignals::DieBy(SIGHUP);
      },
      testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
