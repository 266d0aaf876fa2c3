/*
 * Serves host files through numbered handles and keeps every log line for later checks. Opening a
 * file records its size in a table, the other file calls look the handle up there, and closing or
 * destroying the host releases it. Log lines tagged as guest console output are also collected as
 * plain text, without their tags. With echo on, that text goes to stdout and the other lines to
 * stderr.
 */
#include "tests/iop/console_iop_host.h"

#include <cstring>

namespace kiro::iop::testing {
namespace {

struct ConsoleTag {
    const char* tag;
    const char* suffix;
};

// The print exports' tags; puts ends its text with a line break as the console does.
constexpr ConsoleTag kConsoleTags[] = {
    {"[IOP printf] ", ""}, {"[IOP putchar] ", ""},   {"[IOP puts] ", "\n"},  {"[IOP fdprintf] ", ""},
    {"[IOP fdputs] ", ""}, {"[IOP vfdprintf] ", ""}, {"[IOP Kprintf] ", ""},
};

} // namespace

ConsoleIopHost::~ConsoleIopHost() {
    for (auto& [handle, file] : files_)
        std::fclose(file.file);
}

uint64_t ConsoleIopHost::openHostFile(std::string_view hostPath) {
    // Handles start at 1, so 0 is free to mean failure.
    if (hostPath.empty()) return 0;
    std::FILE* file = std::fopen(std::string(hostPath).c_str(), "rb");
    if (!file) return 0;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return 0;
    }
    // The size is taken once, here; hostFileSize keeps reporting it even if the file changes
    // later.
    const long size = std::ftell(file);
    if (size < 0) {
        std::fclose(file);
        return 0;
    }
    const uint64_t handle = nextHandle_++;
    files_[handle] = {file, uint64_t(size)};
    return handle;
}

bool ConsoleIopHost::hostFileSize(uint64_t handle, uint64_t& size) {
    auto it = files_.find(handle);
    if (it == files_.end()) return false;
    size = it->second.size;
    return true;
}

bool ConsoleIopHost::readHostFile(uint64_t handle, uint64_t offset, void* buffer, uint64_t length,
                                  uint64_t& count) {
    // Cleared first, so that a failed lookup or seek also reports no bytes.
    count = 0;
    auto it = files_.find(handle);
    if (it == files_.end() || (!buffer && length)) return false;
    if (std::fseek(it->second.file, long(offset), SEEK_SET) != 0) return false;
    count = length ? std::fread(buffer, 1, length, it->second.file) : 0;
    // A short read at the end of the file is a success: 20 bytes asked at offset 90 of a 100-byte
    // file give count 10 and true.
    return count == length || !std::ferror(it->second.file);
}

void ConsoleIopHost::closeHostFile(uint64_t handle) {
    auto it = files_.find(handle);
    // An unknown or already closed handle is ignored, so closing twice does no harm.
    if (it == files_.end()) return;
    std::fclose(it->second.file);
    files_.erase(it);
}

void ConsoleIopHost::log(int level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
    bool isConsole = false;
    // Only info lines can be console output; a warning that starts with such a tag is treated as
    // an ordinary line.
    if (level == log_level::info) {
        for (const ConsoleTag& tag : kConsoleTags) {
            const size_t n = std::strlen(tag.tag);
            if (text.substr(0, n) == tag.tag) {
                console_.append(text.substr(n));
                console_.append(tag.suffix);
                if (echo_) {
                    std::fwrite(text.data() + n, 1, text.size() - n, stdout);
                    std::fputs(tag.suffix, stdout);
                }
                isConsole = true;
                break;
            }
        }
    }
    if (echo_ && !isConsole) {
        const char* tag = level == log_level::warning ? "[kiroIOP:warning]"
                          : level == log_level::error ? "[kiroIOP:error]"
                                                      : "[kiroIOP]";
        // The text need not end in a zero byte, so its length is passed along.
        std::fprintf(stderr, "%s %.*s\n", tag, int(text.size()), text.data());
    }
}

// Searches lines of every level, with console lines still carrying their tags.
bool ConsoleIopHost::logged(std::string_view fragment) const {
    for (const LogLine& line : lines_)
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace kiro::iop::testing
