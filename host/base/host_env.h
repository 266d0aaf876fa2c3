// Reading the QOR_ environment switches by their shared rules.
#pragma once

#include <cstdint>
#include <string>

namespace qor_host {

// The variable's text; empty when unset.
std::string env_text(const char* name);
// Set and not empty.
bool env_has_value(const char* name);
// The usual switch: the text begins with "1".
bool env_switch_on(const char* name);
// The whole text is exactly "1".
bool env_is_one(const char* name);
// strtoull with base 0; fallback when unset, empty or not a whole number.
uint64_t env_number(const char* name, uint64_t fallback, int base = 0);

} // namespace qor_host
