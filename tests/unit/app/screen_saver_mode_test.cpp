/*
 * Checks how a screen saver's command line chooses what the program does. ModeOf splits each line
 * with CommandLineArguments and hands the first argument, or none, to SelectScreenSaverMode, whose
 * answer is compared with the mode in the table. A separate test pins the splitting itself, since
 * the mode depends on how quotes and white space form that first argument.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/unit/support/CaseNames.h"
#include "app/core/ScreenSaverMode.h"
#include "framework/core/CommandLine.h"

namespace {

using app::SelectScreenSaverMode;
using app::TScreenSaverMode;

struct ModeCase {
  const char* what;
  const char* commandLine;  // as Windows passes it, program name first
  TScreenSaverMode mode;
};

// No argument and an empty argument must stay apart: an empty list becomes nullopt and gives Run,
// while a quoted empty string arrives as an empty view and gives Other.
TScreenSaverMode ModeOf(const std::string& commandLine) {
  // The strings need a named variable, because the view made from args[0] points into them while
  // the mode is selected.
  const auto args = framework::CommandLineArguments(commandLine);
  return SelectScreenSaverMode(args.empty() ? std::nullopt : std::optional<std::string_view>(args[0]));
}

class ModeSelection : public testing::TestWithParam<ModeCase> {};

// The first argument selects the mode.
TEST_P(ModeSelection, ByFirstArgument) {
  EXPECT_EQ(ModeOf(GetParam().commandLine), GetParam().mode) << GetParam().commandLine;
}

// The letters follow different rules. s in either case must be the whole argument, so /S2 and the
// quoted "/s 2" give Other. Lower c needs to be no more than a prefix, so /c:1234 and /cx give
// Configure, but /C gives Other.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ModeSelection,
    testing::Values(ModeCase{"no argument", "Quellmoor.scr", TScreenSaverMode::Run},
                    ModeCase{"quoted program path, no argument", "\"C:\\Program Files\\Quellmoor.scr\"", TScreenSaverMode::Run},
                    ModeCase{"only white space after the program", "Quellmoor.scr   ", TScreenSaverMode::Run},
                    ModeCase{"lower s", "Quellmoor.scr /s", TScreenSaverMode::Run},
                    ModeCase{"lower s, further arguments ignored", "Quellmoor.scr /s /c", TScreenSaverMode::Run},
                    ModeCase{"quoted lower s", "Quellmoor.scr \"/s\"", TScreenSaverMode::Run},
                    ModeCase{"upper S", "Quellmoor.scr /S", TScreenSaverMode::Run},
                    ModeCase{"quoted program path, upper S", "\"C:\\Saver\\Quellmoor.scr\" /S", TScreenSaverMode::Run},
                    ModeCase{"upper S, further arguments ignored", "Quellmoor.scr /S 5", TScreenSaverMode::Run},
                    ModeCase{"lower c", "Quellmoor.scr /c", TScreenSaverMode::Configure},
                    ModeCase{"lower c with window handle", "Quellmoor.scr /c:1234", TScreenSaverMode::Configure},
                    ModeCase{"lower c with anything after it", "Quellmoor.scr /cx", TScreenSaverMode::Configure},
                    ModeCase{"lower c, window handle apart", "Quellmoor.scr /c 1234", TScreenSaverMode::Configure},
                    ModeCase{"upper S with letter after it", "Quellmoor.scr /Sx", TScreenSaverMode::Other},
                    ModeCase{"upper S with digit after it", "Quellmoor.scr /S2", TScreenSaverMode::Other},
                    ModeCase{"lower s with digit after it", "Quellmoor.scr /s2", TScreenSaverMode::Other},
                    ModeCase{"quoted lower s with space and digit", "Quellmoor.scr \"/s 2\"", TScreenSaverMode::Other},
                    ModeCase{"upper C", "Quellmoor.scr /C", TScreenSaverMode::Other},
                    ModeCase{"c without slash", "Quellmoor.scr c", TScreenSaverMode::Other},
                    ModeCase{"c with dash", "Quellmoor.scr -c", TScreenSaverMode::Other},
                    ModeCase{"slash alone", "Quellmoor.scr /", TScreenSaverMode::Other},
                    ModeCase{"preview", "Quellmoor.scr /p 1234", TScreenSaverMode::Other},
                    ModeCase{"empty quoted argument", "Quellmoor.scr \"\"", TScreenSaverMode::Other},
                    ModeCase{"s without slash", "Quellmoor.scr s", TScreenSaverMode::Other}),
    testsupport::NameByWhat());

TEST(CommandLineArguments, SplitsAtWhiteSpaceWithQuotesGroupingAndRemoved) {
  using V = std::vector<std::string>;
  // The program name is dropped, so a line holding nothing else gives an empty list.
  EXPECT_EQ(framework::CommandLineArguments("prog"), V{});
  EXPECT_EQ(framework::CommandLineArguments(""), V{});
  EXPECT_EQ(framework::CommandLineArguments("\"my prog.scr\" /c:12 \t x"), (V{"/c:12", "x"}));
  // Quotes inside a word join it rather than split it, so a"b c"d comes out as ab cd, and an empty
  // pair of quotes still counts as an argument.
  EXPECT_EQ(framework::CommandLineArguments("prog a\"b c\"d \"\""), (V{"ab cd", ""}));
}

}  // namespace
