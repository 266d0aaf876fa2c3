#pragma once

#include "common/Types.h"

#include <string>

// System message lookups behind Error; an empty text means the system has none.
namespace ErrorPlatform {
bool LookupErrnoText(s32 err, std::string* text);
std::string LookupSystemErrorText(u32 code);
std::string LookupHResultText(s32 code);
} // namespace ErrorPlatform
