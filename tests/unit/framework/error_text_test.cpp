#include <gtest/gtest.h>

#include "framework/core/ErrorText.h"

namespace {

struct TextCase {
  const char* message;
  const char* shown;
};

class ErrorBoxTextRule : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextRule, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
  EXPECT_EQ(framework::ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextRule,
    testing::Values(TextCase{"3D device not found", "3D device not found."},
                    TextCase{"Display mode cannot be changed (640x480 16bit)",
                             "Display mode cannot be changed (640x480 16bit)"},
                    TextCase{"Texture cannot be initialized", "Texture cannot be initialized."},
                    TextCase{"Already a sentence.", "Already a sentence."},
                    TextCase{"Ends in a digit 7", "Ends in a digit 7."},
                    TextCase{"Ends in a slash /", "Ends in a slash /."},
                    TextCase{"Ends in a dash -", "Ends in a dash -"},
                    TextCase{"Ends in a comma,", "Ends in a comma,"},
                    TextCase{"Question?", "Question?."},
                    TextCase{"", ""}));

TEST(ErrorBoxText, NonAsciiLastCharacterSortsAfterTheFullStop) {
  EXPECT_EQ(framework::ErrorBoxText("Fehler \xC3\xA4"), "Fehler \xC3\xA4.");
}

}  // namespace
