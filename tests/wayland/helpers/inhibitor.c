/* qm-wl-inhibitor: a visible window that holds an idle inhibitor (the
 * idle-inhibit protocol), as a video player does, until it is ended. It
 * prints "inhibiting" once its window is shown with the inhibitor on it;
 * exits 1 when the compositor offers no idle inhibitor. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* Binds what it needs from the registry, gives a surface the toplevel role, waits for the first
   configure, then shows one shared-memory buffer of a single colour. The callbacks run only while
   main dispatches events, and they hand their results to main through these file-level variables,
   which start null or zero. */
static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;
static struct zwp_idle_inhibit_manager_v1 *inhibit_manager;
static int configured;

static void global(void *data, struct wl_registry *registry, uint32_t name,
                   const char *interface, uint32_t version) {
  (void)data;
  (void)version;
  /* Each global is bound at version 1, so the listener tables below need only the events of that
     version. */
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void *data, struct xdg_wm_base *base, uint32_t serial) {
  (void)data;
  /* The serial must go back unchanged; a compositor may treat a client that leaves pings
     unanswered as hung. */
  xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void *data, struct xdg_surface *surface, uint32_t serial) {
  (void)data;
  /* xdg-shell wants the configure acknowledged before the commit that first attaches a buffer. */
  xdg_surface_ack_configure(surface, serial);
  configured = 1;
}

static const struct xdg_surface_listener surface_listener = {surface_configure};

int main(void) {
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "qm-wl-inhibitor: no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* Returns once the announcements of the existing globals have been handled, so a pointer still
     null afterwards means the global was not offered. */
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base || !inhibit_manager) {
    fprintf(stderr, "qm-wl-inhibitor: the compositor offers no idle inhibitor or no xdg-shell\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  struct wl_surface *surface = wl_compositor_create_surface(compositor);
  struct xdg_surface *xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, NULL);
  struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_set_title(toplevel, "inhibitor");
  /* This commit carries no buffer on purpose: it asks for the first configure, and attaching a
     buffer earlier is a protocol error. */
  wl_surface_commit(surface);
  while (!configured && wl_display_dispatch(display) >= 0) {
  }
  /* Four bytes a pixel: a stride of 1280 and 307200 bytes in all. */
  const int width = 320, height = 240, stride = width * 4;
  int fd = memfd_create("inhibitor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, stride * height) < 0) return 1;
  uint32_t *pixels = mmap(NULL, stride * height, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  for (int i = 0; i < width * height; ++i) pixels[i] = 0xffc08040;
  struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, stride * height);
  struct wl_buffer *buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  /* Requested before the buffer's commit, so the window never appears without it. The returned
     object is not kept; it lasts as long as the connection. */
  zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager, surface);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, width, height);
  wl_surface_commit(surface);
  /* Waits until the compositor has processed the commit, so the line printed next holds true. */
  wl_display_roundtrip(display);
  printf("inhibiting\n");
  /* Into a pipe stdout is fully buffered, and the loop below would leave the line unseen. */
  fflush(stdout);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
