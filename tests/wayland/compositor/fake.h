/* qm-wl-compositor: a compositor of the tests' own, on libwayland-server,
 * that plays one odd case of what a compositor may send (see main.c for
 * its options) and reports what its one client does, a line at a time on
 * standard output, for the tests to read.
 *
 * Does: offer just what quellmoor-wayland and Mesa's EGL for llvmpipe need
 * to draw (wl_compositor, wl_shm, outputs, a seat with a keyboard,
 * wlr-layer-shell or xdg-shell, the viewporter and fractional scale where
 * asked), read the size of each buffer attached, release it at once and
 * answer each frame callback at the commit.
 * Deliberately does not: show anything, composite, or serve more than what
 * the program asks for; a request it does not know is taken and ignored. */
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <wayland-server.h>

struct size {
  int32_t width, height;
};

/* The case, from the command line. */
struct options {
  const char *socket;               /* the listening socket's path */
  int outputs;                      /* outputs offered */
  struct size mode;                 /* each output's mode, in pixels */
  int32_t scale;                    /* each output's wl_output.scale */
  uint32_t output_version;          /* wl_output's version offered */
  bool has_layer_size;              /* a layer surface's configure size given */
  struct size layer_size;           /* else the output's size in surface coordinates */
  bool has_toplevel_size;           /* an xdg toplevel's configure size given */
  struct size toplevel_size;
  bool layer_shell;                 /* wlr-layer-shell offered; xdg-shell always is */
  bool viewporter;                  /* wp_viewporter offered */
  bool idle_notifier;               /* ext_idle_notifier_v1 offered (never idles) */
  uint32_t fraction;                /* a fractional scale in 120ths offered (with the
                                       viewporter); 0: none */
  uint32_t seat_version;            /* 0: no seat */
  long keymap_file, keymap_said;    /* the keymap file's size, and the size said; -1: the
                                       keymap's own */
  int key_after_frames;             /* a key ('a') pressed after so many frames; 0: none */
  int drop_keyboard_after_frames;   /* the seat's keyboard taken away after so many */
  int error_after_frames;           /* a protocol error with error_text after so many */
  int error_at_sync;                /* ... or at the client's Nth wl_display.sync */
  const char *error_text;
  int freeze_after_frames;          /* stops answering after so many frames, each
                                       frame callback answered first */
  int freeze_at_sync;               /* stops answering at the client's Nth sync */
  const char *freeze_at_bind;       /* ... or when it binds this interface */
  int close_at_sync;                /* closes the connection after answering the Nth */
  bool hold_buffers;                /* never releases a buffer */
};

struct fake {
  struct wl_display *display;
  struct options options;
  struct wl_client *client;         /* the one client */
  int syncs;                        /* the client's wl_display.sync requests */
  int frames;                       /* commits with a buffer */
  int layer_surfaces;
  struct wl_resource *keyboard;     /* the client's wl_keyboard, if any */
  struct wl_resource *seat;
  struct wl_resource *focus;        /* the surface the keyboard entered */
  uint32_t serial;
};

extern struct fake fake;

/* One line of the report, flushed at once. */
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Stops answering for good: what was sent so far is flushed first. */
_Noreturn void freeze(void);

/* One wl_surface of the client. */
struct surface {
  struct wl_resource *resource;
  struct wl_resource *pending_buffer;   /* attached, not yet committed */
  struct wl_listener buffer_gone;       /* the pending buffer destroyed first */
  int32_t pending_scale, scale;
  struct size destination;              /* the viewport's; 0x0 without one */
  struct wl_list callbacks;             /* frame callbacks asked for since the last commit */
  /* Its role: a layer surface, or an xdg surface with its toplevel; told at
     each commit, before the buffer is taken. */
  void (*committed)(struct surface *surface);
  struct wl_resource *role, *toplevel;
  bool configured;
};

struct surface *surface_of(struct wl_resource *resource);

/* Each file's globals, and what happens after a frame. */
void add_surface_globals(void);
void add_shell_globals(void);
void add_seat_global(void);
void add_output_globals(void);
void frame_committed(struct wl_resource *surface);
/* The seat's keyboard enters `surface`, the first surface shown. */
void keyboard_enter(struct wl_resource *surface);
void keyboard_key(uint32_t key);
void keyboard_drop(void);
/* The size in surface coordinates a new layer surface or toplevel is
 * configured with. */
struct size logical_size(void);

/* A request handler for objects whose requests the fake takes one by name. */
typedef void (*request_handler)(struct wl_resource *resource, const char *request,
                                union wl_argument *args);
struct wl_resource *make_resource(struct wl_client *client, const struct wl_interface *interface,
                                  uint32_t version, uint32_t id, request_handler handler,
                                  void *data, wl_resource_destroy_func_t destroy);
