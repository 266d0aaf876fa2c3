#pragma once
// The display side: video modes from SMODE1/SMODE2 and the two display circuits from PMODE, DISPFB and DISPLAY.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

struct GSVideoModeRow {
    int divider_minus_one, second, width_minus_one, height_minus_one;
};
extern const GSVideoModeRow kGSVideoModes[6];

struct GSPCRTCRegs {
    struct Circuit {
        bool enabled = false;
        u32 FBP = 0, FBW = 0, PSM = 0, DBY = 0, DBX = 0;
        u64 prevDISPFB = 0;
        u32 prevDisplayPos[2] = {}, displayPos[2] = {};
        GSVector4i displayRect;
        u32 magnification[2] = {1, 1};
        u32 prevFramebufferOffset[2] = {}, framebufferOffset[2] = {};
        GSVector4i framebufferRect;
    };
    int videomode = -1;
    u32 interlaced = 0;
    u32 FFMD = 0;
    u8 sameFramebuffer = 0;
    u8 oddFrontPorch = 0;
    Circuit circuit[2];

    void SetVideoMode(u8 code) { videomode = static_cast<int>(code) - 1; }
    void CheckSameSource();
    bool IsSameSource() const { return sameFramebuffer; }
    bool FrameWrap() const;
    void GetResolution(int& width, int& height) const;
    GSVector4i GetFramebufferRect(int i) const;
    int GetFramebufferBitDepth() const;
    void CalculateDisplayOffset(bool scanmask);
    void CalculateFramebufferOffset(bool scanmask, u64 dispfb1, u64 dispfb2);
    void SetModes(u64 pmode, u64 smode2, bool odd_front_porch);
    void SetCircuit(int i, u64 display, u64 dispfb);
};

// Video mode code of SMODE1 and SMODE2: 1 NTSC, 2 PAL, 3-6 the progressive and HD modes, 0 unknown.
u8 GSGetVideoMode(u64 smode1, u64 smode2);
// Whether two formats arrange their blocks alike (a format with itself, and the 32/24 and 16/16S pairs).
bool GSHasSameBlockLayout(u32 a, u32 b);
float GSGetFrameRate(u64 smode1, u64 smode2);
bool GSIsOddFrontPorch(u64 smode1, u64 syncv);
