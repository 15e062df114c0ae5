// Names for the cases of a parameterised test, so that ctest lists each case
// by what it is, and the same case has the same name in every build. Without
// a name generator GoogleTest names a struct case by its raw bytes, pointers
// included.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// "exact mode listed: first" -> "ExactModeListedFirst": the words of a case's
// description, each capitalised, everything but letters and digits dropped.
inline std::string CaseName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

// A name generator for tables whose cases carry their description in `what`.
struct NameByWhat {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.what);
  }
};

}  // namespace testsupport
