/*
 * Handles libwayland's client log: each message is formatted, stripped of its line ends and
 * escaped, then printed or, if it reports a protocol error, kept until ProtocolErrorLine takes it.
 * The mutex guards the kept line, as the handler may run in any thread that uses libwayland.
 */
#include "wayland/WaylandLog.h"

#include <wayland-client.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/core/NumberText.h"

namespace wayland {

namespace {

std::mutex keptMutex;
std::string kept;

void Log(const char* format, va_list arguments) {
  // The measuring call uses up its argument list, so the writing call needs a copy.
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string line = framework::PrintableText(text);
  // libwayland's report of wl_display.error: "%s@%u: error %d: %s" (1.21),
  // "%s#%u: ..." (1.23), "[destroyed object]: error %d: %s"; known by its
  // format, not by the compositor's text.
  if (std::strstr(format, "error %d: %s") != nullptr) {
    const std::lock_guard<std::mutex> lock(keptMutex);
    // A later error replaces one not yet taken.
    kept = line;
    return;
  }
  std::fprintf(stderr, "quellmoor-wayland: %s\n", line.c_str());
}

}  // namespace

void CatchWaylandLog() { wl_log_set_handler_client(Log); }

void SayOnce(bool& said, const std::string& line) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "quellmoor-wayland: %s\n", line.c_str());
}

std::string ProtocolErrorLine() {
  const std::lock_guard<std::mutex> lock(keptMutex);
  std::string line;
  // Swapping empties the store, so a second call returns nothing.
  line.swap(kept);
  return line;
}

}  // namespace wayland
