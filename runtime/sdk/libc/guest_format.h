// The guest printf family's formatter: a host-side walk of the format with arguments taken from the
// guest's registers and stack, or from a guest va_list.
#pragma once

#include "runtime/sdk/frame/guest_frame.h"

#include <cstdint>
#include <string>

class PS2Runtime;

std::string guest_format(const char* format, GuestVarArgs& args);
std::string guest_vformat(const char* format, uint8_t* rdram, PS2Runtime* runtime, uint32_t va_list_address);

std::string build_host_spec(const std::string& flags, bool has_width, int32_t width, bool has_precision,
                            int32_t precision, const char* length, char conversion);
std::string string_from_int64(int64_t value);
