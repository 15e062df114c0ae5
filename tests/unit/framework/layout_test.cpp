/*
 * Checks the parser that turns layout text into a tree of named objects with settings and
 * children. One test reads a nested sample and looks values up by name, a table of broken texts
 * must each raise ELayoutError, and the layout files in the source tree must parse. ParseLayout
 * returns the top object, and the lookups take a default to return when a setting is missing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/support/CaseNames.h"
#include "framework/core/Layout.h"

namespace {

using framework::ELayoutError;
using framework::ParseLayout;
using framework::TLayoutValue;

TEST(Layout, ReadsObjectsSettingsAndNesting) {
  // The sample mixes both line endings, escaped quotes and backslashes, a negative and a
  // hexadecimal number, and uneven spaces inside the set.
  const auto form = ParseLayout(
      "# comment\n"
      "object MainForm TMainForm\r\n"
      "  Left -1000\n"
      "  Color 0x5A7373\n"
      "  Caption \"a \\\"quoted\\\" \\\\ text\"\n"
      "  KeyPreview True\n"
      "  object Panel1 TPanel\n"
      "    Caption \" \"\n"
      "    object DXDraw TDXDraw\n"
      "      Options [doCenter, do3D,doZBuffer]\n"
      "      Display.BitCount 16\n"
      "    end\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(form->name, "MainForm");
  EXPECT_EQ(form->className, "TMainForm");
  EXPECT_EQ(form->Integer("Left", 0), -1000);
  EXPECT_EQ(form->Integer("Color", 0), 0x5A7373);
  EXPECT_EQ(form->String("Caption", ""), "a \"quoted\" \\ text");
  EXPECT_TRUE(form->Boolean("KeyPreview", false));
  EXPECT_EQ(form->Integer("Missing", 7), 7);
  // Fatal checks guard the steps down the tree, since indexing an empty child list or following a
  // null setting would crash the test.
  ASSERT_EQ(form->children.size(), 1u);
  const auto& panel = *form->children[0];
  // The default differs from the stored single space, so a blank string that was trimmed or lost
  // would be noticed.
  EXPECT_EQ(panel.String("Caption", "x"), " ");
  ASSERT_EQ(panel.children.size(), 1u);
  const auto* options = panel.children[0]->Find("Options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->kind, TLayoutValue::Kind::Set);
  EXPECT_EQ(options->items, (std::vector<std::string>{"doCenter", "do3D", "doZBuffer"}));
  // A dotted name is looked up whole, as one key of the object, and not as a nested object.
  EXPECT_EQ(panel.children[0]->Integer("Display.BitCount", 0), 16);
}

struct FaultCase {
  const char* what;
  const char* text;
};

class LayoutFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LayoutFault, IsReportedNotGuessed) { EXPECT_THROW(ParseLayout(GetParam().text), ELayoutError); }

// These texts fail on structure or on the form of a value. None may yield a partial tree: a second
// top object is refused although both are complete, and a missing end is not supplied at the end
// of the text.
INSTANTIATE_TEST_SUITE_P(Faults, LayoutFault,
                         testing::Values(FaultCase{"empty text", ""},
                                         FaultCase{"object without end", "object A TA\n"},
                                         FaultCase{"end without object", "end\n"},
                                         FaultCase{"setting outside an object", "Left 1\n"},
                                         FaultCase{"unclosed string", "object A TA\n Caption \"open\nend\n"},
                                         FaultCase{"unclosed set", "object A TA\n Options [a, b\nend\n"},
                                         FaultCase{"two top objects", "object A TA\nend\nobject B TB\nend\n"},
                                         FaultCase{"object without class", "object A\nend\n"},
                                         FaultCase{"setting without value", "object A TA\n Left\nend\n"},
                                         FaultCase{"setting with two values", "object A TA\n Left 1 2\nend\n"},
                                         FaultCase{"sign without number", "object A TA\n Left -x\nend\n"}),
                         testsupport::NameByWhat());

// The stored layouts of the executable must stay readable.
TEST(Layout, StoredLayoutsParse) {
  for (const char* file : {"/resources/MainForm.layout", "/resources/QuickInfoForm.layout"}) {
    // Binary mode hands the line endings to the parser just as they are stored.
    std::ifstream in(std::string(QM_SOURCE_DIR) + file, std::ios::binary);
    // Without this check an unreadable file would reach the parser as empty text and be reported
    // as a layout fault.
    ASSERT_TRUE(in) << "cannot read " << file;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NO_THROW(ParseLayout(text.str())) << file;
  }
}

}  // namespace
