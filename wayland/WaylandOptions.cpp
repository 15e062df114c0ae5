/*
 * Reads the arguments in one pass: each is split into a name and perhaps a value, checked for
 * whether that name takes one, then stored. The first fault ends the pass with one error line.
 * Repeating an option overwrites its earlier value, and --help does not stop the checking of what
 * follows.
 */
#include "wayland/WaylandOptions.h"

#include "framework/core/NumberText.h"

namespace wayland {

// The ranges and defaults are written out by hand here and in the error lines below, so they must
// be changed along with the constants.
const char* const WaylandUsage =
    "Usage: quellmoor-wayland [--window] [--idle SECONDS] [--delay MICROSECONDS]\n"
    "                         [--help] [--version]\n"
    "The Quellmoor scene as a Wayland screen saver: full screen on every output,\n"
    "ended by a key (but a plain Tab), a mouse button, or SIGTERM, SIGINT, SIGHUP.\n"
    "\n"
    "  --window          draw in a window of 1280x720 instead; q, Q, Escape or\n"
    "                    Ctrl-C end it\n"
    "  --idle SECONDS    stay running: show the saver after SECONDS (1 to 86400)\n"
    "                    without input, as the compositor counts it, and wait\n"
    "                    again after each end (where the compositor, or GNOME's\n"
    "                    idle monitor, gives idle time)\n"
    "  --delay N         give each frame at least N microseconds (0 to 10000000,\n"
    "                    default 30000)\n"
    "  --help            print this and exit\n"
    "  --version         print the version and exit\n";

namespace {

std::string Shown(const std::string& text) {
  std::string shown = "\"";
  shown += framework::PrintableText(text);
  shown += '"';
  return shown;
}

}  // namespace

std::optional<TWaylandOptions> ParseWaylandOptions(const std::vector<std::string>& args,
                                                   std::string& error) {
  TWaylandOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // "--idle=60" becomes the name "--idle" and the value "60"; an argument without the two dashes
    // is left whole and ends as an unknown option.
    if (name.rfind("--", 0) == 0) {
      if (const auto equals = name.find('='); equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
      }
    }
    const bool takesValue = name == "--idle" || name == "--delay";
    if (!takesValue && value) {
      if (name == "--window" || name == "--help" || name == "--version") {
        error = name + " takes no value: " + Shown(args[i]);
      } else {
        error = "unknown option " + Shown(args[i]);
      }
      return std::nullopt;
    }
    if (takesValue && !value) {
      if (i + 1 == args.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      // Whatever comes next is taken, even another option: "--idle --window" fails because
      // "--window" is not a number. From here args[i] is the value, so errors use name.
      value = args[++i];
    }
    if (name == "--window") {
      options.window = true;
    } else if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--idle") {
      const auto seconds = framework::ParseNumber(*value, MaxIdleSeconds);
      // ParseNumber is given only the upper limit, so 0 has to be refused here.
      if (!seconds || *seconds < MinIdleSeconds) {
        error = "--idle: not a number of seconds from 1 to 86400: " + Shown(*value);
        return std::nullopt;
      }
      options.idleSeconds = static_cast<unsigned>(*seconds);
    } else if (name == "--delay") {
      const auto delay = framework::ParseNumber(*value, framework::MaxDelayMicroseconds);
      if (!delay) {
        error = "--delay: not a number of microseconds from 0 to 10000000: " + Shown(*value);
        return std::nullopt;
      }
      options.delayMicroseconds = static_cast<unsigned>(*delay);
    } else {
      error = "unknown option " + Shown(args[i]);
      return std::nullopt;
    }
  }
  // Checked after the loop, so the order of the two does not matter.
  if (options.window && options.idleSeconds) {
    error = "--window and --idle do not go together";
    return std::nullopt;
  }
  return options;
}

}  // namespace wayland
