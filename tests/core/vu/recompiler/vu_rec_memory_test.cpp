// The memory instructions compiled one at a time and run on a VU1 state (and once on VU0 for its window
// onto VU1's registers): addresses, wrap, the step forms, field-wise loads and stores.

#include <gtest/gtest.h>

#include <array>

#include "../vu_encode.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
namespace e = vu_encode;


using Quad = std::array<u32, 4>;

// Data memory is filled so that each word carries its own index, which lets orig compute what any
// quadword held before the test. VI4 = 4 is the usual base address, VF2 the store source, and VF3
// or VI3 the load target.
class VuRecMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        auto* words = reinterpret_cast<u32*>(h.vu().Mem);
        for (u32 i = 0; i < kVu1MemSize / 4; i++) words[i] = 0xD0000000 | i;
        for (u32 r = 1; r < 32; r++)
            for (u32 l = 0; l < 4; l++) h.vu().VF[r].u[l] = r * 0x100 + l;
        for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = r;
        // Set after the loop, which would overwrite it. Bit 15 is set, so a store that
        // sign-extends would write 0xFFFFA5C3 instead of 0xA5C3.
        h.vu().VI[3].u[0] = 0xA5C3;
    }
    // With compiled_word given, that word is compiled and word takes its place in micro memory for
    // the run, so the harness gets them in the opposite order. Zero means there is no separate
    // compiled word.
    bool compile_and_run(VuRecEmitter emit, u32 word, u32 compiled_word = 0) {
        return compiled_word ? h.compile_one(emit, compiled_word, 8, word) : h.compile_one(emit, word);
    }
    Quad vf(u32 r) { return {h.vu().VF[r].u[0], h.vu().VF[r].u[1], h.vu().VF[r].u[2], h.vu().VF[r].u[3]}; }
    // VU addresses count quadwords, so index q starts at word 4 * q.
    Quad mem(u32 q) {
        const auto* w = reinterpret_cast<const u32*>(h.vu().Mem) + 4 * q;
        return {w[0], w[1], w[2], w[3]};
    }
    // The low two bits of 4 * q are zero, so the OR adds the lane number: quadword 6, lane 1 is
    // 0xD0000019.
    static Quad orig(u32 q) { return {0xD0000000 | 4 * q, 0xD0000001 | 4 * q, 0xD0000002 | 4 * q, 0xD0000003 | 4 * q}; }

    RecHarness h;
};

// Addresses wrap at 0x400 quadwords: 4 - 5 = -1 reads 0x3FF, and the 11-bit offset 0x7FF is also
// -1. LQI reads at 4 and then steps VI4 to 5; LQD steps to 3 first and reads there. Fields outside
// the mask keep their old VF3 value.
TEST_F(VuRecMemory, Loads) {
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        Quad vf3;
        u32 vi4_after = 4;
    } cases[] = {
        {"LQ", vuRec_LQ, e::LQ(15, 3, 4, 2), orig(6)},
        {"LQ y", vuRec_LQ, e::LQ(4, 3, 4, 2), {0x300, orig(6)[1], 0x302, 0x303}},
        {"LQ negative offset", vuRec_LQ, e::LQ(15, 3, 4, -5), orig(0x3FF)},
        {"LQ VI0 0x7FF", vuRec_LQ, e::LQ(15, 3, 0, 0x7FF), orig(0x3FF)},
        {"LQ VI0 xw", vuRec_LQ, e::LQ(9, 3, 0, 0x10), {orig(0x10)[0], 0x301, 0x302, orig(0x10)[3]}},
        {"LQI", vuRec_LQI, e::LQI(15, 3, 4), orig(4), 5},
        {"LQD", vuRec_LQD, e::LQD(15, 3, 4), orig(3), 3},
        {"LQI VI0", vuRec_LQI, e::LQI(15, 3, 0), orig(0)},
        {"LQD VI0", vuRec_LQD, e::LQD(2, 3, 0), {0x300, 0x301, orig(0x3FF)[2], 0x303}},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(vf(3), c.vf3) << c.name;
        EXPECT_EQ(h.vu().VI[4].u[0], c.vi4_after) << c.name;
        EXPECT_EQ(h.vu().VI[0].u[0], 0u) << c.name;
    }
}

// A load into VF0 is dropped, but the step of VI4 must still happen, so analysis marks only the VF
// write as unwanted. When the base is VI0 too, or the form has no step, nothing is left to do and
// the instruction becomes a no-op.
TEST_F(VuRecMemory, StepFormsIntoVf0) {
    ASSERT_TRUE(compile_and_run(vuRec_LQI, e::LQI(15, 0, 4)));
    EXPECT_TRUE(currentInfo(h.state()).lower.noWriteVf);
    EXPECT_EQ(h.vu().VI[4].u[0], 5u);
    EXPECT_EQ(vf(0), (Quad{0, 0, 0, 0x3F800000}));
    EXPECT_FALSE(compile_and_run(vuRec_LQI, e::LQI(15, 0, 0)));
    EXPECT_FALSE(compile_and_run(vuRec_LQ, e::LQ(15, 0, 4, 0)));
}

// Partial masks must leave the other fields of the quadword as they were. The wrap case goes to 4
// + 0x3FF = 0x403, which becomes quadword 3.
TEST_F(VuRecMemory, Stores) {
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 quad;
        Quad expect;
        u32 vi4_after = 4;
    } cases[] = {
        {"SQ", vuRec_SQ, e::SQ(15, 2, 4, 1), 5, {0x200, 0x201, 0x202, 0x203}},
        {"SQ xz", vuRec_SQ, e::SQ(10, 2, 4, 1), 5, {0x200, orig(5)[1], 0x202, orig(5)[3]}},
        {"SQ yz", vuRec_SQ, e::SQ(6, 2, 4, 1), 5, {orig(5)[0], 0x201, 0x202, orig(5)[3]}},
        {"SQ w", vuRec_SQ, e::SQ(1, 2, 4, 1), 5, {orig(5)[0], orig(5)[1], orig(5)[2], 0x203}},
        {"SQ wraps", vuRec_SQ, e::SQ(15, 2, 4, 0x3FF), 3, {0x200, 0x201, 0x202, 0x203}},
        {"SQI", vuRec_SQI, e::SQI(15, 2, 4), 4, {0x200, 0x201, 0x202, 0x203}, 5},
        {"SQD y", vuRec_SQD, e::SQD(4, 2, 4), 3, {orig(3)[0], 0x201, orig(3)[2], orig(3)[3]}, 3},
        {"SQD VI0", vuRec_SQD, e::SQD(15, 2, 0), 0x3FF, {0x200, 0x201, 0x202, 0x203}},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(mem(c.quad), c.expect) << c.name;
        // A partial store may rearrange fields in a host register, and that must not find its way
        // back into VF2.
        EXPECT_EQ(vf(2), (Quad{0x200, 0x201, 0x202, 0x203})) << c.name << ": the source stays";
        EXPECT_EQ(h.vu().VI[4].u[0], c.vi4_after) << c.name;
    }
}

// ILW with several fields set takes the first one: yz reads y, word 4 * 6 + 1 = 25, and keeps its
// low 16 bits. ISW writes the zero-extended VI value to each field in the mask.
TEST_F(VuRecMemory, IntegerWords) {
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 vi3;     // VI3 after
        u32 quad;    // quadword to check
        Quad expect;
    } cases[] = {
        {"ILW yz", vuRec_ILW, e::ILW(6, 3, 4, 2), (4 * 6 + 1) & 0xFFFF, 6, orig(6)},
        {"ILW w", vuRec_ILW, e::ILW(1, 3, 4, -4), 3, 0, orig(0)},
        {"ILWR z", vuRec_ILWR, e::ILWR(2, 3, 4), 4 * 4 + 2, 4, orig(4)},
        {"ISW xyzw", vuRec_ISW, e::ISW(15, 3, 4, 1), 0xA5C3, 5, {0xA5C3, 0xA5C3, 0xA5C3, 0xA5C3}},
        {"ISWR y", vuRec_ISWR, e::ISWR(4, 3, 4), 0xA5C3, 4, {orig(4)[0], 0xA5C3, orig(4)[2], orig(4)[3]}},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(compile_and_run(c.emit, c.word)) << c.name;
        EXPECT_EQ(h.vu().VI[3].u[0], c.vi3) << c.name;
        EXPECT_EQ(mem(c.quad), c.expect) << c.name;
    }
    EXPECT_FALSE(compile_and_run(vuRec_ILW, e::ILW(15, 0, 4, 0)));
}

TEST_F(VuRecMemory, IswStoresAComputedValueZeroExtended) {
    // ISUBIU leaves VI5 = 4 - 0x38 in a register that had been loaded zero-extended from VI4.
    VuRecState& s = h.state();
    h.begin();
    u32 pc = 8;
    // The three instructions go into one block with no flush between them, so ISW gets VI5 from
    // the register cache and not from memory. 4 - 0x38 = -0x34, which is 0xFFCC in 16 bits.
    for (const u32 word : {e::IADD(6, 4, 0), e::ISUBIU(5, 4, 0x38), e::ISW(15, 5, 0, 7)}) {
        s.prog.ctx.curPC = pc;
        s.currentWord = word;
        reinterpret_cast<u32*>(h.vu().Micro)[pc] = word;
        currentInfo(s) = InstructionInfo{};
        s.prog.ctx.scratch = CycleScratch{};
        vuRec_LowerEmitter(word)(s, kPassAnalyse);
        vuRec_LowerEmitter(word)(s, kPassEmit);
        pc += 2;
    }
    h.alloc().flushAll();
    h.run();
    EXPECT_EQ(h.vu().VI[5].u[0] & 0xFFFF, 0xFFCCu);
    // The full 32-bit words are compared, because leftover high bits from the subtraction would
    // show only here.
    EXPECT_EQ(mem(7), (Quad{0xFFCC, 0xFFCC, 0xFFCC, 0xFFCC}));
}

TEST_F(VuRecMemory, ImmediateFromMicroMemoryUnderTheIBitOption) {
    for (bool on : {false, true}) {
        // Refilling memory keeps a store from the first round from satisfying the check in the
        // second. The store goes to 4 + 1 = 5 with the option off and 4 + 3 = 7 with it on.
        SetUp();
        EmuConfig.Gamefixes.Set(kGamefixIbitHack, on);
        ASSERT_TRUE(compile_and_run(vuRec_LQ, e::LQ(15, 3, 0, 2), e::LQ(15, 3, 0, 1)));
        EXPECT_EQ(vf(3), on ? orig(2) : orig(1)) << on;
        ASSERT_TRUE(compile_and_run(vuRec_SQ, e::SQ(15, 2, 4, 3), e::SQ(15, 2, 4, 1)));
        EXPECT_EQ(mem(on ? 7 : 5), (Quad{0x200, 0x201, 0x202, 0x203})) << on;
    }
}

TEST_F(VuRecMemory, Vu0WindowReachesVu1Registers) {
    alignas(16) static u8 vu0_data[kVu0MemSize];
    static VuState vu0;
    vu0 = {};
    vu0.unit = 0;
    vu0.Mem = vu0_data;
    vu0.Micro = h.vu().Micro;
    vu0.other = &h.vu();
    for (u32 i = 0; i < kVu0MemSize / 4; i++) reinterpret_cast<u32*>(vu0_data)[i] = 0xE0000000 | i;
    h.vu().VI[31].u[0] = 0x31313131;
    h.vu().VF[7].u[2] = 0x77777777;
    VuRecState& s = h.state();
    s.unit = &vu0;
    s.vuIndex = 0;
    // The unit, the index and the allocator must change together. The old allocator is tied to
    // VU1's registers and would load and flush those instead of VU0's.
    s.regAlloc = std::make_unique<VuRegAllocator>(0, VuRegHome{&vu0, &s.viBackup});
    // Bit 0x400 of the address selects the window, and the low six bits pick the register: 0 to
    // 0x1F are VF, 0x20 to 0x3F are VI. An address without that bit wraps in VU0's 0x100
    // quadwords, so 0x1FF reads 0xFF.
    vu0.VI[4].u[0] = 0x407;  // window quadword 7: VU1's VF7
    struct Case {
        VuRecEmitter emit;
        u32 word;
        u32 lane;
        u32 expect;
    } cases[] = {
        {vuRec_LQ, e::LQ(15, 3, 0, 0x7FF), 0, 0x31313131},  // window quadword 0x3F: VU1's VI31
        {vuRec_LQ, e::LQ(15, 3, 4, 0), 2, 0x77777777},
        {vuRec_LQ, e::LQ(15, 3, 0, 0x1FF), 1, 0xE0000000 | (0xFF * 4 + 1)},  // outside the window: masked
        {vuRec_LQD, e::LQD(15, 3, 0), 0, 0x31313131},                           // VI0 - 1 lands in the window
    };
    for (const Case& c : cases) {
        // Cleared so that a value left by an earlier case can't pass for a load.
        vu0.VF[3] = {};
        ASSERT_TRUE(compile_and_run(c.emit, c.word));
        EXPECT_EQ(vu0.VF[3].u[c.lane], c.expect) << std::hex << c.word;
    }
}

}  // namespace
