/*
 * Builds the text lines that show renderer statistics and texture memory. GSGetStatsText reads the
 * renderer's averaged counters and picks a layout by renderer code, while the memory functions
 * format byte counts handed to them. Nothing here changes state.
 */
#include "GS/GS/GSStatsText.h"

#include "GS/GS/GS.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

// The limits lie below the full unit, so large rates move up early: 35000000 prints as "33.38 M"
// and 170000000 as "0.16 G". The last form keeps its trailing space to separate the number from
// the "pps" that follows.
std::string GSFormatFillRate(double f) {
    if (f >= 170000000.0) return fmt::format("{:.2f} G", f / 1073741824.0);
    if (f >= 35000000.0) return fmt::format("{:.2f} M", f / 1048576.0);
    if (f >= 1024.0) return fmt::format("{:.2f} k", f / 1024.0);
    return fmt::format("{:.2f} ", f);
}

std::string GSGetStatsText() {
    if (!g_gs_renderer) return {};
    const char* api = GSDevice::GetRenderAPIName(g_gs_device ? g_gs_device->GetRenderAPI() : RenderAPI::None);
    const double* a = g_gs_renderer->m_perf.averages;
    const u8 code = GSGetRenderer();
    if (code == 11) return fmt::format("{} Null", api);
    if (code == 13)
        return fmt::format("{} SW | {} SYNP | {} PRIM | {} DRW | {:.2f} SWIZ | {:.2f} UNSWIZ | {}pps", api,
                           static_cast<unsigned long long>(a[7]), static_cast<unsigned long long>(a[0]),
                           static_cast<unsigned long long>(a[1]), a[4] / 1024.0, a[5] / 1024.0, GSFormatFillRate(a[6]));
    // Rounded up so that rare events stay visible: an average of 0.2 shows as 1. The software line
    // above cuts instead and shows 0.
    auto up = [&](int i) { return static_cast<unsigned long long>(std::ceil(a[i])); };
    return fmt::format("{} HW | {} PRIM | {} DRW | {} DRWC | {} BAR | {} RP | {} RB | {} TC | {} TU", api, up(0), up(1),
                       up(2), up(8), up(9), up(3), up(6), up(7));
}

std::string GSGetMemoryUsageText() { return {}; }

namespace {

// Any use at all shows as at least 0.1 MB; only a true zero prints as 0.0.
double megabytes(u64 bytes) { return bytes == 0 ? 0.0 : std::max(static_cast<double>(bytes) / 1048576.0, 0.1); }

// Cut before printing because the format alone would round: 12.9 prints as 12, not 13.
std::string format_megabytes(double mb) {
    return mb < 10.0 ? fmt::format("{:.1f}", mb) : fmt::format("{:.0f}", std::trunc(mb));
}

} // namespace

std::string GSFormatMegabytes(u64 bytes) { return format_megabytes(megabytes(bytes)); }

std::string GSFormatMemoryUsage(const GSTextureMemoryUsage& u, bool show_hash_cache) {
    // The parts are raised to their 0.1 minimum before they are added, so the total agrees with
    // them: three parts of one byte each give 0.3. A hidden hash cache is left out of the total
    // too.
    const double tgt = megabytes(u.targets), src = megabytes(u.sources), hc = megabytes(u.hash_cache),
                 pl = megabytes(u.pool);
    if (show_hash_cache)
        return fmt::format("VRAM: {} MB | TGT: {} MB | SRC: {} MB | HC: {} MB | PL: {} MB",
                           format_megabytes(tgt + src + hc + pl), format_megabytes(tgt), format_megabytes(src),
                           format_megabytes(hc), format_megabytes(pl));
    return fmt::format("VRAM: {} MB | TGT: {} MB | SRC: {} MB | PL: {} MB", format_megabytes(tgt + src + pl),
                       format_megabytes(tgt), format_megabytes(src), format_megabytes(pl));
}
