// What an X error means to the hack once it draws.
#include <gtest/gtest.h>

#include "xscreensaver/XErrors.h"

namespace {

constexpr Window Drawn = 0x400007;
constexpr int GlxBase = 160;  // GLX's first error code on some display

XErrorEvent Error(int code, unsigned long resource, int request = 12, int minor = 0) {
  XErrorEvent error{};
  error.error_code = static_cast<unsigned char>(code);
  error.resourceid = resource;
  error.request_code = static_cast<unsigned char>(request);
  error.minor_code = static_cast<unsigned char>(minor);
  return error;
}

TEST(XErrors, WhatEachMeans) {
  using hack::TXErrorOutcome;
  const struct {
    int code;
    unsigned long resource;
    TXErrorOutcome outcome;
  } cases[] = {
      // About the window it draws on: the window went away.
      {BadWindow, Drawn, TXErrorOutcome::WindowGone},
      {BadDrawable, Drawn, TXErrorOutcome::WindowGone},
      {GlxBase + 2, Drawn, TXErrorOutcome::WindowGone},   // GLXBadDrawable
      {GlxBase + 12, Drawn, TXErrorOutcome::WindowGone},  // GLXBadWindow
      // About another window: printed, and it draws on.
      {BadWindow, 0x500001, TXErrorOutcome::GoOn},
      {BadValue, Drawn, TXErrorOutcome::GoOn},
      {BadMatch, 0, TXErrorOutcome::GoOn},
      {GlxBase + 0, 0x600002, TXErrorOutcome::GoOn},  // GLXBadContext
      // The server or the connection cannot go on.
      {BadAlloc, 0, TXErrorOutcome::Fatal},
      {BadImplementation, 0, TXErrorOutcome::Fatal},
      {BadLength, 0, TXErrorOutcome::Fatal},
      {BadIDChoice, 0x400009, TXErrorOutcome::Fatal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hack::ClassifyXError(Error(c.code, c.resource), Drawn, GlxBase), c.outcome)
        << "code " << c.code << " on 0x" << std::hex << c.resource;
  }
  // Without GLX, its codes are nobody's.
  EXPECT_EQ(hack::ClassifyXError(Error(GlxBase + 2, Drawn), Drawn, 0), TXErrorOutcome::GoOn);
}

TEST(XErrors, EachKindPrintedOnceInOneLine) {
  hack::TXErrorLog log;
  EXPECT_TRUE(log.First(Error(BadValue, 1, 53)));
  EXPECT_FALSE(log.First(Error(BadValue, 2, 53)));  // the same kind on another resource
  EXPECT_TRUE(log.First(Error(BadValue, 1, 54)));   // another request
  EXPECT_TRUE(log.First(Error(BadValue, 1, 152, 11)));
  EXPECT_FALSE(log.First(Error(BadValue, 1, 152, 11)));
  EXPECT_TRUE(log.First(Error(BadMatch, 1, 53)));
  EXPECT_EQ(hack::XErrorLine("BadValue (integer parameter out of range for operation)",
                             Error(BadValue, 0x400007, 53), "(X_CreatePixmap)"),
            "X error: BadValue (integer parameter out of range for operation); request 53.0 "
            "(X_CreatePixmap), resource 0x400007");
}

}  // namespace
