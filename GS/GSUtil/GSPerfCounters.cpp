/*
 * Sums counters between EndFrame calls and turns them into averages per counted field. Field
 * raises the divisor; EndFrame divides by it, then clears the divisor and the counters, while the
 * frames total runs on until Reset. Diff subtracts two snapshots and WriteFile prints one as text.
 */
#include "GS/GSUtil/GSPerfCounters.h"

#include <cstdio>

const char* GSPerfCounters::GetCounterName(int i, bool hardware) {
    static const char* const hw[] = {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "TextureCopies",
                                     "TextureUploads", "Barriers", "RenderPasses", "", "", ""};
    static const char* const sw[] = {"Prim", "Draw", "DrawCalls", "Readbacks", "Swizzle", "Unswizzle", "Fillrate", "SyncPoint"};
    if (hardware) return i >= 0 && i < 13 ? hw[i] : "";
    return i >= 0 && i < 8 ? sw[i] : "";
}

void GSPerfCounters::EndFrame() {
    // With no field counted for averaging, the last averages stay, yet the counters are still
    // cleared below.
    if (average_frames > 0) {
        for (int i = 0; i < kCount; ++i) averages[i] = counters[i] / average_frames;
        average_frames = 0;
    }
    for (double& c : counters) c = 0;
}

void GSPerfCounters::Field(bool skip_average) {
    ++frames;
    if (!skip_average) ++average_frames;
}

// Only counters are subtracted; the result's averages and frame totals stay zero.
GSPerfCounters GSPerfCounters::Diff(const GSPerfCounters& a, const GSPerfCounters& b) {
    GSPerfCounters d;
    for (int i = 0; i < kCount; ++i) d.counters[i] = a.counters[i] - b.counters[i];
    return d;
}

void GSPerfCounters::WriteFile(const GSPerfCounters& c, const std::string& path, bool hardware) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return;
    const int n = hardware ? 13 : 8;
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%s: %llu\n", GetCounterName(i, hardware), static_cast<unsigned long long>(c.counters[i]));
    std::fclose(f);
}
