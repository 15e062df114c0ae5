#include "app/core/ScreenSaverMode.h"

namespace app {

TScreenSaverMode SelectScreenSaverMode(std::optional<std::string_view> argument1) {
  if (!argument1) return TScreenSaverMode::Run;
  // Whole arguments, byte for byte. The screen-saver settings and the idle
  // start ask with "/s"; the shell's own verb for .scr files (a double-click,
  // "Test") asks with "/S". Nothing else is a request to run: no other
  // case-folding, no extra characters.
  if (*argument1 == "/s" || *argument1 == "/S") return TScreenSaverMode::Run;
  if (argument1->size() >= 2 && (*argument1)[0] == '/' && (*argument1)[1] == 'c')
    return TScreenSaverMode::Configure;
  return TScreenSaverMode::Other;
}

}  // namespace app
