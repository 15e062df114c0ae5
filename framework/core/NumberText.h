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

// Text from a command line or the environment as a message may show it:
// control bytes (and DEL) escaped as C writes them (\a, \t, \x1b, ...), a
// backslash doubled, everything else as it is.
std::string PrintableText(std::string_view text);

}  // namespace framework
