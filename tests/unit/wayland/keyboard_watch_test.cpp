// The rule that tells the keyboard taken by another program from the
// keyboard moving between the saver's own surfaces, on the bursts of enter
// and leave events compositors send.
#include "wayland/KeyboardWatch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/unit/support/CaseNames.h"

namespace wayland {
namespace {

struct TBurstCase {
  const char* what;
  // Events, by surface letter: +A entered, -A left, -A! left with an output
  // come or gone, xA removed with its output, | a sync that must find no
  // loss. The last sync is the one judged.
  const char* events;
  bool seatHasKeyboard;
  bool lost;
};

class KeyboardWatchBursts : public testing::TestWithParam<TBurstCase> {};

const wl_surface* Surface(char letter) {
  // Keys only: never dereferenced.
  static const char surfaces[26] = {};
  return reinterpret_cast<const wl_surface*>(&surfaces[letter - 'A']);
}

TEST_P(KeyboardWatchBursts, TellsALossFromAMove) {
  const TBurstCase& c = GetParam();
  TKeyboardWatch watch;
  std::istringstream events(c.events);
  std::string event;
  while (events >> event) {
    if (event == "|") {
      ASSERT_FALSE(watch.Synced(c.seatHasKeyboard)) << "a loss before the end of " << c.events;
    } else if (event[0] == '+') {
      watch.Entered(Surface(event[1]));
    } else if (event[0] == '-') {
      watch.Left(Surface(event[1]), event.size() > 2 && event[2] == '!');
    } else {
      watch.Removed(Surface(event[1]));
    }
  }
  EXPECT_EQ(watch.Synced(c.seatHasKeyboard), c.lost) << c.events;
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, KeyboardWatchBursts,
    testing::Values(
        TBurstCase{"labwc moving it between two outputs at start", "+A -A +B -B +A -A +B", true,
                   false},
        TBurstCase{"labwc moving it back and forth over several syncs",
                   "+A | -A +B | -B +A | -A +B -B +A", true, false},
        TBurstCase{"three outputs in any order", "+A -A +C -C +B -B +A -A +C", true, false},
        TBurstCase{"sway 1.7 handing it to its lock and back", "+A | -A +A", true, true},
        TBurstCase{"back to the surface it left after moving", "+A | -A +B -B +B", true, true},
        TBurstCase{"back where it left, an output come or gone", "+A | -A! +A", true, false},
        TBurstCase{"a session lock taking it", "+A | -A", true, true},
        TBurstCase{"moved, then taken", "+A | -A +B | -B", true, true},
        TBurstCase{"never given after it was asked for", "", true, true},
        TBurstCase{"a seat without a keyboard", "", false, false},
        TBurstCase{"its output gone, another of its surfaces given it", "+A | xA -A +B", true,
                   false}),
    testsupport::NameByWhat());

}  // namespace
}  // namespace wayland
