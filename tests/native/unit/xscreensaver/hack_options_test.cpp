// The hack's command line, as XScreenSaver and a person give it.
#include "xscreensaver/HackOptions.h"

#include <gtest/gtest.h>

namespace {

using hack::ParseHackOptions;
using hack::TTarget;
using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Turns a refused command line into a recorded failure, not a stop: EXPECT_TRUE prints the
// arguments and the parser's message, then value_or hands back default options, so the caller's
// comparisons still run instead of reading an empty optional. Use it only for command lines that
// must be accepted; refusals call ParseHackOptions directly.
hack::THackOptions Parsed(const Args& args, const char* windowVariable = nullptr) {
  hack::TOptionError error;
  const auto options = ParseHackOptions(args, windowVariable, error);
  EXPECT_TRUE(options) << ::testing::PrintToString(args) << ": " << error.message;
  return options.value_or(hack::THackOptions{});
}

TEST(HackOptions, WhereItDrawsAndWhatItWarnsOf) {
  struct TCase {
    Args args;
    // nullptr stands for a variable that is not set, "" for one set to nothing; the table has a
    // row for the empty one because it must draw on the root window without a warning.
    const char* windowVariable;
    TTarget target;
    // Stays 0 in each row whose target is not WindowId, so an id that was read but must not be
    // used would show up here.
    std::uint64_t windowId;
    // Compared whole: text, number and order all count, and an empty list means that no warning
    // may be given.
    Lines warnings;
  };
  // Ids are written in both bases: 4194311 is 0x400007, and 31457283 is 0x1e00003. The row with
  // 31457283 and no arguments therefore holds a well-formed id that is passed over because the
  // root was not asked for, not because it cannot be read.
  const TCase cases[] = {
      {{}, nullptr, TTarget::OwnWindow, 0, {}},
      {{"-window"}, nullptr, TTarget::OwnWindow, 0, {}},
      {{"-root"}, nullptr, TTarget::Root, 0, {}},
      {{"--root"}, nullptr, TTarget::Root, 0, {}},
      {{"-window-id", "4194311"}, nullptr, TTarget::WindowId, 4194311, {}},
      {{"--window-id", "0x400007"}, nullptr, TTarget::WindowId, 0x400007, {}},
      // The daemon passes --root and names its window in the environment,
      // which is read for the root window only.
      {{"--root"}, "0x1e00003", TTarget::WindowId, 0x1e00003, {}},
      {{}, "31457283", TTarget::OwnWindow, 0, {}},
      {{"-window"}, "0x1e00003", TTarget::OwnWindow, 0, {}},
      {{"-root"}, "", TTarget::Root, 0, {}},
      // A malformed value is a warning, and the variable is as if not set.
      {{"-root"}, "not-a-window", TTarget::Root, 0,
       {"XSCREENSAVER_WINDOW: not a window id: \"not-a-window\"; drawing on the root window"}},
      {{"-root"}, "0", TTarget::Root, 0,
       {"XSCREENSAVER_WINDOW: not a window id: \"0\"; drawing on the root window"}},
      {{"-window-id", "77"}, "junk", TTarget::WindowId, 77, {}},
      {{}, "junk", TTarget::OwnWindow, 0, {}},
      // An explicit window wins over the environment's.
      {{"--root", "-window-id", "77"}, "0x1e00003", TTarget::WindowId, 77, {}},
      // A visual or a colormap of its own only for a window of its own.
      {{"-root", "-visual", "TrueColor"}, nullptr, TTarget::Root, 0,
       {"-visual does not apply to the root window"}},
      {{"-root", "-install"}, nullptr, TTarget::Root, 0,
       {"-install does not apply to the root window"}},
      {{"-root", "-install", "-noinstall"}, nullptr, TTarget::Root, 0, {}},
      {{"-window-id", "9", "-visual", "default", "-install"}, nullptr, TTarget::WindowId, 9,
       {"-visual does not apply to a window given by id",
        "-install does not apply to a window given by id"}},
      {{"--root", "--visual", "gl"}, "0x1e00003", TTarget::WindowId, 0x1e00003,
       {"-visual does not apply to a window given by id"}},
      {{"-window", "-visual", "purple"}, nullptr, TTarget::OwnWindow, 0,
       {"-visual: unknown visual \"purple\"; using the best GL visual"}},
      {{"-visual", "TrueColor", "-install"}, nullptr, TTarget::OwnWindow, 0, {}},
  };
  for (const TCase& c : cases) {
    const auto options = Parsed(c.args, c.windowVariable);
    // A null pointer must not be added to a std::string, so an unset variable is spelled out; an
    // empty one leaves nothing after "with".
    const std::string what = ::testing::PrintToString(c.args) + " with " +
                             (c.windowVariable ? c.windowVariable : "(unset)");
    EXPECT_EQ(options.target, c.target) << what;
    EXPECT_EQ(options.windowId, c.windowId) << what;
    EXPECT_EQ(options.warnings, c.warnings) << what;
  }
}

TEST(HackOptions, GeometryByXsRules) {
  struct TCase {
    std::string geometry;
    unsigned width, height;
    // Empty means that no place was given, which differs from 0: "640x480" leaves both empty,
    // while "300x200-0-0" sets both to 0.
    std::optional<int> x, y;
    // The edge needs flags of its own because an int has no negative zero: "-0" and "+0" both give
    // 0, and only the flag tells the right or bottom edge from the left or top.
    bool fromRight, fromBottom;
  };
  const TCase cases[] = {
      {"640x480", 640, 480, {}, {}, false, false},
      {"640x480+10+20", 640, 480, 10, 20, false, false},
      // A negative x counts from the right edge, -0 is flush with it.
      {"640x480-10+20", 640, 480, -10, 20, true, false},
      {"640x480+10-20", 640, 480, 10, -20, false, true},
      {"300x200-0-0", 300, 200, 0, 0, true, true},
      // A place alone keeps the default size.
      {"+5+6", 1280, 720, 5, 6, false, false},
      {"-5+6", 1280, 720, -5, 6, true, false},
      {"=800x600", 800, 600, {}, {}, false, false},
  };
  for (const TCase& c : cases) {
    // The geometry is an argument of its own, so "-5+6" also checks that a value starting with a
    // dash is taken as the value and not as another option.
    const auto options = Parsed({"-geometry", c.geometry});
    EXPECT_EQ(options.width, c.width) << c.geometry;
    EXPECT_EQ(options.height, c.height) << c.geometry;
    // Both sides are optionals: an empty one equals only an empty one, so a place of 0 that nobody
    // asked for fails here.
    EXPECT_EQ(options.x, c.x) << c.geometry;
    EXPECT_EQ(options.y, c.y) << c.geometry;
    EXPECT_EQ(options.xFromRight, c.fromRight) << c.geometry;
    EXPECT_EQ(options.yFromBottom, c.fromBottom) << c.geometry;
  }
}

TEST(HackOptions, DefaultsAndTheRest) {
  const auto plain = Parsed({});
  EXPECT_EQ(plain.width, 1280u);
  EXPECT_EQ(plain.height, 720u);
  EXPECT_FALSE(plain.x);
  EXPECT_FALSE(plain.showFps);
  EXPECT_FALSE(plain.mono);
  EXPECT_FALSE(plain.synchronous);
  // In microseconds: 30000 is 30 ms between frames.
  EXPECT_EQ(plain.delayMicroseconds, 30000u);
  EXPECT_EQ(plain.visual.kind, hack::TVisualChoice::TKind::Any);

  // Mixes the one-dash and two-dash forms in one command line. A delay of 0 must be accepted, as
  // the lower end of the range; -1 is among the refusals below.
  const auto given = Parsed({"--fps", "-delay", "0", "-display", ":5", "-mono", "-sync"});
  EXPECT_TRUE(given.showFps);
  EXPECT_EQ(given.delayMicroseconds, 0u);
  EXPECT_EQ(given.display, ":5");
  EXPECT_TRUE(given.mono);
  EXPECT_TRUE(given.synchronous);
  EXPECT_TRUE(Parsed({"--synchronous"}).synchronous);
  EXPECT_EQ(Parsed({"--display", "host:0.1"}).display, "host:0.1");
  EXPECT_TRUE(given.warnings.empty());
}

TEST(HackOptions, WhatItRefusesInOneLineNamingTheOption) {
  // The second string is what the message must contain: the option's name or the offending value.
  // Flags take no value, so in "-install yes" the stray word "yes" is what gets named.
  const std::pair<Args, std::string> cases[] = {
      {{"-nonsense"}, "-nonsense"},
      {{"-window-id"}, "-window-id"},
      {{"-window-id", "zero"}, "zero"},
      {{"-window-id", "0"}, "-window-id"},
      {{"-window-id", "-5"}, "-5"},
      {{"-geometry", "640"}, "640"},
      {{"-geometry", "0x10"}, "0x10"},
      {{"-geometry", "10x-5"}, "10x-5"},
      {{"-geometry", "640x480+"}, "640x480+"},
      {{"-geometry", "999999x5"}, "999999x5"},
      {{"-geometry", ""}, "-geometry"},
      {{"-delay", "-1"}, "-delay"},
      {{"-delay", "fast"}, "fast"},
      {{"/s"}, "/s"},
      {{"-visual"}, "-visual"},
      {{"-display"}, "-display"},
      {{"-display", ""}, "-display"},
      {{"-install", "yes"}, "yes"},
      {{"-no-fps", "1"}, "1"},
      {{"-mono", "yes"}, "yes"},
  };
  for (const auto& [args, named] : cases) {
    // Fresh for each row, so a message left by the row before cannot satisfy the checks.
    hack::TOptionError error;
    EXPECT_FALSE(ParseHackOptions(args, nullptr, error)) << ::testing::PrintToString(args);
    EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(named), std::string::npos) << error.message;
  }
}

// The standard options of XScreenSaver's GL hacks, in both dash forms.
TEST(HackOptions, TheStandardGLHackOptions) {
  using TKind = hack::TVisualChoice::TKind;
  struct TCase {
    Args args;
    bool install, showFps;
    TKind visual;
    // X's own class numbers: StaticGray 0, PseudoColor 3, TrueColor 4, DirectColor 5. As 0 is also
    // what the other kinds leave here, only the kind tells StaticGray from no class at all.
    int visualClass;
    std::uint64_t visualId;
  };
  // The last -visual, -install or -fps form given wins. After "0x21" then "best" the id must be
  // back at 0, so a later choice replaces the earlier one whole, not just its kind.
  const TCase cases[] = {
      {{"-install"}, true, false, TKind::Any, 0, 0},
      {{"--install"}, true, false, TKind::Any, 0, 0},
      {{"-install", "--noinstall"}, false, false, TKind::Any, 0, 0},
      {{"-fps", "-no-fps"}, false, false, TKind::Any, 0, 0},
      {{"--fps", "--no-fps"}, false, false, TKind::Any, 0, 0},
      {{"--no-fps", "--fps"}, false, true, TKind::Any, 0, 0},
      // The words for the best GL visual.
      {{"-visual", "default"}, false, false, TKind::Any, 0, 0},
      {{"-visual", "gl"}, false, false, TKind::Any, 0, 0},
      {{"-visual", "Best"}, false, false, TKind::Any, 0, 0},
      {{"-visual", "color"}, false, false, TKind::Any, 0, 0},
      {{"-visual", "0x21", "-visual", "best"}, false, false, TKind::Any, 0, 0},
      {{"--visual", "TrueColor"}, false, false, TKind::Class, 4, 0},
      {{"-visual", "truecolor"}, false, false, TKind::Class, 4, 0},
      {{"-visual", "PseudoColor"}, false, false, TKind::Class, 3, 0},
      {{"-visual", "staticgray"}, false, false, TKind::Class, 0, 0},
      {{"-visual", "DirectColor"}, false, false, TKind::Class, 5, 0},
      {{"-visual", "0x21"}, false, false, TKind::Id, 0, 0x21},
      {{"-visual", "33"}, false, false, TKind::Id, 0, 33},
      // Unknown: a warning (see above), and the best GL visual.
      {{"-visual", "0x21", "-visual", "purple"}, false, false, TKind::Any, 0, 0},
      {{"-visual", "0"}, false, false, TKind::Any, 0, 0},
  };
  for (const TCase& c : cases) {
    const auto options = Parsed(c.args);
    EXPECT_EQ(options.installColormap, c.install) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.showFps, c.showFps) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.visual.kind, c.visual) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.visual.visualClass, c.visualClass) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options.visual.id, c.visualId) << ::testing::PrintToString(c.args);
  }
}

// Display names whose numbers Xlib would read wrapped to 32 bits are
// refused; the names Xlib reads as written, and those it cannot read at
// all (left to it), pass.
TEST(HackOptions, DisplayNamesWhoseNumbersWouldWrap) {
  // true means accepted. The wrapped values are worked out from powers of two: 4294967343 is 2^32
  // + 47, and 18446744073709551663 is 2^64 + 47, so each would come out as display 47. 2147483647
  // is the largest signed 32-bit number and passes; one more is refused.
  const std::pair<const char*, bool> cases[] = {
      {":0", true},
      {":0.0", true},
      {":47.1", true},
      {"unix:5", true},
      {"localhost:10.0", true},
      {"tcp/host:0", true},
      {"[::1]:0", true},
      {"host::0", true},
      {":2147483647.2147483647", true},
      {":0.-1000", true},  // the display refuses a screen it does not have
      {"nothing", true},   // no colon: Xlib cannot open it
      {":4294967343", false},       // display 47 to Xlib
      {":47.4294967296", false},    // screen 0 to Xlib
      {":2147483648", false},
      {":0.-2147483648", false},
      {":18446744073709551663", false},
      {"host:", false},
      {":0.", false},
      {": 0", false},
      {":+0", false},
      {":0.+1", false},
      {"/tmp/x:4294967343", false},
  };
  for (const auto& [name, inRange] : cases) {
    EXPECT_EQ(hack::DisplayNumbersInRange(name), inRange) << name;
    hack::TOptionError error;
    // The same name goes through the whole parser, so the range check and the -display option
    // cannot drift apart.
    EXPECT_EQ(ParseHackOptions({"-display", name}, nullptr, error).has_value(), inRange) << name;
    if (!inRange) {
      EXPECT_NE(error.message.find(name), std::string::npos) << error.message;
    }
  }
}

TEST(HackOptions, WindowIdsAsXToolsPrintThem) {
  // The result is an optional: equality with 42u also demands that there is a value. The prefix
  // and the digits may be in either case.
  EXPECT_EQ(hack::ParseWindowId("0x2a"), 42u);
  EXPECT_EQ(hack::ParseWindowId("0X2A"), 42u);
  EXPECT_EQ(hack::ParseWindowId("42"), 42u);
  // A prefix without digits is no number, and trailing letters spoil the whole text: "42abc" must
  // not be read as 42.
  EXPECT_FALSE(hack::ParseWindowId("0x"));
  EXPECT_FALSE(hack::ParseWindowId("42abc"));
  EXPECT_FALSE(hack::ParseWindowId(""));
}

}  // namespace
