// DIV, SQRT and RSQRT compiled and run in the VU's control word, against the interpreter's divider on
// edge values and seeded random operands: Q's bits and the I and D bits, in each clamp mode.

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/vu_ops.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
namespace e = vu_encode;

// Sub-table 60, 61 or 62 picks the operation at entry 14; interpreted() relies on the same order
// when it adds index 0, 1 or 2 to 60.
constexpr u32 DIV(u32 fs, u32 fsf, u32 ft, u32 ftf) { return e::lower_sub_f(60, 14, ftf, fsf, ft, fs); }
constexpr u32 SQRT(u32 ft, u32 ftf) { return e::lower_sub_f(61, 14, ftf, 0, ft, 0); }
constexpr u32 RSQRT(u32 fs, u32 fsf, u32 ft, u32 ftf) { return e::lower_sub_f(62, 14, ftf, fsf, ft, fs); }

constexpr u32 kInvalid = 0x1040000, kDivide = 0x2080000;

using vu_test::kVuWord;
using vu_test::Mxcsr;

class VuRecDivision : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
    }
    // The clamp levels are cumulative: mode 1 sets only the overflow clamp, mode 2 adds the extra
    // clamp and mode 3 the sign clamp. Both units get the same setting, and the harness destructor
    // puts the saved configuration back.
    void set_mode(int mode) {
        auto& r = EmuConfig.Cpu.Recompiler;
        r.vu0Overflow = r.vu1Overflow = mode > 0;
        r.vu0ExtraOverflow = r.vu1ExtraOverflow = mode >= 2;
        r.vu0SignOverflow = r.vu1SignOverflow = mode > 2;
    }
    struct Result {
        u32 q;
        u32 flags;  // the divFlag layout
    };
    // The recompiled instruction; Q goes to `slot` of the P/Q register, read back with the other lane.
    Result compiled(VuRecEmitter emit, u32 word, u32 a, u32 b, int slot = 0) {
        // The operands go into the fields that fsf = 1 and ftf = 2 select, so a word passed in has
        // to read VF1.y and VF2.z. SQRT reads only the second.
        h.vu().VF[1].u[1] = a;  // Fs.y
        h.vu().VF[2].u[2] = b;  // Ft.z
        VuRecState& s = h.state();
        s.currentWord = word;
        currentInfo(s) = InstructionInfo{};
        currentInfo(s).qWriteSlot = slot;
        // A junk value no case expects, so an emitter that leaves divFlag unwritten cannot pass as
        // one that reported no flags.
        s.divFlag = 0xDEAD;
        // Each Q lane starts with its own marker, which shows after the run whether the lane that
        // was not selected kept its value.
        h.ops().in[0][0] = 0x11111111;
        h.ops().in[0][1] = 0x22222222;
        h.begin();
        EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(h.ops().in[0], 16));
        emit(s, kPassEmit);
        EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[0], 16), XMM(kPqRegister));
        h.alloc().flushAll();
        {
            // The VU control word is in force only while the generated code runs, not while it is
            // being emitted or checked.
            Mxcsr vu_word(kVuWord);
            h.run();
        }
        // With slot 0 lane 1 must still hold 0x22222222; with slot 1 lane 0 must still hold
        // 0x11111111.
        EXPECT_EQ(h.ops().out[0][1 - slot], slot ? 0x11111111u : 0x22222222u) << "the other Q lane";
        return {h.ops().out[0][slot], s.divFlag};
    }
    // The interpreter's divider on the same operands.
    static Result interpreted(u32 index, u32 word, u32 a, u32 b) {
        // A fresh state per call, so the status bits read below can only come from this one
        // operation.
        VuState vu{};
        vu.unit = 1;
        vu.VF[1].u[1] = a;
        vu.VF[2].u[2] = b;
        vu.code = word;
        Mxcsr vu_word(kVuWord);
        lower_ext_sub_op(60 + index, 14, 1)(vu);
        const u32 flags = (vu.statusflag & 0x10 ? kInvalid : 0) | (vu.statusflag & 0x20 ? kDivide : 0);
        return {vu.pending_q.u[0], flags};
    }

    RecHarness h;
};

// Expected values are written out and checked against both implementations, so an error they share
// is caught too. A zero or denormal divisor gives the largest finite float, with the sign taken
// from both operands: -1/0 is 0xFF7FFFFF. Negative roots use the magnitude and raise I: 1/sqrt(-4)
// is 1/2, or 0x3F000000.
TEST_F(VuRecDivision, EdgeCases) {
    const u32 one = 0x3F800000, minus_one = 0xBF800000, four = 0x40800000, minus_four = 0xC0800000;
    struct Case {
        const char* name;
        VuRecEmitter emit;
        u32 word;
        u32 a, b;
        u32 q, flags;
    } cases[] = {
        {"DIV 1/0", vuRec_DIV, DIV(1, 1, 2, 2), one, 0, 0x7F7FFFFF, kDivide},
        {"DIV -1/0", vuRec_DIV, DIV(1, 1, 2, 2), minus_one, 0, 0xFF7FFFFF, kDivide},
        {"DIV 0/0", vuRec_DIV, DIV(1, 1, 2, 2), 0, 0, 0x7F7FFFFF, kInvalid},
        {"DIV -0/0", vuRec_DIV, DIV(1, 1, 2, 2), 0x80000000, 0, 0xFF7FFFFF, kInvalid},
        {"DIV 1/-0", vuRec_DIV, DIV(1, 1, 2, 2), one, 0x80000000, 0xFF7FFFFF, kDivide},
        {"DIV 1/denormal", vuRec_DIV, DIV(1, 1, 2, 2), one, 0x00000001, 0x7F7FFFFF, kDivide},
        {"DIV 1/3 rounds to nearest", vuRec_DIV, DIV(1, 1, 2, 2), one, 0x40400000, 0x3EAAAAAB, 0},
        {"SQRT -4", vuRec_SQRT, SQRT(2, 2), 0, minus_four, 0x40000000, kInvalid},
        {"SQRT 4", vuRec_SQRT, SQRT(2, 2), 0, four, 0x40000000, 0},
        {"SQRT +inf clamped", vuRec_SQRT, SQRT(2, 2), 0, 0x7F800000, 0x5F7FFFFF, 0},
        {"RSQRT 1/sqrt(-4)", vuRec_RSQRT, RSQRT(1, 1, 2, 2), one, minus_four, 0x3F000000, kInvalid},
        {"RSQRT -1/sqrt(0)", vuRec_RSQRT, RSQRT(1, 1, 2, 2), minus_one, 0, 0xFF7FFFFF, kDivide},
        {"RSQRT 0/sqrt(0)", vuRec_RSQRT, RSQRT(1, 1, 2, 2), 0, 0, 0, kDivide | kInvalid},
    };
    set_mode(1);
    for (const Case& c : cases) {
        const Result r = compiled(c.emit, c.word, c.a, c.b);
        EXPECT_EQ(r.q, c.q) << c.name << std::hex << " got " << r.q;
        EXPECT_EQ(r.flags, c.flags) << c.name;
        const u32 index = c.emit == vuRec_DIV ? 0 : c.emit == vuRec_SQRT ? 1 : 2;
        const Result ref = interpreted(index, c.word, c.a, c.b);
        EXPECT_EQ(ref.q, c.q) << c.name << ": the interpreter";
        EXPECT_EQ(ref.flags, c.flags) << c.name << ": the interpreter";
    }
}

TEST_F(VuRecDivision, SecondQLane) {
    set_mode(1);
    // 6 / 2 = 3, which is 0x40400000, written to lane 1; compiled() itself checks that lane 0
    // survives.
    const Result r = compiled(vuRec_DIV, DIV(1, 1, 2, 2), 0x40C00000, 0x40000000, 1);
    EXPECT_EQ(r.q, 0x40400000u);
}

TEST_F(VuRecDivision, EqualsTheInterpreterOnRandomOperands) {
    std::mt19937 rng(5201);
    // Signed zeros, denormals, the largest and smallest normal values and ones. All 11 x 11 pairs
    // are tried, 121 in total, ahead of the 1500 random pairs.
    const u32 edges[] = {0, 0x80000000, 1, 0x80000001, 0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x3F800000, 0xBF800000,
                         0x7F000000, 0x00FFFFFF};
    std::vector<std::pair<u32, u32>> operands;
    for (u32 a : edges)
        for (u32 b : edges) operands.push_back({a, b});
    // Ordinary values of every exponent: quotients that overflow, underflow and land anywhere between.
    auto ordinary = [&] { return (rng() & 0x807FFFFF) | ((1 + rng() % 254) << 23); };
    // The mask keeps sign and mantissa, and the exponent is drawn from 1 to 254, so these operands
    // are never zero, denormal, infinite or NaN; the edge list covers zeros and denormals.
    for (int i = 0; i < 1500; i++) operands.push_back({ordinary(), ordinary()});
    for (int mode : {1, 3}) {
        set_mode(mode);
        for (u32 index = 0; index < 3; index++) {
            const VuRecEmitter emit = index == 0 ? vuRec_DIV : index == 1 ? vuRec_SQRT : vuRec_RSQRT;
            const u32 word = index == 0 ? DIV(1, 1, 2, 2) : index == 1 ? SQRT(2, 2) : RSQRT(1, 1, 2, 2);
            int differences = 0;
            for (const auto& [a, b] : operands) {
                const Result r = compiled(emit, word, a, b), ref = interpreted(index, word, a, b);
                // Q is compared as bits, so a result of -0 against +0 counts as a difference.
                if (r.q == ref.q && r.flags == ref.flags) continue;
                // Only the first five mismatches of each operation and mode are printed; the count
                // goes on, and the check after the loop reports the total.
                if (++differences <= 5)
                    ADD_FAILURE() << "unit " << index << " mode " << mode << std::hex << " a " << a << " b " << b
                                  << ": Q " << r.q << " flags " << r.flags << ", interpreter " << ref.q << " "
                                  << ref.flags;
            }
            EXPECT_EQ(differences, 0) << "unit " << index << " mode " << mode;
        }
    }
}

TEST_F(VuRecDivision, AnalysisWaitsForTheDividerAndBooksItsLatency) {
    VuRecState& s = h.state();
    s.prog.ctx.block.pState.q = 5;
    // The wait is the longer of the divider's 5 cycles and the source field's. DIV reads VF2.z,
    // due in 6, and stalls 6; SQRT and RSQRT read VF2.x, which is not pending, and stall 5.
    s.prog.ctx.block.pState.vf[2] = 0x0600;  // z ready in 6
    struct Case {
        VuRecEmitter emit;
        u32 word;
        u8 stall, latency;
    } cases[] = {{vuRec_DIV, DIV(1, 1, 2, 2), 6, 7}, {vuRec_SQRT, SQRT(2, 0), 5, 7}, {vuRec_RSQRT, RSQRT(1, 0, 2, 0), 5, 13}};
    for (const Case& c : cases) {
        s.currentWord = c.word;
        currentInfo(s) = InstructionInfo{};
        // Only the analysis pass runs, so no code is emitted; it leaves the stall in the pair's
        // info and the new latency, 7 or 13, in the scratch state.
        c.emit(s, kPassAnalyse);
        EXPECT_EQ(currentInfo(s).stall, c.stall);
        EXPECT_EQ(s.prog.ctx.scratch.q, c.latency);
    }
}

}  // namespace
