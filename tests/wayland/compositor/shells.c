/* The fake compositor's shells: wlr-layer-shell, whose surfaces are
 * configured at their first commit with the case's layer size (the output's
 * size in surface coordinates unless given), and xdg-shell, whose toplevels
 * are configured full screen with the case's toplevel size; and an idle
 * notifier where asked, which tells of no idle time. */
#define _GNU_SOURCE
#include <string.h>

#include "fake.h"
#include "ext-idle-notify-v1-server-protocol.h"
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

/* --- wlr-layer-shell ------------------------------------------------------------ */

static void layer_committed(struct surface *surface) {
  /* Set once and not reset when the role goes, so a surface gets one configure however often it
     commits. */
  if (surface->configured) return;
  surface->configured = true;
  /* Without a given size the output's logical size is used: mode 1024x768 at scale 2 gives
     512x384, and at fraction 180 gives 682x512, the division rounding down. */
  const struct size size = fake.options.has_layer_size ? fake.options.layer_size : logical_size();
  zwlr_layer_surface_v1_send_configure(surface->role, ++fake.serial, (uint32_t)size.width,
                                       (uint32_t)size.height);
}

/* Clearing the commit hook along with the role keeps a later commit of the same surface from
   sending a configure to a destroyed object. The comparison leaves a newer role alone. */
static void layer_surface_gone(struct wl_resource *resource) {
  struct surface *surface = wl_resource_get_user_data(resource);
  if (surface && surface->role == resource) {
    surface->role = NULL;
    surface->committed = NULL;
  }
}

static void layer_shell_request(struct wl_resource *resource, const char *request,
                                union wl_argument *args) {
  if (strcmp(request, "get_layer_surface") != 0) return;
  /* The arguments follow the protocol's order: args[0] is the new object's id, args[1] the
     wl_surface that takes the role. */
  struct surface *surface = surface_of((struct wl_resource *)args[1].o);
  surface->role = make_resource(wl_resource_get_client(resource), &zwlr_layer_surface_v1_interface,
                                (uint32_t)wl_resource_get_version(resource), args[0].n, NULL,
                                surface, layer_surface_gone);
  /* From here surface_request calls the hook at each commit, before it looks at the buffer. */
  surface->committed = layer_committed;
  report("layer-surface %d", ++fake.layer_surfaces);
}

static void bind_layer_shell(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  make_resource(client, &zwlr_layer_shell_v1_interface, version, id, layer_shell_request, NULL,
                NULL);
}

/* --- xdg-shell --------------------------------------------------------------------- */

static void xdg_committed(struct surface *surface) {
  /* A commit made before get_toplevel leaves configured false, so the first commit after the
     toplevel exists still gets its configure. */
  if (surface->configured || surface->toplevel == NULL) return;
  surface->configured = true;
  const struct size size =
      fake.options.has_toplevel_size ? fake.options.toplevel_size : logical_size();
  struct wl_array states;
  wl_array_init(&states);
  *(uint32_t *)wl_array_add(&states, sizeof(uint32_t)) = XDG_TOPLEVEL_STATE_FULLSCREEN;
  /* The toplevel's size and states must go before xdg_surface's configure, which closes the
     sequence and carries the serial the client acknowledges. */
  xdg_toplevel_send_configure(surface->toplevel, size.width, size.height, &states);
  wl_array_release(&states);
  xdg_surface_send_configure(surface->role, ++fake.serial);
}

/* Serves both the xdg_surface and its toplevel, which share the surface as user data, and tells
   them apart by comparing pointers. When only the toplevel goes, the hook stays, and xdg_committed
   returns early while there is no toplevel. */
static void role_gone(struct wl_resource *resource) {
  struct surface *surface = wl_resource_get_user_data(resource);
  if (surface == NULL) return;
  if (surface->toplevel == resource) surface->toplevel = NULL;
  if (surface->role == resource) {
    surface->role = NULL;
    surface->committed = NULL;
  }
}

static void xdg_surface_request(struct wl_resource *resource, const char *request,
                                union wl_argument *args) {
  struct surface *surface = wl_resource_get_user_data(resource);
  /* Other requests, such as ack_configure, are accepted and have no effect here; a destroy is
     completed by the dispatcher that make_resource installs. */
  if (strcmp(request, "get_toplevel") == 0) {
    surface->toplevel = make_resource(wl_resource_get_client(resource), &xdg_toplevel_interface,
                                      (uint32_t)wl_resource_get_version(resource), args[0].n,
                                      NULL, surface, role_gone);
    report("toplevel");
  }
}

static void wm_base_request(struct wl_resource *resource, const char *request,
                            union wl_argument *args) {
  /* Only get_xdg_surface is answered. The new object gets its own handler, since the toplevel is
     asked for through it and not through the wm_base. */
  if (strcmp(request, "get_xdg_surface") != 0) return;
  struct surface *surface = surface_of((struct wl_resource *)args[1].o);
  surface->role = make_resource(wl_resource_get_client(resource), &xdg_surface_interface,
                                (uint32_t)wl_resource_get_version(resource), args[0].n,
                                xdg_surface_request, surface, role_gone);
  surface->committed = xdg_committed;
}

static void bind_wm_base(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  make_resource(client, &xdg_wm_base_interface, version, id, wm_base_request, NULL, NULL);
}

/* --- ext-idle-notify: offered, never idle ---------------------------------- */

static void idle_notifier_request(struct wl_resource *resource, const char *request,
                                  union wl_argument *args) {
  if (strcmp(request, "get_idle_notification") != 0) return;
  /* The timeout asked for is not read and no idled event is ever sent. The object needs no
     handler, as the shared dispatcher destroys it on request. */
  make_resource(wl_resource_get_client(resource), &ext_idle_notification_v1_interface, 1,
                args[0].n, NULL, NULL, NULL);
  report("idle-notification");
}

static void bind_idle_notifier(struct wl_client *client, void *data, uint32_t version,
                               uint32_t id) {
  (void)data;
  make_resource(client, &ext_idle_notifier_v1_interface, version, id, idle_notifier_request,
                NULL, NULL);
}

void add_shell_globals(void) {
  if (fake.options.idle_notifier) {
    wl_global_create(fake.display, &ext_idle_notifier_v1_interface, 1, NULL, bind_idle_notifier);
  }
  /* The two shells exclude each other: xdg-shell is offered only with --no-layer-shell, so a
     client that prefers layer-shell has to fall back to a toplevel. The idle notifier is
     independent of that choice. */
  if (fake.options.layer_shell) {
    wl_global_create(fake.display, &zwlr_layer_shell_v1_interface, 4, NULL, bind_layer_shell);
  } else {
    wl_global_create(fake.display, &xdg_wm_base_interface, 1, NULL, bind_wm_base);
  }
}
