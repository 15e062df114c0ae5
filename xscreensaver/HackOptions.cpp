/*
 * Turns the argument list and the text of XSCREENSAVER_WINDOW into one THackOptions, or into a
 * one-line error. ParseHackOptions walks the arguments once, passing values to the small parsers
 * above it, and only notes which window was asked for. After the loop it settles the target, and
 * then warns of options that target cannot honour. No X connection is needed: geometries, visuals
 * and display names are checked as text alone.
 */
#include "xscreensaver/HackOptions.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <regex>
#include <string_view>

#include "framework/core/NumberText.h"

namespace hack {

// The defaults quoted here are plain text: 1280x720 repeats the width and height set in
// THackOptions, so a change to one needs the other.
const char* const HackUsage =
    "usage: quellmoor [-root | -window | -window-id ID] [-geometry WxH[+-X+-Y]]\n"
    "                 [-install | -noinstall] [-visual VISUAL] [-mono] [-sync]\n"
    "                 [-fps | -no-fps] [-delay MICROSECONDS] [-display NAME]\n"
    "  -root          draw on the root window (XScreenSaver passes this, and names\n"
    "                 its own window in XSCREENSAVER_WINDOW)\n"
    "  -window        draw in a window of its own (the default); q, Escape, Ctrl-C\n"
    "                 or its close box ends it\n"
    "  -window-id ID  draw into the window ID (decimal or 0x-hex)\n"
    "  -geometry G    size and place of its own window, as X geometries are\n"
    "                 written (default 1280x720; -X counts from the right edge)\n"
    "  -install       a colormap of its own for its window (it always has one)\n"
    "  -noinstall     the same: its window's colormap is made for its GL visual\n"
    "  -visual V      its own window's visual: gl, best, color or default (the best\n"
    "                 GL visual), a class (TrueColor, ...), or a visual id\n"
    "  -mono          accepted; it draws in colour all the same\n"
    "  -sync          make every X call wait for the X server (-synchronous too)\n"
    "  -fps, -no-fps  show the frame rate, CPU load and polygon count, or not\n"
    "  -delay N       sleep N microseconds after each frame (default 30000)\n"
    "  -display NAME  the X display to draw on (default $DISPLAY)\n"
    "Double-dash forms (--root, ...) are the same.\n";

namespace {

// The largest X resource id: 32 bits.
constexpr std::uint64_t MaxXId = 0xffffffffu;

// Text from the command line or the environment, as a message shows it.
std::string Shown(const std::string& text) { return framework::PrintableText(text); }

// X's geometry rules (XParseGeometry): [=][WxH][{+-}X{+-}Y], where -X
// places the window's right edge X pixels from the screen's right edge.
bool ParseGeometry(const std::string& text, THackOptions& options) {
  // XParseGeometry wraps numbers that overflow; no size or place here has
  // more than five digits.
  static const std::regex shape(R"(^=?(\d{1,5}x\d{1,5})?([+-]\d{1,5}[+-]\d{1,5})?$)");
  // Both groups are optional, so "640x480", "+10-20" and "640x480+10-20" match, but a lone width
  // or a lone x offset does not.
  if (text.empty() || !std::regex_match(text, shape)) return false;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  const int given = XParseGeometry(text.c_str(), &x, &y, &width, &height);
  // A lone "=" gets past the pattern but holds neither size nor place.
  if (given == NoValue) return false;
  if ((given & WidthValue) && (given & HeightValue)) {
    // Five digits still allow 99999, so the range is checked here: each side must be 1 to 16384.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    options.width = width;
    options.height = height;
  }
  // A geometry with only a size leaves the place unset, and one with only a place leaves the size
  // as it was.
  if ((given & XValue) && (given & YValue)) {
    options.x = x;
    options.y = y;
    // The sign has to be kept apart from the number: "-0+20" gives x = 0, the same as "+0+20", and
    // only XNegative tells the right edge from the left.
    options.xFromRight = (given & XNegative) != 0;
    options.yFromBottom = (given & YNegative) != 0;
  }
  return true;
}

// The cast to unsigned char matters: tolower is undefined for a negative char other than EOF,
// which bytes above 127 can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Words are tried before numbers, and the first match decides. "TrueColor" is lowered to
// "truecolor" and gives a Class choice; "0x21" matches no word and gives an Id choice of 33.
std::optional<TVisualChoice> ParseVisual(const std::string& text) {
  static const struct {
    const char* name;
    int visualClass;
  } classes[] = {{"staticgray", StaticGray}, {"grayscale", GrayScale},
                 {"staticcolor", StaticColor}, {"pseudocolor", PseudoColor},
                 {"truecolor", TrueColor}, {"directcolor", DirectColor}};
  TVisualChoice choice;
  const std::string name = Lower(text);
  // The words XScreenSaver's GL hacks take for "the best GL visual".
  for (const char* best : {"gl", "best", "color", "default"}) {
    // The untouched choice already has kind Any, which stands for the best GL visual.
    if (name == best) return choice;
  }
  for (const auto& c : classes) {
    if (name == c.name) {
      choice.kind = TVisualChoice::TKind::Class;
      choice.visualClass = c.visualClass;
      return choice;
    }
  }
  const auto id = ParseWindowId(text);
  // Zero is refused as well, since no X visual has that id.
  if (!id || *id == 0) return std::nullopt;
  choice.kind = TVisualChoice::TKind::Id;
  choice.id = *id;
  return choice;
}

bool DisplayNumbersInRange(const std::string& name) {
  constexpr std::uint64_t MostInt = 2147483647;
  std::string_view rest = name;
  // Everything up to the last slash goes first, so a colon in that part is not taken for the one
  // before the display number.
  if (const std::size_t slash = rest.rfind('/'); slash != std::string_view::npos) {
    rest.remove_prefix(slash + 1);
  }
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return true;
  rest.remove_prefix(colon + 1);
  // The dot is sought only after the colon, so dots in a host name do not count: "a.b:1.0" gives
  // display 1 and screen 0.
  const std::size_t dot = rest.find('.');
  // Without a dot, substr takes all that is left, so ":1" is checked whole.
  if (!framework::ParseNumber(rest.substr(0, dot), MostInt)) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view screen = rest.substr(dot + 1);
  if (!screen.empty() && screen.front() == '-') screen.remove_prefix(1);
  return framework::ParseNumber(screen, MostInt).has_value();
}

std::string DisplayNameError(const std::string& name) {
  return "not an X display name whose display and screen numbers are up to 2147483647: " + Shown(name);
}

std::optional<std::uint64_t> ParseWindowId(const std::string& text) {
  return framework::ParseNumber(text, MaxXId, framework::TNumberBase::DecimalOrHex);
}

std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& args,
                                             const char* windowVariable, TOptionError& error) {
  THackOptions options;
  bool root = false, window = false, visualGiven = false;
  std::optional<std::uint64_t> windowId;

  // When an option is repeated the later one wins, as with -fps and -no-fps; warnings already
  // added stay.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Drops one dash of two, so the tests below need only the single-dash form. The length test
    // leaves a bare "--" alone, and it ends as an unknown option.
    if (name.size() > 2 && name[0] == '-' && name[1] == '-') name.erase(0, 1);
    // Steps i onto the next argument, so the loop does not read it as an option. It is taken
    // whatever it looks like: "-display -fps" names a display "-fps". On null the error is already
    // set.
    auto value = [&]() -> const std::string* {
      if (i + 1 >= args.size()) {
        error.message = Shown(name) + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (name == "-root") {
      root = true;
    } else if (name == "-window") {
      window = true;
    } else if (name == "-window-id") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      windowId = ParseWindowId(*text);
      if (!windowId || *windowId == 0) {
        error.message = "-window-id: not a window id (decimal or 0x-hex, up to 32 bits): " +
                        Shown(*text);
        return std::nullopt;
      }
    } else if (name == "-geometry") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      if (!ParseGeometry(*text, options)) {
        error.message = "-geometry: not an X geometry such as 640x480+10-20: " + Shown(*text);
        return std::nullopt;
      }
    } else if (name == "-fps") {
      options.showFps = true;
    } else if (name == "-no-fps") {
      options.showFps = false;
    } else if (name == "-install") {
      options.installColormap = true;
    } else if (name == "-noinstall") {
      options.installColormap = false;
    } else if (name == "-mono") {
      options.mono = true;
    } else if (name == "-sync" || name == "-synchronous") {
      options.synchronous = true;
    } else if (name == "-visual") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      visualGiven = true;
      if (const auto visual = ParseVisual(*text)) {
        options.visual = *visual;
      } else {
        // Resets the choice, so an earlier valid -visual does not outlive a later unknown one.
        options.visual = TVisualChoice{};
        options.warnings.push_back("-visual: unknown visual \"" + Shown(*text) +
                                   "\"; using the best GL visual");
      }
    } else if (name == "-delay") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      const auto delay = framework::ParseNumber(*text, 10'000'000);
      if (!delay) {
        error.message = "-delay: not a number of microseconds up to 10000000: " + Shown(*text);
        return std::nullopt;
      }
      options.delayMicroseconds = static_cast<unsigned>(*delay);
    } else if (name == "-display") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      // An empty name in the options means $DISPLAY, so an explicitly empty one is refused rather
      // than read as that.
      if (text->empty()) {
        error.message = "-display: an empty display name";
        return std::nullopt;
      }
      if (!DisplayNumbersInRange(*text)) {
        error.message = "-display: " + DisplayNameError(*text);
        return std::nullopt;
      }
      options.display = *text;
    } else if (name == "-h" || name == "-help") {
      // Parsing goes on, so a bad argument after -help is still an error.
      options.help = true;
    } else {
      // Shows args[i], not name, so the user sees the dashes as typed.
      error.message = "unknown option: " + Shown(args[i]);
      return std::nullopt;
    }
  }

  // An explicit window wins; then its own window; then, for the root
  // window only, the daemon's window; then the root.
  if (windowId) {
    options.target = TTarget::WindowId;
    // Zero was refused in the loop, so a windowId that is set here is a usable number.
    options.windowId = *windowId;
  } else if (window || !root) {
    // -window beats -root in whichever order they come.
    options.target = TTarget::OwnWindow;
  } else {
    options.target = TTarget::Root;
    if (windowVariable != nullptr && *windowVariable != '\0') {
      const auto daemonWindow = ParseWindowId(windowVariable);
      if (daemonWindow && *daemonWindow != 0) {
        options.target = TTarget::WindowId;
        options.windowId = *daemonWindow;
      } else {
        // The target stays Root, as set above.
        options.warnings.push_back(std::string("XSCREENSAVER_WINDOW: not a window id: \"") +
                                   Shown(windowVariable) + "\"; drawing on the root window");
      }
    }
  }
  // Tested only now because XSCREENSAVER_WINDOW may have turned Root into WindowId, which changes
  // the wording.
  if (options.target != TTarget::OwnWindow) {
    // The window is someone else's: its visual and colormap are theirs.
    const char* where = options.target == TTarget::Root ? "the root window" : "a window given by id";
    if (visualGiven) options.warnings.push_back(std::string("-visual does not apply to ") + where);
    if (options.installColormap) {
      options.warnings.push_back(std::string("-install does not apply to ") + where);
    }
  }
  return options;
}

}  // namespace hack
