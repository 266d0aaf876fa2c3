// Whole straight-line micro programs compiled block by block and run against the interpreter from the
// same registers: VF, VI, ACC, Q, P, the flags, data memory and TPC end equal.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../vu_encode.h"
#include "../vu_machine.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_block_compiler.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/recompiler/vu_rec_settings.h"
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
        h.vu().glue = &kicked;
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
        for (u8* mem : {h.vu().Mem, m.mem1}) place_packets(mem);
        kicked.sent.clear();
        m.glue.sent.clear();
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

    // GIF packets for XGKICK at quadwords 0x300 (PACKED), 0x340 (REGLIST) and 0x380 (IMAGE, after a
    // PACKED tag without its end-of-packet bit).
    static void place_packets(u8* mem) {
        const auto tag = [mem](u32 qword, u64 nloop, bool eop, u64 flg, u64 nreg, u64 regs) {
            const u64 low = nloop | u64(eop) << 15 | flg << 58 | nreg << 60;
            std::memcpy(mem + 16 * qword, &low, 8);
            std::memcpy(mem + 16 * qword + 8, &regs, 8);
        };
        tag(0x300, 2, true, 0, 1, 0xE);
        tag(0x340, 2, true, 1, 2, 0x51);
        tag(0x380, 1, false, 0, 1, 0xE);
        tag(0x382, 3, true, 2, 0, 0);
    }

    void run_recompiler(const Program& p) {
        h.load_micro(p);
        VuRecState& s = h.state();
        freePrograms(s);  // what a jump looks up at run time belongs to this program only
        program = std::make_unique<CachedProgram>();
        program->blockLists[0] = std::make_unique<BlockList>();
        s.prog.current = program.get();
        s.prog.cleared = 0;
        s.cyclesLeft = 1 << 20;
        PipelineState entry{};
        SetWritePointer(h.code() + kBlockCode);
        u8* const block = compileBlock(s, 0, &entry);
        u8* const code_end = GetWritePointer();
        ASSERT_LT(code_end, h.code() + kCodeBytes - 512);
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
        h.run(code_end);
        ASSERT_LT(GetWritePointer(), h.code() + kCodeBytes - 512);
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
        if (kicked.sent != m.glue.sent)
            out += "kicked " + std::to_string(kicked.sent.size()) + " bytes, interp " + std::to_string(m.glue.sent.size()) + "\n";
        return out;
    }

    // 300 programs from `make`, each from registers of its own seed; the first three that differ are
    // listed.
    template <class Make>
    void expect_random_programs_equal(Make make, u32 first_seed);

    void TearDown() override { EmuConfig.Speedhacks.vuFlagHack = saved_flag_hack_; }

    RecHarness h;
    vu_test::VuMachine m;
    vu_test::RecordingGlue kicked;  // what the recompiled program sends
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

TEST_F(VuRecBlockCompiler, AChainOfManyBlocksEqualsTheInterpreter) {
    // 240 blocks, each ending in a branch to the next (BAL, a taken IBEQ, a not-taken IBNE): past the
    // nesting bound the links are made at run time.
    Program p;
    for (u32 k = 0; k < 240; k++) {
        switch (k % 3) {
            case 0: p.push_back({e::BAL(15, 1), e::NOP}); break;
            case 1: p.push_back({e::IBEQ(0, 0, 2), e::NOP}); break;
            default: p.push_back({e::IBNE(0, 0, 2), e::NOP}); break;
        }
        p.push_back({e::IADDIU(1, 1, 1), e::NOP});
        p.push_back({e::IADDIU(2, 2, 1), e::NOP});  // skipped by the taken IBEQ
    }
    p.push_back({e::LNOP, e::NOP | e::kE});
    p.push_back({e::LNOP, e::NOP});
    seed_registers(3);
    run_recompiler(p);
    run_interpreter(p);
    EXPECT_EQ(compare(), "");
    EXPECT_EQ(h.state().prog.ctx.depth, 0u);
    EXPECT_GT(h.state().prog.total, 0);  // blocks past the bound were compiled at run time
}

// Straight-line programs of random upper and lower instructions, ending on an E-bit with its slot.
class ProgramGenerator {
public:
    explicit ProgramGenerator(u32 seed) : rng_(seed) {}

    // Some end with XGKICKs of the packets the fixture places, one or two in a row, after the random
    // pairs (which may store into the packets first).
    Program make(u32 pairs) {
        Program p;
        for (u32 k = 0; k + 1 < pairs; k++) p.push_back(pair());
        for (u32 kicks = pick(3); kicks; kicks--) {
            p.push_back({e::IADDIU(12, 0, 0x300 + 0x40 * pick(3)), upper()});
            p.push_back({e::XGKICK(12), upper()});
        }
        p.back().second |= e::kE;
        p.push_back({e::LNOP, e::NOP});
        return p;
    }

    // A program with a counted loop (IBNE or IBGTZ back, sometimes right after the counter's decrement,
    // so that the branch compares the value before it), a forward conditional branch of each kind on the
    // random VI registers, B forward, a BAL to a subroutine that returns with JR, and an end on the E-bit,
    // on a branch pair, or in a branch's delay slot (the program then ends after the target's first pair),
    // and sometimes a branch in a branch's delay slot.
    // VI10 counts the loop and VI11 holds the link; the random instructions touch VI1-VI7 only.
    Program make_branching() {
        Program p;
        const auto body = [&](u32 n) {
            for (u32 k = 0; k < n; k++) p.push_back(pair());
        };
        const auto here = [&] { return int(p.size()); };
        const auto branch = [&](u32 lower) { p.push_back({lower, upper()}); };
        body(pick(3));
        // The loop.
        p.push_back({e::IADDIU(10, 0, 1 + pick(4)), upper()});
        const int head = here();
        // Known difference: a conditional branch right after a write of its register compares the value
        // before that write on both engines, but on the recompiler also before every other write of it
        // in the four pairs before the branch; so the counter's first value is set further back.
        body(3 + pick(2));
        p.push_back({e::ISUBIU(10, 10, 1), upper()});
        body(pick(2));
        branch(pick(2) ? e::IBNE(0, 10, head - here() - 1) : e::IBGTZ(10, head - here() - 1));
        body(1);
        // A forward conditional branch over a few pairs.
        const int skip = int(pick(3));
        const u32 a = vi_in(), b = vi_in();
        const int off = skip;
        switch (pick(6)) {
            case 0: branch(e::IBEQ(b, a, off)); break;
            case 1: branch(e::IBNE(b, a, off)); break;
            case 2: branch(e::IBLTZ(a, off)); break;
            case 3: branch(e::IBGTZ(a, off)); break;
            case 4: branch(e::IBLEZ(a, off)); break;
            default: branch(e::IBGEZ(a, off)); break;
        }
        body(1 + u32(skip));
        // B over one pair.
        branch(e::B(1 + int(pick(2))));
        body(1);
        body(1 + u32(p.size() % 2 == 0));
        body(1);
        // B with a conditional branch in its delay slot: one pair at B's target runs, then the slot
        // branch's target or the pair after that one.
        if (pick(2)) {
            const int x = here();
            branch(e::B(2));
            const u32 c = vi_in();
            branch(pick(2) ? e::IBGEZ(c, 3) : e::IBLTZ(c, 3));
            body(1);         // skipped
            body(1);         // B's target, the slot branch's delay slot
            body(1);         // after it when the slot branch is not taken
            body(1);         // skipped when it is
            body(1);         // the slot branch's target
            static_cast<void>(x);
        }
        // The subroutine call; its code follows the end.
        const int call = here();
        branch(e::BAL(11, 0));
        body(1);
        body(pick(2));
        // The end.
        int end_target = -1;
        switch (pick(3)) {
            case 0:
                p.push_back(pair());
                p.back().second |= e::kE;
                p.push_back(pair());
                break;
            case 1:
                branch(e::B(0));
                end_target = here() - 1;
                p.back().second |= e::kE;
                p.push_back(pair());
                break;
            default:
                branch(e::B(0));
                end_target = here() - 1;
                p.push_back(pair());
                p.back().second |= e::kE;
                break;
        }
        const int after_end = here();
        body(2);  // what a branch end goes to
        const int sub = here();
        body(1 + pick(2));
        branch(e::JR(11));
        body(1);
        p.push_back({e::LNOP, e::NOP | e::kE});
        p.push_back({e::LNOP, e::NOP});
        p[size_t(call)].first = e::BAL(11, sub - call - 1);
        if (end_target >= 0) p[size_t(end_target)].first = e::B(after_end + 1 - end_target - 1);
        return p;
    }

    std::pair<u32, u32> pair() {
        const u32 up = upper();
        loaded_ = 0;
        const u32 lo = lower();
        for (u8& pairs_left : busy_)
            if (pairs_left) pairs_left--;
        if (loaded_) busy_[loaded_] = 3;
        return {lo, up};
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

std::string listing_of(const Program& p) {
    std::string listing;
    char line[64];
    for (const auto& [lo, up] : p) {
        std::snprintf(line, sizeof line, "%08x %08x\n", lo, up);
        listing += line;
    }
    return listing;
}

template <class Make>
void VuRecBlockCompiler::expect_random_programs_equal(Make make, u32 first_seed) {
    int failures = 0;
    for (u32 seed = 0; seed < 300 && failures < 3; seed++) {
        const Program p = make(seed);
        seed_registers(first_seed + seed);
        run_recompiler(p);
        run_interpreter(p);
        if (const std::string diff = compare(); !diff.empty()) {
            failures++;
            ADD_FAILURE() << "program " << seed << ":\n" << listing_of(p) << diff;
        }
    }
}

TEST_F(VuRecBlockCompiler, RandomBranchingProgramsEqualTheInterpreter) {
    ProgramGenerator gen(53);
    expect_random_programs_equal([&gen](u32) { return gen.make_branching(); }, 2000);
}

TEST_F(VuRecBlockCompiler, RandomStraightLineProgramsEqualTheInterpreter) {
    ProgramGenerator gen(52);
    expect_random_programs_equal([&gen](u32 seed) { return gen.make(2 + seed % 24); }, 1000);
}

// The room check before each block assumes no block is larger than largestBlockBytes: the heaviest
// pairs, and random ones, fill all of micro memory (one block of every pair) with every option that adds
// code on.
TEST_F(VuRecBlockCompiler, NoBlockIsLargerThanTheRoomCheckAssumes) {
    EmuConfig.Gamefixes.Set(kGamefixIbitHack, true);
    EmuConfig.Gamefixes.Set(kGamefixXgKickHack, true);
    const u32 pairs = kVu1MemSize / 8;
    const auto compiled_bytes = [this](const Program& p) {
        h.load_micro(p);
        VuRecState& s = h.state();
        freePrograms(s);
        program = std::make_unique<CachedProgram>();
        program->blockLists[0] = std::make_unique<BlockList>();
        s.prog.current = program.get();
        PipelineState entry{};
        SetWritePointer(h.code() + kBlockCode);
        compileBlock(s, 0, &entry);
        return size_t(GetWritePointer() - (h.code() + kBlockCode));
    };
    const std::pair<u32, u32> heavy[] = {
        {e::ESIN(1, 0), e::upper(46, e::XYZW, 2, 3, 4) | e::kT},  // OPMSUB
        {e::RSQRT(1, 0, 2, 1), e::upper(41, e::XYZW, 2, 3, 4) | e::kD},  // MADD
        {e::DIV(1, 0, 2, 1), e::CLIPw(3, 4)},
        {e::XGKICK(1), e::upper(44, e::XYZW, 5, 6, 7)},
        {0x3F800000, e::MULi(e::XYZW, 5, 6) | e::kI},
        {e::SQI(e::XYZW, 1, 2), e::upper(45, e::XYZW, 2, 3, 4)},  // MSUB
        {e::MFIR(e::XYZW, 3, 2), e::MULq(e::XYZW, 5, 6)},
        {e::RNEXT(e::XYZW, 4), e::upper(42, e::XYZW, 2, 3, 4) | e::kT},
    };
    std::string sizes;
    size_t largest = 0;
    for (const auto& pair : heavy) {
        const size_t bytes = compiled_bytes(Program(pairs, pair));
        largest = std::max(largest, bytes);
        sizes += std::to_string(bytes / pairs) + " ";
    }
    ProgramGenerator gen(54);
    for (int k = 0; k < 4; k++) {
        Program p = gen.make(pairs);
        for (auto& pair : p) pair.second &= ~e::kE;
        largest = std::max(largest, compiled_bytes(p));
    }
    EXPECT_LE(largest, largestBlockBytes(h.state())) << "bytes per pair of each heavy case: " << sizes;
    std::printf("largest block %zu bytes (%zu per pair), bound %zu; heavy cases per pair: %s\n", largest,
                largest / pairs, largestBlockBytes(h.state()), sizes.c_str());
}

}  // namespace
