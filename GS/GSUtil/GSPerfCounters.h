#pragma once
// The GS statistics block: per-frame counters and their averages.

#include "common/Types.h"

#include <string>

struct GSPerfCounters {
    static constexpr int kCount = 13;
    // Indexes of the counters the renderers and the device layer count into.
    enum Counter : int {
        Prim = 0,
        Draw = 1,
        DrawCalls = 2,
        Readbacks = 3,
        TextureCopies = 6,
        TextureUploads = 7,
        Barriers = 8,
        RenderPasses = 9,
        OrderedAccessDraws = 10, // draws with ordered fragment access, no display name
        StorageBarriers = 12,    // barriers around ordered-access images, no display name
    };
    double counters[kCount] = {};
    double averages[kCount] = {};
    u32 frames = 0;
    u32 reserved = 0;
    u32 average_frames = 0;

    static const char* GetCounterName(int index, bool hardware);
    void EndFrame();
    void Reset() { *this = GSPerfCounters{}; }
    // One field: counted, and counted for the averages unless skipped.
    void Field(bool skip_average);
    static GSPerfCounters Diff(const GSPerfCounters& a, const GSPerfCounters& b);
    static void WriteFile(const GSPerfCounters& c, const std::string& path, bool hardware);
};
