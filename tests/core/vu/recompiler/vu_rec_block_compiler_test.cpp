// Whole straight-line micro programs compiled block by block and run against the interpreter from the
// same registers: VF, VI, ACC, Q, P, the flags, data memory and TPC end equal.

#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_block_compiler.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "vu_rec_harness.h"

namespace {

using namespace vu_rec_test;
using namespace x86;
namespace e = vu_encode;
using Program = std::vector<std::pair<u32, u32>>;  // (lower, upper)

constexpr uintptr_t kBlockCode = 4096;

// Known difference: the recompiler makes a division's I and D sticky (IS, DS) as the console does; the
// interpreter's micro mode keeps IS and DS as they were when the division issued. Those two bits are
// neither compared nor tested by the programs.
constexpr u32 kStickyDivide = 0xC00;

class VuRecBlockCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.prepare_runs();
        EmuConfig.Speedhacks.vuFlagHack = false;  // every flag update computed whole, as the interpreter does
        // The full clamp mode: operands outside the float range (FTOI results among them) act as the
        // interpreter's, which has no infinities or NaNs. The harness restores the setting.
        auto& rec = EmuConfig.Cpu.Recompiler;
        rec.vu1Overflow = rec.vu1ExtraOverflow = rec.vu1SignOverflow = true;
    }

    // The same registers on both engines: VF1-VF15 and VI1-VI7 from the seed, the rest cleared.
    void seed_registers(u32 seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        VuState& r = h.vu();
        VuState& i = m.vu1;
        for (int v = 0; v < 32; v++)
            for (int f = 0; f < 4; f++) r.VF[v].f[f] = i.VF[v].f[f] = v && v < 16 ? value(rng) : 0.0f;
        r.VF[0].f[3] = i.VF[0].f[3] = 1.0f;
        for (int v = 0; v < 32; v++) r.VI[v].u[0] = i.VI[v].u[0] = v && v < 8 ? rng() & 0xFF : 0;
        r.ACC = i.ACC = VuVector{};
        for (u32 a = 0; a < kVu1MemSize; a++) h.vu().Mem[a] = m.mem1[a] = u8(rng());
        r.VI[REG_Q].f[0] = i.VI[REG_Q].f[0] = 1.0f;
        r.pending_q = i.pending_q = VuVector{};
        r.pending_q.f[0] = i.pending_q.f[0] = 1.0f;
        r.VI[REG_P] = i.VI[REG_P] = VuVector{};
        r.pending_p = i.pending_p = VuVector{};
        // Both start from cleared flags and, for the interpreter, empty pipelines.
        for (VuState* u : {&r, &i}) {
            for (u32* f : {u->micro_statusflags, u->micro_macflags, u->micro_clipflags}) std::memset(f, 0, 16);
            u->VI[REG_STATUS_FLAG].u[0] = u->VI[REG_MAC_FLAG].u[0] = u->VI[REG_CLIP_FLAG].u[0] = 0;
            u->statusflag = u->macflag = u->clipflag = 0;
        }
        h.state().divFlag = 0;
        vu_interp_reset(i);
    }

    void run_recompiler(const Program& p) {
        u32* micro = reinterpret_cast<u32*>(h.vu().Micro);
        std::memset(micro, 0, kVu1MemSize);
        for (size_t k = 0; k < p.size(); k++) {
            micro[2 * k] = p[k].first;
            micro[2 * k + 1] = p[k].second;
        }
        VuRecState& s = h.state();
        program = std::make_unique<CachedProgram>();
        program->blockLists[0] = std::make_unique<BlockList>();
        s.prog.current = program.get();
        s.prog.cleared = 0;
        s.cyclesLeft = 1 << 20;
        PipelineState entry{};
        SetWritePointer(h.code() + kBlockCode);
        u8* const block = compileBlock(s, 0, &entry);
        ASSERT_LT(GetWritePointer(), h.code() + kCodeBytes - 512);
        // What the dispatcher does on the way in: the flag instances and P/Q from the unit.
        VuState& vu = h.vu();
        h.begin();
        for (int k = 0; k < 4; k++) {
            EmitMovLoad(MakeReg(4, 12 + k), MakeAbsoluteOperand(&vu.micro_statusflags[k], 4));
            EmitMovLoad(EAX, MakeAbsoluteOperand(&vu.micro_macflags[k], 4));
            EmitMovStore(MakeAbsoluteOperand(&s.macFlags[k], 4), EAX);
            EmitMovLoad(EAX, MakeAbsoluteOperand(&vu.micro_clipflags[k], 4));
            EmitMovStore(MakeAbsoluteOperand(&s.clipFlags[k], 4), EAX);
        }
        u32* pq = h.ops().in[7];
        pq[0] = vu.VI[REG_Q].u[0];
        pq[1] = vu.pending_q.u[0];
        pq[2] = vu.VI[REG_P].u[0];
        pq[3] = vu.pending_p.u[0];
        EmitSimdLoad(MOVAPS, XMM(kPqRegister), MakeAbsoluteOperand(pq, 16));
        EmitBranchRel(JMP, block);
        vu_test::Mxcsr word(vu_test::kVuWord);
        h.run();
    }

    void run_interpreter(const Program& p) {
        m.load(1, p);
        vu_test::Mxcsr word(vu_test::kVuWord);
        m.run(1);
    }

    // Differences between the engines, one line each.
    std::string compare() {
        std::string out;
        auto note = [&out](const std::string& what, u32 rec, u32 interp) {
            if (rec != interp) out += what + " rec " + std::to_string(rec) + " interp " + std::to_string(interp) + "\n";
        };
        VuState& r = h.vu();
        VuState& i = m.vu1;
        for (int v = 0; v < 32; v++)
            for (int f = 0; f < 4; f++) note("VF" + std::to_string(v) + "." + "xyzw"[f], r.VF[v].u[f], i.VF[v].u[f]);
        for (int f = 0; f < 4; f++) note(std::string("ACC.") + "xyzw"[f], r.ACC.u[f], i.ACC.u[f]);
        for (int v = 1; v < 16; v++) note("VI" + std::to_string(v), r.VI[v].u[0] & 0xFFFF, i.VI[v].u[0] & 0xFFFF);
        note("Q", r.VI[REG_Q].u[0], i.VI[REG_Q].u[0]);
        note("P", r.VI[REG_P].u[0], i.VI[REG_P].u[0]);
        note("status", r.VI[REG_STATUS_FLAG].u[0] & 0xFFF & ~kStickyDivide,
             i.VI[REG_STATUS_FLAG].u[0] & 0xFFF & ~kStickyDivide);
        note("MAC", r.VI[REG_MAC_FLAG].u[0] & 0xFFFF, i.VI[REG_MAC_FLAG].u[0] & 0xFFFF);
        note("clip", r.VI[REG_CLIP_FLAG].u[0] & 0xFFFFFF, i.VI[REG_CLIP_FLAG].u[0] & 0xFFFFFF);
        note("TPC", r.VI[REG_TPC].u[0] / 8, i.VI[REG_TPC].u[0]);
        if (std::memcmp(r.Mem, m.mem1, kVu1MemSize) != 0) out += "data memory\n";
        return out;
    }

    void TearDown() override { EmuConfig.Speedhacks.vuFlagHack = saved_flag_hack_; }

    RecHarness h;
    vu_test::VuMachine m;
    const bool saved_flag_hack_ = EmuConfig.Speedhacks.vuFlagHack;
    std::unique_ptr<CachedProgram> program;
};

TEST_F(VuRecBlockCompiler, EbitProgramEqualsTheInterpreter) {
    const Program p = {
        {e::IADDIU(1, 0, 12), e::ADD(e::XYZW, 1, 2, 3)},
        {e::MOVE(e::XYZW, 4, 1), e::MULx(e::XY, 5, 1, 2)},
        {e::LNOP, e::NOP},
        {e::LNOP, e::NOP},
        {e::SQ(e::XYZW, 5, 1, 2), e::ADD(e::XYZW, 6, 5, 4)},
        {e::IADD(2, 1, 1), e::NOP | e::kE},
        {e::LNOP, e::NOP},
    };
    seed_registers(1);
    run_recompiler(p);
    run_interpreter(p);
    EXPECT_EQ(compare(), "");
}

TEST_F(VuRecBlockCompiler, CachedRegistersOutliveTheElementaryFunctionCall) {
    // VI1-VI7 are cached across the EFU's host call, some of them in argument registers.
    Program p;
    for (u32 r = 1; r < 8; r++) p.push_back({e::IADDIU(r, r, 0x100 * r), e::ADD(e::XYZW, r, r, r)});
    p.push_back({e::ESIN(1, 0), e::NOP});
    for (u32 r = 1; r < 8; r++) p.push_back({e::IADD(r, r, r), e::NOP});
    p.push_back({e::WAITP, e::NOP | e::kE});
    p.push_back({e::MFP(e::XYZW, 8), e::NOP});
    seed_registers(2);
    run_recompiler(p);
    run_interpreter(p);
    EXPECT_EQ(compare(), "");
}

// Straight-line programs of random upper and lower instructions, ending on an E-bit with its slot.
class ProgramGenerator {
public:
    explicit ProgramGenerator(u32 seed) : rng_(seed) {}

    Program make(u32 pairs) {
        Program p;
        for (u32 k = 0; k + 1 < pairs; k++) {
            const u32 up = upper();
            loaded_ = 0;
            const u32 lo = lower();
            for (u8& pairs_left : busy_)
                if (pairs_left) pairs_left--;
            if (loaded_) busy_[loaded_] = 3;
            p.push_back({lo, up});
        }
        p.back().second |= e::kE;
        p.push_back({e::LNOP, e::NOP});
        return p;
    }

private:
    u32 pick(u32 n) { return rng_() % n; }
    u32 vf() { return pick(16); }
    u32 dest() { return 1 + pick(15); }
    u32 vi() { return 1 + pick(7); }
    // Known difference: a VI register loaded by ILW is read 4 cycles later; the recompiler stalls every
    // reader until then, the interpreter only a branch (its integer pipeline times branches alone). The
    // stall moves the flag instance a later reader sees, so a loaded register is read four pairs on at the
    // earliest.
    u32 vi_in() {
        for (;;)
            if (const u32 r = vi(); !busy_[r]) return r;
    }
    u32 ilw_target() { return loaded_ = vi(); }
    // Known difference: when both halves of a pair write one VF register the lower write is dropped on
    // both engines, but the recompiler still times the dropped write and stalls a reader of it 4 cycles;
    // so a lower instruction writes another register than its upper one.
    u32 vf_out() {
        for (;;)
            if (const u32 r = vf(); r == 0 || r != upper_out_) return r;
    }

    u32 upper() {
        static constexpr u32 kOps[] = {0, 1, 2, 3, 4, 7, 8, 11, 12, 14, 16, 19, 20, 22, 24, 25, 26, 27,
                                       28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 47};
        upper_out_ = 0;
        switch (pick(8)) {
            case 0: return e::NOP;
            case 1: {
                // ADDA, MADDA, MULA, ABS, CLIP, OPMULA, ADDAbc, MULAbc. Not ITOF and FTOI: their results
                // read as floats are often NaN or infinity patterns, which the interpreter takes as finite
                // and the clamps make the largest float, so that what follows overflows on one engine only.
                static constexpr std::pair<u32, u32> kExt[] = {{60, 10}, {61, 10}, {62, 10}, {61, 7},
                                                               {63, 7}, {62, 11}, {61, 0}, {62, 6}};
                const auto [table, index] = kExt[pick(std::size(kExt))];
                const bool clip_or_op = (table == 63 && index == 7) || (table == 62 && index == 11);
                return e::upper_ext(table, index, clip_or_op ? (index == 7 ? e::XYZW : e::XYZ) : dest(), vf(), vf());
            }
            default: {
                const u32 op = kOps[pick(std::size(kOps))], d = dest(), fd = vf(), fs = vf(), ft = vf();
                upper_out_ = fd;
                return e::upper(op, d, fd, fs, ft);
            }
        }
    }

    u32 lower() {
        switch (pick(16)) {
            case 0: return e::IADD(vi(), vi_in(), vi_in());
            case 1: return e::ISUB(vi(), vi_in(), vi_in());
            case 2: return e::IADDI(vi(), vi_in(), int(pick(32)) - 16);
            case 3: return pick(2) ? e::IAND(vi(), vi_in(), vi_in()) : e::IOR(vi(), vi_in(), vi_in());
            case 4: return pick(2) ? e::IADDIU(vi(), vi_in(), pick(0x8000)) : e::ISUBIU(vi(), vi_in(), pick(0x100));
            case 5: return pick(2) ? e::MOVE(dest(), vf_out(), vf()) : e::MR32(dest(), vf_out(), vf());
            case 6: return pick(2) ? e::MFIR(dest(), vf_out(), vi_in()) : e::MTIR(vi(), vf(), pick(4));
            case 7: return e::LQ(dest(), vf_out(), vi_in(), int(pick(64)));
            case 8: return e::SQ(dest(), vf(), vi_in(), int(pick(64)));
            case 9:
                return pick(2) ? e::ILW(8 >> pick(4), ilw_target(), vi_in(), int(pick(64)))
                               : e::ISW(dest(), vi_in(), vi_in(), int(pick(64)));
            case 10: {
                switch (pick(4)) {
                    case 0: return e::DIV(vf(), pick(4), vf(), pick(4));
                    case 1: return e::SQRT(vf(), pick(4));
                    case 2: return e::RSQRT(vf(), pick(4), vf(), pick(4));
                    default: return e::WAITQ;
                }
            }
            case 11: return e::FSAND(vi(), pick(0x1000) & ~kStickyDivide);
            case 12: return pick(2) ? e::FMAND(vi(), vi_in()) : e::FCGET(vi());
            case 13: {
                switch (pick(4)) {
                    case 0: return e::ESIN(vf(), pick(4));
                    case 1: return e::ESADD(vf());
                    case 2: return e::MFP(dest(), vf_out());
                    default: return e::WAITP;
                }
            }
            case 14: return pick(2) ? e::RINIT(vf(), pick(4)) : e::RNEXT(dest(), vf_out());
            default: return e::LNOP;
        }
    }

    std::mt19937 rng_;
    u8 busy_[8] = {};  // pairs until a loaded VI register may be read
    u32 loaded_ = 0;
    u32 upper_out_ = 0;
};

TEST_F(VuRecBlockCompiler, RandomStraightLineProgramsEqualTheInterpreter) {
    ProgramGenerator gen(52);
    int failures = 0;
    for (u32 seed = 0; seed < 300 && failures < 3; seed++) {
        const Program p = gen.make(2 + seed % 24);
        seed_registers(1000 + seed);
        run_recompiler(p);
        run_interpreter(p);
        const std::string diff = compare();
        if (!diff.empty()) {
            failures++;
            std::string listing;
            char line[64];
            for (const auto& [lo, up] : p) {
                std::snprintf(line, sizeof line, "%08x %08x\n", lo, up);
                listing += line;
            }
            ADD_FAILURE() << "program " << seed << ":\n" << listing << diff;
        }
    }
}

}  // namespace
