/*
 * Turns the shared graphics parameters, a pixel format and a frame size into display register
 * values and page numbers. The origin lookup decides first: an output mode without an entry, or a
 * width below 1, gives no formula. Frame buffers start at page 0 and the depth buffer follows
 * them.
 */
#include "runtime/sdk/gs/gs_display_formula.h"

namespace ps2_stubs {

GsGraphParams& gs_graph_params() {
    static GsGraphParams params;
    return params;
}

uint32_t gs_frame_pages(uint32_t format, int32_t width, int32_t height) {
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Both divisions round up: 640 by 448 takes 10 * 14 = 140 pages in a 32-bit format and 10 * 7
    // = 70 in a 16-bit one.
    return ((w + 63) / 64) * ((format & 2) ? (h + 63) / 64 : (h + 31) / 32);
}

bool gs_display_origin(const GsGraphParams& params, uint32_t& dx0, uint32_t& dy0) {
    const bool interlaced = params.interlace == 1;
    switch (params.outputMode) {
    case 2: dx0 = 636, dy0 = interlaced ? 50 : 25; return true;
    case 3: dx0 = 656, dy0 = interlaced ? 72 : 36; return true;
    default: return false;
    }
}

std::optional<GsDisplayFormula> gs_display_formula(const GsGraphParams& params, uint32_t p, int32_t width,
                                                   int32_t height) {
    uint32_t dx0 = 0, dy0 = 0;
    if (!gs_display_origin(params, dx0, dy0) || width < 1) return std::nullopt;
    const uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const uint64_t mag = (w + 2559) / w; // fills 2560 video clocks
    const uint32_t s = params.interlacedFrame() ? 1 : 0;
    GsDisplayFormula f;
    GsDisplayEnv e;
    e.pmode = 0x66;
    e.smode2 = params.interlacedFrame() ? 3 : params.interlacedField() ? 1 : 2;
    e.dispfb = uint64_t{p & 0xF} << 15 | (((w + 63) / 64) & 0x3F) << 9;
    e.display = dx0 | uint64_t{dy0} << 12 | (mag - 1) << 23 | (w * mag - 1) << 32 | ((h << s) - 1) << 44;
    const uint32_t pages = gs_frame_pages(p, width, height);
    // Interlaced field output keeps one frame buffer, so 140 pages put depth at page 140;
    // otherwise depth starts at 280 and the second frame at 140.
    f.zbufBase = params.interlacedField() ? pages : pages * 2;
    f.secondFrameBase = params.interlacedField() ? 0 : (f.zbufBase / 2) & 0x1FF;
    f.env[0] = e;
    f.env[1] = e;
    f.env[1].dispfb |= f.secondFrameBase;
    f.dither = (p & 2) != 0;
    return f;
}

} // namespace ps2_stubs
