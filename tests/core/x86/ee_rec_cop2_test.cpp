// COP2 on the recompiler: the transfers' edge values, the macro operations' division results and flags
// as VU0 publishes them, and a VU0 micro program that a transfer with the interlock bit waits for.
#include "tests/core/x86/ee_rec_fixture.h"

#include "core/ee/interpreter/Cop2.h"
#include "core/vu/recompiler/vu_rec_macro.h"
#include "core/vu/vu_interpreter.h"
#include "tests/core/vu/vu_encode.h"

#include <functional>

namespace {
using namespace ee_rec_test;
using namespace qor::vu;

constexpr u32 t0 = 8, t1 = 9, t2 = 10;
constexpr u32 kCop2 = 18u << 26;
constexpr u32 cfc2(u32 rt, u32 rd) { return kCop2 | 2u << 21 | rt << 16 | rd << 11; }
constexpr u32 ctc2(u32 rt, u32 rd) { return kCop2 | 6u << 21 | rt << 16 | rd << 11; }
constexpr u32 qmfc2(u32 rt, u32 rd, u32 interlock = 0) { return kCop2 | 1u << 21 | rt << 16 | rd << 11 | interlock; }
constexpr u32 qmtc2(u32 rt, u32 rd) { return kCop2 | 5u << 21 | rt << 16 | rd << 11; }
// VDIV, VSQRT, VRSQRT: Q = fs.fsf / ft.ftf (SPECIAL2 entries 56-58).
constexpr u32 vdiv(u32 entry, u32 fs, u32 fsf, u32 ft, u32 ftf) {
    return kCop2 | 1u << 25 | ftf << 23 | fsf << 21 | ft << 16 | fs << 11 | (entry >> 2) << 6 | (60 + (entry & 3));
}
constexpr u32 vftoi0(u32 ft, u32 fs) { return kCop2 | 1u << 25 | 15u << 21 | ft << 16 | fs << 11 | 5u << 6 | 60; }

u32 bits(float v) {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
}

class EeRecCop2 : public EeRec {
public:
    using EeRec::gpr;
    void SetUp() override {
        EeRec::SetUp();
        for (auto& v : eeVu0->VI) v = {};
        eeVu0->VF[0] = {{0, 0, 0, 1}};
    }
    VuVector& vf(u32 r) { return eeVu0->VF[r]; }
    u32& vi(u32 r) { return eeVu0->VI[r].u[0]; }
};

TEST_F(EeRecCop2, TransferEdges) {
    struct Case {
        const char* name;
        std::vector<u32> words;
        std::function<void(EeRecCop2&)> setup;
        std::function<void(EeRecCop2&)> check;
    };
    const Case cases[] = {
        {"CTC2 R keeps 23 bits under the exponent of one", {ctc2(t0, REG_R)}, [](EeRecCop2& t) { t.gpr(t0).UD[0] = 0xFFFFFFFF; },
         [](EeRecCop2& t) { EXPECT_EQ(t.vi(REG_R), 0x3FFFFFFFu); }},
        {"CTC2 status writes only the sticky bits", {ctc2(t0, REG_STATUS_FLAG)},
         [](EeRecCop2& t) {
             t.vi(REG_STATUS_FLAG) = 0x015;
             t.gpr(t0).UD[0] = 0xFFF;
         },
         [](EeRecCop2& t) { EXPECT_EQ(t.vi(REG_STATUS_FLAG), 0xFD5u); }},
        {"CTC2 MAC and VPU-STAT change nothing", {ctc2(t0, REG_MAC_FLAG), ctc2(t0, REG_VPU_STAT)},
         [](EeRecCop2& t) {
             t.vi(REG_MAC_FLAG) = 0x1234;
             t.gpr(t0).UD[0] = 0xFFFF;
         },
         [](EeRecCop2& t) {
             EXPECT_EQ(t.vi(REG_MAC_FLAG), 0x1234u);
             EXPECT_EQ(t.vi(REG_VPU_STAT), 0u);
         }},
        {"CTC2 FBRST keeps the enables", {ctc2(t0, REG_FBRST)}, [](EeRecCop2& t) { t.gpr(t0).UD[0] = 0xC0C; },
         [](EeRecCop2& t) { EXPECT_EQ(t.vi(REG_FBRST), 0xC0Cu); }},
        {"CTC2 FBRST resets both units and keeps no reset bit", {ctc2(t0, REG_FBRST)},
         [](EeRecCop2& t) {
             t.gpr(t0).UD[0] = 0x202;
             t.vi(REG_VPU_STAT) = 0x4040;  // bits of both halves that a reset clears
         },
         [](EeRecCop2& t) {
             EXPECT_EQ(t.vi(REG_FBRST), 0u);
             EXPECT_EQ(t.vi(REG_VPU_STAT), 0u);
         }},
        {"CTC2 of a VI register keeps 16 bits", {ctc2(t0, 5)}, [](EeRecCop2& t) { t.gpr(t0).UD[0] = 0xABCD8765; },
         [](EeRecCop2& t) { EXPECT_EQ(t.vi(5), 0x8765u); }},
        {"CFC2 R gives bits 0-22 and a clear upper word", {cfc2(t0, REG_R)},
         [](EeRecCop2& t) {
             t.vi(REG_R) = 0x3FABCDEF;
             t.gpr(t0).UD[0] = ~0ull;
         },
         [](EeRecCop2& t) { EXPECT_EQ(t.gpr(t0).UD[0], 0x2BCDEFu); }},
        {"CFC2 of a VI register is not sign-extended", {cfc2(t0, 5)}, [](EeRecCop2& t) { t.vi(5) = 0x8000; },
         [](EeRecCop2& t) { EXPECT_EQ(t.gpr(t0).UD[0], 0x8000u); }},
        {"CFC2 of a control register with bit 31 is negative", {cfc2(t0, REG_CLIP_FLAG)},
         [](EeRecCop2& t) { t.vi(REG_CLIP_FLAG) = 0x80000001; },
         [](EeRecCop2& t) { EXPECT_EQ(t.gpr(t0).UD[0], 0xFFFFFFFF80000001ull); }},
        {"CFC2 leaves the upper doubleword", {cfc2(t0, 0)}, [](EeRecCop2& t) { t.gpr(t0).UD[1] = 0x1234; },
         [](EeRecCop2& t) {
             EXPECT_EQ(t.gpr(t0).UD[0], 0u);
             EXPECT_EQ(t.gpr(t0).UD[1], 0x1234u);
         }},
        {"QMTC2 to VF0 and QMFC2 to r0 change nothing", {qmtc2(t0, 0), qmfc2(0, 1)},
         [](EeRecCop2& t) {
             t.gpr(t0).UD[0] = t.gpr(t0).UD[1] = ~0ull;
             t.vf(1) = {{1, 2, 3, 4}};
         },
         [](EeRecCop2& t) {
             EXPECT_EQ(t.vf(0).f[3], 1.0f);
             EXPECT_EQ(t.vf(0).u[0], 0u);
             EXPECT_EQ(t.gpr(0).UD[0], 0u);
         }},
        {"QMTC2 then QMFC2 move 128 bits", {qmtc2(t0, 7), qmfc2(t1, 7)},
         [](EeRecCop2& t) {
             t.gpr(t0).UD[0] = 0x0123456789ABCDEFull;
             t.gpr(t0).UD[1] = 0xFEDCBA9876543210ull;
         },
         [](EeRecCop2& t) {
             EXPECT_EQ(t.gpr(t1).UD[0], 0x0123456789ABCDEFull);
             EXPECT_EQ(t.gpr(t1).UD[1], 0xFEDCBA9876543210ull);
         }},
        {"a word with rs 3 is skipped", {kCop2 | 3u << 21 | t0 << 16, cfc2(t1, 5)},
         [](EeRecCop2& t) { t.vi(5) = 9; }, [](EeRecCop2& t) { EXPECT_EQ(t.gpr(t1).UD[0], 9u); }},
    };
    for (const Case& c : cases) {
        select(true, false);
        SetUp();
        code(kCodeBase, c.words);
        c.setup(*this);
        run();
        c.check(*this);
        if (HasFailure()) FAIL() << c.name;
    }
}

TEST_F(EeRecCop2, DivisionsPublishQAndTheirFlags) {
    // I and D land in status bits 4 and 5 and stay as the sticky bits 10 and 11.
    constexpr u32 kI = 0x410, kD = 0x820;
    struct Case {
        const char* name;
        u32 word;
        float fs, ft;
        u32 q, status;
    };
    const Case cases[] = {
        {"1 / 0 is the largest float with D", vdiv(56, 1, 0, 2, 0), 1.0f, 0.0f, 0x7F7FFFFF, kD},
        {"0 / 0 is the largest float with I", vdiv(56, 1, 0, 2, 0), 0.0f, 0.0f, 0x7F7FFFFF, kI},
        {"6 / 3", vdiv(56, 1, 0, 2, 0), 6.0f, 3.0f, bits(2.0f), 0},
        {"1 / sqrt(-4) is 0.5 with I", vdiv(58, 1, 0, 2, 0), 1.0f, -4.0f, bits(0.5f), kI},
        {"sqrt(-4) is 2 with I", vdiv(57, 1, 0, 2, 0), 0.0f, -4.0f, bits(2.0f), kI},
    };
    for (const Case& c : cases) {
        select(true, false);
        SetUp();
        code(kCodeBase, {c.word, cfc2(t0, REG_Q), cfc2(t1, REG_STATUS_FLAG)});
        vf(1).f[0] = c.fs;
        vf(2).f[0] = c.ft;
        run();
        EXPECT_EQ(vi(REG_Q), c.q) << c.name;
        EXPECT_EQ(gpr(t0).UL[0], c.q) << c.name;
        EXPECT_EQ(gpr(t1).UL[0] & 0xFFF, c.status) << c.name;
    }
}

TEST_F(EeRecCop2, FtoiSaturates) {
    code(kCodeBase, {vftoi0(3, 1)});
    vf(1) = {{3e9f, -3e9f, 1.5f, -1.5f}};
    run();
    EXPECT_EQ(vf(3).u[0], 0x7FFFFFFFu);
    EXPECT_EQ(vf(3).u[1], 0x80000000u);
    EXPECT_EQ(vf(3).s[2], 1);
    EXPECT_EQ(vf(3).s[3], -1);
}

TEST_F(EeRecCop2, AnInterlockedMoveOutWaitsForTheMicroProgramItStarted) {
    // VCALLMS runs the program's first cycles only: 40 pairs of NOP, then VF1 = VF2 + VF3 with the E bit.
    using namespace vu_encode;
    u32* micro = reinterpret_cast<u32*>(eeVu0->Micro);
    std::memset(micro, 0, kVu0MemSize);
    for (u32 p = 0; p < 40; p++) micro[2 * p] = LNOP, micro[2 * p + 1] = NOP;
    micro[80] = LNOP, micro[81] = ADD(XYZW, 1, 2, 3) | kE;
    micro[82] = LNOP, micro[83] = NOP;
    vf(2) = {{1, 2, 3, 4}};
    vf(3) = {{10, 20, 30, 40}};
    const u32 vcallms = kCop2 | 1u << 25 | 56;  // from pair 0
    code(kCodeBase, {vcallms, qmfc2(t0, 1, 1), qmfc2(t1, 1, 1)});
    run();
    EXPECT_EQ(gpr(t0).UL[0], bits(11.0f));
    EXPECT_EQ(gpr(t0).UL[3], bits(44.0f));
    EXPECT_EQ(gpr(t1).UL[1], bits(22.0f));
    EXPECT_EQ(vi(REG_VPU_STAT) & kVpuVu0Running, 0u) << "the program ran to its end";
}

// The EE's caches hold every XMM register of their pool (twelve MMI results, not yet stored) and the
// x86 pool's registers when the VU0 operations come: those take host registers from the caches, which
// write them back first, and the results of both sides agree with the interpreter.
TEST_F(EeRecCop2, MacroOperationsShareTheHostRegistersWithTheCaches) {
    using namespace vu_encode;
    auto op = [](u32 upper) { return kCop2 | 1u << 25 | (upper & 0x1FFFFFF); };
    struct Case {
        const char* name;
        std::vector<u32> cop2;
    };
    const Case cases[] = {
        {"multiply-add with the accumulator and flags", {op(upper(41, XYZW, 4, 1, 2)), op(upper(41, XYZ, 5, 4, 3))}},
        {"outer product", {op(upper_ext(62, 11, XYZ, 1, 2)), op(upper(46, XYZ, 6, 1, 2))}},
        {"with Q in its fixed register", {op(MULq(XYZW, 7, 1)), op(upper(32, XYZW, 8, 2, 0))}},
        {"clip and a transfer back", {op(CLIPw(1, 2)), cfc2(23, REG_CLIP_FLAG), qmfc2(24, 7), qmtc2(8, 9)}},
    };
    constexpr u32 kFirst = 8, kHeld = 12; // t0 .. t3, s0 .. s7
    for (const Case& c : cases) {
        select(true, false);
        SetUp();
        // The block's first COP2 word waits for VU0 with the caches flushed: a VNOP takes that place.
        std::vector<u32> words{op(NOP)};
        for (u32 r = kFirst; r < kFirst + kHeld; r++) words.push_back(mmi(8, r, r, r, 0)); // PADDW r, r, r
        for (u32 r = 20; r < 23; r++) words.push_back(r_type(33, r + 5, r, r)); // ADDU, into the x86 cache
        words.insert(words.end(), c.cop2.begin(), c.cop2.end());
        // Read back what the caches held across the COP2 words.
        for (u32 r = kFirst; r < kFirst + kHeld; r++) words.push_back(mmi(8, r, 0, r, 0)); // PADDW r, r, r0
        code(kCodeBase, words);
        for (u32 r = 1; r < 32; r++) gpr(r).UD[0] = 0x0001000100010001ull * r, gpr(r).UD[1] = 0x0002000200020002ull * r;
        for (u32 i = 1; i < 32; i++)
            for (u32 k = 0; k < 4; k++) vf(i).f[k] = 1.0f + static_cast<float>(i) * 0.25f - static_cast<float>(k);
        eeVu0->ACC = {{0.5f, -1.5f, 2.5f, 3.0f}};
        vi(REG_Q) = bits(1.5f);
        const EeDifferentialResult r = run_both();
        ASSERT_FALSE(r.differs) << c.name << ": " << r.difference;
        for (u32 g = kFirst; g < kFirst + kHeld; g++) {
            EXPECT_EQ(gpr(g).UD[0], 0x0002000200020002ull * g) << c.name << " r" << g;
            EXPECT_EQ(gpr(g).UD[1], 0x0004000400040004ull * g) << c.name << " r" << g;
        }
    }
}

// A move into VU0 with the interlock bit waits until the running program has passed its M bit, however
// little the EE is ahead: the program's own writes before the M bit come first, its reads after it see
// the EE's value. VCALLMS runs only the program's first cycles, long before the M bit.
TEST_F(EeRecCop2, AnInterlockedMoveInWaitsForTheMBit) {
    using namespace vu_encode;
    struct Case {
        const char* name;
        u32 move_in;
        bool vi;
    };
    const Case cases[] = {{"QMTC2.I", qmtc2(t0, 2) | 1, false}, {"CTC2.I", ctc2(t0, 5) | 1, true}};
    for (const Case& c : cases) {
        for (const bool differential : {false, true}) {
            select(true, false);
            SetUp();
            u32* micro = reinterpret_cast<u32*>(eeVu0->Micro);
            std::memset(micro, 0, kVu0MemSize);
            for (u32 p = 0; p < 64; p++) micro[2 * p] = LNOP, micro[2 * p + 1] = NOP;
            // Pair 30 writes vf2 and vi5, pair 31 has the M bit, pair 60 reads them and ends.
            micro[60] = IADDI(5, 0, 3), micro[61] = ADD(XYZW, 2, 3, 3);
            micro[63] = NOP | kM;
            micro[120] = IADD(6, 5, 5), micro[121] = ADD(XYZW, 1, 2, 3) | kE;
            vf(3) = {{1, 2, 3, 4}};
            gpr(t0).UD[0] = c.vi ? 100 : 0x4120000041100000ull; // 9.0, 10.0
            gpr(t0).UD[1] = 0x4140000041300000ull;              // 11.0, 12.0
            const u32 vcallms = kCop2 | 1u << 25 | 56;
            code(kCodeBase, {vcallms, c.move_in, qmfc2(t1, 1, 1), cfc2(t2, 6) | 1});
            if (differential) {
                const EeDifferentialResult r = run_both();
                ASSERT_FALSE(r.differs) << c.name << ": " << r.difference;
            } else {
                run();
            }
            if (c.vi) {
                EXPECT_EQ(gpr(t2).UL[0], 200u) << c.name << " the EE's value reached the read after the M bit";
            } else {
                EXPECT_EQ(gpr(t1).UL[0], bits(10.0f)) << c.name;
                EXPECT_EQ(gpr(t1).UL[3], bits(16.0f)) << c.name;
            }
            EXPECT_EQ(vi(REG_VPU_STAT) & kVpuVu0Running, 0u) << c.name;
        }
    }
}

TEST_F(EeRecCop2, StatusFormsRoundTrip) {
    using qor::vu::rec::statusFromInternal;
    using qor::vu::rec::statusToInternal;
    // Every architectural status word survives the trip through the form compiled code keeps.
    for (u32 s = 0; s < 0x1000; s++) EXPECT_EQ(statusFromInternal(statusToInternal(s)), s) << std::hex << s;
}

} // namespace
