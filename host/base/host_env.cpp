/*
 * Reads environment variables afresh on each call; an unset one gives an empty text, false or the
 * fallback.
 */
#include "host/base/host_env.h"

#include <cstdlib>
#include <cstring>

namespace qor_host {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool env_has_value(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Only the first character counts, so "10" is on too.
bool env_switch_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '1';
}

bool env_is_one(const char* name) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "1") == 0;
}

uint64_t env_number(const char* name, uint64_t fallback, int base) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, base);
    // The whole text must be a number: in base 10 "12x" gives the fallback, not 12.
    if (end == v || *end != '\0') return fallback;
    return n;
}

} // namespace qor_host
