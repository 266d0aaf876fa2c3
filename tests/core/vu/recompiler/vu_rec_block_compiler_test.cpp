// Whole straight-line micro programs compiled block by block and run against the interpreter from the
// same registers: VF, VI, ACC, Q, P, the flags, data memory and TPC end equal.

#include <gtest/gtest.h>

#include <memory>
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

class VuRecBlockCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        if (!h.ok()) GTEST_SKIP() << "no executable memory in reach of the VU state";
        h.prepare_runs();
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
        for (u32* f : {r.micro_statusflags, r.micro_macflags, r.micro_clipflags}) std::memset(f, 0, 16);
        r.VI[REG_STATUS_FLAG].u[0] = r.VI[REG_MAC_FLAG].u[0] = r.VI[REG_CLIP_FLAG].u[0] = 0;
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
        note("status", r.VI[REG_STATUS_FLAG].u[0] & 0xFFF, i.VI[REG_STATUS_FLAG].u[0] & 0xFFF);
        note("MAC", r.VI[REG_MAC_FLAG].u[0] & 0xFFFF, i.VI[REG_MAC_FLAG].u[0] & 0xFFFF);
        note("clip", r.VI[REG_CLIP_FLAG].u[0] & 0xFFFFFF, i.VI[REG_CLIP_FLAG].u[0] & 0xFFFFFF);
        note("TPC", r.VI[REG_TPC].u[0] / 8, i.VI[REG_TPC].u[0]);
        if (std::memcmp(r.Mem, m.mem1, kVu1MemSize) != 0) out += "data memory\n";
        return out;
    }

    RecHarness h;
    vu_test::VuMachine m;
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

}  // namespace
