// TStopSignals: SIGTERM, SIGINT and SIGHUP for a native program whose main
// thread may be stuck in a call it cannot leave: a connection to a server
// that accepts and never answers, a server another client holds, a
// driver's wait for a compositor that stopped answering.
//
// Does: block the three in the thread that makes it, and so in every
// thread started after it (the GL and EGL drivers' threads inherit the
// mask), and take them on a small thread of its own. On the first it notes
// the signal (Taken) and makes Descriptor readable, which the program's
// loop polls, so that a loop that is not stuck ends cleanly; when the
// process has not ended GraceMilliseconds later, or a second stop signal
// comes, the thread ends it: with the exit status it was given (_exit), or
// by the signal itself.
// Deliberately does not: run destructors or atexit handlers, or flush
// standard output, when it ends the process (they may be what is stuck);
// take any other signal; work when made after other threads have started
// (they keep the signals unblocked and may take them), or twice in one
// process.
//
// What a process ended that way leaves behind: nothing. The kernel closes
// its descriptors, so the X server or the compositor sees the client's
// connection close and drops what was the client's (its windows, surfaces,
// GL drawables, grabs), as for any client that dies; the program starts no
// process of its own, and its threads end with it.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace framework {

class TStopSignals {
 public:
  // How long a program told to stop has to end by itself: well inside the
  // half second a stop signal ends it within.
  static constexpr int GraceMilliseconds = 200;

  // exitStatus: the status the thread ends a process with; none: it dies
  // by the stop signal it was sent, as XScreenSaver's daemon expects of a
  // hack. Throws std::system_error when a descriptor or the thread cannot
  // be made.
  explicit TStopSignals(std::optional<int> exitStatus);
  // Ends the thread, also within a grace; the signals stay blocked.
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The first stop signal taken, 0 before one.
  int Taken() const { return taken_.load(); }
  // The first stop signal taken or sent and not yet taken, 0 before one:
  // for a decision made once, at the end, that a signal sent just before
  // it must not miss while the thread has yet to take it.
  int Sent() const;
  // Readable from the first stop signal on (nothing reads it empty), for
  // the program's loop to poll beside its connection.
  int Descriptor() const { return stopped_; }

  // Dies by `number`, one of the stop signals, from the calling thread: how
  // a program that has let go of everything ends as it was told to.
  [[noreturn]] static void DieBy(int number);

 private:
  void Watch();
  [[noreturn]] void End(int number) const;

  std::optional<int> exitStatus_;
  int signals_ = -1;  // the signalfd of the three
  int stopped_ = -1;  // an eventfd, written once at the first stop signal
  int quit_ = -1;     // an eventfd the destructor writes to end the thread
  std::atomic<int> taken_{0};
  mutable std::mutex taking_;  // held while a signal is read and noted
  std::thread thread_;
};

}  // namespace framework
