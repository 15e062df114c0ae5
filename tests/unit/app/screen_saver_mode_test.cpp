#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/ScreenSaverMode.h"
#include "framework/core/CommandLine.h"

namespace {

using app::SelectScreenSaverMode;
using app::TScreenSaverMode;

struct ModeCase {
  const char* commandLine;  // as Windows passes it, program name first
  TScreenSaverMode mode;
};

TScreenSaverMode ModeOf(const std::string& commandLine) {
  const auto args = framework::CommandLineArguments(commandLine);
  return SelectScreenSaverMode(args.empty() ? std::nullopt : std::optional<std::string_view>(args[0]));
}

class ModeSelection : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeSelection, FirstArgumentSelectsTheMode) {
  EXPECT_EQ(ModeOf(GetParam().commandLine), GetParam().mode) << GetParam().commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ModeSelection,
    testing::Values(ModeCase{"Quellmoor.scr", TScreenSaverMode::Run},
                    ModeCase{"\"C:\\Program Files\\Quellmoor.scr\"", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr   ", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr /s", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr /s /c", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr \"/s\"", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr /S", TScreenSaverMode::Run},
                    ModeCase{"\"C:\\Saver\\Quellmoor.scr\" /S", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr /S 5", TScreenSaverMode::Run},
                    ModeCase{"Quellmoor.scr /c", TScreenSaverMode::Configure},
                    ModeCase{"Quellmoor.scr /c:1234", TScreenSaverMode::Configure},
                    ModeCase{"Quellmoor.scr /cx", TScreenSaverMode::Configure},
                    ModeCase{"Quellmoor.scr /c 1234", TScreenSaverMode::Configure},
                    ModeCase{"Quellmoor.scr /Sx", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr /S2", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr /s2", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr \"/s 2\"", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr /C", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr c", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr -c", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr /", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr /p 1234", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr \"\"", TScreenSaverMode::Other},
                    ModeCase{"Quellmoor.scr s", TScreenSaverMode::Other}));

TEST(CommandLineArguments, SplitsAtWhiteSpaceWithQuotesGroupingAndRemoved) {
  using V = std::vector<std::string>;
  EXPECT_EQ(framework::CommandLineArguments("prog"), V{});
  EXPECT_EQ(framework::CommandLineArguments(""), V{});
  EXPECT_EQ(framework::CommandLineArguments("\"my prog.scr\" /c:12 \t x"), (V{"/c:12", "x"}));
  EXPECT_EQ(framework::CommandLineArguments("prog a\"b c\"d \"\""), (V{"ab cd", ""}));
}

}  // namespace
