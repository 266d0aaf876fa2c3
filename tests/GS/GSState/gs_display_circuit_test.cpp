/*
 * Feeds raw display register values to the video mode functions and to GSPCRTCRegs, and checks the
 * modes, rates and rectangles that come out. Each GSPCRTCRegs goes through the same order: video
 * mode, then modes, then circuits, and only then the queries. The results also depend on the
 * global GSConfig, which the tests that use GSPCRTCRegs reset first.
 */
#include "GS/GSState/GSPCRTCRegs.h"
#include "GS/GSState/GSConfig.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// Places LC at bit 3 and CMOD at bit 13 of SMODE1, the two fields the mode rows vary.
u64 smode1(u32 lc, u32 cmod) { return static_cast<u64>(lc) << 3 | static_cast<u64>(cmod) << 13; }
// DW and DH hold the size minus one, and MAGH and MAGV the magnification minus one. So dw 2559
// with magh 3 means 2560 / 4 = 640 pixels.
u64 display(u32 dw, u32 dh, u32 magh, u32 magv) {
    return static_cast<u64>(magh) << 23 | static_cast<u64>(magv) << 27 | static_cast<u64>(dw) << 32 |
           static_cast<u64>(dh) << 44;
}

TEST(GSDisplayCircuit, VideoModesAndFrameRates) {
    struct Case {
        u64 smode1, smode2;
        u8 code;
        // The rate is kept as the float's bit pattern so that the comparison is exact. 0x426FC29E
        // is about 59.94, and 0 marks the row with an unknown mode.
        u32 rate_bits;
    };
    const Case cases[] = {
        {smode1(4, 2), 1, 1, 0x426FC29E}, {smode1(4, 3), 1, 2, std::bit_cast<u32>(50.0f)},
        {smode1(22, 0), 1, 6, std::bit_cast<u32>(60.0f)}, {smode1(22, 0), 0, 5, std::bit_cast<u32>(60.0f)},
        {smode1(32, 0), 0, 4, 0x426FC29E}, {smode1(1, 1), 0, 0, 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(GSGetVideoMode(c.smode1, c.smode2), c.code);
        EXPECT_EQ(std::bit_cast<u32>(GSGetFrameRate(c.smode1, c.smode2)), c.rate_bits);
        // Only a mode the table does not know is logged, in the words of the message alone.
        const std::vector<std::string> expected =
            c.rate_bits ? std::vector<std::string>{} : std::vector<std::string>{"GS: Unknown video mode."};
        // Both functions have run by now, yet the unknown mode must leave a single message, so
        // only one of the two may log it.
        EXPECT_EQ(log.texts(), expected);
    }
}

// The framebuffer width follows the magnification: 2560 / 4 = 640 but 2560 / 2 = 1280, while the
// displayed width stays 640. Field mode halves the 448 lines to 224.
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
        // The buffer width field starts at bit 9 and counts units of 64 pixels, so 10 means 640.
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

namespace {

// With pcrtc_offsets on, the resolution is that of the video mode. With it off, it is the area the
// circuit shows: 2048 / 4 = 512 wide.
TEST(GSDisplayGeometry, ResolutionOfTheModeOrOfTheShownArea) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.pcrtc_offsets = true;
    GSPCRTCRegs r;
    r.SetVideoMode(1);
    r.SetModes(1, 0, false);
    r.SetCircuit(0, display(2559, 447, 3, 0), 10ull << 9);
    int w = 0, h = 0;
    r.GetResolution(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 224);
    // Only the last argument differs from the earlier call, and it takes the height from 224 to
    // 448 without the circuit being set again.
    r.SetModes(1, 0, true);
    r.GetResolution(w, h);
    EXPECT_EQ(h, 448);
    GSConfig.pcrtc_offsets = false;
    GSPCRTCRegs s;
    s.SetVideoMode(1);
    s.SetModes(1, 1, false);
    s.SetCircuit(0, display(2047, 447, 3, 0), 8ull << 9); // 512 wide
    s.GetResolution(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 448);
    GSConfig = ZamrixConfig::GSOptions();
}

TEST(GSDisplayGeometry, SameSourceWrapAndAntiBlur) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.pcrtc_antiblur = true;
    GSPCRTCRegs r;
    r.SetVideoMode(1);
    r.SetModes(3, 0, false);
    const u64 fb1 = 10ull << 9, fb2 = 10ull << 9 | 1ull << 43; // the same buffer, one line lower
    r.SetCircuit(0, display(2559, 447, 3, 0), fb1);
    r.SetCircuit(1, display(2559, 447, 3, 0), fb2);
    // Runs after both circuits are set, since it compares them, and before the offsets are
    // calculated.
    r.CheckSameSource();
    EXPECT_TRUE(r.IsSameSource());
    r.CalculateFramebufferOffset(false, fb1, fb2);
    // The second circuit starts one line lower, but with anti-blur on and a shared source the two
    // tops must come out equal.
    EXPECT_EQ(r.circuit[0].framebufferRect.top, r.circuit[1].framebufferRect.top);
    EXPECT_FALSE(r.FrameWrap());
    GSPCRTCRegs wrap;
    wrap.SetVideoMode(1);
    wrap.SetModes(1, 0, false);
    const u64 far = 10ull << 9 | 1984ull << 32;
    // The area is 512 / 4 = 128 pixels wide, so from 1984 it would end at 2112, past 2048.
    wrap.SetCircuit(0, display(511, 447, 3, 0), far);
    wrap.CalculateFramebufferOffset(false, far, 0);
    EXPECT_EQ(wrap.circuit[0].framebufferRect.left, 1984 - 2048); // past 2048 the offset wraps back
    // Set by hand, because the calculation above has already wrapped the rectangle. Its right
    // edge, 2112, is beyond 2048, which FrameWrap must report.
    wrap.circuit[0].framebufferRect = {1984, 0, 2112, 224};
    EXPECT_TRUE(wrap.FrameWrap());
    GSConfig = ZamrixConfig::GSOptions();
}

} // namespace
