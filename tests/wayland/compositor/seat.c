/* The fake compositor's outputs and seat: each output's geometry, mode,
 * scale and done as its version has them, one taken away at each SIGUSR1;
 * a seat with a keyboard whose
 * keymap (us, from xkbcommon) is sent in a file of the case's size with
 * the case's size said, and which enters the first surface shown. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include "fake.h"

/* --- outputs ------------------------------------------------------------------ */

static void bind_output(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  struct wl_resource *output =
      make_resource(client, &wl_output_interface, version, id, NULL, NULL, NULL);
  const struct options *o = &fake.options;
  wl_output_send_geometry(output, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Quellmoor",
                          "fake", WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, o->mode.width,
                      o->mode.height, 60000);
  /* Scale and done came with version 2 of wl_output, so a client bound at version 1 gets only the
     geometry and the mode. Done goes last because it closes the batch of properties. */
  if (version >= 2) {
    wl_output_send_scale(output, o->scale);
    wl_output_send_done(output);
  }
}

static struct wl_global **outputs;
static int outputs_left;

/* SIGUSR1 takes the first output left away. */
static int remove_output(int number, void *data) {
  (void)number;
  (void)data;
  /* A slot is NULL once its output is gone, so each signal takes the lowest index still filled.
     With --outputs 2 the first signal reports "output-removed 1", the second "output-removed 0",
     and a third finds nothing and reports nothing. */
  for (int i = 0; i < fake.options.outputs; ++i) {
    if (outputs[i] == NULL) continue;
    /* This withdraws the announcement but does not destroy the global, so a bind the client had
       already sent still finds it instead of ending in a protocol error. */
    wl_global_remove(outputs[i]);
    outputs[i] = NULL;
    report("output-removed %d", --outputs_left);
    break;
  }
  return 0;
}

void add_output_globals(void) {
  outputs = calloc((size_t)fake.options.outputs, sizeof *outputs);
  for (int i = 0; i < fake.options.outputs; ++i) {
    outputs[i] = wl_global_create(fake.display, &wl_output_interface,
                                  (int)fake.options.output_version, NULL, bind_output);
  }
  outputs_left = fake.options.outputs;
  /* The event loop delivers the signal as an ordinary dispatch, not in signal context, so
     remove_output may call libwayland and stdio. */
  wl_event_loop_add_signal(wl_display_get_event_loop(fake.display), SIGUSR1, remove_output, NULL);
}

/* --- the keyboard -------------------------------------------------------------- */

static int keymap_file(long *said) {
  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const struct xkb_rule_names names = {.layout = "us"};
  struct xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, 0);
  char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  if (text == NULL) {
    fprintf(stderr, "qm-wl-compositor: xkbcommon gives no keymap\n");
    exit(1);
  }
  /* The closing NUL is counted, as wl_keyboard's keymap size expects for this text format. */
  const long own = (long)strlen(text) + 1;
  /* A negative option means it was not given, so 0 is a real choice: an empty file. The file's
     size and the size said are chosen apart and may disagree. */
  const long size = fake.options.keymap_file >= 0 ? fake.options.keymap_file : own;
  *said = fake.options.keymap_said >= 0 ? fake.options.keymap_said : own;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  /* ftruncate sets the length first, and the write stops at the smaller of the two sizes. With
     --keymap-file 100 the file holds the first 100 bytes of the text; with a size above the text's
     own, the rest reads as zeros. */
  if (fd < 0 || ftruncate(fd, size) != 0 ||
      write(fd, text, (size_t)(size < own ? size : own)) < 0) {
    perror("qm-wl-compositor: the keymap's file");
    exit(1);
  }
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  report("keymap %ld %ld", size, *said);
  return fd;
}

/* The comparison matters when the client has asked for a second keyboard: the end of the older one
   must not clear the pointer to the newer. */
static void keyboard_gone(struct wl_resource *resource) {
  if (fake.keyboard == resource) fake.keyboard = NULL;
}

/* Does nothing without a keyboard or while a surface already has the focus. frame_committed calls
   it at the first frame alone, so a keyboard asked for later gets no enter. */
void keyboard_enter(struct wl_resource *surface) {
  if (fake.keyboard == NULL || fake.focus != NULL) return;
  fake.focus = surface;
  struct wl_array keys;
  /* Left empty: no key is held down at enter. An array that was only initialised owns no memory,
     so there is nothing to release. */
  wl_array_init(&keys);
  wl_keyboard_send_enter(fake.keyboard, ++fake.serial, surface, &keys);
  wl_keyboard_send_modifiers(fake.keyboard, ++fake.serial, 0, 0, 0, 0);
}

/* Sends a whole tap, pressed at time 0 and released at time 1, each event with its own serial. The
   key is an evdev code, not an xkb keycode, which is 8 higher. */
void keyboard_key(uint32_t key) {
  if (fake.keyboard == NULL) return;
  wl_keyboard_send_key(fake.keyboard, ++fake.serial, 0, key, WL_KEYBOARD_KEY_STATE_PRESSED);
  wl_keyboard_send_key(fake.keyboard, ++fake.serial, 1, key, WL_KEYBOARD_KEY_STATE_RELEASED);
  report("key");
}

/* Only the capability is withdrawn; the client's wl_keyboard object lives until the client
   releases it. With the pointer cleared, later calls to keyboard_enter and keyboard_key return
   early, and keyboard_gone then finds no match. */
void keyboard_drop(void) {
  if (fake.seat == NULL) return;
  wl_seat_send_capabilities(fake.seat, 0);
  fake.keyboard = NULL;
  fake.focus = NULL;
  report("keyboard-dropped");
}

/* --- the seat ---------------------------------------------------------------------- */

static void seat_request(struct wl_resource *resource, const char *request,
                         union wl_argument *args) {
  struct wl_client *client = wl_resource_get_client(resource);
  const uint32_t version = (uint32_t)wl_resource_get_version(resource);
  if (strcmp(request, "get_keyboard") == 0) {
    fake.keyboard =
        make_resource(client, &wl_keyboard_interface, version, args[0].n, NULL, NULL, keyboard_gone);
    long said = 0;
    const int fd = keymap_file(&said);
    wl_keyboard_send_keymap(fake.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)said);
    /* libwayland duplicates the descriptor when it queues the event, so this copy is ours to
       close. */
    close(fd);
    /* repeat_info exists from version 4 on. A rate of 0 turns key repeat off, so one tap stays one
       key for the client. */
    if (version >= 4) wl_keyboard_send_repeat_info(fake.keyboard, 0, 0);
  } else if (strcmp(request, "get_pointer") == 0) {
    make_resource(client, &wl_pointer_interface, version, args[0].n, NULL, NULL, NULL);
  } else if (strcmp(request, "get_touch") == 0) {
    make_resource(client, &wl_touch_interface, version, args[0].n, NULL, NULL, NULL);
  }
}

/* As in keyboard_gone, only the seat bound last clears the pointer; keyboard_drop then has nothing
   to tell. */
static void seat_gone(struct wl_resource *resource) {
  if (fake.seat == resource) fake.seat = NULL;
}

static void bind_seat(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  fake.seat = make_resource(client, &wl_seat_interface, version, id, seat_request, NULL, seat_gone);
  wl_seat_send_capabilities(fake.seat, WL_SEAT_CAPABILITY_KEYBOARD);
  if (version >= 2) wl_seat_send_name(fake.seat, "seat0");
}

void add_seat_global(void) {
  /* Version 0 stands for no seat at all: the global is never announced. */
  if (fake.options.seat_version > 0) {
    wl_global_create(fake.display, &wl_seat_interface, (int)fake.options.seat_version, NULL,
                     bind_seat);
  }
}
