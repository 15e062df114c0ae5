// A deadline on the compositor's answers while the program waits on them
// at its start: its first round trips, and EGL's start on the connection,
// which waits on the compositor inside eglInitialize where no deadline can
// be given.
//
// Does: while the call runs, ask the compositor for an answer (a
// wl_display.sync on an event queue of its own, from a thread of its own)
// and ask again a second after each answer; when the compositor has been
// silent for AnswerSeconds since (the question unanswered and nothing
// waiting to be read), shut the connection down, so that whatever waits on
// it (libwayland's round trip, Mesa's) returns with the connection's error
// instead of waiting for ever.
// Deliberately does not: limit how long the call itself takes (a slow
// start that the compositor answers through is no stuck one), read the
// connection (a second reader could take a protocol error's report from
// the program and leave it only the closed connection), or watch the
// connection mid-run (a stop signal ends the program there, see
// framework/posix/StopSignals.h).
#pragma once

#include <wayland-client.h>

#include <functional>
#include <string>

namespace wayland {

// How long the compositor may leave a question unanswered at the start.
constexpr int AnswerSeconds = 5;

// Runs `call` with the deadline; false when the deadline passed, and the
// connection is then shut down. Threads are started, so the stop signals
// must be blocked before (they are blocked in every thread).
bool AnsweredInTime(wl_display* display, const std::function<void()>& call);

// The one line for a compositor that did not answer in time.
std::string NoAnswerLine();

}  // namespace wayland
