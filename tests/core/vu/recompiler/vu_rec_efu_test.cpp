// The elementary functions compiled and run against the interpreter's EFU (the shared code both use),
// and the host call's register save: a callee that clobbers every register its ABI allows leaves the
// cached VF and VI values, the status instances and P/Q intact.

#include <gtest/gtest.h>

#include <random>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/vu_ops.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
using vu_test::kVuWord;
using vu_test::Mxcsr;
namespace e = vu_encode;

// The table and index pair serves twice: it encodes the instruction word and looks up the
// interpreter's handler, so both sides run the same operation.
struct Efu {
    const char* name;
    VuRecEmitter emit;
    u32 table, index;
};
constexpr Efu kEfus[] = {
    {"ESADD", vuRec_ESADD, 60, 28},     {"ERSADD", vuRec_ERSADD, 61, 28}, {"ELENG", vuRec_ELENG, 62, 28},
    {"ERLENG", vuRec_ERLENG, 63, 28},   {"EATANxy", vuRec_EATANxy, 60, 29}, {"EATANxz", vuRec_EATANxz, 61, 29},
    {"ESUM", vuRec_ESUM, 62, 29},       {"ESQRT", vuRec_ESQRT, 60, 30},   {"ERSQRT", vuRec_ERSQRT, 61, 30},
    {"ERCPR", vuRec_ERCPR, 62, 30},     {"ESIN", vuRec_ESIN, 60, 31},     {"EATAN", vuRec_EATAN, 61, 31},
    {"EEXP", vuRec_EEXP, 62, 31},
};

class VuRecEfu : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
    }
    RecHarness h;
};

TEST_F(VuRecEfu, EveryFunctionEqualsTheInterpreter) {
    std::mt19937 rng(164);
    const u32 edges[] = {0, 0x80000000, 0x3F800000, 0xBF800000, 0x7F7FFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x00000001,
                         0x40490FDB, 0xC0800000};
    for (const Efu& f : kEfus) {
        for (int n = 0; n < 200; n++) {
            // The field mask runs from 1 to 15, so a vector function has at least one field
            // selected.
            const u32 fsf = rng() % 4, dest = 1 + rng() % 15;
            // Entries 28 and 29 take a mask of fields, while 30 and 31 read the single field
            // chosen by fsf. The two groups need different encodings; the source is VF3 in both.
            const bool vector = f.index < 30;
            const u32 word = vector ? e::lower_sub(f.table, f.index, dest, 0, 3)
                                    : e::lower_sub_f(f.table, f.index, 0, fsf, 0, 3);
            // The first ten rounds rotate the edge list through the fields, so each edge value
            // visits each field once: round 0 puts 0 in x and -0 in y, round 1 puts -0 in x. Later
            // rounds use raw random bits, which can also be NaN or infinity.
            for (u32 l = 0; l < 4; l++) h.vu().VF[3].u[l] = n < 10 ? edges[(n + l) % 10] : rng();
            // The interpreter works on a copy taken after VF3 is filled, so both sides see the
            // same operand and its writes do not reach the state the generated code uses.
            VuState ref = h.vu();
            ref.code = word;
            {
                Mxcsr vu_word(kVuWord);
                lower_ext_sub_op(f.table, f.index, 1)(ref);
            }
            VuRecState& s = h.state();
            s.currentWord = word;
            currentInfo(s) = InstructionInfo{};
            // Alternates the two P instances, which sit in lanes 2 and 3 of the P/Q register; the
            // comparison below picks the lane by the same n % 2.
            currentInfo(s).pWriteSlot = n % 2;
            h.begin();
            f.emit(s, kPassEmit);
            EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[0], 16), XMM(kPqRegister));
            h.alloc().flushAll();
            {
                Mxcsr vu_word(kVuWord);
                h.run();
            }
            ASSERT_EQ(h.ops().out[0][2 + n % 2], ref.pending_p.u[0])
                << f.name << std::hex << " word " << word << " operand " << h.vu().VF[3].u[0] << " "
                << h.vu().VF[3].u[1] << " " << h.vu().VF[3].u[2] << " " << h.vu().VF[3].u[3];
        }
    }
}

TEST_F(VuRecEfu, AnalysisBooksTheLatencyAndWaitsForTheUnit) {
    VuRecState& s = h.state();
    // A previous result due in 5 cycles stalls the next function for 4, unlike the divider, which
    // waits the full count.
    s.prog.ctx.block.pState.p = 5;
    s.currentWord = e::lower_sub_f(62, 31, 0, 0, 0, 3);  // EEXP
    currentInfo(s) = InstructionInfo{};
    vuRec_EEXP(s, kPassAnalyse);
    EXPECT_EQ(currentInfo(s).stall, 4) << "one cycle before the previous result";
    EXPECT_EQ(s.prog.ctx.scratch.p, 44);
    s.vuIndex = 0;
    // The info is cleared again so that isNop can only come from the analysis made as VU0.
    currentInfo(s) = InstructionInfo{};
    vuRec_EEXP(s, kPassAnalyse);
    EXPECT_TRUE(currentInfo(s).lower.isNop) << "VU0 has no EFU";
    s.vuIndex = 1;
}

// Writes every register the Windows x64 convention lets a callee change.
QOR_VU_REC_HOST_ABI __attribute__((noinline)) void clobber_caller_saved() {
    // Every register is filled with ones, a pattern that none of the expected values has. The
    // clobber list tells the compiler what is lost, and rsi, rdi and xmm6 upwards are left alone
    // because a Windows x64 callee must preserve them.
    asm volatile(
        "mov $-1, %%rax\n mov $-1, %%rcx\n mov $-1, %%rdx\n mov $-1, %%r8\n mov $-1, %%r9\n mov $-1, %%r10\n"
        "mov $-1, %%r11\n pcmpeqd %%xmm0, %%xmm0\n pcmpeqd %%xmm1, %%xmm1\n pcmpeqd %%xmm2, %%xmm2\n"
        "pcmpeqd %%xmm3, %%xmm3\n pcmpeqd %%xmm4, %%xmm4\n pcmpeqd %%xmm5, %%xmm5\n" ::
            : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
}

TEST_F(VuRecEfu, HostCallKeepsTheCachedRegisters) {
    // Each lane gets a value of its own, such as 0x301 for VF3.y, so a restore into the wrong
    // register or lane shows up.
    for (u32 r = 1; r < 32; r++)
        for (u32 l = 0; l < 4; l++) h.vu().VF[r].u[l] = r * 0x100 + l;
    for (u32 r = 1; r < 16; r++) h.vu().VI[r].u[0] = 0x1000 + r;
    h.ops().in[0][0] = 0x51515151;
    h.begin();
    // R12D and R15D stand for cached status instances; they are loaded directly, outside the
    // allocator.
    EmitMovRegImm(R12D, 0x12);
    EmitMovRegImm(R15D, 0x15);
    EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(h.ops().in[0], 16));
    // Dirty and held values in every allocatable register, SSE 0-14 and the general ones.
    EmitterRegister vf[15];
    for (int n = 0; n < 15; n++) {
        vf[n] = h.alloc().allocXmm(n + 1, n + 1, 15);
        // Doubling makes the cached value differ from the one in memory, so a register merely
        // reloaded from its stale home after the call would fail the check.
        EmitSimdOp3(PADDD, vf[n], vf[n], vf[n]);  // doubled
    }
    EmitterRegister vi[9];
    for (int n = 0; n < 9; n++) {
        vi[n] = h.alloc().allocGpr(n + 1, n + 1);
        EmitAluRegImm(ADD, vi[n], 0x100);
    }
    // The registers are still marked as needed here; they are released only after the call, so it
    // has to keep them while they are in use.
    emitHostCall(h.alloc(), reinterpret_cast<const void*>(&clobber_caller_saved));
    for (const EmitterRegister& r : vf) h.alloc().clearNeeded(r);
    for (const EmitterRegister& r : vi) h.alloc().clearNeeded(r, true);
    EmitMovStore(MakeAbsoluteOperand(&h.ops().out[0][0], 4), R12D);
    EmitMovStore(MakeAbsoluteOperand(&h.ops().out[0][1], 4), R15D);
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(h.ops().out[1], 16), XMM(kPqRegister));
    // Writes the modified VF and VI values back to the unit's state, where the checks below read
    // them.
    h.alloc().flushAll();
    h.run();
    // VF3.y goes from 0x301 to 0x602.
    for (u32 r = 1; r <= 15; r++)
        for (u32 l = 0; l < 4; l++) EXPECT_EQ(h.vu().VF[r].u[l], 2 * (r * 0x100 + l)) << "VF" << r;
    // VI3 starts at 0x1003 and ends at 0x1103 after the addition of 0x100.
    for (u32 r = 1; r <= 9; r++) EXPECT_EQ(h.vu().VI[r].u[0], 0x1100 + r) << "VI" << r;
    EXPECT_EQ(h.ops().out[0][0], 0x12u);
    EXPECT_EQ(h.ops().out[0][1], 0x15u);
    EXPECT_EQ(h.ops().out[1][0], 0x51515151u);
}

}  // namespace
