// The display and frame-buffer registers the GS library's set-up computes for NTSC and PAL output.
#pragma once

#include <cstdint>
#include <optional>

namespace ps2_stubs {

// The graphics parameters sceGsResetGraph keeps: interlace, output mode, field/frame, GS revision.
struct GsGraphParams {
    uint8_t interlace = 0;
    uint8_t outputMode = 0;
    uint8_t fieldFrame = 0;
    uint8_t revision = 0;

    bool interlacedField() const { return interlace == 1 && fieldFrame == 0; }
    bool interlacedFrame() const { return interlace == 1 && fieldFrame == 1; }
};

GsGraphParams& gs_graph_params();

struct GsDisplayEnv {
    uint64_t pmode = 0, smode2 = 0, dispfb = 0, display = 0, bgcolor = 0;
};

struct GsDisplayFormula {
    GsDisplayEnv env[2];
    uint32_t zbufBase = 0; // pages of 2048 words
    uint32_t secondFrameBase = 0;
    bool dither = false;
};

// 2048-word pages of one frame buffer: 16-bit formats have 64-line pages, 32-bit ones 32-line pages.
uint32_t gs_frame_pages(uint32_t format, int32_t width, int32_t height);
// Start of the display window in video clocks and lines for the output mode, or none.
bool gs_display_origin(const GsGraphParams& params, uint32_t& dx0, uint32_t& dy0);
std::optional<GsDisplayFormula> gs_display_formula(const GsGraphParams& params, uint32_t format, int32_t width,
                                                   int32_t height);

} // namespace ps2_stubs
