// The GS library on the runtime's own CPU back end: display formulas, the legacy reset, drawing and
// double-buffer records, and images uploaded and read back, past the sizes one GIF tag or one DMA moves.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/sdk/gs/gs_display_formula.h"
#include "runtime/sdk/gs/gs_handlers.h"
#include "runtime/sdk/handler_names.h"
#include "tests/runtime/sdk/support/sdk_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ee_ctx;
using namespace ps2_stubs;

namespace {

// Checks the register values and guest records that the GS handlers produce, and moves images into
// the emulated GS and back. The formula cases call gs_display_formula directly and need no
// runtime. The other tests go through GsLibraryTest, which gives each of them a fresh runtime with
// 32 MiB of guest memory and calls handlers by SDK name. Results are read from the returned value,
// from records in RDRAM and from the privileged registers, with display() packing the expected
// DISPLAY fields.
uint64_t display(uint64_t dx, uint64_t dy, uint64_t magh, uint64_t dw, uint64_t dh) {
    return dx | dy << 12 | magh << 23 | dw << 32 | dh << 44;
}

TEST(GsDisplayFormula, RegistersFollowTheOutputModeAndInterlace) {
    const struct {
        const char* what;
        GsGraphParams params;
        uint32_t format;
        int32_t w, h;
        // SMODE2 holds interlace in bit 0 and frame mode in bit 1. DISPFB holds the width in
        // 64-pixel units from bit 9 and the format from bit 15: 640 pixels in format 2 give 10 <<
        // 9 | 2 << 15 = 0x11400.
        uint64_t smode2, dispfb, display;
        // Both count 8 KiB pages: 640 x 224 x 4 bytes is 70 pages, so the second frame starts at
        // 70 and depth at 140. Interlaced field mode keeps a single frame, so depth follows at 70.
        uint32_t zbuf, fbp2;
    } cases[] = {
        {"NTSC interlaced frame", {1, 2, 1, 0}, 0, 640, 224, 3, 0x1400, display(636, 50, 3, 2559, 447), 140, 70},
        {"NTSC interlaced field", {1, 2, 0, 0}, 0, 640, 224, 1, 0x1400, display(636, 50, 3, 2559, 223), 70, 0},
        {"PAL progressive", {0, 3, 0, 0}, 0, 512, 256, 2, 0x1000, display(656, 36, 4, 2559, 255), 128, 64},
        {"NTSC 16-bit", {1, 2, 1, 0}, 2, 640, 448, 3, 0x11400, display(636, 50, 3, 2559, 895), 140, 70},
    };
    for (const auto& c : cases) {
        const auto f = gs_display_formula(c.params, c.format, c.w, c.h);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->env[0].pmode, 0x66u) << c.what;
        EXPECT_EQ(f->env[0].smode2, c.smode2) << c.what;
        EXPECT_EQ(f->env[0].dispfb, c.dispfb) << c.what;
        EXPECT_EQ(f->env[1].dispfb, c.dispfb | c.fbp2) << c.what;
        // The width is in video clocks: 640 pixels at magnification 3 + 1 give 2560 - 1.
        // Interlaced frame mode doubles the lines, so 224 becomes 447, while field mode keeps 223.
        EXPECT_EQ(f->env[0].display, c.display) << c.what;
        EXPECT_EQ(f->zbufBase, c.zbuf) << c.what;
        EXPECT_EQ(f->secondFrameBase, c.fbp2) << c.what;
    }
    // An output mode of 1 and a width of zero yield no result instead of a partly filled one.
    EXPECT_FALSE(gs_display_formula({1, 1, 1, 0}, 0, 640, 448));
    EXPECT_FALSE(gs_display_formula({1, 2, 1, 0}, 0, 0, 448));
}

class GsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        rdram = runtime->memory().rdram();
        // The heap ends at 0x01E00000, below the stack words that call() writes from 0x01F00010,
        // so allocations cannot overwrite them.
        runtime->setHeapRange(0x01000000, 0x01E00000);
    }
    // Up to eight arguments travel in registers; further ones are placed in memory as 4-byte words
    // before the handler runs. Words from an earlier call in the same test stay there when none
    // are given.
    int64_t call(const char* name, std::initializer_list<uint32_t> args, std::initializer_list<uint32_t> stack = {}) {
        uint32_t at = 0x01F00010;
        for (uint32_t s : stack) {
            std::memcpy(rdram + at, &s, 4);
            at += 4;
        }
        return sdk_result(sdk_call(rdram, runtime.get(), name, args));
    }
    uint64_t word64(uint32_t at) const {
        uint64_t v;
        std::memcpy(&v, rdram + at, 8);
        return v;
    }
    uint64_t priv(GsPrivilegedSlot s) { return runtime->memory().gsPrivileged(s); }

    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(GsLibraryTest, TheLegacyResetKeepsPmodeAndSmode2InThePrivilegedRegisters) {
    EXPECT_EQ(call("sceGsResetGraph", {0, 1, 2, 1}), 0);
    EXPECT_EQ(priv(kGsPmode), 0x8005u);
    EXPECT_EQ(priv(kGsSmode2), 3u);
    EXPECT_EQ(priv(kGsDispfb1), 0x1400u);
    // The upper half packs 447 << 12 | 639, and offset and magnification are zero, so this reset
    // does not use the values of gs_display_formula.
    EXPECT_EQ(priv(kGsDisplay2), 0x001BF27F00000000ull);
    const uint8_t params[4] = {1, 2, 1, 0};
    EXPECT_EQ(std::memcmp(scratchpad_base + 0x100, params, 4), 0);
    // The guest address of the same four parameter bytes, at offset 0x100 of the scratchpad.
    EXPECT_EQ(call("sceGsGetGParam", {}), 0x70000100);
}

TEST_F(GsLibraryTest, DrawingEnvironmentsCarryTheirContextsRegisterNumbers) {
    EXPECT_EQ(call("sceGsSetDefDrawEnv2", {0x8000, 0, 640, 448, 1, 0}), 8);
    // Each 16-byte entry holds the value first and the register number in its second half. FRAME,
    // ZBUF, XYOFFSET, SCISSOR and TEST have their context 2 numbers; the other three registers
    // serve both contexts.
    const uint8_t numbers[8] = {0x4D, 0x4F, 0x19, 0x41, 0x1A, 0x46, 0x45, 0x48};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(word64(0x8000 + 16 * i + 8), numbers[i]) << i;
    EXPECT_EQ(word64(0x8000 + 48), uint64_t{639} << 16 | uint64_t{447} << 48); // SCISSOR
    EXPECT_EQ(word64(0x8000 + 112), 0x30000u);                               // TEST: depth always
    // Only 16 of the record's 128 bytes fit below the end of RDRAM, and the count returned is
    // still 8.
    EXPECT_EQ(call("sceGsSetDefDrawEnv2", {0x01FFFFF0, 0, 640, 448, 1, 0}), 8);
}

TEST_F(GsLibraryTest, DoubleBuffersSwapTheDisplayedFrame) {
    call("sceGsResetGraph", {0, 1, 2, 1});
    // Depth test, depth format and clear flag in t0-t2.
    EXPECT_EQ(call("sceGsSetDefDBuff", {0x9000, 0, 640, 224, 1, 0, 1}), 0);
    EXPECT_EQ(word64(0x9000), 0x8007u);                                   // PMODE
    EXPECT_EQ(word64(0x9000 + 24), 0x2027C | uint64_t{639} << 32 | uint64_t{223} << 44);
    EXPECT_EQ(word64(0x9000 + 80), 0x100000000000800Eull);               // GIF tag, NLOOP 14
    EXPECT_EQ(call("sceGsSwapDBuff", {0x9000, 3}), 0);
    // Index 3 shows the second display environment, which starts 40 bytes into the record and has
    // its DISPFB at offset 16.
    EXPECT_EQ(priv(kGsDispfb2), word64(0x9000 + 40 + 16));
    EXPECT_EQ(call("sceGsSwapDBuff", {0x9000, 0}), 1);
    // The display part, one GIF tag and 14 registers already take 80 + 16 + 224 = 320 bytes, but
    // only 256 remain in RDRAM, so the call fails.
    EXPECT_EQ(call("sceGsSetDefDBuff", {0x01FFFF00, 0, 640, 224, 1, 0, 1}), -1);
}

TEST_F(GsLibraryTest, TransferRecordsTakeEitherArgumentForm) {
    // The rectangle's registers are all zero here, so x, y, width and height come from the stack
    // words.
    call("sceGsSetDefLoadImage", {0x7000, 0x40, 10, 0, 0, 0, 0, 0}, {5, 6, 32, 32});
    const uint16_t stacked[5] = {5, 6, 32, 32, 0x40};
    EXPECT_EQ(std::memcmp(rdram + 0x7000, stacked, 10), 0);
    EXPECT_EQ(rdram[0x7000 + 10], 10);
    // x, y and width come from the second to fourth arguments, the height from the first stack
    // word and the buffer address, 9, from the sixth argument.
    call("sceGsSetDefStoreImage", {0x7000, 1, 2, 3, 7, 9, 0, 0}, {4, 0, 0, 0});
    const uint16_t rect[5] = {1, 2, 3, 4, 9};
    EXPECT_EQ(std::memcmp(rdram + 0x7000, rect, 10), 0);
    EXPECT_EQ(rdram[0x7000 + 10], 0);
}

TEST_F(GsLibraryTest, ImagesPastOneTagAndOneTransferRoundTrip) {
    // A GIF tag counts at most 0x7FFF quadwords and a DMA transfer at most 0xFFFF, so the first
    // two sizes have to be split.
    const struct {
        const char* what;
        uint16_t width, height;
    } cases[] = {
        {"0xA000 quadwords: more than one IMAGE tag", 640, 256},
        {"0x14000 quadwords: more than one DMA transfer", 1024, 320},
        {"a small one", 16, 16},
    };
    for (const auto& c : cases) {
        const uint32_t bytes = uint32_t{c.width} * c.height * 4;
        // i * 7 alone repeats every 256 bytes; the shifted term changes every 2 KiB, so
        // neighbouring blocks that trade places are noticed.
        for (uint32_t i = 0; i < bytes; ++i)
            rdram[0x400000 + i] = static_cast<uint8_t>(i * 7 + (i >> 11));
        // Clearing the target keeps the previous case's image from passing as this one's.
        std::memset(rdram + 0x800000, 0, bytes);
        call("sceGsSetDefLoadImage", {0x7000, 0, static_cast<uint32_t>((c.width + 63) / 64), 0, 0, 0, c.width, c.height});
        EXPECT_EQ(call("sceGsExecLoadImage", {0x7000, 0x400000}), 0) << c.what;
        // The load record serves the store as well, since both directions use the same rectangle
        // and buffer.
        EXPECT_EQ(call("sceGsExecStoreImage", {0x7000, 0x800000}), 0) << c.what;
        EXPECT_EQ(std::memcmp(rdram + 0x400000, rdram + 0x800000, bytes), 0) << c.what;
    }
    EXPECT_EQ(call("sceGsSyncPath", {1}), 0);
    EXPECT_EQ(call("sceGsSyncPath", {0}), 0);
}

} // namespace
