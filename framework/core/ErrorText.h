// The text of the application's default error box: the error's message, its
// control bytes escaped (\x1b, \a, ...), with a full stop appended when its
// last character sorts after ".".
#pragma once

#include <string>

namespace framework {

std::string ErrorBoxText(const std::string& message);

}  // namespace framework
