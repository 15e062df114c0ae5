// What the fuzz targets share: a fuzzer's input read as a command line, and
// the check that a message is fit for standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz {

// The arguments are the pieces between NUL bytes, so that every byte
// sequence is some command line.
inline std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  return args;
}

// No C0 control and no DEL; no C1 in UTF-8 (0xC2 0x80 to 0xC2 0x9F); a byte
// 0x80 to 0x9F only inside a run of bytes from 0x80, as UTF-8 continues a
// character (a C1 byte on its own is what an 8-bit terminal acts on).
inline bool Printable(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0;
    if (byte < 0x20 || byte == 0x7f) return false;
    if (byte >= 0x80 && byte <= 0x9f && (before < 0x80 || before == 0xc2)) return false;
  }
  return true;
}

// Ends the run as a crash, with what broke (on standard error, which is
// not held back), for libFuzzer to keep the input.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  __builtin_trap();
}

}  // namespace fuzz
