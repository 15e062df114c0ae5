// The main window's stored layout holds the settings that the window and its
// components are built with before FormCreate runs; each is checked here
// against what the saver relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "framework/core/Layout.h"

namespace {

using framework::TLayoutObject;
using framework::TLayoutValue;

// Reads the whole file unchanged and parses it anew on each call; the caller owns the result. A
// file that cannot be opened throws, so no test runs against an empty layout.
std::unique_ptr<TLayoutObject> MainFormLayout() {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/resources/MainForm.layout", std::ios::binary);
  if (!in) throw std::runtime_error("cannot read resources/MainForm.layout");
  std::stringstream text;
  text << in.rdbuf();
  return framework::ParseLayout(text.str());
}

// Searches depth first, an object before its children, and returns the first match or null. The
// pointer belongs to the layout and is valid only as long as it is.
const TLayoutObject* FindObject(const TLayoutObject& object, const std::string& name) {
  if (object.name == name) return &object;
  for (const auto& child : object.children)
    if (const TLayoutObject* found = FindObject(*child, name)) return found;
  return nullptr;
}

// A stored value as the layout writes it; "(none)" when it is not stored.
std::string Stored(const TLayoutObject& object, const std::string& setting) {
  // A setting that is not stored is told apart from one stored empty: the first gives (none), the
  // second a pair of quotes.
  const TLayoutValue* value = object.Find(setting);
  if (!value) return "(none)";
  switch (value->kind) {
    case TLayoutValue::Kind::Integer:
      return std::to_string(value->integer);
    case TLayoutValue::Kind::String:
      // The quotes keep a string apart from an identifier with the same letters.
      return "\"" + value->text + "\"";
    case TLayoutValue::Kind::Ident:
      return value->text;
    // Sets are the one kind that needs more work, so they leave the switch for the code below.
    case TLayoutValue::Kind::Set:
      break;
  }
  // Sets in a fixed order, since their order means nothing.
  const std::set<std::string> members(value->items.begin(), value->items.end());
  std::string text = "[";
  // The text starts as one bracket, so a length above 1 means a member is already there and a
  // comma is due. Members b and a give [a, b], and an empty set gives [].
  for (const std::string& member : members) text += (text.size() > 1 ? ", " : "") + member;
  return text + "]";
}

// One row of the table: the value is spelled exactly as Stored writes it, with quotes, brackets or
// (none).
struct StoredSetting {
  const char* object;
  const char* setting;
  const char* value;
};

// GoogleTest finds this by its name and argument types and uses it to show a row in its messages
// as object, setting and value.
void PrintTo(const StoredSetting& s, std::ostream* out) {
  *out << s.object << "." << s.setting << " " << s.value;
}

// Runs one test per row, all reading the same parsed layout.
class MainFormStoredSetting : public testing::TestWithParam<StoredSetting> {
 protected:
  // Called once before the first row, so the file is not parsed again for each one. The raw
  // pointer takes ownership from the unique_ptr, and TearDownTestSuite deletes it.
  static void SetUpTestSuite() { layout_ = MainFormLayout().release(); }
  static void TearDownTestSuite() {
    delete layout_;
    layout_ = nullptr;
  }
  // Static because GoogleTest builds a new fixture object for each test; const because the rows
  // share it.
  static const TLayoutObject* layout_;
};

const TLayoutObject* MainFormStoredSetting::layout_ = nullptr;

// Each stored value is the one the saver is built with.
TEST_P(MainFormStoredSetting, Value) {
  const StoredSetting& expected = GetParam();
  const TLayoutObject* object = FindObject(*layout_, expected.object);
  // Stops this row here, since the next check dereferences the object.
  ASSERT_NE(object, nullptr) << expected.object;
  // Stored returns a std::string, so this compares the characters and not the pointers.
  EXPECT_EQ(Stored(*object, expected.setting), expected.value)
      << expected.object << "." << expected.setting;
}

// Options must be listed in sorted order, because Stored sorts the members of a set. A row with
// (none) checks that the layout leaves the setting out. The form's 648 by 507 is the panel's 640
// by 480 plus 8 across and 27 down for the frame.
INSTANTIATE_TEST_SUITE_P(
    Settings, MainFormStoredSetting,
    testing::Values(
        // The form: a 640 by 480 client area in the standard sizeable frame.
        StoredSetting{"MainForm", "Left", "100"}, StoredSetting{"MainForm", "Top", "183"},
        StoredSetting{"MainForm", "Width", "648"}, StoredSetting{"MainForm", "Height", "507"},
        StoredSetting{"MainForm", "Caption", "\"\""},
        StoredSetting{"MainForm", "BorderStyle", "(none)"},
        StoredSetting{"MainForm", "Color", "clBtnFace"},
        StoredSetting{"MainForm", "Font.Name", "\"MS Sans Serif\""},
        StoredSetting{"MainForm", "Font.Height", "-12"},
        StoredSetting{"MainForm", "Icon", "\"WINDOWICON\""},
        StoredSetting{"MainForm", "KeyPreview", "True"},
        StoredSetting{"MainForm", "Scaled", "False"},
        StoredSetting{"MainForm", "OnCreate", "FormCreate"},
        StoredSetting{"MainForm", "OnKeyDown", "FormKeyDown"},
        // The panel that fills the client area and holds the display component.
        StoredSetting{"Panel1", "Left", "0"}, StoredSetting{"Panel1", "Top", "0"},
        StoredSetting{"Panel1", "Width", "640"}, StoredSetting{"Panel1", "Height", "480"},
        StoredSetting{"Panel1", "Align", "alClient"},
        StoredSetting{"Panel1", "BevelOuter", "bvNone"},
        StoredSetting{"Panel1", "Caption", "\" \""},
        // The display component.
        StoredSetting{"DXDraw", "Left", "0"}, StoredSetting{"DXDraw", "Top", "0"},
        StoredSetting{"DXDraw", "Width", "640"}, StoredSetting{"DXDraw", "Height", "480"},
        StoredSetting{"DXDraw", "Align", "alClient"},
        StoredSetting{"DXDraw", "AutoInitialize", "True"},
        StoredSetting{"DXDraw", "AutoSize", "True"},
        StoredSetting{"DXDraw", "Color", "clBtnFace"},
        StoredSetting{"DXDraw", "Display.BitCount", "16"},
        StoredSetting{"DXDraw", "Display.Width", "(none)"},
        StoredSetting{"DXDraw", "Display.Height", "(none)"},
        StoredSetting{"DXDraw", "Display.FixedBitCount", "False"},
        StoredSetting{"DXDraw", "Display.FixedRatio", "True"},
        StoredSetting{"DXDraw", "Display.FixedSize", "False"},
        StoredSetting{"DXDraw", "Options",
                      "[do3D, doAllowReboot, doCenter, doDirectX7Mode, doHardware, "
                      "doNoWindowChange, doSelectDriver, doWaitVBlank, doZBuffer]"},
        StoredSetting{"DXDraw", "OnInitialize", "DXDrawInitialize"},
        StoredSetting{"DXDraw", "OnInitializeSurface", "DXDrawInitializeSurface"},
        StoredSetting{"DXDraw", "OnFinalize", "DXDrawFinalize"},
        StoredSetting{"DXDraw", "OnMouseDown", "DXDrawMouseDown"},
        StoredSetting{"DXDraw", "OnInitializing", "(none)"},
        StoredSetting{"DXDraw", "OnRestoreSurface", "(none)"},
        StoredSetting{"DXDraw", "OnFinalizeSurface", "(none)"},
        // The frame timer.
        StoredSetting{"DXTimer", "Enabled", "True"}, StoredSetting{"DXTimer", "ActiveOnly", "True"},
        StoredSetting{"DXTimer", "Interval", "1"},
        StoredSetting{"DXTimer", "OnTimer", "DXTimerTimer"}),
    [](const testing::TestParamInfo<StoredSetting>& info) {
      // Test names may hold only letters, digits and underscores and must be unique, so dots are
      // replaced: MainForm with Font.Name becomes MainForm_Font_Name. Listing the same object and
      // setting twice would give two tests one name.
      std::string name = std::string(info.param.object) + "_" + info.param.setting;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

TEST(MainFormLayout, DisplayComponentLiesInThePanelThatFillsTheForm) {
  // This test is outside the fixture, so it parses a layout of its own, which is freed when the
  // test ends.
  const auto layout = MainFormLayout();
  const TLayoutObject* panel = FindObject(*layout, "Panel1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->className, "TPanel");
  // Exactly one child is required before children[0] is read; this also shows that nothing else
  // shares the panel with the display component.
  ASSERT_EQ(panel->children.size(), 1u);
  EXPECT_EQ(panel->children[0]->name, "DXDraw");
  EXPECT_EQ(panel->children[0]->className, "TDXDraw");
  EXPECT_EQ(FindObject(*layout, "DXTimer")->className, "TDXTimer");
}

}  // namespace
