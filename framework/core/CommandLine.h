// Command-line access as the application sees it: the arguments after the
// program name, split at white space, double quotes grouping and removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace framework {

// `commandLine` is the whole line, program name first (UTF-8).
std::vector<std::string> CommandLineArguments(std::string_view commandLine);

}  // namespace framework
