#pragma once
// The number forms the database and the patch texts are written in, read without wrapping: a value past its
// range is no value.

#include "common/Types.h"

#include <optional>
#include <string_view>

// A YAML integer: an optional sign, then decimal digits or digits after a 0x, 0o or 0b prefix; the whole text.
std::optional<s64> ParseYamlInteger(std::string_view text);
// An optional '-', then decimal digits up to the first other character (at least one), within 32 bits signed.
std::optional<s32> ParseLeadingDecimal(std::string_view text);
// Decimal digits up to the first other character (at least one), within 32 bits unsigned.
std::optional<u32> ParseLeadingUnsigned(std::string_view text);
// Hexadecimal digits of either case up to the first other character (at least one), within 32 bits.
std::optional<u32> ParseLeadingHex32(std::string_view text);
// Hexadecimal digits only, the whole text (at least one), within the given number of bits (at most 64).
std::optional<u64> ParseWholeHex(std::string_view text, u32 bits);
