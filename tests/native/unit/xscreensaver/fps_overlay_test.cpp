// The -fps overlay's lines, as XScreenSaver's GL hacks show them.
#include "xscreensaver/FpsOverlay.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(FpsOverlay, RateLoadAndPolygonsLineByLine) {
  EXPECT_EQ(hack::FpsLines(28.56, 71.34, 9236, true),
            (Lines{"FPS: 28.6", "Load: 71.3%", "Polys: 9,236"}));
  // Before the first second: no rate or load yet, the polygons already.
  EXPECT_EQ(hack::FpsLines(0, 0, 9236, false), (Lines{"FPS: -", "Load: -", "Polys: 9,236"}));
  // Thousands grouped as the count grows; a busy machine above 100%.
  EXPECT_EQ(hack::FpsLines(120, 250, 1234567, true),
            (Lines{"FPS: 120.0", "Load: 250.0%", "Polys: 1,234,567"}));
  EXPECT_EQ(hack::FpsLines(1, 0, 999, true)[2], "Polys: 999");
  EXPECT_EQ(hack::FpsLines(1, 0, 0, true)[2], "Polys: 0");
  EXPECT_EQ(hack::FpsLines(1, 0, 100000, true)[2], "Polys: 100,000");
}

}  // namespace
