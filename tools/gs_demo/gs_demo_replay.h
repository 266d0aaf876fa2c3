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

} // namespace qor_host
