#include "framework/core/ErrorText.h"

#include "framework/core/NumberText.h"

namespace framework {

std::string ErrorBoxText(const std::string& message) {
  // Characters are compared as unsigned bytes, so any non-ASCII last
  // character sorts after "." and also gets the full stop.
  // Its control bytes are shown escaped, never given to the box raw. C1
  // is left as it is: the box draws the text instead of acting on it, as a
  // terminal would.
  const std::string shown = PrintableText(message, TControls::C0);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return shown + ".";
  return shown;
}

}  // namespace framework
