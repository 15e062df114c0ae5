#include "app/core/ScreenSaverMode.h"

namespace app {

TScreenSaverMode SelectScreenSaverMode(std::optional<std::string_view> argument1) {
  if (!argument1) return TScreenSaverMode::Run;
  // Byte for byte: Windows asks with lower-case letters, and anything else
  // (upper case, extra characters) is not a request to run.
  if (*argument1 == "/s") return TScreenSaverMode::Run;
  if (argument1->size() >= 2 && (*argument1)[0] == '/' && (*argument1)[1] == 'c')
    return TScreenSaverMode::Configure;
  return TScreenSaverMode::Other;
}

}  // namespace app
