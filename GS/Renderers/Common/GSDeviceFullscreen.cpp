// The exclusive-full-screen mode setting: "<width> x <height> @ <rate> Hz", as the mode lists write it.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/Common/GSAdapterInfo.h"

#include "common/HostSettings.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// Returns s.size() when nothing but blanks remain. Needed because from_chars does not skip leading
// white space itself.
size_t skip_spaces(const std::string& s, size_t at) {
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    return at;
}

// Reads digits up to the first other character and ignores what follows, so "1920 x" gives 1920.
bool parse_u32(const std::string& s, size_t at, u32* out) {
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data() + at, end, *out);
    return ec == std::errc() && p != s.data() + at;
}

} // namespace

bool GSDevice::ParseFullscreenMode(const std::string& mode, u32* width, u32* height, float* refresh_rate) {
    *width = *height = 0;
    *refresh_rate = 0.0f;
    // Parsed into locals first, so a failure at any part leaves all three outputs at zero, never
    // half filled.
    u32 w = 0, h = 0;
    float rate = 0.0f;
    const size_t x = mode.find('x');
    // No blanks are skipped before the width: it must start the string.
    if (x == std::string::npos || !parse_u32(mode, 0, &w) || !parse_u32(mode, skip_spaces(mode, x + 1), &h)) return false;
    const size_t at = mode.find('@', x + 1);
    if (at == std::string::npos) return false;
    const size_t r = skip_spaces(mode, at + 1);
    // Stops after the number, so the unit is not checked: "1920 x 1080 @ 59.94 Hz" gives 1920,
    // 1080 and 59.94.
    const auto [p, ec] = std::from_chars(mode.data() + r, mode.data() + mode.size(), rate);
    if (ec != std::errc() || p == mode.data() + r) return false;
    *width = w;
    *height = h;
    *refresh_rate = rate;
    return true;
}

bool GSDevice::GetConfiguredFullscreenMode(u32* width, u32* height, float* refresh_rate) {
    return ParseFullscreenMode(Host::GetStringSettingValue("VizIroz/GS", "FullscreenMode", ""), width, height,
                               refresh_rate);
}

std::string GSDevice::FormatFullscreenMode(u32 width, u32 height, float refresh_rate) {
    return GSFormatFullscreenMode(width, height, refresh_rate);
}
