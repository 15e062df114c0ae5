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
      // A digit above a small maximum: maximum - digit would wrap.
      {"7", 5, Dec, std::nullopt},
      {"5", 5, Dec, 5},
      {"9", 0, Dec, std::nullopt},
      {"0", 0, Dec, 0},
      {"0xf", 9, Hex, std::nullopt},
      {"0x9", 9, Hex, 9},
      {"12", 10, Dec, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text, c.maximum, c.base), c.expected)
        << "\"" << c.text << "\", at most " << c.maximum;
  }
}

TEST(NumberText, PrintableTextEscapesEveryControlCharacter) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain -delay 5 \xc3\xbc", "plain -delay 5 \xc3\xbc"},  // UTF-8 as it is
      {"\x1b]0;owned\a", "\\x1b]0;owned\\a"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r\x7f\\", "\\t\\n\\r\\x7f\\\\"},
      // C1 as bytes that are not UTF-8: an 8-bit terminal's CSI and OSC.
      {"\x9b" "2J \x9d" "0;owned\x9c", "\\x9b" "2J \\x9d" "0;owned\\x9c"},
      {"\x80\x9f", "\\x80\\x9f"},
      // C1 in UTF-8: U+0080, U+0085, U+009B, U+009F.
      {"\xc2\x80 \xc2\x85 \xc2\x9b" "2J \xc2\x9f", "\\xc2\\x80 \\xc2\\x85 \\xc2\\x9b" "2J \\xc2\\x9f"},
      // Characters whose UTF-8 holds bytes 0x80 to 0x9F stay: U+00A0, U+011B,
      // U+20AC, U+1F600, U+10FFFF.
      {"\xc2\xa0 \xc4\x9b \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc2\xa0 \xc4\x9b \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      // Not UTF-8, so its C1 bytes are escaped and the rest left: overlong
      // forms, a surrogate, past U+10FFFF, a cut sequence, a lone lead byte.
      {"\xc1\x9b \xe0\x82\x9b", "\xc1\\x9b \xe0\\x82\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
      {"\xe2\x82", "\xe2\\x82"},
      {"\xc2", "\xc2"},
      {"\xc2\x1b", "\xc2\\x1b"},
      {"\xa0\xff", "\xa0\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
  // Every C0 and C1 character, alone, comes out as printable ASCII.
  for (int code = 0; code < 0xa0; ++code) {
    if (code >= 0x20 && code < 0x7f) continue;
    for (const std::string& text :
         {std::string(1, static_cast<char>(code)),
          std::string{static_cast<char>(0xc0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3f))}}) {
      if (code < 0x80 && text.size() == 2) continue;  // overlong: not UTF-8
      const std::string shown = PrintableText(text);
      EXPECT_EQ(shown.front(), '\\') << code;
      for (const char ch : shown) {
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << code;
      }
    }
  }
}

TEST(NumberText, PrintableTextWithC0OnlyLeavesEveryByteFrom0x80) {
  // The rule of a message box, which draws C1 instead of acting on it.
  EXPECT_EQ(PrintableText("\x1b\x9b \xc2\x85 \xc3\xbc", TControls::C0), "\\x1b\x9b \xc2\x85 \xc3\xbc");
}

}  // namespace
}  // namespace framework
