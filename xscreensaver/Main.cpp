// quellmoor: the Quellmoor scene as an XScreenSaver hack. See HackOptions.h
// for the command line. SIGTERM, SIGINT and SIGHUP end the drawing cleanly
// (GL objects, context, window and display let go), and then the hack dies
// by that same signal, as XScreenSaver's daemon expects of its hacks; when
// it is stuck on the X server (one that never answers, or held by another
// client), or a second one comes while it ends, it dies by the signal at
// once (framework/posix/StopSignals.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "framework/posix/Clock.h"
#include "framework/posix/StopSignals.h"
#include "xscreensaver/Hack.h"
#include "xscreensaver/HackOptions.h"

int main(int argc, char** argv) {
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
  // Before the X connection and the GL driver's threads, which inherit the
  // blocked signals.
  framework::TStopSignals stops(std::nullopt);
  framework::SetUpClock();
  try {
    std::optional<hack::THack> saver;
    saver.emplace(*options);
    if (!saver->Run(stops)) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quellmoor: %s\n", e.what());
    // Told to stop while it started (XScreenSaver's daemon ends a hack it
    // has just started, and takes its window away, when the user picks
    // another one): it ends by that signal, as the daemon expects, whatever
    // the start found.
    if (const int number = stops.Sent(); number != 0) framework::TStopSignals::DieBy(number);
    return 1;
  }
  if (const int number = stops.Sent(); number != 0) framework::TStopSignals::DieBy(number);
  return 0;
}
