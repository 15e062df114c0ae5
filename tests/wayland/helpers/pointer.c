/* qm-wl-pointer: moves and clicks a virtual pointer (the wlr virtual-pointer
 * protocol), as a person's mouse would, for the tests:
 *   qm-wl-pointer [motion DX DY | button left|right|middle | wait MS]...
 * runs the steps in turn and exits 0; 1 when the compositor offers no
 * virtual pointer. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

/* Turns the argument list into virtual-pointer requests, one step after another on a single
   connection. The registry callback fills these two variables during main's first roundtrip, and
   main then creates the pointer from them. Each step ends with a roundtrip, so the compositor has
   processed it before the next begins. */
static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct wl_seat *seat;

static void global(void *data, struct wl_registry *registry, uint32_t name,
                   const char *interface, uint32_t version) {
  (void)data;
  (void)version;
  /* With several seats, the first one announced is kept. */
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

/* Monotonic, so setting the wall clock cannot turn event times back; the 32-bit value wraps after
   about 49.7 days. */
static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(int argc, char **argv) {
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "qm-wl-pointer: no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  /* Only the manager is required, since the protocol accepts a null seat. */
  if (!manager) {
    fprintf(stderr, "qm-wl-pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1 *pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  for (int i = 1; i < argc; ++i) {
    /* The bounds check sends a step that lacks its arguments to the error branch, which exits 2;
       the steps before it have already taken effect. */
    if (strcmp(argv[i], "motion") == 0 && i + 2 < argc) {
      /* wl_fixed_t keeps 8 fractional bits, so a DX of 5 is sent as 1280. */
      zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_int(atoi(argv[i + 1])),
                                     wl_fixed_from_int(atoi(argv[i + 2])));
      /* A frame marks the end of a group of pointer events that belong together. */
      zwlr_virtual_pointer_v1_frame(pointer);
      /* Skips DX and DY; the loop's own increment then reaches the next step. */
      i += 2;
    } else if (strcmp(argv[i], "button") == 0 && i + 1 < argc) {
      const char *which = argv[++i];
      /* A name other than right or middle presses the left button. */
      uint32_t button = strcmp(which, "right") == 0    ? BTN_RIGHT
                        : strcmp(which, "middle") == 0 ? BTN_MIDDLE
                                                       : BTN_LEFT;
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      /* The press is processed before the release is sent, so the two arrive as separate events. */
      wl_display_roundtrip(display);
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(argv[i], "wait") == 0 && i + 1 < argc) {
      wl_display_roundtrip(display);
      struct timespec t = {0, 0};
      long ms = atol(argv[++i]);
      /* Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns. */
      t.tv_sec = ms / 1000;
      t.tv_nsec = (ms % 1000) * 1000000L;
      nanosleep(&t, NULL);
    } else {
      fprintf(stderr, "qm-wl-pointer: cannot read step %s\n", argv[i]);
      return 2;
    }
    wl_display_roundtrip(display);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  /* Requests are buffered on the client side, so this sends the destroy before the connection
     closes. */
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
