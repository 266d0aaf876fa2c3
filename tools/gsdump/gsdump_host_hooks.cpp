// The two host hooks of the dump code in this tool: texts untranslated, errors on stderr.
#include "common/Host.h"

#include <cstdio>
#include <cstring>

namespace Host {

void ReportErrorAsync(std::string_view title, std::string_view message) {
    std::fprintf(stderr, "[qor-gsdump] %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(message.size()), message.data());
}

s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}

} // namespace Host
