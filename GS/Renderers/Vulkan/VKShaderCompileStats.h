#pragma once
// Shader and pipeline compilations of every device, counted for the overlay.

#include "common/Timer.h"
#include "common/Types.h"

#include <atomic>

// A quiet gap of 1.5 s starts the counts again.
struct VKShaderCompileStats {
    std::atomic<u32> count{0};
    std::atomic<u64> total_ns{0};
    std::atomic<u64> last_end_ticks{0}; // 0: none yet; the overlay reads it on the GS thread

    // One compilation that ran from start to end (ticks); a start at least quiet_gap after the last end restarts.
    void Add(u64 start, u64 end, u64 elapsed_ns, u64 quiet_gap);
};
VKShaderCompileStats& GetShaderCompileStats();
void AccumulateShaderCompileTime(const Timer& started);
