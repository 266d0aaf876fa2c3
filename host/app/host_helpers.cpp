/*
 * Splits text into lines and looks for files below the two card folders; a missing folder counts
 * as empty.
 */
#include "host/app/host_helpers.h"

#include <system_error>

namespace qor_host {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // After a final line feed start equals the size, and the pass ends without adding a line:
    // "a\n\nb\n" gives a and b.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start) lines.push_back(text.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool has_memory_cards(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const char* card : {"mc0", "mc1"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder / card, fs::directory_options::skip_permission_denied, ec);
        // A card folder that cannot be opened is skipped, and the other one still counts.
        if (ec) continue;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code sec;
            if (it->is_regular_file(sec)) return true;
        }
    }
    return false;
}

} // namespace qor_host
