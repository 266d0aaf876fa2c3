/*
 * Prints the statistics table, costliest key first, reducing each key's counters to per-frame,
 * per-primitive and per-pixel figures.
 */
#include "GS/Renderers/SW/Scanline/GSFunctionMap.h"

#include <algorithm>

void GSFunctionMapDumpStats(std::FILE* out, std::vector<GSFunctionMapStatsRow> rows, double tick_frequency) {
    // Skipped rows count here too, so the printed percentages can add up to less than 100.
    double total = 0.0;
    for (const auto& r : rows) total += static_cast<double>(r.ticks);
    std::fprintf(out, "GS stats\n");
    std::fprintf(out, "       key       | frames | prims |       runtime       |          pixels\n");
    std::fprintf(out, "                 |        |  #/f  |   pct   ms/f  ns/px |    #/f   #/prim overdraw\n");
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ticks > b.ticks; });
    // The frequency is in ticks per microsecond: at 3000, a key with 6,000,000 ticks per frame
    // prints 2.0 ms.
    const double inv = 1.0 / tick_frequency;
    for (const auto& r : rows) {
        // Frames and drawn pixels are divisors below, so a row with either at zero is left out;
        // zero prims count as one.
        if (!r.frames || !r.drawn_pixels) continue;
        const u64 prims = r.prims ? r.prims : 1;
        std::fprintf(out, "%016llx | %6llu | %5llu | %5.2f%% %5.1f %6.1f | %8llu %6llu %5.2f%%\n",
                     static_cast<unsigned long long>(r.key), static_cast<unsigned long long>(r.frames),
                     static_cast<unsigned long long>(r.prims / r.frames),
                     static_cast<double>(r.ticks * 100) / total,
                     static_cast<double>(r.ticks / r.frames) * inv / 1000,
                     static_cast<double>(r.ticks) * inv * 1000 / static_cast<double>(r.drawn_pixels),
                     static_cast<unsigned long long>(r.drawn_pixels / r.frames),
                     static_cast<unsigned long long>(r.drawn_pixels / prims),
                     static_cast<double>((r.total_pixels - r.drawn_pixels) * 100) / static_cast<double>(r.total_pixels));
    }
}
