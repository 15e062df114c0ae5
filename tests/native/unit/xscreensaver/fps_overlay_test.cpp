// The -fps overlay: its figures as XScreenSaver's GL hacks count them, and
// its lines as they look (white, outlined in black, no box, the values in
// one column).
#include "xscreensaver/FpsOverlay.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using hack::TFpsCounter;
using hack::TFpsLines;
using namespace std::chrono_literals;

TEST(FpsOverlay, RateAndLoadOverEachSecond) {
  struct TCase {
    int frames;
    std::chrono::milliseconds passed;
    double slept;  // seconds
    double fps, load;
  };
  const TCase cases[] = {
      {30, 1000ms, 0.9, 30.0, 10.0},
      {5, 1000ms, 0.975, 5.0, 2.5},
      {2, 1500ms, 0.0, 2 / 1.5, 100.0},
      // Sleep counted a little long (the clock's edges) is no load, not less.
      {10, 1000ms, 1.01, 10.0, 0.0},
  };
  for (const TCase& c : cases) {
    const auto start = TFpsCounter::TClock::time_point{};
    TFpsCounter counter;
    // The first frame starts the count; what was slept before it is not counted.
    counter.Slept(5.0);
    EXPECT_FALSE(counter.Frame(start));
    for (int i = 1; i < c.frames; ++i) EXPECT_FALSE(counter.Frame(start + c.passed * i / c.frames));
    counter.Slept(c.slept);
    EXPECT_FALSE(counter.Measured());
    EXPECT_TRUE(counter.Frame(start + c.passed));
    EXPECT_NEAR(counter.FramesPerSecond(), c.fps, 1e-9) << c.frames;
    EXPECT_NEAR(counter.LoadPercent(), c.load, 1e-9) << c.frames;
    // The next second starts afresh: all of it slept.
    counter.Slept(1.0);
    EXPECT_TRUE(counter.Frame(start + c.passed + 1000ms));
    EXPECT_NEAR(counter.FramesPerSecond(), 1.0, 1e-9);
    EXPECT_NEAR(counter.LoadPercent(), 0.0, 1e-9);
  }
}

TEST(FpsOverlay, LinesWithPlaceholdersFirstAndPolygonsOnlyWhenThereAreSome) {
  const auto start = TFpsCounter::TClock::time_point{};
  TFpsCounter counter;
  EXPECT_EQ(hack::FpsLines(counter, 9236),
            (TFpsLines{{"FPS:", "-"}, {"Load:", "-"}, {"Polys:", "9,236"}}));
  for (int i = 0; i < 29; ++i) counter.Frame(start + 10ms * i);
  counter.Slept(0.287);
  counter.Frame(start + 1000ms);
  EXPECT_EQ(hack::FpsLines(counter, 1234567),
            (TFpsLines{{"FPS:", "29.0"}, {"Load:", "71.3%"}, {"Polys:", "1,234,567"}}));
  EXPECT_EQ(hack::FpsLines(counter, 0), (TFpsLines{{"FPS:", "29.0"}, {"Load:", "71.3%"}}));
  EXPECT_EQ(hack::FpsLines(counter, 999)[2].second, "999");
  EXPECT_EQ(hack::FpsLines(counter, 100000)[2].second, "100,000");
}

// The picture of the lines, in the built-in font (the one every machine has).
class FpsImage : public ::testing::Test {
 protected:
  FpsImage() : font_(hack::MakeBuiltInFont()) {}
  // The alpha and the white of a pixel, top row first.
  int Alpha(int x, int y) const { return At(x, y)[3]; }
  int White(int x, int y) const { return At(x, y)[0]; }
  const std::uint8_t* At(int x, int y) const {
    return &image_.rgba[static_cast<std::size_t>(((image_.height - 1 - y) * image_.width + x) * 4)];
  }
  // The first column, from `from`, with ink in rows [top, bottom).
  int FirstInk(int top, int bottom, int from) const {
    for (int x = from; x < image_.width; ++x) {
      for (int y = top; y < bottom; ++y) {
        if (White(x, y) > 0) return x;
      }
    }
    return -1;
  }
  std::unique_ptr<hack::TFpsFont> font_;
  hack::TFpsImage image_;
};

// What shows over a scene of one colour, blended as the overlay is drawn
// (premultiplied: the picture's colour, plus the scene's times 1 - alpha):
// the text white, its outline black, nothing of the scene in either, and
// the scene untouched around them.
TEST_F(FpsImage, WhiteOutlinedInBlackWithNoBox) {
  image_ = hack::ComposeFpsImage({{"FPS:", "28.6"}, {"Load:", "12.3%"}, {"Polys:", "9,236"}}, *font_);
  ASSERT_GT(image_.width, 0);
  const std::array<int, 3> scene{200, 40, 90};
  auto seen = [&](int x, int y) {
    std::array<int, 3> colour{};
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return scene;
    const std::uint8_t* p = At(x, y);
    for (int i = 0; i < 3; ++i) colour[i] = p[i] + scene[i] * (255 - p[3]) / 255;
    return colour;
  };
  auto grey = [](const std::array<int, 3>& c) { return c[0] == c[1] && c[1] == c[2]; };
  int white = 0, outline = 0, clear = 0;
  for (int y = 0; y < image_.height; ++y) {
    for (int x = 0; x < image_.width; ++x) {
      const std::array<int, 3> colour = seen(x, y);
      if (colour == scene) {
        ++clear;
        continue;
      }
      EXPECT_TRUE(grey(colour)) << x << "," << y << ": the scene shows through";
      if (colour[0] == 255) {
        ++white;
        // Every neighbour of the ink is ink or outline: nothing of the scene touches it.
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            EXPECT_TRUE(grey(seen(x + dx, y + dy))) << x + dx << "," << y + dy << " beside the ink";
          }
        }
      } else if (colour[0] == 0) {
        ++outline;
      }
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(outline, white / 2);
  // No box: most of the rectangle shows what lies under it.
  EXPECT_GT(clear, image_.width * image_.height / 2);
}

TEST_F(FpsImage, TheValuesInOneColumnAfterTheLongestLabel) {
  image_ = hack::ComposeFpsImage({{"FPS:", "5.0"}, {"Load:", "2.5%"}, {"Polys:", "9,236"}}, *font_);
  const int line = image_.height / 3;
  // Past the longest label ("Polys:"), where each line's value starts.
  const int labels = FirstInk(0, line, 0) + 6 * 12;
  std::vector<int> values;
  for (int i = 0; i < 3; ++i) values.push_back(FirstInk(i * line, (i + 1) * line, labels));
  EXPECT_GT(values[0], labels);
  // "5", "2" and "9" all start at the left of their cells.
  EXPECT_EQ(values[0], values[1]);
  EXPECT_EQ(values[1], values[2]);
  // Two lines when there are no polygons: the picture is a line shorter.
  const int three = image_.height;
  image_ = hack::ComposeFpsImage({{"FPS:", "5.0"}, {"Load:", "2.5%"}}, *font_);
  EXPECT_EQ(image_.height, three - line);
}

}  // namespace
