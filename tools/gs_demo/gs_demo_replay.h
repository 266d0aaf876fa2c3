#pragma once
// Runs the GS demo's hardware writes on a guest memory whose GS traffic the host's CPU back end draws.

#include <cstdint>
#include <vector>

namespace qor_host {

struct GsDemoPicture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t gif_completions = 0;
    uint32_t vif1_completions = 0;
};

bool replay_gs_demo(GsDemoPicture& out);

// Replays recorded hardware writes (kind 1 write32, 2 write64, 3 DMA started; address; value low, high)
// over a copy of the guest's list area, as the recompiled guest program left them.
bool replay_gs_demo_log(const uint8_t* area, uint32_t area_bytes, uint32_t area_guest, const uint32_t* log,
                        uint32_t entries, GsDemoPicture& out);

} // namespace qor_host
