#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSState/GSConfig.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

u64 smode1(u32 lc, u32 cmod) { return static_cast<u64>(lc) << 3 | static_cast<u64>(cmod) << 13; }
u64 display(u32 dw, u32 dh, u32 magh, u32 magv) {
    return static_cast<u64>(magh) << 23 | static_cast<u64>(magv) << 27 | static_cast<u64>(dw) << 32 |
           static_cast<u64>(dh) << 44;
}

TEST(GSDisplayCircuit, VideoModesAndFrameRates) {
    struct Case {
        u64 smode1, smode2;
        u8 code;
        u32 rate_bits;
    };
    const Case cases[] = {
        {smode1(4, 2), 1, 1, 0x426FC29E}, {smode1(4, 3), 1, 2, std::bit_cast<u32>(50.0f)},
        {smode1(22, 0), 1, 6, std::bit_cast<u32>(60.0f)}, {smode1(22, 0), 0, 5, std::bit_cast<u32>(60.0f)},
        {smode1(32, 0), 0, 4, 0x426FC29E}, {smode1(1, 1), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GSGetVideoMode(c.smode1, c.smode2), c.code);
        EXPECT_EQ(std::bit_cast<u32>(GSGetFrameRate(c.smode1, c.smode2)), c.rate_bits);
    }
}

TEST(GSDisplayCircuit, CircuitSizesFollowMagnificationAndFieldMode) {
    GSConfig = ZamrixConfig::GSOptions();
    struct Case {
        u64 display;
        u32 smode2;
        int display_w, fb_w, fb_h;
    };
    const Case cases[] = {
        {display(2559, 447, 3, 0), 0, 640, 640, 448},
        {display(2559, 447, 1, 0), 0, 640, 1280, 448},
        {display(2559, 447, 3, 0), 3, 640, 640, 224}, // interlaced, field mode
    };
    for (const Case& c : cases) {
        GSPCRTCRegs r;
        r.SetVideoMode(1);
        r.SetModes(1, c.smode2, false);
        r.SetCircuit(0, c.display, 10ull << 9);
        EXPECT_TRUE(r.circuit[0].enabled);
        EXPECT_EQ(r.circuit[0].displayRect.right, c.display_w);
        EXPECT_EQ(r.circuit[0].framebufferRect.right, c.fb_w);
        EXPECT_EQ(r.circuit[0].framebufferRect.bottom, c.fb_h);
    }
    GSPCRTCRegs off;
    off.SetVideoMode(1);
    off.SetModes(3, 0, false);
    off.SetCircuit(1, display(0, 0, 0, 1), 0);
    EXPECT_FALSE(off.circuit[1].enabled); // nothing to show, though PMODE enables it
}

} // namespace
