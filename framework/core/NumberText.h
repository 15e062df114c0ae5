// Numbers as the programs' command lines and environment give them: one
// strict rule for every option that takes a number, so that a value means
// what it reads as or is refused.
//
// Does: decimal digits only; with hexadecimal allowed, "0x" or "0X" and hex
// digits; a value at most the maximum given.
// Deliberately does not: blanks, signs, a second prefix, an empty number,
// octal, or a value that wraps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

enum class TNumberBase { Decimal, DecimalOrHex };

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t maximum,
                                         TNumberBase base = TNumberBase::Decimal);

// Which control characters PrintableText escapes: C0 and DEL; or those,
// and C1 as a terminal takes it, either as a byte 0x80 to 0x9F that is not
// part of well-formed UTF-8 (an 8-bit terminal's CSI is 0x9B) or as
// U+0080 to U+009F in UTF-8.
enum class TControls { C0, C0AndC1 };

// Text from a command line, the environment or a server as a message may
// show it: the control characters escaped as C writes them (\a, \t, \x1b,
// \xc2\x9b, ...), a backslash doubled, everything else as it is, other
// UTF-8 and bytes that are not UTF-8 alike.
std::string PrintableText(std::string_view text, TControls controls = TControls::C0AndC1);

}  // namespace framework
