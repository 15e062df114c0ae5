// The screen-saver mode, read from the first command-line argument.
#pragma once

#include <optional>
#include <string_view>

namespace app {

enum class TScreenSaverMode {
  Run,        // no argument, or exactly "/s" or "/S"
  Configure,  // "/c" followed by anything
  Other,      // everything else, the preview request included: end at once
};

// `argument1` is none when there is no argument after the program name.
TScreenSaverMode SelectScreenSaverMode(std::optional<std::string_view> argument1);

}  // namespace app
