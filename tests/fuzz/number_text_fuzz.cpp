// The number rule and the printable text: a number read is at most its
// maximum and reads back as written; the printable form of any text holds
// no control character, and leaves plain ASCII as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/core/NumberText.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// The text as written: decimal without leading zeros, or hexadecimal in
// lower case after 0x.
std::string Written(std::uint64_t value, bool hex) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[value % (hex ? 16 : 10)]);
    value /= hex ? 16 : 10;
  } while (value != 0);
  return hex ? "0x" + digits : digits;
}

std::string Canonical(std::string text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.erase(0, 2);
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  const std::size_t first = text.find_first_not_of('0');
  text = first == std::string::npos ? "0" : text.substr(first);
  return hex ? "0x" + text : text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Eight bytes of maximum, one of base, then the text.
  if (size < 9) return 0;
  std::uint64_t maximum = 0;
  std::memcpy(&maximum, data, sizeof maximum);
  if (data[8] & 2) maximum %= 1000;  // small maxima, where the bound once wrapped
  const auto base = (data[8] & 1) ? framework::TNumberBase::DecimalOrHex : framework::TNumberBase::Decimal;
  const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
  if (const auto value = framework::ParseNumber(text, maximum, base)) {
    if (*value > maximum) fuzz::Broken("a number past its maximum");
    const bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
    if (Written(*value, hex) != Canonical(text)) fuzz::Broken("a number that does not read as written");
  }
  const std::string shown = framework::PrintableText(text);
  if (!fuzz::Printable(shown)) fuzz::Broken("printable text with a control character");
  bool plain = true;  // printable ASCII without a backslash
  for (const char c : text) plain = plain && c >= 0x20 && c < 0x7f && c != '\\';
  if (plain && shown != text) fuzz::Broken("printable text changed text that needs no escaping");
  return 0;
}
