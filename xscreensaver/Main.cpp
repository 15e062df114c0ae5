// quellmoor: the Quellmoor scene as an XScreenSaver hack. See HackOptions.h
// for the command line. SIGTERM, SIGINT and SIGHUP end the drawing cleanly
// (GL objects, context, window and display let go), and then the hack dies
// by that same signal, as XScreenSaver's daemon expects of its hacks; a
// second one while it ends kills it at once.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "framework/posix/Clock.h"
#include "xscreensaver/Hack.h"
#include "xscreensaver/HackOptions.h"

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> stopSignal{0};

void RequestStop(int number) {
  if (stopSignal.exchange(number) != 0) {
    std::signal(number, SIG_DFL);
    std::raise(number);  // delivered once this handler returns
  }
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : StopSignals) sigaddset(&set, number);
  return set;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;  // no SA_RESTART: the sleep ends early
  sigemptyset(&action.sa_mask);
  for (int number : StopSignals) sigaction(number, &action, nullptr);
}

// Dies by the signal that asked it to stop.
[[noreturn]] void DieBy(int number) {
  std::signal(number, SIG_DFL);
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(number);
  std::_Exit(128 + number);  // not reached
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<int>::is_always_lock_free);
  const std::vector<std::string> args(argv + 1, argv + argc);
  hack::TOptionError error;
  const auto options = hack::ParseHackOptions(args, std::getenv("XSCREENSAVER_WINDOW"), error);
  if (!options) {
    std::fprintf(stderr, "quellmoor: %s (quellmoor -help lists the options)\n", error.message.c_str());
    return 1;
  }
  for (const std::string& warning : options->warnings) {
    std::fprintf(stderr, "quellmoor: %s\n", warning.c_str());
  }
  if (options->help) {
    std::fputs(hack::HackUsage, stdout);
    return 0;
  }
  CatchStopSignals();
  framework::SetUpClock();
  // The threads the GL driver starts inherit the mask: the stop signals
  // come to this thread, where they cut the sleep between frames short.
  const sigset_t stopSet = StopSet();
  pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
  try {
    std::optional<hack::THack> saver;
    saver.emplace(*options);
    pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
    if (!saver->Run(stopSignal)) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quellmoor: %s\n", e.what());
    // Told to stop while it started (XScreenSaver's daemon ends a hack it
    // has just started, and takes its window away, when the user picks
    // another one): it ends by that signal, as the daemon expects, whatever
    // the start found.
    pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
    if (const int number = stopSignal.load(); number != 0) DieBy(number);
    return 1;
  }
  if (const int number = stopSignal.load(); number != 0) DieBy(number);
  return 0;
}
