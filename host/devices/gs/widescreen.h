#pragma once
// 16:9 pictures for scenes the game draws for widescreen, with square HUD sprites narrowed to match.

#include <atomic>
#include <cstdint>

namespace qor_host {

// Shared with the host program's game hook.
struct WidescreenFlags {
    std::atomic<bool> request{false};
    std::atomic<int> frame_counter{0};
    std::atomic<bool> decision{false};
};
WidescreenFlags& widescreen_flags();

// The per-blank decision: 12 flagged blanks of the last 16 switch to 16:9, 30 unflagged ones back.
struct WidescreenDecider {
    uint32_t history = 0;
    bool decided = false;
    uint64_t unflagged_run = 0x7FFFFFFFFFFFFFFFull;
    bool step(int taken);
};

struct XyOffsetTracker {
    uint32_t ofx = 0x6C00;
    uint32_t ofy = 0x7200;
};

// Narrows square textured one-triangle fans near the top of the screen; returns how many it changed.
int fix_widescreen_hud(uint8_t* packet, uint32_t bytes, XyOffsetTracker& offset);

} // namespace qor_host
