// libwayland's own log lines, as lines of the program's: a compositor's
// error text, and anything else libwayland says, reach standard error only
// escaped (framework::PrintableText) and after the program's name; and the
// program's own lines about what the compositor sent, each said once.
//
// Does: take libwayland's client log (wl_log_set_handler_client); print
// each line it logs as "quellmoor-wayland: TEXT" with TEXT escaped, but for
// the line that reports the compositor's protocol error, which is kept for
// the program's own line saying why the connection ended
// (ProtocolErrorLine).
// Deliberately does not: touch WAYLAND_DEBUG's trace, which libwayland
// writes to standard error itself for whoever asked for it, or make the
// program say anything it would not otherwise.
#pragma once

#include <string>

namespace wayland {

// From now on, in every thread.
void CatchWaylandLog();

// The kept line of the compositor's protocol error, escaped (for example
// "wl_display@1: error 1: invalid object 7"), once; empty when none came.
std::string ProtocolErrorLine();

// Says `line` on standard error, after the program's name, the first time
// it is asked with `said` (then set): what the program does with an odd
// thing the compositor sent, said once in a run however often it comes.
void SayOnce(bool& said, const std::string& line);

}  // namespace wayland
