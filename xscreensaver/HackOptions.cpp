#include "xscreensaver/HackOptions.h"

#include <X11/X.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <regex>

namespace hack {

const char* const HackUsage =
    "usage: quellmoor [-root | -window | -window-id ID] [-geometry WxH[+X+Y]]\n"
    "                 [-install] [-visual VISUAL] [-fps | -no-fps]\n"
    "                 [-delay MICROSECONDS] [-display NAME]\n"
    "  -root          draw on the root window (XScreenSaver passes this)\n"
    "  -window        draw in a window of its own (the default); a key or a mouse\n"
    "                 button ends it\n"
    "  -window-id ID  draw into the window ID (decimal or 0x-hex); XSCREENSAVER_WINDOW\n"
    "                 names it too\n"
    "  -geometry G    size and place of its own window (default 1024x768)\n"
    "  -install       a colormap of its own for its window (it always has one)\n"
    "  -visual V      its own window's visual: a class (TrueColor, ...), default,\n"
    "                 or a visual id\n"
    "  -fps, -no-fps  show the frame rate, CPU load and polygon count, or not\n"
    "  -delay N       sleep N microseconds after each frame (default 30000)\n"
    "  -display NAME  the X display to draw on (default $DISPLAY)\n"
    "Double-dash forms (--root, ...) are the same.\n";

namespace {

std::optional<std::uint64_t> ParseUnsigned(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || end == nullptr || *end != '\0' || text[0] == '-' || text[0] == '+') {
    return std::nullopt;
  }
  return value;
}

bool ParseGeometry(const std::string& text, THackOptions& options) {
  static const std::regex geometry(R"(^(\d+)x(\d+)(([+-]\d+)([+-]\d+))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, geometry)) return false;
  const auto width = ParseUnsigned(m[1], 10), height = ParseUnsigned(m[2], 10);
  if (!width || !height || *width == 0 || *height == 0 || *width > 16384 || *height > 16384) {
    return false;
  }
  options.width = static_cast<unsigned>(*width);
  options.height = static_cast<unsigned>(*height);
  if (m[3].matched) {
    options.x = std::stoi(m[4]);
    options.y = std::stoi(m[5]);
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<TVisualChoice> ParseVisual(const std::string& text) {
  static const struct {
    const char* name;
    int visualClass;
  } classes[] = {{"staticgray", StaticGray}, {"grayscale", GrayScale},
                 {"staticcolor", StaticColor}, {"pseudocolor", PseudoColor},
                 {"truecolor", TrueColor}, {"directcolor", DirectColor}};
  TVisualChoice choice;
  const std::string name = Lower(text);
  if (name == "default") {
    choice.kind = TVisualChoice::TKind::Default;
    return choice;
  }
  for (const auto& c : classes) {
    if (name == c.name) {
      choice.kind = TVisualChoice::TKind::Class;
      choice.visualClass = c.visualClass;
      return choice;
    }
  }
  const auto id = ParseWindowId(text);
  if (!id || *id == 0) return std::nullopt;
  choice.kind = TVisualChoice::TKind::Id;
  choice.id = *id;
  return choice;
}

std::optional<std::uint64_t> ParseWindowId(const std::string& text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseUnsigned(text.substr(2), 16);
  }
  return ParseUnsigned(text, 10);
}

std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& args,
                                             const char* windowVariable, TOptionError& error) {
  THackOptions options;
  bool root = false, window = false;
  std::optional<std::uint64_t> windowId;

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (name.size() > 2 && name[0] == '-' && name[1] == '-') name.erase(0, 1);
    auto value = [&]() -> const std::string* {
      if (i + 1 >= args.size()) {
        error.message = name + " needs a value";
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
        error.message = "-window-id: not a window id: " + *text;
        return std::nullopt;
      }
    } else if (name == "-geometry") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      if (!ParseGeometry(*text, options)) {
        error.message = "-geometry: not WIDTHxHEIGHT[+X+Y]: " + *text;
        return std::nullopt;
      }
    } else if (name == "-fps") {
      options.showFps = true;
    } else if (name == "-no-fps") {
      options.showFps = false;
    } else if (name == "-install") {
      options.installColormap = true;
    } else if (name == "-visual") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      const auto visual = ParseVisual(*text);
      if (!visual) {
        error.message = "-visual: not a visual class, default or a visual id: " + *text;
        return std::nullopt;
      }
      options.visual = *visual;
    } else if (name == "-delay") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      const auto delay = ParseUnsigned(*text, 10);
      if (!delay || *delay > 10'000'000) {
        error.message = "-delay: not a number of microseconds up to 10000000: " + *text;
        return std::nullopt;
      }
      options.delayMicroseconds = static_cast<unsigned>(*delay);
    } else if (name == "-display") {
      const std::string* text = value();
      if (!text) return std::nullopt;
      if (text->empty()) {
        error.message = "-display: an empty display name";
        return std::nullopt;
      }
      options.display = *text;
    } else if (name == "-h" || name == "-help") {
      options.help = true;
    } else {
      error.message = "unknown option: " + args[i];
      return std::nullopt;
    }
  }

  // An explicit window wins; then the daemon's window; then the root.
  std::optional<std::uint64_t> daemonWindow;
  if (windowVariable != nullptr && *windowVariable != '\0') {
    daemonWindow = ParseWindowId(windowVariable);
    if (!daemonWindow || *daemonWindow == 0) {
      error.message = std::string("XSCREENSAVER_WINDOW: not a window id: ") + windowVariable;
      return std::nullopt;
    }
  }
  if (windowId) {
    options.target = TTarget::WindowId;
    options.windowId = *windowId;
  } else if (window) {
    options.target = TTarget::OwnWindow;
  } else if (daemonWindow) {
    options.target = TTarget::WindowId;
    options.windowId = *daemonWindow;
  } else if (root) {
    options.target = TTarget::Root;
  }
  return options;
}

}  // namespace hack
