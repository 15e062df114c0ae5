/*
 * Gives the frame its tick count, either from the monotonic clock or from one number that
 * SetUpHackClock parses and keeps for later calls.
 */
#include "xscreensaver/HackClock.h"

#include <cstdlib>
#include <ctime>

namespace hack {

namespace {

std::optional<std::uint32_t> pinned;

}  // namespace

void SetUpHackClock() {
  pinned.reset();
  const char* text = std::getenv("QUELLMOOR_CLOCK_MS");
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The number must run to the end of the text, so "12ms" pins nothing; the cast keeps the low 32
  // bits.
  if (end != nullptr && *end == '\0') pinned = static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> PinnedClock() { return pinned; }

std::uint32_t HackTickCount() {
  if (pinned) return *pinned;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace hack
