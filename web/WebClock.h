// The page's millisecond clock, passed to the frame as its tick count: the
// page's monotonic clock (performance.now(), from the page's start),
// wrapping after 2^32 ms, as GetTickCount does on Windows.
//
// PinWebClock(N) holds it at N, so that a frame can be drawn at a chosen
// moment of the turn (the page's clock_ms parameter).
#pragma once

#include <cstdint>

namespace web {

void PinWebClock(std::uint32_t milliseconds);
// Fits scene::TTickCount.
std::uint32_t WebTickCount();

}  // namespace web
