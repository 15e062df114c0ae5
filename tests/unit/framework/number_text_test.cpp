// The one rule for numbers on command lines and in the environment, and
// the printable form of such text in messages.
#include "framework/core/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace framework {
namespace {

struct TNumberCase {
  const char* text;
  std::uint64_t maximum;
  TNumberBase base;
  std::optional<std::uint64_t> expected;
};

constexpr auto Dec = TNumberBase::Decimal;
constexpr auto Hex = TNumberBase::DecimalOrHex;
constexpr std::uint64_t Max64 = UINT64_MAX;

TEST(NumberText, ReadsOnlyPlainDigitsUpToTheMaximum) {
  const TNumberCase cases[] = {
      {"0", 10, Dec, 0},
      {"30000", 10'000'000, Dec, 30000},
      {"10000000", 10'000'000, Dec, 10'000'000},
      {"10000001", 10'000'000, Dec, std::nullopt},
      {"4294967295", UINT32_MAX, Dec, UINT32_MAX},
      {"4297064449", UINT32_MAX, Dec, std::nullopt},  // 0x200001 + 2^32
      {"18446744073709551615", Max64, Dec, Max64},
      {"18446744073709551616", Max64, Dec, std::nullopt},  // wraps in strtoull's place
      {"", 10, Dec, std::nullopt},
      {" 5", 10, Dec, std::nullopt},
      {"5 ", 10, Dec, std::nullopt},
      {"+5", 10, Dec, std::nullopt},
      {"-1", Max64, Dec, std::nullopt},
      {" -1", Max64, Hex, std::nullopt},
      {"0x2a", 100, Dec, std::nullopt},  // hexadecimal only where the option takes it
      {"0x2a", 100, Hex, 42},
      {"0X2A", 100, Hex, 42},
      {"0xffffffff", UINT32_MAX, Hex, UINT32_MAX},
      {"0x100000000", UINT32_MAX, Hex, std::nullopt},
      {"0x", 100, Hex, std::nullopt},
      {"0x0x2a", 100, Hex, std::nullopt},
      {"0x 2a", 100, Hex, std::nullopt},
      {"0x-2a", 100, Hex, std::nullopt},
      {"2a", 100, Hex, std::nullopt},
      {"010", 100, Hex, 10},  // no octal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text, c.maximum, c.base), c.expected)
        << "\"" << c.text << "\", at most " << c.maximum;
  }
}

TEST(NumberText, PrintableTextEscapesEveryControlByte) {
  EXPECT_EQ(PrintableText("plain -delay 5 ü"), "plain -delay 5 ü");
  EXPECT_EQ(PrintableText("\x1b]0;owned\a"), "\\x1b]0;owned\\a");
  EXPECT_EQ(PrintableText(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(PrintableText("\t\n\r\x7f\\"), "\\t\\n\\r\\x7f\\\\");
  for (int byte = 0; byte < 0x20; ++byte) {
    const std::string shown = PrintableText(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(shown.front(), '\\') << byte;
    for (const char c : shown) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << byte;
  }
}

}  // namespace
}  // namespace framework
