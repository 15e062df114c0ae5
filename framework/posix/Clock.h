// The native shells' millisecond clock, passed to the frame as its tick
// count: a monotonic clock, as GetTickCount is on Windows, wrapping after
// 2^32 ms.
//
// QUELLMOOR_CLOCK_MS=N in the environment pins it at N (decimal, by the
// strict rule of framework/core/NumberText.h, at most 2^32 - 1), so that a
// frame can be drawn at a chosen moment of the turn (the comparisons with
// the Windows build draw both at the same tick count). Any other value
// leaves it running.
#pragma once

#include <cstdint>
#include <optional>

namespace framework {

// Reads QUELLMOOR_CLOCK_MS once; call before the first frame.
void SetUpClock();
// The pinned value that SetUpClock read, if any.
std::optional<std::uint32_t> PinnedClock();
// Fits scene::TTickCount.
std::uint32_t TickCount();

}  // namespace framework
