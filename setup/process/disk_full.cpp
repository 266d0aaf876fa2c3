/*
 * Recognises a full disk from an errno value, an error_code, a folder's free space or a tool's
 * output, and words the message for it.
 */
#include "setup/process/disk_full.h"

#include "setup/disc/path_text.h"

#include <cerrno>
#include <cstring>

namespace qor_setup {

bool is_disk_full(int error_number) {
    return error_number == ENOSPC;
}

bool is_disk_full(const std::error_code& ec) {
    return ec == std::errc::no_space_on_device;
}

bool lacks_room_for(const std::filesystem::path& folder, std::uintmax_t bytes) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    // A failed query answers false, so an unknown amount of space is not reported as a full disk.
    return !ec && space.available < bytes;
}

std::string disk_full_line(const std::string& tool_output) {
    // Matches only if strerror in this process words the error as the tool did.
    const size_t at = tool_output.find(std::strerror(ENOSPC));
    if (at == std::string::npos) return {};
    // Cuts out the whole line: "x\ncp: No space left on device\ny" gives the middle part, without
    // its newlines.
    const size_t start = tool_output.rfind('\n', at);
    const size_t begin = start == std::string::npos ? 0 : start + 1;
    const size_t end = tool_output.find('\n', at);
    return tool_output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string disk_full_detail(const std::filesystem::path& folder, const std::string& what) {
    return "the disk that holds " + string_from_path(folder) + " is full: " + what;
}

} // namespace qor_setup
