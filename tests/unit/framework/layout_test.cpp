#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/Layout.h"

namespace {

using framework::ELayoutError;
using framework::ParseLayout;
using framework::TLayoutValue;

TEST(Layout, ReadsObjectsSettingsAndNesting) {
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
  ASSERT_EQ(form->children.size(), 1u);
  const auto& panel = *form->children[0];
  EXPECT_EQ(panel.String("Caption", "x"), " ");
  ASSERT_EQ(panel.children.size(), 1u);
  const auto* options = panel.children[0]->Find("Options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->kind, TLayoutValue::Kind::Set);
  EXPECT_EQ(options->items, (std::vector<std::string>{"doCenter", "do3D", "doZBuffer"}));
  EXPECT_EQ(panel.children[0]->Integer("Display.BitCount", 0), 16);
}

class LayoutFault : public testing::TestWithParam<const char*> {};

TEST_P(LayoutFault, IsReportedNotGuessed) { EXPECT_THROW(ParseLayout(GetParam()), ELayoutError); }

INSTANTIATE_TEST_SUITE_P(Faults, LayoutFault,
                         testing::Values("", "object A TA\n", "end\n", "Left 1\n",
                                         "object A TA\n Caption \"open\nend\n",
                                         "object A TA\n Options [a, b\nend\n",
                                         "object A TA\nend\nobject B TB\nend\n",
                                         "object A\nend\n", "object A TA\n Left\nend\n",
                                         "object A TA\n Left 1 2\nend\n",
                                         "object A TA\n Left -x\nend\n"));

// The stored layouts of the executable must stay readable.
TEST(Layout, StoredLayoutsParse) {
  for (const char* file : {"/resources/MainForm.layout", "/resources/QuickInfoForm.layout"}) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << file;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NO_THROW(ParseLayout(text.str())) << file;
  }
}

}  // namespace
