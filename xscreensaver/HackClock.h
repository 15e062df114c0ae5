// The hack's millisecond clock, passed to the frame as its tick count: a
// monotonic clock, as GetTickCount is on Windows, wrapping after 2^32 ms.
//
// QUELLMOOR_CLOCK_MS=N in the environment pins it at N, so that a frame can
// be drawn at a chosen moment of the turn (the comparison with the Windows
// build draws both at the same tick count).
#pragma once

#include <cstdint>
#include <optional>

namespace hack {

// Reads QUELLMOOR_CLOCK_MS once; call before the first frame.
void SetUpHackClock();
// The pinned value that SetUpHackClock read, if any.
std::optional<std::uint32_t> PinnedClock();
// Fits scene::TTickCount.
std::uint32_t HackTickCount();

}  // namespace hack
