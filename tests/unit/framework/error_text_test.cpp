#include <gtest/gtest.h>

#include "tests/unit/support/CaseNames.h"
#include "framework/core/ErrorText.h"

namespace {

struct TextCase {
  const char* what;
  const char* message;
  const char* shown;
};

class ErrorBoxTextRule : public testing::TestWithParam<TextCase> {};

// A full stop is appended only after a character that sorts after it.
TEST_P(ErrorBoxTextRule, AppendsFullStop) {
  EXPECT_EQ(framework::ErrorBoxText(GetParam().message), GetParam().shown);
}

// The rule compares character codes and not grammar. A slash (0x2F) comes just after the stop
// (0x2E) and gets one, as does a question mark, while a dash (0x2D), a comma and a closing
// parenthesis come before it. Empty text has no last character and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextRule,
    testing::Values(TextCase{"device text without a stop", "3D device not found", "3D device not found."},
                    TextCase{"text ending in a parenthesis", "Display mode cannot be changed (640x480 16bit)",
                             "Display mode cannot be changed (640x480 16bit)"},
                    TextCase{"texture text without a stop", "Texture cannot be initialized", "Texture cannot be initialized."},
                    TextCase{"already a sentence", "Already a sentence.", "Already a sentence."},
                    TextCase{"ending in a digit", "Ends in a digit 7", "Ends in a digit 7."},
                    TextCase{"ending in a slash", "Ends in a slash /", "Ends in a slash /."},
                    TextCase{"ending in a dash", "Ends in a dash -", "Ends in a dash -"},
                    TextCase{"ending in a comma", "Ends in a comma,", "Ends in a comma,"},
                    TextCase{"ending in a question mark", "Question?", "Question?."},
                    TextCase{"empty text", "", ""}),
    testsupport::NameByWhat());

// A message never brings raw control bytes into the box: they show escaped,
// and the full stop follows the message's own last character.
TEST(ErrorBoxText, ControlBytesShowEscaped) {
  EXPECT_EQ(framework::ErrorBoxText("Mode \x1b[31m red\a"), "Mode \\x1b[31m red\\a");
  EXPECT_EQ(framework::ErrorBoxText("Tab\there x"), "Tab\\there x.");
  // C1 is drawn by the box, not acted on: it stays as it was.
  EXPECT_EQ(framework::ErrorBoxText("Mode \xC2\x85 \x9B"), "Mode \xC2\x85 \x9B.");
}

// The last byte, 0xA4, must be compared as unsigned: 164 is above 46, but as a signed char it
// would be negative and no stop would be added.
TEST(ErrorBoxText, NonAsciiLastCharacterSortsAfterTheFullStop) {
  EXPECT_EQ(framework::ErrorBoxText("Fehler \xC3\xA4"), "Fehler \xC3\xA4.");
}

}  // namespace
