// Whether this build runs under AddressSanitizer: its shadow memory takes page faults of its own on the first
// write to a range, so a test that counts the process's page faults cannot see what it checks there.
#pragma once

namespace qor_test {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
} // namespace qor_test
