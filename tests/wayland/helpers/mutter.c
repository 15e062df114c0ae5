/* qm-wl-mutter: the tests' hands and eyes on a headless Mutter, through its
 * D-Bus interfaces on the session bus (DBUS_SESSION_BUS_ADDRESS), on one
 * connection held for the helper's life, since Mutter ends a remote-desktop
 * or screen-cast session with the connection that made it. It reads one
 * command a line on standard input and answers each with one line:
 *
 *   keyboard          a remote-desktop session started: a keyboard on the
 *                     seat from now on -> "ok"
 *   key CODE          the evdev key CODE pressed and released -> "ok"
 *   cast NAME...      a screen-cast session of the monitors NAME (Meta-0,
 *                     ...), without the cursor, started -> "NAME=NODE ...",
 *                     the PipeWire node of each
 *   virtual           a screen-cast session of a new virtual monitor (Mutter
 *                     adds it once a consumer takes up the stream, at the
 *                     size it asks for) -> its PipeWire node
 *   unvirtual         that session stopped: the monitor gone -> "ok"
 *   owned NAME        whether NAME has an owner on the bus: "true", "false"
 *   inhibited         gnome-session's answer to IsInhibited(idle):
 *                     "true", "false", or "none" when it is not on the bus
 *
 * A command that fails answers "error: " and why.
 *
 * "qm-wl-mutter stand-in" is a stand-in for gnome-session instead: it owns
 * org.gnome.SessionManager and answers IsInhibited with true for idle (8),
 * without the InhibitedActions property through which Mutter itself holds
 * its idle watches back, so that only its clients see idle inhibited. It
 * prints "ok" once it owns the name, and serves until it is ended. */
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <time.h>

#define RD "org.gnome.Mutter.RemoteDesktop"
#define SC "org.gnome.Mutter.ScreenCast"
#define MAX_STREAMS 8

static sd_bus *bus;
static char remote[256];

static struct {
  char name[64];
  char path[256];
  unsigned node;
} streams[MAX_STREAMS];
static int stream_count;

static void answer_error(const char *what, const sd_bus_error *error, int r) {
  printf("error: %s: %s\n", what, error && error->message ? error->message : strerror(-r));
}

static int call_path(const char *dest, const char *path, const char *iface, const char *member,
                     char *out, size_t size, const char *types, ...) {
  sd_bus_message *m = NULL, *reply = NULL;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int r = sd_bus_message_new_method_call(bus, &m, dest, path, iface, member);
  if (r >= 0 && types) {
    va_list ap;
    va_start(ap, types);
    r = sd_bus_message_appendv(m, types, ap);
    va_end(ap);
  }
  if (r >= 0) r = sd_bus_call(bus, m, 10 * 1000000ull, &error, &reply);
  if (r >= 0 && out) {
    const char *value = NULL;
    r = sd_bus_message_read(reply, "o", &value);
    if (r >= 0) snprintf(out, size, "%s", value);
  }
  if (r < 0) answer_error(member, &error, r);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(m);
  return r;
}

static int stream_added(sd_bus_message *m, void *data, sd_bus_error *error) {
  (void)data;
  (void)error;
  const char *path = sd_bus_message_get_path(m);
  unsigned node = 0;
  if (!path || sd_bus_message_read(m, "u", &node) < 0) return 0;
  for (int i = 0; i < stream_count && i < MAX_STREAMS; ++i)
    if (strncmp(streams[i].path, path, sizeof streams[i].path) == 0) streams[i].node = node;
  return 0;
}

static int all_nodes(int from) {
  for (int i = from; i < stream_count; ++i)
    if (!streams[i].node) return 0;
  return 1;
}

/* Whether the streams from `from` on have their nodes, within 30 s. */
static int wait_nodes(int from) {
  const time_t deadline = time(NULL) + 30;
  while (!all_nodes(from) && time(NULL) < deadline) {
    if (sd_bus_process(bus, NULL) > 0) continue;
    sd_bus_wait(bus, 1000000);
  }
  if (!all_nodes(from)) printf("error: no PipeWire stream within 30 s\n");
  return all_nodes(from);
}

static void cast(char *names) {
  char session[256];
  int from = stream_count;
  if (call_path(SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession", session,
                sizeof session, "a{sv}", 0) < 0)
    return;
  for (char *name = strtok(names, " \n"); name; name = strtok(NULL, " \n")) {
    if (stream_count == MAX_STREAMS) {
      printf("error: too many streams\n");
      return;
    }
    snprintf(streams[stream_count].name, sizeof streams[stream_count].name, "%s", name);
    if (call_path(SC, session, SC ".Session", "RecordMonitor", streams[stream_count].path,
                  sizeof streams[stream_count].path, "sa{sv}", name, 1, "cursor-mode", "u", 0) < 0)
      return;
    streams[stream_count++].node = 0;
  }
  if (call_path(SC, session, SC ".Session", "Start", NULL, 0, NULL) < 0) return;
  if (!wait_nodes(from)) return;
  for (int i = from; i < stream_count; ++i)
    printf("%s%s=%u", i > from ? " " : "", streams[i].name, streams[i].node);
  printf("\n");
}

static char virtual_session[256];

static void virtual_monitor(void) {
  int from = stream_count;
  if (stream_count == MAX_STREAMS) {
    printf("error: too many streams\n");
    return;
  }
  if (call_path(SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession", virtual_session,
                sizeof virtual_session, "a{sv}", 0) < 0 ||
      call_path(SC, virtual_session, SC ".Session", "RecordVirtual", streams[stream_count].path,
                sizeof streams[stream_count].path, "a{sv}", 1, "cursor-mode", "u", 0) < 0)
    return;
  snprintf(streams[stream_count].name, sizeof streams[stream_count].name, "virtual");
  streams[stream_count++].node = 0;
  if (call_path(SC, virtual_session, SC ".Session", "Start", NULL, 0, NULL) < 0) return;
  if (!wait_nodes(from)) return;
  printf("%u\n", streams[from].node);
}

static void unvirtual(void) {
  if (!*virtual_session) {
    printf("error: no virtual monitor\n");
    return;
  }
  if (call_path(SC, virtual_session, SC ".Session", "Stop", NULL, 0, NULL) < 0) return;
  *virtual_session = 0;
  printf("ok\n");
}

static void keyboard(void) {
  if (call_path(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", remote,
                sizeof remote, NULL) < 0)
    return;
  if (call_path(RD, remote, RD ".Session", "Start", NULL, 0, NULL) < 0) return;
  printf("ok\n");
}

static void key(unsigned code) {
  if (!*remote) {
    printf("error: no keyboard yet\n");
    return;
  }
  if (call_path(RD, remote, RD ".Session", "NotifyKeyboardKeycode", NULL, 0, "ub", code, 1) < 0 ||
      call_path(RD, remote, RD ".Session", "NotifyKeyboardKeycode", NULL, 0, "ub", code, 0) < 0)
    return;
  printf("ok\n");
}

static void owned(const char *name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = NULL;
  int value = 0;
  int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", name);
  if (r >= 0) r = sd_bus_message_read(reply, "b", &value);
  if (r >= 0)
    printf("%s\n", value ? "true" : "false");
  else
    answer_error("NameHasOwner", &error, r);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
}

static void inhibited(void) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *m = NULL, *reply = NULL;
  int value = 0;
  int r = sd_bus_message_new_method_call(bus, &m, "org.gnome.SessionManager",
                                         "/org/gnome/SessionManager", "org.gnome.SessionManager",
                                         "IsInhibited");
  /* Asking starts nothing: the tests' bus could start gnome-session's
   * stand-in by activation, which must stay untouched. */
  if (r >= 0) r = sd_bus_message_set_auto_start(m, 0);
  if (r >= 0) r = sd_bus_message_append(m, "u", 8u);
  if (r >= 0) r = sd_bus_call(bus, m, 10 * 1000000ull, &error, &reply);
  if (r >= 0) r = sd_bus_message_read(reply, "b", &value);
  if (r >= 0)
    printf("%s\n", value ? "true" : "false");
  else if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
           sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER))
    printf("none\n");
  else
    answer_error("IsInhibited", &error, r);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(m);
}

static int is_inhibited(sd_bus_message *m, void *data, sd_bus_error *error) {
  (void)data;
  (void)error;
  unsigned flags = 0;
  int r = sd_bus_message_read(m, "u", &flags);
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "b", (flags & 8u) != 0);
}

static const sd_bus_vtable session_manager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("IsInhibited", "u", "b", is_inhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

static int stand_in(void) {
  int r = sd_bus_add_object_vtable(bus, NULL, "/org/gnome/SessionManager",
                                   "org.gnome.SessionManager", session_manager, NULL);
  if (r >= 0) r = sd_bus_request_name(bus, "org.gnome.SessionManager", 0);
  if (r < 0) {
    fprintf(stderr, "qm-wl-mutter: cannot stand in for gnome-session: %s\n", strerror(-r));
    return 1;
  }
  printf("ok\n");
  fflush(stdout);
  for (;;) {
    r = sd_bus_process(bus, NULL);
    if (r < 0) return 1;
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}

int main(int argc, char **argv) {
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    fprintf(stderr, "qm-wl-mutter: no session bus: %s\n", strerror(-r));
    return 1;
  }
  if (argc > 1 && strcmp(argv[1], "stand-in") == 0) return stand_in();
  r = sd_bus_match_signal(bus, NULL, NULL, NULL, SC ".Stream", "PipeWireStreamAdded",
                          stream_added, NULL);
  if (r < 0) {
    fprintf(stderr, "qm-wl-mutter: cannot listen for streams: %s\n", strerror(-r));
    return 1;
  }
  char line[1024];
  setvbuf(stdout, NULL, _IOLBF, 0);
  for (;;) {
    /* What comes on the bus between commands is read, so that nothing
     * waits behind it. */
    while (sd_bus_process(bus, NULL) > 0) {
    }
    struct pollfd fds[] = {{0, POLLIN, 0}, {sd_bus_get_fd(bus), (short)sd_bus_get_events(bus), 0}};
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[1].revents) continue;
    if (!fgets(line, sizeof line, stdin)) return 0;
    if (strncmp(line, "keyboard", 8) == 0)
      keyboard();
    else if (strncmp(line, "key ", 4) == 0)
      key((unsigned)strtoul(line + 4, NULL, 10));
    else if (strncmp(line, "cast ", 5) == 0)
      cast(line + 5);
    else if (strncmp(line, "virtual", 7) == 0)
      virtual_monitor();
    else if (strncmp(line, "unvirtual", 9) == 0)
      unvirtual();
    else if (strncmp(line, "owned ", 6) == 0)
      owned(strtok(line + 6, " \n"));
    else if (strncmp(line, "inhibited", 9) == 0)
      inhibited();
    else
      printf("error: unknown command\n");
  }
}
