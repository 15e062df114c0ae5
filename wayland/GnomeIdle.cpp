/*
 * Watches idle time through Mutter's monitor and filters it through gnome-session. Connect blocks
 * while it sets the watch; from then on the callbacks run inside Process, which the main loop
 * calls after polling what Descriptor gave. WatchFired sends the question, InhibitedAnswered takes
 * the answer and may call Idled, and asking_ keeps one question open at a time.
 */
#include "wayland/GnomeIdle.h"

#include <chrono>
#include <cstdint>

namespace wayland {

namespace {

constexpr const char* MonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* MonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* SessionName = "org.gnome.SessionManager";
constexpr const char* SessionPath = "/org/gnome/SessionManager";
// gnome-session's inhibitor flag for idle (GsmInhibitorFlag).
constexpr std::uint32_t InhibitIdle = 8;

// A method call that starts no service by D-Bus activation.
sd_bus_message* MethodCall(sd_bus* bus, const char* name, const char* path, const char* interface,
                           const char* member) {
  // The caller owns the message returned and has to unref it.
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_method_call(bus, &message, name, path, interface, member) < 0) {
    return nullptr;
  }
  sd_bus_message_set_auto_start(message, 0);
  return message;
}

}  // namespace

std::unique_ptr<TGnomeIdle> TGnomeIdle::Connect(unsigned seconds) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  std::unique_ptr<TGnomeIdle> idle(new TGnomeIdle(bus));
  // Listening first: a watch set while the seat is already idle for its
  // interval fires at once.
  if (sd_bus_match_signal(bus, &idle->fired_, nullptr, MonitorPath, MonitorName, "WatchFired",
                          WatchFired, idle.get()) < 0) {
    return nullptr;
  }
  sd_bus_message* call = MethodCall(bus, MonitorName, MonitorPath, MonitorName, "AddIdleWatch");
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Widened to 64 bits before the multiplication: 300 seconds become 300000 ms. Signals that
  // arrive during sd_bus_call are queued, not dispatched, so watch_ holds the id before WatchFired
  // compares it.
  const bool added = call && sd_bus_message_append(call, "t", std::uint64_t{seconds} * 1000) >= 0 &&
                     sd_bus_call(bus, call, 0, &error, &reply) >= 0 &&
                     sd_bus_message_read(reply, "u", &idle->watch_) >= 0;
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  if (!added) return nullptr;
  return idle;
}

TGnomeIdle::~TGnomeIdle() {
  // Goes before the bus, since the slot holds a reference to it.
  sd_bus_slot_unref(fired_);
  // The watch goes with the connection.
  sd_bus_flush_close_unref(bus_);
}

pollfd TGnomeIdle::Descriptor(std::optional<TClock::time_point>& until) {
  std::uint64_t usec = UINT64_MAX;
  // A due time of 0, given while messages are already queued, lies in the past, so the poll does
  // not wait.
  if (sd_bus_get_timeout(bus_, &usec) >= 0 && usec != UINT64_MAX) {
    // sd-bus counts on CLOCK_MONOTONIC, as the steady clock does.
    const TClock::time_point due{std::chrono::microseconds(usec)};
    if (!until || due < *until) until = due;
  }
  const int events = sd_bus_get_events(bus_);
  return {sd_bus_get_fd(bus_), static_cast<short>(events > 0 ? events : POLLIN), 0};
}

bool TGnomeIdle::Process() {
  int done = 0;
  // Each call handles one step at most, so it repeats until nothing is left (0) or the connection
  // fails (negative).
  while ((done = sd_bus_process(bus_, nullptr)) > 0) {
  }
  return done == 0;
}

int TGnomeIdle::WatchFired(sd_bus_message* message, void* data, sd_bus_error*) {
  TGnomeIdle& self = *static_cast<TGnomeIdle*>(data);
  std::uint32_t id = 0;
  if (sd_bus_message_read(message, "u", &id) < 0 || id != self.watch_ || self.asking_) return 0;
  sd_bus_message* call =
      MethodCall(self.bus_, SessionName, SessionPath, SessionName, "IsInhibited");
  // Time-out 0 means sd-bus's default; when that runs out the callback gets an error reply, so
  // asking_ is cleared then too.
  if (!call || sd_bus_message_append(call, "u", InhibitIdle) < 0 ||
      sd_bus_call_async(self.bus_, nullptr, call, InhibitedAnswered, &self, 0) < 0) {
    // Nobody to ask: nothing is inhibited.
    self.Idled();
  } else {
    self.asking_ = true;
  }
  sd_bus_message_unref(call);
  return 0;
}

int TGnomeIdle::InhibitedAnswered(sd_bus_message* reply, void* data, sd_bus_error*) {
  TGnomeIdle& self = *static_cast<TGnomeIdle*>(data);
  self.asking_ = false;
  // An int, not a bool: sd-bus writes a whole int for type "b".
  int inhibited = 0;
  // An error (no gnome-session on the bus) inhibits nothing.
  if (sd_bus_message_is_method_error(reply, nullptr) ||
      sd_bus_message_read(reply, "b", &inhibited) < 0 || !inhibited) {
    self.Idled();
  }
  return 0;
}

}  // namespace wayland
