// The parts of the system picture that do not depend on the platform.
#include "host/diag/system_info.h"

#include "host/diag/log_file.h"
#include "host/diag/log_format.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace qor_host {

// Takes the six numbers right after " started " as local time and converts them to UTC seconds;
// utc is written only on success.
bool parse_banner_time(const std::string& text, std::time_t& utc) {
    const std::size_t at = text.find(" started ");
    if (at == std::string::npos) return false;
    unsigned y, mo, d, h, mi, s;
    // The 9 skips " started " including both of its spaces.
    if (std::sscanf(text.c_str() + at + 9, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    std::tm local{};
    local.tm_year = int(uint16_t(y)) - 1900;
    local.tm_mon = int(mo) - 1;
    local.tm_mday = int(d);
    local.tm_hour = int(h);
    local.tm_min = int(mi);
    local.tm_sec = int(s);
    // Lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == std::time_t(-1)) return false;
    utc = t;
    return true;
}

bool previous_start_time(std::time_t& since) {
    const auto path = log_file_path();
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two positions slide along the banners. The last banner stands for the present start, so the
    // one before it is wanted; with a single banner, before stays npos and the result is false.
    std::size_t last = std::string::npos, before = std::string::npos;
    for (std::size_t at = all.find(kBannerPrefix); at != std::string::npos;
         at = all.find(kBannerPrefix, at + 1)) {
        before = last;
        last = at;
    }
    if (before == std::string::npos) return false;
    // The cut keeps the parser from matching a " started " far down the log.
    return parse_banner_time(all.substr(before, 128), since);
}

// Stops a C++ exception here, so the caller goes on without the event lines.
void report_windows_events_guarded(std::time_t since) {
    try {
        report_windows_events(since);
    } catch (...) {
        log_printf(stderr, "[qor] windows event report faulted and was skipped\n");
    }
}

} // namespace qor_host
