#pragma once
// Text helpers the device sources share for their binding texts and labels.

#include "common/SmallString.h"
#include "common/Types.h"

#include <optional>
#include <string>
#include <string_view>

namespace InputSourceText {

// At least one decimal digit, no overflow of 32 bits; *used gets the digits' count, the rest is the caller's.
std::optional<u32> ParseUnsigned(std::string_view s, size_t* used = nullptr);
// The prefix ("SDL-", "DInput-", "XInput-") and a signed decimal that is not negative (trailing characters
// ignored); its low 8 bits, the source index.
std::optional<u32> ParseDeviceIndex(std::string_view device, std::string_view prefix);
// One code point of the icon font.
std::string Utf8(char32_t c);
SmallString64 Small(std::string_view s);

} // namespace InputSourceText
