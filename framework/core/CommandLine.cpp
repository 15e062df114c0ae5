/*
 * Splits a command line into words in one pass, then drops the first, so that callers see
 * arguments only.
 */
#include "framework/core/CommandLine.h"

namespace framework {

std::vector<std::string> CommandLineArguments(std::string_view commandLine) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  for (;;) {
    // Any control character or space separates words.
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    // A quote toggles grouping without ending the word: /c"a b" gives /ca b, and an unclosed quote
    // runs to the end.
    while (i < n && (quoted || static_cast<unsigned char>(commandLine[i]) > ' ')) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        word += commandLine[i];
      ++i;
    }
    words.push_back(std::move(word));
  }
  if (!words.empty()) words.erase(words.begin());  // the program name
  return words;
}

}  // namespace framework
