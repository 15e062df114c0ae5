/* qm-wl-compositor: the case from the command line, the socket, the one
 * client, the report, and the answers it stops or withholds.
 *
 *   qm-wl-compositor SOCKET [--outputs N] [--mode WxH] [--scale N]
 *       [--output-version N] [--layer-size WxH] [--toplevel-size WxH]
 *       [--no-layer-shell] [--viewporter] [--fraction N] [--idle-notifier]
 *       [--seat-version N (0: no seat)]
 *       [--keymap-file BYTES] [--keymap-said BYTES] [--key-after-frames N]
 *       [--drop-keyboard-after-frames N] [--error-text TEXT]
 *       [--error-after-frames N] [--error-at-sync N] [--freeze-after-frames N]
 *       [--freeze-at-sync N] [--freeze-at-bind INTERFACE] [--close-at-sync N]
 *       [--hold-buffers]
 *
 * Its report (standard output), a line each: "listening", "client",
 * "sync N", "frame N surface ID WxH scale S viewport WxH" (the surface's
 * object, the buffer's size in pixels as wl_shm has it, the surface's
 * buffer scale, the viewport's destination or 0x0), "layer-surface N",
 * "toplevel", "keymap FILE SAID", "key",
 * "keyboard-dropped", "idle-notification", "error", "frozen", "closed",
 * "output-removed LEFT",
 * "client-gone". SIGUSR1 takes an output away. It ends when its client has
 * gone, or on SIGTERM. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "fake.h"

struct fake fake;

void report(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  fflush(stdout);
}

_Noreturn void freeze(void) {
  wl_display_flush_clients(fake.display);
  report("frozen");
  for (;;) pause();
}

static int request_dispatcher(const void *implementation, void *target, uint32_t opcode,
                              const struct wl_message *message, union wl_argument *args) {
  (void)opcode;
  struct wl_resource *resource = target;
  request_handler handler = (request_handler)implementation;
  if (handler) handler(resource, message->name, args);
  if (strcmp(message->name, "destroy") == 0 || strcmp(message->name, "release") == 0) {
    wl_resource_destroy(resource);
  }
  return 0;
}

struct wl_resource *make_resource(struct wl_client *client, const struct wl_interface *interface,
                                  uint32_t version, uint32_t id, request_handler handler,
                                  void *data, wl_resource_destroy_func_t destroy) {
  struct wl_resource *resource = wl_resource_create(client, interface, (int)version, id);
  if (resource == NULL) {
    wl_client_post_no_memory(client);
    return NULL;
  }
  wl_resource_set_dispatcher(resource, request_dispatcher, (const void *)handler, data, destroy);
  return resource;
}

struct size logical_size(void) {
  struct size size = fake.options.mode;
  if (fake.options.fraction > 0) {
    size.width = (int32_t)((int64_t)size.width * 120 / fake.options.fraction);
    size.height = (int32_t)((int64_t)size.height * 120 / fake.options.fraction);
  } else if (fake.options.scale > 0) {
    size.width /= fake.options.scale;
    size.height /= fake.options.scale;
  }
  return size;
}

/* --- the client's syncs: counted, and the answers held back or ended ----- */

/* The protocol error with the case's text, on `resource`; then the
 * compositor stops, its connection left open: closed with the client's
 * requests unread, the client would see ECONNRESET, and libwayland 1.23's
 * client then drops the events it had read with it, the error among them. */
static _Noreturn void post_error(struct wl_resource *resource) {
  wl_resource_post_error(resource, 0, "%s", fake.options.error_text);
  report("error");
  freeze();
}

static void close_client(void *data) {
  (void)data;
  if (fake.client == NULL) return;
  wl_client_flush(fake.client);
  report("closed");
  wl_client_destroy(fake.client);
}

static void logger(void *data, enum wl_protocol_logger_type direction,
                   const struct wl_protocol_logger_message *message) {
  (void)data;
  const struct options *o = &fake.options;
  /* wl_registry.bind(name, interface, version, id) */
  if (direction == WL_PROTOCOL_LOGGER_REQUEST && o->freeze_at_bind &&
      strcmp(wl_resource_get_class(message->resource), "wl_registry") == 0 &&
      strcmp(message->message->name, "bind") == 0 &&
      strcmp(message->arguments[1].s, o->freeze_at_bind) == 0) {
    freeze();
  }
  if (direction != WL_PROTOCOL_LOGGER_REQUEST ||
      strcmp(wl_resource_get_class(message->resource), "wl_display") != 0 ||
      strcmp(message->message->name, "sync") != 0) {
    return;
  }
  const int sync = ++fake.syncs;
  report("sync %d", sync);
  struct wl_event_loop *loop = wl_display_get_event_loop(fake.display);
  /* The logger runs before the request is answered. */
  if (sync == o->freeze_at_sync) freeze();
  if (sync == o->error_at_sync) post_error(wl_client_get_object(fake.client, 1));
  if (sync == o->close_at_sync) wl_event_loop_add_idle(loop, close_client, NULL);
}

void frame_committed(struct wl_resource *surface) {
  const struct options *o = &fake.options;
  if (fake.frames == 1) keyboard_enter(surface);
  if (fake.frames == o->key_after_frames) keyboard_key(30 /* KEY_A */);
  if (fake.frames == o->drop_keyboard_after_frames) keyboard_drop();
  if (fake.frames == o->error_after_frames) post_error(surface);
  if (fake.frames == o->freeze_after_frames) freeze();
}

/* --- the one client ------------------------------------------------------- */

static void client_gone(struct wl_listener *listener, void *data) {
  (void)data;
  wl_list_remove(&listener->link);
  fake.client = NULL;
  fake.keyboard = NULL;
  fake.seat = NULL;
  fake.focus = NULL;
  report("client-gone");
  /* Its one client has been and gone. */
  wl_display_terminate(fake.display);
}
static struct wl_listener client_gone_listener = {.notify = client_gone};

static void client_created(struct wl_listener *listener, void *data) {
  (void)listener;
  fake.client = data;
  wl_client_add_destroy_listener(fake.client, &client_gone_listener);
  report("client");
}
static struct wl_listener client_created_listener = {.notify = client_created};

/* --- the command line ------------------------------------------------------ */

static _Noreturn void usage(const char *what) {
  fprintf(stderr, "qm-wl-compositor: %s\n", what);
  exit(2);
}

static long number(const char *text) {
  char *end = NULL;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') usage("not a number");
  return value;
}

static struct size size_of(const char *text) {
  long long width = 0, height = 0;
  if (sscanf(text, "%lldx%lld", &width, &height) != 2) usage("not a size WxH");
  return (struct size){(int32_t)width, (int32_t)height};
}

static void parse(int argc, char **argv) {
  struct options *o = &fake.options;
  *o = (struct options){.outputs = 1, .mode = {1024, 768}, .scale = 1, .output_version = 3,
                        .layer_shell = true, .seat_version = 5, .keymap_file = -1,
                        .keymap_said = -1, .error_text = "an error"};
  if (argc < 2) usage("needs the socket's path");
  o->socket = argv[1];
  for (int i = 2; i < argc; ++i) {
    const char *name = argv[i];
    if (strcmp(name, "--no-layer-shell") == 0) { o->layer_shell = false; continue; }
    if (strcmp(name, "--viewporter") == 0) { o->viewporter = true; continue; }
    if (strcmp(name, "--hold-buffers") == 0) { o->hold_buffers = true; continue; }
    if (strcmp(name, "--idle-notifier") == 0) { o->idle_notifier = true; continue; }
    if (i + 1 >= argc) usage("an option needs a value");
    const char *value = argv[++i];
    if (strcmp(name, "--outputs") == 0) o->outputs = (int)number(value);
    else if (strcmp(name, "--mode") == 0) o->mode = size_of(value);
    else if (strcmp(name, "--scale") == 0) o->scale = (int32_t)number(value);
    else if (strcmp(name, "--output-version") == 0) o->output_version = (uint32_t)number(value);
    else if (strcmp(name, "--layer-size") == 0) { o->has_layer_size = true; o->layer_size = size_of(value); }
    else if (strcmp(name, "--toplevel-size") == 0) { o->has_toplevel_size = true; o->toplevel_size = size_of(value); }
    else if (strcmp(name, "--fraction") == 0) o->fraction = (uint32_t)number(value);
    else if (strcmp(name, "--seat-version") == 0) o->seat_version = (uint32_t)number(value);
    else if (strcmp(name, "--keymap-file") == 0) o->keymap_file = number(value);
    else if (strcmp(name, "--keymap-said") == 0) o->keymap_said = number(value);
    else if (strcmp(name, "--key-after-frames") == 0) o->key_after_frames = (int)number(value);
    else if (strcmp(name, "--drop-keyboard-after-frames") == 0) o->drop_keyboard_after_frames = (int)number(value);
    else if (strcmp(name, "--error-text") == 0) o->error_text = value;
    else if (strcmp(name, "--error-after-frames") == 0) o->error_after_frames = (int)number(value);
    else if (strcmp(name, "--error-at-sync") == 0) o->error_at_sync = (int)number(value);
    else if (strcmp(name, "--freeze-after-frames") == 0) o->freeze_after_frames = (int)number(value);
    else if (strcmp(name, "--freeze-at-sync") == 0) o->freeze_at_sync = (int)number(value);
    else if (strcmp(name, "--freeze-at-bind") == 0) o->freeze_at_bind = value;
    else if (strcmp(name, "--close-at-sync") == 0) o->close_at_sync = (int)number(value);
    else usage("unknown option");
  }
}

static int listening_socket(const char *path) {
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  if (strlen(path) >= sizeof address.sun_path) usage("the socket's path is too long");
  strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(path);
  if (fd < 0 || bind(fd, (struct sockaddr *)&address, sizeof address) != 0 || listen(fd, 8) != 0) {
    perror("qm-wl-compositor: the socket");
    exit(1);
  }
  return fd;
}

int main(int argc, char **argv) {
  parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  fake.display = wl_display_create();
  if (wl_display_add_socket_fd(fake.display, listening_socket(fake.options.socket)) != 0) {
    perror("qm-wl-compositor: wl_display_add_socket_fd");
    return 1;
  }
  wl_display_add_client_created_listener(fake.display, &client_created_listener);
  wl_display_add_protocol_logger(fake.display, logger, NULL);
  wl_display_init_shm(fake.display);
  add_surface_globals();
  add_shell_globals();
  add_seat_global();
  add_output_globals();
  report("listening");
  wl_display_run(fake.display);
  return 0;
}
