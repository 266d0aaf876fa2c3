/*
 * Decodes the video mode and frame rate from the mode registers and fills both display circuits.
 * SetVideoMode and SetModes must run before SetCircuit, which reads the mode, interlace and front
 * porch state and may clear the enabled flag SetModes set. The rectangles built here start at the
 * origin; the Calculate functions move them into place afterwards.
 */
#include "GS/GSState/GSPCRTCRegs.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"
#include "common/Console.h"

#include <algorithm>
#include <bit>

const GSVideoModeRow kGSVideoModes[6] = {
    {3, 0, 2559, 239}, {3, 0, 2559, 287}, {1, 0, 1279, 479}, {1, 0, 1439, 479}, {0, 0, 1279, 719}, {0, 0, 1919, 1079},
};

// cmod settles the result when it is not 0. Otherwise lc and the interlace bit pick among codes 3
// to 6, with 3 as the fallback.
u8 GSGetVideoMode(u64 smode1, u64 smode2) {
    const u32 cmod = gs_bits(smode1, 13, 2), lc = gs_bits(smode1, 3, 7), interlace = gs_bits(smode2, 0, 1);
    if (cmod == 2) return 1;
    if (cmod == 3) return 2;
    if (cmod == 1) return 0;
    if (lc == 22) return interlace ? 6 : 5;
    if (lc == 32 && !interlace) return 4;
    return 3;
}

float GSGetFrameRate(u64 smode1, u64 smode2) {
    const u32 cmod = gs_bits(smode1, 13, 2), lc = gs_bits(smode1, 3, 7), interlace = gs_bits(smode2, 0, 1);
    if (cmod == 3) return 50.0f;
    if (cmod == 2) return std::bit_cast<float>(0x426FC29Eu);
    if (cmod == 0 && lc == 22) return 60.0f;
    if (cmod == 0 && lc == 32 && !interlace) return std::bit_cast<float>(0x426FC29Eu);
    LogError("GS: Unknown video mode.");
    return 0.0f;
}

bool GSIsOddFrontPorch(u64 smode1, u64 syncv) { return (syncv & 1) && gs_bits(smode1, 13, 2) != 0; }

void GSPCRTCRegs::SetModes(u64 pmode, u64 smode2, bool odd_front_porch) {
    circuit[0].enabled = pmode & 1;
    circuit[1].enabled = (pmode >> 1) & 1;
    const bool interlacing_mode = videomode == 0 || videomode == 1 || videomode == 5;
    // The interlace bit counts only in NTSC, PAL and the mode with code 6; elsewhere it is
    // ignored.
    interlaced = interlacing_mode ? gs_bits(smode2, 0, 1) : 0;
    FFMD = gs_bits(smode2, 1, 1);
    oddFrontPorch = interlacing_mode && odd_front_porch;
}

void GSPCRTCRegs::SetCircuit(int i, u64 display, u64 dispfb) {
    Circuit& c = circuit[i];
    constexpr u64 kFields = 0x1FFull | 0x3Full << 9 | 0x1Full << 15 | 0x7FFull << 32 | 0x7FFull << 43;
    // Packs the outgoing fields before they are overwritten below, so CalculateFramebufferOffset
    // can tell whether DBY changed.
    c.prevDISPFB = (c.prevDISPFB & ~kFields) | c.FBP | static_cast<u64>(c.FBW) << 9 | static_cast<u64>(c.PSM) << 15 |
                   static_cast<u64>(c.DBX) << 32 | static_cast<u64>(c.DBY) << 43;
    c.FBP = gs_bits(dispfb, 0, 9);
    c.FBW = gs_bits(dispfb, 9, 6);
    c.PSM = gs_bits(dispfb, 15, 5);
    c.DBX = gs_bits(dispfb, 32, 11);
    c.DBY = gs_bits(dispfb, 43, 11);
    const u32 dw = gs_bits(display, 32, 12), dh = gs_bits(display, 44, 11), magh = gs_bits(display, 23, 4);
    // An all-zero setup switches the circuit off and leaves its old rectangles and positions as
    // they were.
    if (dw == 0 && dh == 0 && magh == 0 && c.FBW == 0) {
        c.enabled = false;
        return;
    }
    c.magnification[0] = magh + 1;
    c.magnification[1] = gs_bits(display, 27, 2) + 1;
    // The register stores sizes minus one. In NTSC, dw = 2559 with magh = 3 gives 2560 / 4 = 640
    // pixels.
    const u32 w = dw + 1, h = dh + 1;
    // An unknown mode divides like NTSC.
    const u32 d = static_cast<u32>(kGSVideoModes[videomode >= 0 && videomode < 6 ? videomode : 0].divider_minus_one) + 1;
    const u32 width = GSConfig.pcrtc_offsets ? w / d : std::min(w / c.magnification[0], w / d);
    u32 height = GSConfig.pcrtc_offsets ? h : static_cast<u16>(h / c.magnification[1]);
    c.prevFramebufferOffset[0] = c.framebufferOffset[0];
    c.prevFramebufferOffset[1] = c.framebufferOffset[1];
    // With interlacing and FFMD the framebuffer supplies half the lines, rounded up: 447 gives
    // 224.
    const u32 fb_h = (interlaced && FFMD) ? (h / c.magnification[1] + 1) / 2 : h / c.magnification[1];
    c.framebufferRect = {0, 0, static_cast<int>(w / c.magnification[0]), static_cast<int>(fb_h)};
    c.framebufferOffset[0] = c.DBX;
    c.framebufferOffset[1] = c.DBY;
    if (!interlaced && oddFrontPorch && GSConfig.deinterlace_mode != 1) height *= 2;
    c.displayRect = {0, 0, static_cast<int>(width), static_cast<int>(height)};
    c.prevDisplayPos[0] = c.displayPos[0];
    c.prevDisplayPos[1] = c.displayPos[1];
    c.displayPos[0] = gs_bits(display, 0, 12);
    c.displayPos[1] = gs_bits(display, 12, 11);
}
