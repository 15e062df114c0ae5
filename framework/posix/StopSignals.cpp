#include "framework/posix/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <system_error>

namespace framework {

namespace {

constexpr int Stops[] = {SIGTERM, SIGINT, SIGHUP};

// What came on the thread's descriptors.
constexpr int Quit = 0, TimedOut = -1;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : Stops) sigaddset(&set, number);
  return set;
}

[[noreturn]] void Refuse(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void Post(int eventDescriptor) {
  const std::uint64_t one = 1;
  // An eventfd's counter takes a one at any time but at its very top.
  while (write(eventDescriptor, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// The next stop signal's number on `signals`, Quit when `quit` was posted,
// TimedOut when `milliseconds` passed first (negative: no end). The signal
// is read, and noted in `into` when given, while holding `taking`.
int Next(int signals, int quit, int milliseconds, std::mutex& taking, std::atomic<int>* into) {
  using TClock = std::chrono::steady_clock;
  const auto until = TClock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int timeout = -1;
    if (milliseconds >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TClock::now()).count();
      if (left <= 0) return TimedOut;
      timeout = static_cast<int>(left);
    }
    pollfd fds[] = {{signals, POLLIN, 0}, {quit, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return Quit;  // nothing left to watch with
    if (ready <= 0) continue;
    if (fds[1].revents != 0) return Quit;
    signalfd_siginfo info{};
    const std::lock_guard<std::mutex> hold(taking);
    if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int number = static_cast<int>(info.ssi_signo);
      if (into != nullptr) into->store(number);
      return number;
    }
  }
}

}  // namespace

TStopSignals::TStopSignals(std::optional<int> exitStatus) : exitStatus_(exitStatus) {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (signals_ < 0) Refuse("signalfd");
    stopped_ = eventfd(0, EFD_CLOEXEC);
    if (stopped_ < 0) Refuse("eventfd");
    quit_ = eventfd(0, EFD_CLOEXEC);
    if (quit_ < 0) Refuse("eventfd");
    // Made here, so that it starts with the three blocked too.
    thread_ = std::thread([this] { Watch(); });
  } catch (...) {
    for (const int descriptor : {signals_, stopped_, quit_}) {
      if (descriptor >= 0) close(descriptor);
    }
    throw;
  }
}

TStopSignals::~TStopSignals() {
  Post(quit_);
  thread_.join();
  for (const int descriptor : {signals_, stopped_, quit_}) close(descriptor);
}

void TStopSignals::Watch() {
  const int first = Next(signals_, quit_, -1, taking_, &taken_);
  if (first <= 0) return;
  Post(stopped_);
  const int second = Next(signals_, quit_, GraceMilliseconds, taking_, nullptr);
  if (second == Quit) return;
  End(second == TimedOut ? first : second);
}

int TStopSignals::Sent() const {
  // Under the lock a signal is either still pending or already noted.
  const std::lock_guard<std::mutex> hold(taking_);
  if (const int number = taken_.load(); number != 0) return number;
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0) {
    for (const int number : Stops) {
      if (sigismember(&pending, number) == 1) return number;
    }
  }
  return 0;
}

void TStopSignals::End(int number) const {
  if (exitStatus_) _exit(*exitStatus_);
  DieBy(number);
}

void TStopSignals::DieBy(int number) {
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  // Delivered to this thread, where it is no longer blocked, before raise
  // returns.
  std::raise(number);
  _exit(128 + number);  // not reached
}

}  // namespace framework
