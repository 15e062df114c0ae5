// quellmoor-wayland: the Quellmoor scene as a Wayland screen saver. See
// WaylandOptions.h for the command line and Saver.h for what ends it.
//
// Exit status: 0 at a normal end (input, a lock taking the keyboard, the
// compositor's close or not showing it, SIGTERM, SIGINT or SIGHUP, or a
// second start while one shows or waits); 1 when there is no compositor,
// it closes or ends the connection or does not answer at the start, EGL or
// GLES 2 cannot draw, or --idle has no idle time to wait on; 2 for a wrong
// option or value. Each failure is one line on standard error, before
// anything is shown.
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/NumberText.h"
#include "framework/posix/Clock.h"
#include "framework/posix/ScenePictures.h"
#include "framework/posix/StopSignals.h"
#include "wayland/AnswerDeadline.h"
#include "wayland/Connection.h"
#include "wayland/Egl.h"
#include "wayland/IdleSource.h"
#include "wayland/InstanceLock.h"
#include "wayland/Saver.h"
#include "wayland/WaylandClient.h"
#include "wayland/WaylandLog.h"
#include "wayland/WaylandOptions.h"

#ifndef QUELLMOOR_VERSION
#error "QUELLMOOR_VERSION is given by the build"
#endif

namespace {

using wayland::TClock;

int Fail(const std::string& line) {
  std::fprintf(stderr, "quellmoor-wayland: %s\n", line.c_str());
  return 1;
}

// Reads and dispatches the compositor's events, and what came to the idle
// source, waiting at most until `until` (none: until something comes), or
// until a stop signal comes on `signals`. False when a connection failed.
bool Dispatch(wl_display* display, int signals, wayland::TIdleSource* idle,
              std::optional<TClock::time_point> until, bool& stopped) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  wl_display_flush(display);
  const pollfd bus = idle ? idle->Descriptor(until) : pollfd{-1, 0, 0};
  int timeout = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - TClock::now());
    timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  pollfd fds[] = {{wl_display_get_fd(display), POLLIN, 0}, {signals, POLLIN, 0}, bus};
  if (poll(fds, 3, timeout) > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  if (fds[1].revents & POLLIN) stopped = true;
  if (idle && !idle->Process()) return false;
  return wl_display_dispatch_pending(display) >= 0;
}

// EGL started on the connection, with the deadline on the compositor's
// answers that Mesa waits on inside eglInitialize; the line to print where
// it cannot be: the compositor's, where the connection failed meanwhile.
std::optional<std::string> StartEgl(wayland::TWaylandClient& client,
                                    std::optional<wayland::TEgl>& egl) {
  std::string eglError;
  const bool inTime = wayland::AnsweredInTime(client.Display(), [&] {
    try {
      egl.emplace(client.Display());
    } catch (const wayland::EEglError& e) {
      eglError = e.what();
    }
  });
  if (!inTime) return wayland::NoAnswerLine();
  if (std::string failure = wayland::ConnectionFailure(client.Display()); !failure.empty()) {
    return failure;
  }
  if (!egl) return eglError;
  return std::nullopt;
}

// The environment's WAYLAND_DISPLAY, for a line that names it.
std::string ShownDisplay() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return framework::PrintableText(display ? display : "");
}

int Run(const wayland::TWaylandOptions& options, int signals) {
  std::optional<wayland::TWaylandClient> client;
  try {
    client.emplace();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // One saver shown, and one --idle waiting, per display of a session: a
  // second start ends before it shows anything (a window is only tried,
  // and takes neither).
  wayland::TInstanceLock shown("saver"), waiting("idle");
  if (options.idleSeconds && !waiting.Take()) {
    std::fprintf(stderr, "quellmoor-wayland: another quellmoor-wayland --idle already waits on "
                 "this display (WAYLAND_DISPLAY=%s)\n", ShownDisplay().c_str());
    return 0;
  }
  if (!options.idleSeconds && !options.window && !shown.Take()) return 0;
  if (!client->Compositor() || (!client->LayerShell() && !client->WmBase())) {
    return Fail("the compositor offers neither wlr-layer-shell nor xdg-shell to show a surface on");
  }
  std::unique_ptr<wayland::TIdleSource> idle;
  if (options.idleSeconds) {
    idle = wayland::MakeIdleSource(*client, *options.idleSeconds);
    if (!idle && !client->Seat() && (client->IdleNotifier() || client->KdeIdle())) {
      return Fail("this compositor offers no seat (wl_seat), whose idle time --idle would wait for");
    }
    if (!idle) {
      return Fail("this compositor gives no idle time for --idle (no ext-idle-notify-v1, no KDE "
                  "idle protocol, no GNOME idle monitor on the session bus); its own idle "
                  "settings blank or lock the screen instead (on Weston, idle-time in weston.ini)");
    }
  }
  std::optional<wayland::TEgl> egl;
  if (const std::optional<std::string> failure = StartEgl(*client, egl)) return Fail(*failure);
  const framework::TScenePictures pictures = framework::LoadScenePictures();

  std::optional<wayland::TSaver> saver;
  if (!idle) saver.emplace(*client, *egl, pictures, options.window, options.delayMicroseconds);
  bool stopped = false;
  while (!stopped) {
    // Not over a saver started otherwise (by swayidle, say).
    if (idle && idle->TakeIdle() && !saver && shown.Take()) {
      saver.emplace(*client, *egl, pictures, false, options.delayMicroseconds);
    }
    if (saver && saver->End() != wayland::TSaver::TEnd::Running) {
      // Under --idle it hides and waits for the next idle time.
      if (!idle) return 0;
      saver.reset();
      shown.Release();
      // What the show held (its EGL surfaces and contexts, the scene's
      // textures) goes back to the system for the wait: only freed, it
      // stayed resident, and a little more of it after each show.
      malloc_trim(0);
    }
    std::optional<TClock::time_point> until;
    if (saver) {
      saver->DrawDue(TClock::now());
      // An end found while drawing (the close, not shown) is acted on now,
      // not after events that may never come.
      if (saver->End() != wayland::TSaver::TEnd::Running) continue;
      until = saver->NextDue();
    }
    if (!Dispatch(client->Display(), signals, idle.get(), until, stopped)) {
      const std::string failure = wayland::ConnectionFailure(client->Display());
      return Fail(failure.empty() ? "the session bus closed the connection" : failure);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = wayland::ParseWaylandOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "quellmoor-wayland: %s (quellmoor-wayland --help lists the options)\n",
                 error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(wayland::WaylandUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("quellmoor-wayland %s\n", QUELLMOOR_VERSION);
    return 0;
  }
  // The stop signals come through a descriptor the event loop waits on,
  // blocked before EGL's driver starts threads, which inherit the mask; a
  // call stuck on the compositor ends with 0 all the same.
  framework::TStopSignals stops(0);
  const int signals = stops.Descriptor();
  wayland::CatchWaylandLog();
  framework::SetUpClock();
  try {
    return Run(*options, signals);
  } catch (const wayland::EEglError& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
