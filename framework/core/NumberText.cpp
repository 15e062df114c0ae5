#include "framework/core/NumberText.h"

namespace framework {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t maximum,
                                         TNumberBase base) {
  unsigned radix = 10;
  if (base == TNumberBase::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit > maximum || value > (maximum - digit) / radix) return std::nullopt;
    value = value * radix + digit;
  }
  return value;
}

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 15];
}

// The length of the well-formed UTF-8 sequence `text` starts with (the
// Unicode standard's table of them: no overlong forms, no surrogates,
// nothing past U+10FFFF); 0 where none starts.
std::size_t Utf8Length(std::string_view text) {
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = at(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xbf) return 0;
  }
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text, TControls controls) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && controls == TControls::C0AndC1) {
      const std::size_t length = Utf8Length(text.substr(i));
      if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
        // U+0080 to U+009F: C1 in UTF-8.
        AppendEscaped(out, byte);
        AppendEscaped(out, static_cast<unsigned char>(text[i + 1]));
      } else if (length > 0) {
        out.append(text.substr(i, length));
      } else if (byte <= 0x9f) {
        AppendEscaped(out, byte);  // C1 as an 8-bit terminal takes it
      } else {
        out += c;
      }
      i += length > 0 ? length : 1;
      continue;
    }
    ++i;
    switch (c) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\v': out += "\\v"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace framework
