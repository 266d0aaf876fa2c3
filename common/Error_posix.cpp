#include "common/ErrorPlatform.h"

#include <cstring>

namespace ErrorPlatform {

bool LookupErrnoText(s32 err, std::string* text) {
    char buffer[128];
    // The GNU form may return a static text instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* message = strerror_r(err, buffer, sizeof(buffer));
    if (!message) return false;
    text->assign(message);
    return true;
#else
    if (strerror_r(err, buffer, sizeof(buffer)) != 0) return false;
    text->assign(buffer);
    return true;
#endif
}

// There is no system message table here: a system error code is read as the C library's error
// number when it names one, which is the nearest equivalent text.
std::string LookupSystemErrorText(u32 code) {
    if (code == 0 || code > 4095) return {};
    std::string text;
    if (!LookupErrnoText(static_cast<s32>(code), &text) || text.rfind("Unknown error", 0) == 0) return {};
    return text;
}

std::string LookupHResultText(s32 code) {
    return {};
}

} // namespace ErrorPlatform
