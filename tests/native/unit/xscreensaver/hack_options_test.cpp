// The hack's command line, as XScreenSaver and a person give it.
#include "xscreensaver/HackOptions.h"

#include <gtest/gtest.h>

namespace {

using hack::ParseHackOptions;
using hack::TTarget;

struct TTargetCase {
  std::vector<std::string> args;
  const char* windowVariable;
  TTarget target;
  std::uint64_t windowId;
};

TEST(HackOptions, WhereItDraws) {
  const TTargetCase cases[] = {
      {{}, nullptr, TTarget::OwnWindow, 0},
      {{"-window"}, nullptr, TTarget::OwnWindow, 0},
      {{"-root"}, nullptr, TTarget::Root, 0},
      {{"--root"}, nullptr, TTarget::Root, 0},
      {{"-window-id", "4194311"}, nullptr, TTarget::WindowId, 4194311},
      {{"--window-id", "0x400007"}, nullptr, TTarget::WindowId, 0x400007},
      // The daemon passes --root and names its window in the environment.
      {{"--root"}, "0x1e00003", TTarget::WindowId, 0x1e00003},
      {{}, "31457283", TTarget::WindowId, 31457283},
      {{"-root"}, "", TTarget::Root, 0},
      // An explicit window wins over the environment's.
      {{"-window-id", "77"}, "0x1e00003", TTarget::WindowId, 77},
      {{"-window"}, "0x1e00003", TTarget::OwnWindow, 0},
  };
  for (const TTargetCase& c : cases) {
    hack::TOptionError error;
    const auto options = ParseHackOptions(c.args, c.windowVariable, error);
    ASSERT_TRUE(options) << error.message;
    EXPECT_EQ(options->target, c.target) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->windowId, c.windowId) << ::testing::PrintToString(c.args);
  }
}

TEST(HackOptions, OwnWindowSizeFrameRateAndDelay) {
  hack::TOptionError error;
  const auto plain = ParseHackOptions({}, nullptr, error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 1024u);
  EXPECT_EQ(plain->height, 768u);
  EXPECT_FALSE(plain->x);
  EXPECT_FALSE(plain->showFps);
  EXPECT_EQ(plain->delayMicroseconds, 30000u);
  EXPECT_EQ(plain->visual.kind, hack::TVisualChoice::TKind::Any);

  const auto given = ParseHackOptions(
      {"-geometry", "640x480+10-20", "--fps", "-delay", "0", "-display", ":5"}, nullptr, error);
  ASSERT_TRUE(given) << error.message;
  EXPECT_EQ(given->width, 640u);
  EXPECT_EQ(given->height, 480u);
  EXPECT_EQ(given->x, 10);
  EXPECT_EQ(given->y, -20);
  EXPECT_TRUE(given->showFps);
  EXPECT_EQ(given->delayMicroseconds, 0u);
  EXPECT_EQ(given->display, ":5");
}

TEST(HackOptions, WhatItRefuses) {
  const std::vector<std::vector<std::string>> cases = {
      {"-nonsense"},         {"-window-id"},           {"-window-id", "zero"},
      {"-window-id", "0"},   {"-window-id", "-5"},     {"-geometry", "640"},
      {"-geometry", "0x10"}, {"-delay", "-1"},         {"-delay", "fast"},
      {"/s"},                {"-visual"},              {"-visual", "purple"},
      {"-visual", "0"},      {"-visual", "0xzz"},      {"--visual", "-1"},
      {"-display"},          {"-display", ""},         {"-install", "yes"},
      {"-no-fps", "1"},
  };
  for (const auto& args : cases) {
    hack::TOptionError error;
    EXPECT_FALSE(ParseHackOptions(args, nullptr, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.message.empty());
  }
  hack::TOptionError error;
  EXPECT_FALSE(ParseHackOptions({"-root"}, "not-a-window", error));
}

// The standard options of XScreenSaver's GL hacks, in both dash forms.
TEST(HackOptions, TheStandardGLHackOptions) {
  using TKind = hack::TVisualChoice::TKind;
  struct TCase {
    std::vector<std::string> args;
    bool install, showFps;
    TKind visual;
    int visualClass;
    std::uint64_t visualId;
  };
  const TCase cases[] = {
      {{"-install"}, true, false, TKind::Any, 0, 0},
      {{"--install"}, true, false, TKind::Any, 0, 0},
      {{"-fps", "-no-fps"}, false, false, TKind::Any, 0, 0},
      {{"--fps", "--no-fps"}, false, false, TKind::Any, 0, 0},
      {{"--no-fps", "--fps"}, false, true, TKind::Any, 0, 0},
      {{"-visual", "default"}, false, false, TKind::Default, 0, 0},
      {{"--visual", "TrueColor"}, false, false, TKind::Class, 4, 0},
      {{"-visual", "truecolor"}, false, false, TKind::Class, 4, 0},
      {{"-visual", "PseudoColor"}, false, false, TKind::Class, 3, 0},
      {{"-visual", "staticgray"}, false, false, TKind::Class, 0, 0},
      {{"-visual", "DirectColor"}, false, false, TKind::Class, 5, 0},
      {{"-visual", "0x21"}, false, false, TKind::Id, 0, 0x21},
      {{"-visual", "33"}, false, false, TKind::Id, 0, 33},
  };
  for (const TCase& c : cases) {
    hack::TOptionError error;
    const auto options = ParseHackOptions(c.args, nullptr, error);
    ASSERT_TRUE(options) << ::testing::PrintToString(c.args) << ": " << error.message;
    EXPECT_EQ(options->installColormap, c.install) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->showFps, c.showFps) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->visual.kind, c.visual) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->visual.visualClass, c.visualClass) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->visual.id, c.visualId) << ::testing::PrintToString(c.args);
  }
  hack::TOptionError error;
  const auto display = ParseHackOptions({"--display", "host:0.1"}, nullptr, error);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->display, "host:0.1");
}

TEST(HackOptions, ABadValueIsOneLineNamingTheOption) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-visual", "purple"}, {"--delay", "x"}, {"-display"}}) {
    hack::TOptionError error;
    EXPECT_FALSE(ParseHackOptions(args, nullptr, error));
    EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(args[0].substr(args[0].rfind("-"))), std::string::npos)
        << error.message;
  }
}

TEST(HackOptions, WindowIdsAsXToolsPrintThem) {
  EXPECT_EQ(hack::ParseWindowId("0x2a"), 42u);
  EXPECT_EQ(hack::ParseWindowId("0X2A"), 42u);
  EXPECT_EQ(hack::ParseWindowId("42"), 42u);
  EXPECT_FALSE(hack::ParseWindowId("0x"));
  EXPECT_FALSE(hack::ParseWindowId("42abc"));
  EXPECT_FALSE(hack::ParseWindowId(""));
}

}  // namespace
