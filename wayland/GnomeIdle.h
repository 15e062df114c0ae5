// TGnomeIdle: GNOME's idle time, where Mutter offers no Wayland idle
// protocol: an idle watch of Mutter's idle monitor on the session bus
// (org.gnome.Mutter.IdleMonitor), which fires each time the seat has been
// idle for its interval. A fire counts unless gnome-session says idle is
// inhibited (IsInhibited with its idle flag: a video player, a
// presentation); then the next fire, after the next input and interval,
// is waited for. Where gnome-session is not on the bus, nothing is
// inhibited.
//
// Talks D-Bus through sd-bus (libsystemd), whose connection is one
// descriptor and one time-out that the program's poll waits on, with
// nothing of its own running beside it.
// Deliberately does not: start gnome-session or Mutter by D-Bus
// activation, or block the loop on an answer.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>

#include "wayland/IdleSource.h"

namespace wayland {

class TGnomeIdle final : public TIdleSource {
 public:
  // The watch set on the session bus's idle monitor; none where there is
  // no session bus or no Mutter on it.
  static std::unique_ptr<TGnomeIdle> Connect(unsigned seconds);
  ~TGnomeIdle() override;
  TGnomeIdle(const TGnomeIdle&) = delete;
  TGnomeIdle& operator=(const TGnomeIdle&) = delete;

  pollfd Descriptor(std::optional<TClock::time_point>& until) override;
  bool Process() override;

 private:
  explicit TGnomeIdle(sd_bus* bus) : bus_(bus) {}
  static int WatchFired(sd_bus_message* message, void* data, sd_bus_error*);
  static int InhibitedAnswered(sd_bus_message* reply, void* data, sd_bus_error*);

  sd_bus* bus_;
  sd_bus_slot* fired_ = nullptr;
  bool asking_ = false;  // IsInhibited, while its answer is awaited
  std::uint32_t watch_ = 0;
};

}  // namespace wayland
