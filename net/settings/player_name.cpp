/*
 * Trims settings text and takes a default player name from the environment, passing it through the
 * same trimming.
 */
#include "net/settings/net_ini.h"

#include <cstdlib>

namespace qor_net {

std::string trim_line(std::string_view text) {
    size_t end = text.size();
    // For blank text end falls to 0, so the loop for leading blanks does not run and the result is
    // empty.
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    size_t begin = 0;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    return std::string(text.substr(begin, end - begin));
}

std::string default_player_name() {
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const char* value = std::getenv(name);
        if (value && *value) return trim_line(value);
    }
    return {};
}

} // namespace qor_net
