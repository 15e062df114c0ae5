// The connection to the compositor: made where the environment says, with
// a line of the program's own where it cannot be, and the line that says
// why a connection failed.
//
// Does: take WAYLAND_SOCKET first, as libwayland does, and name it when it
// holds no connection; check the socket's path (XDG_RUNTIME_DIR and
// WAYLAND_DISPLAY, or an absolute WAYLAND_DISPLAY) as libwayland would
// before it connects, so that a path too long for a socket is one line of
// the program's, escaped; tell a compositor that closed the connection
// from one that ended it for a protocol error, with its text.
// Deliberately does not: fall back to libwayland's wayland-0 where
// WAYLAND_DISPLAY is unset (a screen saver started outside a session has
// no compositor to cover).
#pragma once

#include <wayland-client.h>

#include <string>

namespace wayland {

// Throws std::runtime_error with the one line to print.
wl_display* ConnectToCompositor();

// Why the connection of `display` failed; empty while it has not.
std::string ConnectionFailure(wl_display* display);

}  // namespace wayland
