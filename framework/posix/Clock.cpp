/*
 * Gives milliseconds from the monotonic clock, or the fixed value that SetUpClock stored, which
 * TickCount checks first.
 */
#include "framework/posix/Clock.h"

#include <cstdlib>
#include <ctime>

#include "framework/core/NumberText.h"

namespace framework {

namespace {

std::optional<std::uint32_t> pinned;

}  // namespace

void SetUpClock() {
  pinned.reset();
  const char* text = std::getenv("QUELLMOOR_CLOCK_MS");
  if (text == nullptr) return;
  if (const auto value = ParseNumber(text, UINT32_MAX)) pinned = static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> PinnedClock() { return pinned; }

std::uint32_t TickCount() {
  if (pinned) return *pinned;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Summed in 64 bits, then cut to the low 32: 4294967301 ms comes out as 5.
  return static_cast<std::uint32_t>(ms);
}

}  // namespace framework
