/*
 * Gives the frame its tick count, from the browser's clock or, once one has been set, from the
 * pinned value.
 */
#include "web/WebClock.h"

#include <emscripten.h>

#include <optional>

namespace web {

namespace {

std::optional<std::uint32_t> pinned;

}  // namespace

void PinWebClock(std::uint32_t milliseconds) { pinned = milliseconds; }

std::uint32_t WebTickCount() {
  if (pinned) return *pinned;
  // Going through 64 bits makes the count wrap: 2^32 + 5 ms gives 5, while a double that large has
  // no defined conversion to 32 bits.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

}  // namespace web
