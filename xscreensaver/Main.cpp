// quellmoor: the Quellmoor scene as an XScreenSaver hack. See HackOptions.h
// for the command line; SIGTERM and SIGINT end it with exit code 0.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "xscreensaver/Hack.h"
#include "xscreensaver/HackClock.h"
#include "xscreensaver/HackOptions.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  const std::vector<std::string> args(argv + 1, argv + argc);
  hack::TOptionError error;
  const auto options = hack::ParseHackOptions(args, std::getenv("XSCREENSAVER_WINDOW"), error);
  if (!options) {
    std::fprintf(stderr, "quellmoor: %s\n%s", error.message.c_str(), hack::HackUsage);
    return 1;
  }
  if (options->help) {
    std::fputs(hack::HackUsage, stdout);
    return 0;
  }
  CatchStopSignals();
  hack::SetUpHackClock();
  try {
    hack::THack saver(*options);
    saver.Run(stopRequested);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quellmoor: %s\n", e.what());
    return 1;
  }
  return 0;
}
