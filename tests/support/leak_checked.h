// QOR_LEAK_CHECKED is defined in builds under AddressSanitizer, whose leak checker runs at exit.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_LEAK_CHECKED 1
#endif
#endif
