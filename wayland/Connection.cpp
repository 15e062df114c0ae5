/*
 * Turns the environment into a connected wl_display, or into an exception that names the variable
 * or path in the way. ConnectToCompositor makes its own checks first and then lets libwayland
 * connect, so SocketPath has to build the path by the library's rule. ConnectionFailure serves a
 * display already in use: it puts the error libwayland keeps for it into words.
 */
#include "wayland/Connection.h"

#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "framework/core/NumberText.h"
#include "wayland/WaylandLog.h"

namespace wayland {

namespace {

using framework::PrintableText;

[[noreturn]] void NoCompositor(const std::string& why) {
  throw std::runtime_error("no Wayland compositor" + why);
}

// The socket WAYLAND_DISPLAY names, as libwayland makes its path.
std::string SocketPath(const char* socket) {
  if (*socket == '/') return socket;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    NoCompositor(": XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY=" + PrintableText(socket) +
                 " names no socket");
  }
  if (*runtime != '/') {
    NoCompositor(": XDG_RUNTIME_DIR=" + PrintableText(runtime) +
                 " is not an absolute path, so WAYLAND_DISPLAY=" + PrintableText(socket) +
                 " names no socket");
  }
  // /run/user/1000 and wayland-1 give /run/user/1000/wayland-1, 24 bytes.
  return std::string(runtime) + "/" + socket;
}

}  // namespace

wl_display* ConnectToCompositor() {
  // A descriptor handed down by whoever started the program comes first.
  if (const char* given = std::getenv("WAYLAND_SOCKET")) {
    // Cleared because libwayland can refuse a malformed number without setting errno; a value left
    // by an earlier call would then be printed as the reason.
    errno = 0;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
      NoCompositor(" at WAYLAND_SOCKET=" + PrintableText(given) + ": " +
                   (errno != 0 ? std::strerror(errno) : "not a descriptor's number"));
    }
    return display;
  }
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (socket == nullptr || *socket == '\0') NoCompositor(": WAYLAND_DISPLAY is not set");
  const std::string path = SocketPath(socket);
  // The terminating null has to fit too, hence >=: with the 108 bytes of Linux's sun_path, a path
  // of 107 passes and one of 108 does not.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    NoCompositor(": the socket's path " + PrintableText(path) + " has " +
                 std::to_string(path.size()) + " bytes, more than the " +
                 std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " a socket's path may have");
  }
  // Reads the same variables again; `path` served only the check and its message.
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    NoCompositor(" at WAYLAND_DISPLAY=" + PrintableText(socket) + ": " + std::strerror(errno));
  }
  return display;
}

std::string ConnectionFailure(wl_display* display) {
  const int error = wl_display_get_error(display);
  if (error == 0) return {};
  // A protocol error is told apart by its report, not by the error's
  // number: libwayland gives one on wl_display its own numbers (EINVAL).
  if (const std::string said = ProtocolErrorLine(); !said.empty()) {
    return "the compositor ended the connection: " + said;
  }
  // Stays null where libwayland has no protocol error on record, so a plain disconnect falls
  // through to strerror: EPIPE gives "(Broken pipe)".
  const wl_interface* interface = nullptr;
  const std::uint32_t code = wl_display_get_protocol_error(display, &interface, nullptr);
  if (interface != nullptr) {
    return "the compositor ended the connection for error " + std::to_string(code) + " of " +
           interface->name;
  }
  return std::string("the compositor closed the connection (") + std::strerror(error) + ")";
}

}  // namespace wayland
