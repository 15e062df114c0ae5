// The size of a surface's buffer from what the compositor asks: in the
// output's pixels where that is a real monitor's, held to GL's largest side
// and the pixel budget of one output otherwise, its shape kept.
#include "wayland/BufferSize.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace wayland {
namespace {

// Runs BufferSizeFor over a table of requests, comparing size, buffer scale and clamped flag, then
// passes two results to ClampedLine to check the sentence built from them. Scales are in 120ths,
// so 150 means 1.25. A size within the limits is rounded to the nearest pixel (683 at 1.5 is
// 1024.5, giving 1025), while a clamped one is rounded down, which keeps it under the budget.
struct TSizeCase {
  const char* what;
  std::int32_t width, height;
  std::uint64_t scale120;
  bool viewport;
  std::uint32_t maxSide;
  TBufferSize expected;
};

// At scale 8 a square of this side has about 2^68 pixels, more than 64 bits hold, so that case
// also catches an area that wraps.
constexpr std::int32_t Max32 = 2147483647;

TEST(BufferSize, IsTheOutputsPixelsOrHeldToTheBudget) {
  // With a viewport both sides shrink by one factor: 1024x768 at scale 8 would be 8192x6144, over
  // 33177600 pixels, so about 6.495 is used, giving 6651x4988. Without one the scale stays whole:
  // 7 would give 7168x5376, still too many, so 6 is expected. For 10000x5000 the budget binds
  // before the side of 8192 does, as 8192x4096 is already over it. A side that would shrink to
  // nothing stays 1.
  const TSizeCase cases[] = {
      {"a plain output", 1024, 768, 120, false, 16384, {1024, 768, 1, false}},
      {"scale 2", 1024, 768, 240, false, 16384, {2048, 1536, 2, false}},
      {"scale 2 through a viewport", 1024, 768, 240, true, 16384, {2048, 1536, 2, false}},
      {"fractional 1.25", 1024, 768, 150, true, 16384, {1280, 960, 1, false}},
      {"fractional 1.5, rounded", 683, 384, 180, true, 16384, {1025, 576, 1, false}},
      {"8K, the budget itself", 7680, 4320, 120, false, 16384, {7680, 4320, 1, false}},
      {"8K at scale 2", 3840, 2160, 240, false, 16384, {7680, 4320, 2, false}},
      {"a scale below 1 is taken", 1024, 768, 60, true, 16384, {512, 384, 1, false}},
      // Beyond a real monitor.
      {"a mode of 100000x100000", 100000, 100000, 120, true, 16384, {5760, 5760, 1, true}},
      {"16384x16384", 16384, 16384, 120, true, 16384, {5760, 5760, 1, true}},
      {"a side past GL's largest", 20000, 100, 120, true, 16384, {16384, 81, 1, true}},
      {"2147483647x1", Max32, 1, 120, true, 16384, {16384, 1, 1, true}},
      {"1x2147483647", 1, Max32, 120, true, 16384, {1, 16384, 1, true}},
      {"2147483647x2147483647 at scale 8", Max32, Max32, 960, true, 16384, {5760, 5760, 1, true}},
      {"scale 1000 on 1024x768", 1024, 768, 120000, true, 16384, {6651, 4988, 1, true}},
      {"scale 4194304 on 1024x768", 1024, 768, 4194304ull * 120, true, 16384, {6651, 4988, 1, true}},
      {"scale 1000 on 64x48 is scale 8", 64, 48, 120000, true, 16384, {512, 384, 8, true}},
      {"a fractional 120000/120", 1024, 768, 120000, true, 16384, {6651, 4988, 1, true}},
      {"GL's largest side of 8192", 10000, 5000, 120, true, 8192, {8145, 4072, 1, true}},
      // Without a viewport: a smaller whole scale, else a smaller buffer.
      {"scale 4 held to scale 3", 2560, 1440, 480, false, 16384, {7680, 4320, 3, true}},
      {"scale 1000 on 1024x768, no viewport", 1024, 768, 120000, false, 16384, {6144, 4608, 6, true}},
      {"100000x100000, no viewport", 100000, 100000, 120, false, 16384, {5760, 5760, 1, true}},
  };
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TBufferSize size = BufferSizeFor(c.width, c.height, c.scale120, c.viewport, c.maxSide);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
    EXPECT_EQ(size.bufferScale, c.expected.bufferScale);
    EXPECT_EQ(size.clamped, c.expected.clamped);
    // Widened before multiplying, as a wrong 65536x65536 would wrap to 0 in 32 bits and pass.
    EXPECT_LE(std::uint64_t{size.width} * size.height, OutputPixelBudget);
    EXPECT_LE(size.width, c.maxSide);
    EXPECT_LE(size.height, c.maxSide);
  }
}

TEST(BufferSize, TheLineSaysWhatWasAskedAndWhatIsDrawn) {
  const TBufferSize size = BufferSizeFor(1024, 768, 120000, true, 16384);
  EXPECT_EQ(ClampedLine(1024, 768, 120000, size, true, 16384),
            "the compositor asks for a surface of 1024x768 at scale 1000, beyond a real "
            "monitor's; it is drawn in 6651x4988 pixels (at most 33177600 an output, 16384 a "
            "side, scale 8), scaled up to fill it");
  // Without a viewport the buffer is not stretched, and even scale 1 exceeds the budget, so the
  // sentence ends differently.
  const TBufferSize corner = BufferSizeFor(100000, 100000, 150, false, 16384);
  EXPECT_EQ(ClampedLine(100000, 100000, 150, corner, false, 16384),
            "the compositor asks for a surface of 100000x100000 at scale 1.25, beyond a real "
            "monitor's; it is drawn in 5760x5760 pixels (at most 33177600 an output, 16384 a "
            "side, scale 8), smaller than the surface");
}

}  // namespace
}  // namespace wayland
