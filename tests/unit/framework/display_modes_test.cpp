/*
 * Checks which display modes are tried, and in what order, when a certain size and depth are
 * wanted. DisplayModeCandidates gets the wanted settings and a list of available modes, and its
 * whole result is compared, so order and omissions count as much as content. The table keeps the
 * settings made by Want, and the last test switches single flags to see how they narrow or reorder
 * the fallbacks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/support/CaseNames.h"
#include "framework/core/DisplayModes.h"

namespace {

using framework::DisplayModeCandidates;
using framework::TDisplayMode;
using framework::TDisplaySettings;
using Modes = std::vector<TDisplayMode>;

TDisplaySettings Want(int w, int h, int bits) {
  TDisplaySettings s;
  s.Width = w;
  s.Height = h;
  s.BitCount = bits;
  return s;  // the saver's settings: FixedRatio, not FixedSize, not FixedBitCount
}

struct ChoiceCase {
  const char* what;
  TDisplaySettings wanted;
  Modes listed;
  Modes expected;  // candidates in the order they are tried
};

class DisplayModeChoice : public testing::TestWithParam<ChoiceCase> {};

// The exact mode first, then the allowed larger modes, best first.
TEST_P(DisplayModeChoice, Candidates) {
  EXPECT_EQ(DisplayModeCandidates(GetParam().wanted, GetParam().listed), GetParam().expected)
      << GetParam().what;
}

// The order is deliberately unsorted, with smaller modes and a shallower depth mixed in, so the
// expected order cannot come from the list itself.
const Modes kDesktopModes = {{640, 480, 16},   {800, 600, 16},   {1024, 768, 32},
                             {1024, 768, 16},  {1280, 1024, 16}, {1280, 960, 16},
                             {1600, 1200, 32}, {1920, 1080, 16}, {1024, 768, 8}};

// After the exact mode, modes of the wanted ratio come first and the area decides within each
// group: for 1280x960, 1600x1200 goes before the smaller 1280x1024. At equal size the asked depth
// leads, then deeper modes, then shallower ones: 16, 24, 32, 8. A mode must be large enough both
// ways, so 1920x1080 is no fallback for 1920x1200.
INSTANTIATE_TEST_SUITE_P(
    ModeLists, DisplayModeChoice,
    testing::Values(
        ChoiceCase{"exact mode listed: first, then larger modes",
                   Want(1280, 960, 16),
                   kDesktopModes,
                   {{1280, 960, 16}, {1600, 1200, 32}, {1280, 1024, 16}, {1920, 1080, 16}}},
        ChoiceCase{"exact mode not listed: still tried first",
                   Want(1152, 864, 16),
                   {{1152, 864, 32}, {1280, 960, 16}, {1280, 1024, 16}, {800, 600, 16}},
                   {{1152, 864, 16}, {1152, 864, 32}, {1280, 960, 16}, {1280, 1024, 16}}},
        ChoiceCase{"same ratio before a smaller mode of another ratio",
                   Want(1000, 750, 16),
                   {{1920, 1080, 16}, {1600, 1200, 16}, {1024, 768, 16}, {1280, 1024, 16}},
                   {{1000, 750, 16}, {1024, 768, 16}, {1600, 1200, 16}, {1280, 1024, 16}, {1920, 1080, 16}}},
        ChoiceCase{"another depth accepted, asked depth first at equal size",
                   Want(800, 600, 16),
                   {{1024, 768, 32}, {1024, 768, 16}, {1024, 768, 24}, {1024, 768, 8}},
                   {{800, 600, 16}, {1024, 768, 16}, {1024, 768, 24}, {1024, 768, 32}, {1024, 768, 8}}},
        ChoiceCase{"smaller modes never taken",
                   Want(1920, 1200, 16),
                   kDesktopModes,
                   {{1920, 1200, 16}}},
        ChoiceCase{"empty list: the exact mode only",
                   Want(640, 480, 16),
                   {},
                   {{640, 480, 16}}},
        ChoiceCase{"duplicates listed once",
                   Want(640, 480, 16),
                   {{800, 600, 16}, {800, 600, 16}, {640, 480, 16}},
                   {{640, 480, 16}, {800, 600, 16}}}),
    testsupport::NameByWhat());

TEST(DisplayModeChoiceSettings, FixedSizeAndFixedBitCountNarrowTheFallbacks) {
  TDisplaySettings s = Want(1024, 768, 16);
  s.FixedBitCount = true;
  // The fixed depth drops 1600x1200, which is listed with 32 bits, and the 32-bit and 8-bit forms
  // of 1024x768.
  EXPECT_EQ(DisplayModeCandidates(s, kDesktopModes),
            (Modes{{1024, 768, 16}, {1280, 960, 16}, {1280, 1024, 16}, {1920, 1080, 16}}));
  // The same settings object is used throughout, so each flag is put back before the next one is
  // tried.
  s.FixedBitCount = false;
  s.FixedSize = true;
  EXPECT_EQ(DisplayModeCandidates(s, kDesktopModes), (Modes{{1024, 768, 16}, {1024, 768, 32}, {1024, 768, 8}}));
  s.FixedSize = false;
  // 1600x1200 shares the wanted 4:3 ratio and would otherwise lead. By area, 1280x1024 with
  // 1310720 pixels goes before its 1920000.
  s.FixedRatio = false;
  // Without the ratio preference the smallest area comes first.
  EXPECT_EQ(DisplayModeCandidates(s, {{1600, 1200, 16}, {1280, 1024, 16}}),
            (Modes{{1024, 768, 16}, {1280, 1024, 16}, {1600, 1200, 16}}));
}

}  // namespace
