/*
 * Picks the session's idle source and wraps the two Wayland ones. Each wrapper asks for its
 * protocol object in the constructor and hands libwayland `this` with a static listener; the idle
 * event then sets the flag TakeIdle reads. These events come over the compositor's connection, so
 * the wrappers keep the base's Descriptor and Process.
 */
#include "wayland/IdleSource.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "wayland/GnomeIdle.h"

namespace wayland {

namespace {

// ext-idle-notify-v1: `idled` when the seat has been idle for the time
// asked (the compositor's idle inhibitors keep it from coming).
class TIdleNotification final : public TIdleSource {
 public:
  TIdleNotification(TWaylandClient& client, unsigned seconds)
      : notification_(ext_idle_notifier_v1_get_idle_notification(
            client.IdleNotifier(), seconds * 1000u, client.Seat())) {
    // Static because libwayland keeps the pointer, not a copy. `resumed` does nothing but has to
    // be set: libwayland aborts on an event whose handler is null.
    static const ext_idle_notification_v1_listener listener = {
        .idled = [](void* data, ext_idle_notification_v1*) {
          static_cast<TIdleNotification*>(data)->Idled();
        },
        .resumed = [](void*, ext_idle_notification_v1*) {},
    };
    ext_idle_notification_v1_add_listener(notification_, &listener, this);
  }
  ~TIdleNotification() override { ext_idle_notification_v1_destroy(notification_); }
  TIdleNotification(const TIdleNotification&) = delete;
  TIdleNotification& operator=(const TIdleNotification&) = delete;

 private:
  ext_idle_notification_v1* notification_;
};

// KDE's idle protocol, the same events under other names.
class TKdeIdleTimeout final : public TIdleSource {
 public:
  TKdeIdleTimeout(TWaylandClient& client, unsigned seconds)
      : timeout_(org_kde_kwin_idle_get_idle_timeout(client.KdeIdle(), client.Seat(),
                                                    seconds * 1000u)) {
    static const org_kde_kwin_idle_timeout_listener listener = {
        .idle = [](void* data, org_kde_kwin_idle_timeout*) {
          static_cast<TKdeIdleTimeout*>(data)->Idled();
        },
        .resumed = [](void*, org_kde_kwin_idle_timeout*) {},
    };
    org_kde_kwin_idle_timeout_add_listener(timeout_, &listener, this);
  }
  // No event reaches `this` once the proxy is gone; that has to happen before the display is
  // disconnected.
  ~TKdeIdleTimeout() override { org_kde_kwin_idle_timeout_release(timeout_); }
  TKdeIdleTimeout(const TKdeIdleTimeout&) = delete;
  TKdeIdleTimeout& operator=(const TKdeIdleTimeout&) = delete;

 private:
  org_kde_kwin_idle_timeout* timeout_;
};

}  // namespace

std::unique_ptr<TIdleSource> MakeIdleSource(TWaylandClient& client, unsigned seconds) {
  // Both protocols ask about a seat, so without one even an offered notifier is passed over and
  // the session bus is tried. Null comes back when that fails too.
  if (client.Seat() && client.IdleNotifier()) {
    return std::make_unique<TIdleNotification>(client, seconds);
  }
  if (client.Seat() && client.KdeIdle()) return std::make_unique<TKdeIdleTimeout>(client, seconds);
  return TGnomeIdle::Connect(seconds);
}

}  // namespace wayland
