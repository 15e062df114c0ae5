#include "framework/core/ErrorText.h"

namespace framework {

std::string ErrorBoxText(const std::string& message) {
  // Characters are compared as unsigned bytes, so any non-ASCII last
  // character sorts after "." and also gets the full stop.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace framework
