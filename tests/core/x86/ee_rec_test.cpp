// The recompiler against the interpreter and at its edges: generated programs of every family run block by
// block on both providers, block bounds, self-modifying code, unaligned jumps, and a loop that never
// leaves its block.
#include "tests/core/x86/ee_rec_fixture.h"
#include "tests/core/ee/game_tlb_fixture.h"

#include "common/Config.h"
#include "core/ee/interpreter/Cop2.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/vu/vu_interpreter.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/state/EeEvents.h"
#include "core/x86/recompiler/RecCompile.h"

#include <cstring>
#include <random>

namespace {
using namespace ee_rec_test;

constexpr u32 a0 = 4, k1 = 27, ra = 31;
constexpr u32 kData = 0x00180000;

// Instruction families for generated programs. Each generator takes the random source and gives one
// word; destinations avoid r0's neighbours that the program relies on (a0, the data base, and ra).
using Gen = u32 (*)(std::mt19937&);

u32 reg(std::mt19937& r) {
    for (;;) {
        const u32 x = r() % 32;
        // v1 holds the stop call's number; k1 the COP0 family's Status values
        if (x != a0 && x != ra && x != 3 && x != k1) return x;
    }
}
u32 any_reg(std::mt19937& r) {
    return r() % 32;
}
u32 imm16(std::mt19937& r) {
    switch (r() % 4) {
    case 0: return r() & 0xF;
    case 1: return 0xFFF0 | (r() & 0xF);
    case 2: return 0x7FF0 | (r() & 0xF);
    default: return r() & 0xFFFF;
    }
}

u32 gen_alu(std::mt19937& r) {
    static constexpr u32 funct[] = {33, 35, 36, 37, 38, 39, 42, 43, 45, 47, 10, 11, 0, 2, 3, 4, 6, 7, 20, 22, 23,
                                    56, 58, 59, 60, 62, 63, 16, 18, 17, 19};
    const u32 f = funct[r() % std::size(funct)];
    return r_type(f, any_reg(r), any_reg(r), reg(r), r() % 32);
}
u32 gen_alu_imm(std::mt19937& r) {
    static constexpr u32 op[] = {9, 10, 11, 12, 13, 14, 15, 25};
    const u32 o = op[r() % std::size(op)];
    return i_type(o, o == 15 ? 0 : any_reg(r), reg(r), imm16(r));
}
u32 gen_muldiv(std::mt19937& r) {
    static constexpr u32 funct[] = {24, 25, 26, 27};
    if (r() % 3 == 0) return mmi(r() % 2 ? 0 : 1, any_reg(r), any_reg(r), reg(r)); // MADD, MADDU
    // The second pipeline: MULT1, MULTU1, DIV1, DIVU1, MADD1, MADDU1
    if (r() % 3 == 0) return mmi(std::array<u32, 6>{24, 25, 26, 27, 32, 33}[r() % 6], any_reg(r), any_reg(r), r() % 2 ? reg(r) : 0);
    return r_type(funct[r() % 4], any_reg(r), any_reg(r), r() % 2 ? reg(r) : 0);
}
u32 gen_load_store_at(std::mt19937& r, bool misaligned) {
    struct Op {
        u32 op, align;
    };
    static constexpr Op ops[] = {{32, 1}, {36, 1}, {33, 2}, {37, 2}, {35, 4}, {39, 4}, {55, 8}, {30, 16},
                                 {34, 1}, {38, 1}, {26, 1}, {27, 1}, {40, 1}, {41, 2}, {43, 4}, {63, 8},
                                 {31, 16}, {42, 1}, {46, 1}, {44, 1}, {45, 1}};
    const Op o = ops[r() % std::size(ops)];
    u32 offset = (r() % 0x3F0) & ~(o.align - 1);
    // Some misaligned: the handler's path skips them and leaves the block, with every register home.
    if (misaligned && o.align > 1 && o.align < 16 && r() % 8 == 0) offset |= 1 + r() % (o.align - 1);
    return i_type(o.op, a0, reg(r), offset);
}
u32 gen_load_store_misaligned(std::mt19937& r) {
    return gen_load_store_at(r, true);
}
u32 gen_mmi(std::mt19937& r) {
    // MMI0 PADDW PSUBW PCGTW PMAXW PADDH ... , MMI1, MMI2 (with the word, halfword and horizontal
    // multiplies), MMI3 (with
    // PMULTUW, PMADDUW), the divisions, the plain MMI rows, PINTH and PINTEH
    static constexpr u32 sa_funct[][2] = {
        {0, 8},   {1, 8},   {2, 8},   {3, 8},   {4, 8},   {5, 8},   {6, 8},   {7, 8},   {8, 8},   {9, 8},
        {10, 8},  {16, 8},  {17, 8},  {18, 8},  {19, 8},  {20, 8},  {21, 8},  {22, 8},  {23, 8},  {24, 8},
        {25, 8},  {26, 8},  {1, 40},  {2, 40},  {3, 40},  {5, 40},  {6, 40},  {7, 40},  {10, 40}, {16, 40},
        {18, 40}, {20, 40}, {21, 40}, {22, 40}, {24, 40}, {25, 40}, {26, 40}, {14, 9},  {18, 9},  {19, 9},
        {26, 9},  {27, 9},  {30, 9},  {31, 9},  {8, 9},   {9, 9},   {14, 41}, {18, 41}, {19, 41}, {26, 41},
        {27, 41}, {30, 41}, {17, 40}, {8, 41},  {9, 41},  {12, 9},  {0, 9},   {4, 9},   {12, 41}, {0, 41},
        {28, 9},  {16, 9},  {20, 9},  {17, 9},  {21, 9},  {13, 9},  {29, 9},  {13, 41}, {10, 9},  {10, 41}};
    static constexpr u32 shifts[] = {52, 54, 55, 60, 62, 63}; // PSLLH PSRLH PSRAH PSLLW PSRLW PSRAW
    if (r() % 6 == 0) return mmi(shifts[r() % std::size(shifts)], 0, any_reg(r), reg(r), r() % 32);
    if (r() % 8 == 0) return mmi(48 + r() % 2, any_reg(r), 0, reg(r), r() % 6); // PMFHL, PMTHL by form
    const auto& e = sa_funct[r() % std::size(sa_funct)];
    return mmi(e[1], any_reg(r), any_reg(r), reg(r), e[0]);
}
u32 gen_fpu(std::mt19937& r) {
    static constexpr u32 funct[] = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 28, 29, 40, 41, 48, 50, 52, 54};
    const u32 f = funct[r() % std::size(funct)];
    if (r() % 4 == 0) return 17u << 26 | (r() % 2 ? 4u : 0u) << 21 | reg(r) << 16 | (r() % 32) << 11; // MTC1, MFC1
    if (f == 36 || f == 32) return 17u << 26 | 20u << 21 | (r() % 32) << 11 | (r() % 32) << 6 | f;
    return cop1_s(f, r() % 32, r() % 32, r() % 32);
}
// COP0 moves (no Count or Cause read, which follow the event test's timing, nor MFPC), Status written only
// from k1 with its bits toggled in kernel-safe ways (interrupts stay off), EI and DI, the shift-amount
// register with QFSRV, and the traps, which end the program at the exception vector's stop call.
u32 gen_cop0(std::mt19937& r) {
    static constexpr u32 reads[] = {0, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 17, 24, 25, 28, 29, 30, 31};
    static constexpr u32 writes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 17, 24, 25, 28, 29, 30, 31};
    static constexpr u32 status_toggles[] = {0x2, 0x8, 0x10, 0x18}; // EXL and KSU: ERL makes a trap a reset
    const u32 cop0 = 16u << 26;
    switch (r() % 12) {
    case 0: case 1: {
        const u32 rd = reads[r() % std::size(reads)];
        return cop0 | reg(r) << 16 | rd << 11 | (rd == 25 ? (r() % 32) << 1 : 0);
    }
    case 2: case 3: return cop0 | 4u << 21 | any_reg(r) << 16 | writes[r() % std::size(writes)] << 11 | (r() % 64);
    case 4: return cop0 | 4u << 21 | k1 << 16 | 12u << 11;
    case 5: return i_type(14, k1, k1, status_toggles[r() % std::size(status_toggles)]);
    case 6: return cop0 | 16u << 21 | (r() % 2 ? 0x38u : 0x39u); // EI, DI
    case 7: return r() % 2 ? r_type(40, 0, 0, reg(r)) : r_type(41, any_reg(r), 0, 0); // MFSA, MTSA
    case 8: return i_type(1, any_reg(r), 24 + r() % 2, imm16(r));                      // MTSAB, MTSAH
    case 9: return mmi(40, any_reg(r), any_reg(r), reg(r), 27);                          // QFSRV
    case 10: return cop0 | 9u << 11;                                                     // MFC0 zero, Count
    default:
        if (r() % 2) return i_type(1, any_reg(r), std::array<u32, 6>{8, 9, 10, 11, 12, 14}[r() % 6], imm16(r));
        return r_type(std::array<u32, 6>{48, 49, 50, 51, 52, 54}[r() % 6], any_reg(r), any_reg(r), 0);
    }
}
// COP2 words against the interpreter's macro mode, with VU0 idle. Known differences, which the families
// leave out: a VU0 arithmetic instruction keeps the status flag's I and D from an earlier division (the
// interpreter clears them); a division keeps IS and DS sticky (the interpreter replaces them with its own
// I and D); CFC2 of R writes all 64 bits (the interpreter only the low 32); the recompiler sets no U flag and sets O only under the overflow option;
// CTC2 stores all 32 bits of the clipping flag, CMSAR0 and registers 19, 23-25 and 30 (the interpreter
// masks the first two and drops the others), CTC2 of CMSAR1 starts VU1, and the interpreter's CLIP shifts
// its own copy of the judgements, not the register CTC2 writes; LQD and SQD with VI0 reach VU1's register
// window at 0xFFFF (the interpreter uses address 0); values outside the clamp
// range or denormal (moved in from general registers or EE memory) are clamped and flushed to zero.
constexpr u32 kCop2 = 18u << 26, kCop2Co = 1u << 25;
u32 cop2_transfer(u32 rs, u32 rt, u32 rd, std::mt19937& r) {
    return kCop2 | rs << 21 | rt << 16 | rd << 11 | (r() & 1); // the interlock bit at random
}
u32 cop2_out(std::mt19937& r) {
    // QMFC2 of any VF register or CFC2 of any VU0 register but R
    const bool cfc2 = r() % 2;
    const u32 rd = r() % 32;
    return cop2_transfer(cfc2 ? 2 : 1, reg(r), cfc2 && rd == 20 ? 21 : rd, r);
}
u32 cop2_ctc2(std::mt19937& r) {
    static constexpr u32 to[] = {0, 1, 2, 3, 5, 8, 13, 15, 16, 17, 20, 26, 28, 29};
    return cop2_transfer(6, any_reg(r), to[r() % std::size(to)], r);
}
// A SPECIAL1 (index < 64) or SPECIAL2 (64 + entry) operation on random fields.
u32 cop2_op(std::mt19937& r, u32 index) {
    // OPMULA, OPMSUB and CLIP exist only with the dest field xyz, ILWR only with one field.
    const bool xyz = index == 46 || index == 64 + 46 || index == 64 + 31;
    const u32 dest = xyz ? 14 : index == 64 + 62 ? 8u >> (r() % 4) : 1 + r() % 15;
    // LQD and SQD decrement VI0 into VU1's register window (the interpreter reads address 0).
    const u32 ft = index == 64 + 55 ? 1 + r() % 15 : r() % 32, fs = index == 64 + 54 ? 1 + r() % 15 : r() % 32;
    const u32 fd = r() % 32;
    u32 w = kCop2 | kCop2Co | dest << 21 | ft << 16 | fs << 11;
    if (index < 64) return w | fd << 6 | index;
    const u32 e = index - 64;
    return w | (e >> 2) << 6 | (60 + (e & 3));
}
u32 gen_cop2_macro(std::mt19937& r) {
    switch (r() % 8) {
    case 0: return cop2_out(r);
    case 1: return cop2_ctc2(r);
    case 2: return i_type(62, a0, r() % 32, (r() % 0x3F) << 4); // SQC2
    case 3: { // the lower-unit forms: VIADD-VIOR, MOVE, MR32, LQI-SQD, WAITQ, MTIR-RXOR
        static constexpr u32 lower[] = {48, 49, 50, 52, 53, 64 + 47, 64 + 48, 64 + 49, 64 + 52, 64 + 53, 64 + 54, 64 + 55,
                                        64 + 59, 64 + 60, 64 + 61, 64 + 62, 64 + 63, 64 + 64, 64 + 65, 64 + 66, 64 + 67};
        return cop2_op(r, lower[r() % std::size(lower)]);
    }
    case 4: case 5: return cop2_op(r, r() % 48);
    default: {
        const u32 e = r() % 48;
        return cop2_op(r, e == 43 ? 64 + 42 : 64 + e);
    }
    }
}
// Transfers with any values from general registers and EE memory.
u32 gen_cop2_moves(std::mt19937& r) {
    switch (r() % 5) {
    case 0: case 1: return cop2_out(r);
    case 2: return cop2_transfer(5, any_reg(r), r() % 32, r); // QMTC2
    case 3: return r() % 2 ? cop2_ctc2(r) : cop2_transfer(6, any_reg(r), 21 + r() % 2, r); // and I, Q
    default: return i_type(r() % 2 ? 54 : 62, a0, r() % 32, (r() % 0x3F) << 4); // LQC2, SQC2
    }
}
// VDIV, VSQRT and VRSQRT without errors, read back by moves out (the errors are cases of their own).
u32 gen_cop2_divide(std::mt19937& r) {
    if (r() % 2) return cop2_out(r);
    // Not on VF0, whose zeros divide by zero.
    const u32 w = cop2_op(r, 64 + 56 + r() % 3);
    return w | (qor::vu::fs_of(w) ? 0 : 1u << 11) | (qor::vu::ft_of(w) ? 0 : 1u << 16);
}

// COP2 words among MMI, FPU and integer work, whose registers the EE's caches hold across them: VU0's
// allocator and its fixed registers (rax, rcx, r12, the Q register) take host registers from the caches,
// and the transfers read and write general registers the caches hold.
u32 gen_cop2_shared(std::mt19937& r) {
    switch (r() % 10) {
    case 0: case 1: case 2: return gen_mmi(r);
    case 3: case 4: return gen_fpu(r);
    case 5: return gen_alu(r);
    default: return gen_cop2_macro(r);
    }
}

// VU0 idle with values inside the clamp range: moderate exponents of either sign and some zeros (only
// positive ones for the divisions), 16-bit
// integer registers, flags without the division's non-sticky bits, and data memory of such values.
void randomise_vu0(u32 seed, bool positive, bool vu1_running) {
    std::mt19937 r(seed * 104729u + 3);
    qor::vu::VuState& vu = *eeVu0;
    auto value = [&] {
        if (!positive && r() % 8 == 0) return (r() & 1u) << 31;
        return (positive ? 0 : (r() & 1u) << 31) | (100 + r() % 56) << 23 | (r() & 0x7FFFFF);
    };
    for (u32 i = 1; i < 32; i++)
        for (u32 c = 0; c < 4; c++) vu.VF[i].u[c] = value();
    vu.VF[0] = {{0, 0, 0, 1}};
    for (u32 c = 0; c < 4; c++) vu.ACC.u[c] = value();
    for (auto& v : vu.VI) v = {};
    for (u32 i = 1; i < 16; i++) vu.VI[i].u[0] = r() & 0xFFFF;
    vu.VI[qor::vu::REG_STATUS_FLAG].u[0] = r() & (positive ? 0x3CF : 0xFCF);
    vu.VI[qor::vu::REG_MAC_FLAG].u[0] = r() & 0xFFFF;
    vu.VI[qor::vu::REG_CLIP_FLAG].u[0] = r() & 0xFFFFFF;
    vu.VI[qor::vu::REG_R].u[0] = 0x3F800000 | (r() & 0x7FFFFF);
    vu.VI[qor::vu::REG_I].u[0] = value();
    vu.VI[qor::vu::REG_Q].u[0] = value() | 0x08000000;
    vu.VI[qor::vu::REG_CMSAR0].u[0] = r() & 0xFFFF;
    // What BC2x tests; nothing runs VU1 meanwhile.
    if (vu1_running && r() % 2) vu.VI[qor::vu::REG_VPU_STAT].u[0] = qor::vu::kVpuVu1Running;
    // The interpreter's working copies as its last macro operation left them (its CLIP shifts its copy).
    vu.statusflag = vu.VI[qor::vu::REG_STATUS_FLAG].u[0];
    vu.macflag = vu.VI[qor::vu::REG_MAC_FLAG].u[0];
    vu.clipflag = vu.VI[qor::vu::REG_CLIP_FLAG].u[0];
    for (u32 i = 0; i < qor::vu::kVu0MemSize / 4; i++) {
        const u32 v = value();
        std::memcpy(vu.Mem + 4 * i, &v, 4);
    }
}

u32 gen_non_branch(std::mt19937& r) {
    // Misaligned accesses in delay slots too: skipped, the branch still transfers.
    static constexpr Gen gens[] = {gen_alu, gen_alu_imm, gen_muldiv, gen_load_store_misaligned, gen_mmi, gen_fpu};
    return gens[r() % std::size(gens)](r);
}

// Registers made known at compile time (from r0, by LUI, or the data base by its LUI), then every other
// family's words on them: the recompiler folds, branches and addresses on the constants.
// Most of the arithmetic reads three registers, so that both sources are often known, and writes others
// mostly, so that its results live to the block's end where they are compared.
u32 pool_reg(std::mt19937& r) {
    return r() % 4 ? 8 + r() % 3 : reg(r);
}
u32 result_reg(std::mt19937& r) {
    return r() % 4 ? reg(r) : 8 + r() % 3;
}
u32 gen_constant(std::mt19937& r) {
    switch (r() % 11) {
    case 0: case 10: return i_type(15, 0, pool_reg(r), r() % 2 ? 0x7FFF + r() % 3 : imm16(r)); // lui, some near the sign
    case 1: return i_type(std::array<u32, 4>{9, 13, 14, 25}[r() % 4], 0, pool_reg(r), imm16(r)); // from r0
    case 2: return i_type(15, 0, a0, kData >> 16);       // lui a0, the data base
    case 3: return i_type(std::array<u32, 5>{9, 13, 10, 11, 25}[r() % 5], pool_reg(r), result_reg(r), imm16(r));
    case 4: case 5: case 6: {
        // A three-register operation or shift on the pool, its fields put back in place.
        const u32 w = gen_alu(r) & ~0x03FFF800u;
        return w | pool_reg(r) << 21 | pool_reg(r) << 16 | result_reg(r) << 11;
    }
    default: return gen_non_branch(r);
    }
}
// JR or JALR forward over 0-2 words to a target set by LUI and ORI: known in the jump's block, or set in
// the block before (a branch between ends it), so that the jump reads it at run time.
void gen_constant_jump(std::mt19937& r, std::vector<u32>& out) {
    const u32 skip = r() % 3, t = pool_reg(r);
    const bool known = r() % 2;
    const u32 target = kCodeBase + 4 * (static_cast<u32>(out.size()) + (known ? 4 : 6) + skip);
    out.push_back(i_type(15, 0, t, target >> 16));
    out.push_back(i_type(13, t, t, target & 0xFFFF));
    if (!known) out.insert(out.end(), {i_type(4, 0, 0, 1), kNop});
    out.push_back(r() % 2 ? r_type(8, t, 0, 0) : r_type(9, t, 0, r() % 2 ? pool_reg(r) : t));
    for (u32 i = 0; i <= skip; i++) out.push_back(gen_constant(r));
}

// A forward branch over 0-3 words with a delay slot; likely and linking forms among them.
void gen_branch(std::mt19937& r, std::vector<u32>& out) {
    const u32 skip = r() % 4;
    const u32 off = skip + 1;
    switch (r() % 8) {
    case 0: out.push_back(i_type(4 + r() % 4, any_reg(r), r() % 3 ? any_reg(r) : 0, off)); break; // BEQ-BGTZ
    case 1: out.push_back(i_type(20 + r() % 4, any_reg(r), any_reg(r), off)); break;            // likely forms
    case 2: out.push_back(i_type(1, any_reg(r), std::array<u32, 8>{0, 1, 2, 3, 16, 17, 18, 19}[r() % 8], off)); break;
    case 3: // BC1F/T(L), some with a CTC1 to FCR31 in the slot, which the test must not see
        out.push_back(17u << 26 | 8u << 21 | (r() % 4) << 16 | off);
        if (r() % 2) {
            out.push_back(17u << 26 | 6u << 21 | reg(r) << 16 | 31u << 11);
            for (u32 i = 0; i < skip; i++) out.push_back(gen_non_branch(r));
            return;
        }
        break;
    case 5: out.push_back((r() % 2 ? 16u : 18u) << 26 | 8u << 21 | (r() % 4) << 16 | off); break; // BC0x, BC2x
    case 4: out.push_back(2u << 26 | ((kCodeBase + 4 * (static_cast<u32>(out.size()) + 1 + off)) >> 2 & 0x3FFFFFF)); break;
    default: out.push_back(i_type(5, any_reg(r), any_reg(r), off)); break;
    }
    out.push_back(gen_non_branch(r));
    for (u32 i = 0; i < skip; i++) out.push_back(gen_non_branch(r));
}

std::vector<u32> program(u32 seed, Gen family, u32 length) {
    std::mt19937 r(seed);
    std::vector<u32> out;
    while (out.size() < length) {
        // Constants live until their block ends: that family's blocks run longer.
        if (family == gen_constant && r() % 8 == 0)
            gen_constant_jump(r, out);
        else if (r() % (family == gen_constant ? 12 : 5) == 0)
            gen_branch(r, out);
        else
            out.push_back(family ? family(r) : gen_non_branch(r));
    }
    return out;
}

void randomise_state(u32 seed, bool fpu_edges, bool status_values) {
    std::mt19937_64 r(seed * 7919ull + 1);
    for (u32 i = 1; i < 32; i++) {
        const u64 pick = r() % 4;
        cpuRegs.gpr[i].UD[0] = pick == 0 ? r() : pick == 1 ? static_cast<u64>(static_cast<s64>(static_cast<s32>(r())))
                               : pick == 2 ? r() % 64 : static_cast<u64>(-static_cast<s64>(r() % 64));
        cpuRegs.gpr[i].UD[1] = r();
    }
    cpuRegs.gpr[a0].UD[0] = kData;
    cpuRegs.gpr[ra].UD[0] = 0;
    cpuRegs.hi.UD[0] = r(), cpuRegs.lo.UD[0] = r();
    // Kernel mode, interrupts off, EIE and EDI in each combination, and bits that a read does not show.
    if (status_values) {
        cpuRegs.gpr[k1].UD[0] = 0x70000C00u | (static_cast<u32>(r()) & 3u) << 16 | (static_cast<u32>(r()) & 0x60u);
        cpuRegs.cp0[COP0_Status] = static_cast<u32>(r()) % 2 ? cpuRegs.gpr[k1].UL[0] : 0x70030C60u;
    }
    for (u32 i = 0; i < 32; i++) fpuRegs.fpr[i] = static_cast<u32>(r());
    if (fpu_edges) {
        // The console's edges: zero and largest exponents, the largest magnitude, the smallest normal,
        // values one exponent from the clamp, and operands 23-25 exponents apart for the adder.
        static constexpr u32 exponents[] = {0, 1, 2, 127, 150, 152, 253, 254, 255};
        for (u32 i = 0; i < 32; i++) {
            const u32 sign = static_cast<u32>(r() & 1) << 31;
            const u32 e = r() % 3 == 0 ? exponents[r() % std::size(exponents)] : 100 + r() % 56;
            const u32 m = r() % 4 == 0 ? 0x7FFFFF : r() % 4 == 0 ? 0 : static_cast<u32>(r()) & 0x7FFFFF;
            fpuRegs.fpr[i] = sign | e << 23 | m;
        }
    }
    // The COP0 condition's channel bits: all selected channels done, or not.
    const u32 stat = static_cast<u32>(r()) & 0x3FF;
    const u32 pcr = r() % 2 ? stat & static_cast<u32>(r()) : static_cast<u32>(r()) & 0x3FF;
    std::memcpy(eeHw + 0xE010, &stat, 4);
    std::memcpy(eeHw + 0xE020, &pcr, 4);
    std::vector<u8> bytes(0x400);
    for (u8& b : bytes) b = static_cast<u8>(r());
    VtlbDebugWriteBytes(kData, bytes.data(), static_cast<u32>(bytes.size()));
    // FCR31's flags and condition as a program may find them: O and U left set by earlier work show a
    // word that should have cleared them.
    fpuRegs.fcr[31] = (static_cast<u32>(r()) & 0x0083C078u) | 0x01000001u;
}

std::string words_text(const std::vector<u32>& words) {
    std::string t;
    char w[16];
    for (const u32 x : words) {
        std::snprintf(w, sizeof w, " %08x", x);
        t += w;
    }
    return t;
}

struct Family {
    const char* name;
    Gen gen;
    bool fpu_edges = false;
    u32 mxcsr = 0xFFC0;
    bool status_values = false;
    u32 seeds = 40;
    bool vu0 = false;
    // "vuFlagHack": VU0's flags computed only where a later word of the block reads them; the block ends
    // with the same flags.
    bool flag_hack = false;
};
// The FPU's results must not depend on the host's rounding: one family runs under the host's default.
constexpr Family kFamilies[] = {{"alu", gen_alu},       {"alu_imm", gen_alu_imm}, {"muldiv", gen_muldiv},
                                {"load_store", gen_load_store_misaligned}, {"mmi", gen_mmi}, {"fpu", gen_fpu},
                                {"fpu_edges", gen_fpu, true}, {"fpu_edges_nearest", gen_fpu, true, 0x1F80},
                                {"cop0", gen_cop0, false, 0xFFC0, true}, {"constants", gen_constant, false, 0xFFC0, false, 200},
                                {"mixed", nullptr},
                                {"cop2_macro", gen_cop2_macro, false, 0xFFC0, false, 40, true},
                                {"cop2_moves", gen_cop2_moves, false, 0xFFC0, false, 40, true},
                                {"cop2_divide", gen_cop2_divide, false, 0xFFC0, false, 40, true},
                                {"cop2_branch", cop2_out, false, 0xFFC0, false, 40, true},
                                {"cop2_shared", gen_cop2_shared, false, 0xFFC0, false, 80, true},
                                {"cop2_macro_flag_hack", gen_cop2_macro, false, 0xFFC0, false, 40, true, true},
                                {"cop2_shared_flag_hack", gen_cop2_shared, false, 0xFFC0, false, 40, true, true}};

// The recompiler's options as a test found them, back with their fastmem views when it ends.
struct RecompilerOptionsKept {
    u32 saved = EmuConfig.Cpu.Recompiler.bitset;
    ~RecompilerOptionsKept() {
        EmuConfig.Cpu.Recompiler.bitset = saved;
        VtlbResetFastmem();
    }
};

// Native compilers with fastmem, native compilers on the page map's path, every word a handler call, or
// (the FPU families only) native compilers with ADD.S, SUB.S and MUL.S through doubles where the host would
// round single operations in the instruction.
enum class Engine { Native, NativePageMap, Calls, NativeDoubles };
class EeRecGenerated : public EeRec, public ::testing::WithParamInterface<Engine> {};

TEST_P(EeRecGenerated, EveryFamilyAgreesWithTheInterpreterBlockByBlock) {
    // VU0 under the fullest clamp mode, whose results are the console's at the largest magnitudes.
    const RecompilerOptionsKept clamps;
    auto& cfg = EmuConfig.Cpu.Recompiler;
    cfg.vu0Overflow = cfg.vu0ExtraOverflow = cfg.vu0SignOverflow = 1;
    if (GetParam() == Engine::NativePageMap) cfg.EnableFastmem = 0;
    VtlbResetFastmem();
    for (const Family& f : kFamilies) {
        if (GetParam() == Engine::NativeDoubles && f.gen != gen_fpu) continue;
        for (u32 seed = 1; seed <= f.seeds; seed++) {
            select(GetParam() != Engine::Calls, true);
            if (GetParam() == Engine::NativeDoubles) eeRecOptions.rounded_singles = false;
            eeRecOptions.vu_flag_hack = f.flag_hack;
            const std::vector<u32> words = program(seed, f.gen, 60);
            code(kCodeBase, words);
            // A trap's exception ends the program at the vector.
            VtlbDebugWriteBytes(0x80000180, std::array<u32, 2>{kLiV1Stop, kSyscall}.data(), 8);
            randomise_state(seed, f.fpu_edges, f.status_values);
            if (f.vu0) randomise_vu0(seed, f.gen == gen_cop2_divide, f.gen == cop2_out);
            const EeDifferentialResult r = run_both(kCodeBase, f.mxcsr);
            ASSERT_FALSE(r.differs) << f.name << " seed " << seed << ": " << r.difference << "\nprogram:" << words_text(words);
            ASSERT_GT(r.blocks_checked, 0u);
            ASSERT_EQ(cpuRegs.gpr[3].UL[0], kStop) << f.name << " seed " << seed << " did not reach its end; pc " << std::hex << cpuRegs.pc << " status " << cpuRegs.cp0[COP0_Status] << "\nprogram:" << words_text(words);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(NativeAndCalls, EeRecGenerated,
                         ::testing::Values(Engine::Native, Engine::NativePageMap, Engine::Calls, Engine::NativeDoubles),
                         [](const auto& info) {
                             return info.param == Engine::Native          ? "native"
                                    : info.param == Engine::NativePageMap ? "native_page_map"
                                    : info.param == Engine::Calls         ? "interpreter_calls"
                                                                          : "native_doubles";
                         });

// A word that clears FCR31's O and U on its common path leaves the clear to the next word only where that
// word sets them on every path itself, with compares at most between: O and U start set, the first word
// takes its common path, and the machine after the block equals the interpreter's for every kind of word
// that can follow.
TEST_F(EeRec, OverAndUnderStayClearedWhateverWordFollows) {
    const u32 writers[] = {cop1_s(0, 3, 2, 1), cop1_s(1, 3, 2, 1), cop1_s(2, 3, 2, 1), cop1_s(5, 0, 2, 1),
                           cop1_s(7, 0, 2, 1), cop1_s(40, 3, 2, 1), cop1_s(41, 3, 2, 1)};
    constexpr u32 cop1 = 17u << 26, single = 16u << 21;
    std::vector<u32> followers;
    for (const u32 f : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 22u, 24u, 25u, 26u, 28u, 29u, 30u, 31u, 36u, 40u, 41u, 48u,
                        50u, 52u, 54u})
        followers.push_back(cop1 | single | 5u << 16 | 4u << 11 | 6u << 6 | f);
    followers.push_back(cop1 | 20u << 21 | 4u << 11 | 6u << 6 | 32);  // CVT.S.W
    followers.push_back(cop1 | 0u << 21 | 8u << 16 | 1u << 11);        // MFC1 t0, f1
    followers.push_back(cop1 | 2u << 21 | 8u << 16 | 31u << 11);       // CFC1 t0, FCR31
    followers.push_back(cop1 | 4u << 21 | 9u << 16 | 7u << 11);        // MTC1 t1, f7
    followers.push_back(r_type(33, 8, 9, 10));                          // ADDU
    const u32 compare = cop1_s(52, 4, 5, 0);
    for (const u32 w : writers) {
        for (const u32 next : followers) {
            for (const bool compare_between : {false, true}) {
                select(true, true);
                std::vector<u32> words{w};
                if (compare_between) words.push_back(compare);
                words.push_back(next);
                // A branch ends the block before the stop call, whose block the differential leaves unchecked.
                words.insert(words.end(), {i_type(4, 0, 0, 1), kNop});
                code(kCodeBase, words);
                fpuRegs.fpr[2] = 0x3FC00000;  // 1.5
                fpuRegs.fpr[3] = 0x40000000;  // 2
                fpuRegs.fpr[4] = 0x40400000;  // 3
                fpuRegs.fpr[5] = 0x3F000000;  // 0.5
                fpuRegs.acc = 0x3F800000;
                fpuRegs.fcr[31] = 0x0183C079; // O, U and their sticky copies set
                gpr(9).UD[0] = 0x12345678;
                const EeDifferentialResult r = run_both();
                ASSERT_FALSE(r.differs) << std::hex << w << " then " << next << (compare_between ? " after c.lt" : "")
                                        << ": " << r.difference;
                ASSERT_GT(r.blocks_checked, 0u);
                ASSERT_EQ(gpr(3).UL[0], kStop);
            }
        }
    }
}

// A word whose common path tested its registers' exponents lets the words after it skip those tests; where
// its handler ran instead, the operands it never tested and its result are tested after the call, and the
// block ends there if one is not ordinary. Each program's first word takes the handler's path and leaves a
// register that is not ordinary (or an operand untested); the next words use it. Run unstepped on both
// providers, also under a host MXCSR without DAZ, where a denormal's fast path would give a product.
TEST_F(EeRec, RegistersKnownOrdinaryAfterAWordStayKnownOnlyWhereTheyAre) {
    struct Case {
        const char* name;
        std::vector<u32> words;
        std::array<u32, 8> f; // f0-f7
    };
    constexpr u32 denormal = 0x00000001, big = 0x71800000 /* 2^100 */, one = 0x3F800000, max = 0x7F7FFFFF;
    const Case cases[] = {
        {"add.s with a denormal fs, then mul.s on it", {cop1_s(0, 3, 2, 1), cop1_s(2, 5, 2, 4)},
         {0, 0, denormal, one, 0, big, 0, 0}},
        {"mul.s with a zero fs leaves ft untested, then mul.s on ft", {cop1_s(2, 3, 2, 1), cop1_s(2, 5, 3, 4)},
         {0, 0, 0, denormal, 0, big, 0, 0}},
        {"add.s clamps, then mul.s and sub.s on the result", {cop1_s(0, 3, 2, 1), cop1_s(2, 6, 1, 4), cop1_s(1, 6, 1, 7)},
         {0, 0, max, max, 0, 0, 0x3F000000, 0}},
        {"mul.s flushes to zero, then add.s on the result", {cop1_s(2, 3, 2, 1), cop1_s(0, 5, 1, 4)},
         {0, 0, 0x00800000, 0x00800000, 0, one, 0, 0}},
        {"abs.s and max.s carry what is known", {cop1_s(0, 3, 2, 1), cop1_s(5, 0, 2, 6), cop1_s(2, 5, 6, 4),
                                                 cop1_s(40, 3, 2, 7), cop1_s(2, 5, 7, 0)},
         {0, 0, denormal, one, 0, big, 0, 0}},
        {"the result overwrites a known operand", {cop1_s(2, 5, 3, 3), cop1_s(2, 3, 2, 3), cop1_s(2, 5, 3, 4)},
         {0, 0, 0, one, 0, big, 0, 0}},
        {"mov.s carries only what is known", {cop1_s(6, 0, 2, 6), cop1_s(2, 5, 6, 4), cop1_s(0, 3, 3, 1),
                                               cop1_s(6, 0, 1, 7), cop1_s(2, 5, 7, 0)},
         {0, 0, denormal, one, 0, big, 0, 0}},
        {"c.lt of a negative denormal compares a zero", {cop1_s(0, 4, 4, 1), cop1_s(52, 1, 4, 0), cop1_s(52, 3, 2, 0)},
         {0, 0, 0x80000001, 0, one, 0, 0, 0}},
        // The block left after the word: the general registers the block changed go home first, and the word
        // does not run again.
        {"a general register changed before the block is left", {i_type(9, 9, 9, 7), cop1_s(1, 1, 2, 1), r_type(33, 9, 9, 10)},
         {0, one, denormal, 0, 0, 0, 0, 0}},
    };
    auto run_on = [&](bool recompiler, const Case& c, u32 mxcsr) {
        select(true, false);
        if (!recompiler) Cpu = &intCpu;
        code(kCodeBase, c.words);
        for (u32 i = 0; i < 8; i++) fpuRegs.fpr[i] = c.f[i];
        fpuRegs.fcr[31] = 0x01000001;
        gpr(9).UD[0] = 0x1000;
        cpuRegs.pc = kCodeBase;
        const u32 csr = _mm_getcsr();
        _mm_setcsr(mxcsr);
        Cpu->Execute();
        _mm_setcsr(csr);
        return std::make_pair(fpuRegs, cpuRegs);
    };
    for (const u32 mxcsr : {0xFFC0u, 0x1F80u}) {
        for (const Case& c : cases) {
            const auto [in_fpu, in_regs] = run_on(false, c, mxcsr);
            const auto [rec_fpu, rec_regs] = run_on(true, c, mxcsr);
            ASSERT_EQ(in_regs.gpr[3].UL[0], kStop) << c.name;
            EXPECT_EQ(rec_regs.gpr[3].UL[0], kStop) << c.name;
            for (u32 r = 8; r < 11; r++) EXPECT_EQ(rec_regs.gpr[r].UD[0], in_regs.gpr[r].UD[0]) << c.name << " r" << r;
            for (u32 i = 0; i < 8; i++)
                EXPECT_EQ(rec_fpu.fpr[i], in_fpu.fpr[i]) << c.name << " f" << i << " mxcsr " << std::hex << mxcsr;
            EXPECT_EQ(rec_fpu.fcr[31], in_fpu.fcr[31]) << c.name << " mxcsr " << std::hex << mxcsr;
        }
    }
}

// Blocks that branch back to their own start, run unstepped for many passes: the recompiler keeps the
// registers the loop reads in host registers from one pass to the next (loaded at the block's entry, put
// back before the jump to the loop head, written home at every pass), and the machine at the end equals the
// interpreter's. The counter is k1, which no generated word writes.
TEST_F(EeRec, SelfLoopsEndAsOnTheInterpreter) {
    struct LoopFamily {
        const char* name;
        Gen gen;
        bool vu0 = false;
    };
    const LoopFamily families[] = {{"alu", gen_alu}, {"alu_imm", gen_alu_imm}, {"muldiv", gen_muldiv}, {"mmi", gen_mmi},
                                   {"fpu", gen_fpu}, {"load_store", gen_load_store_misaligned}, {"mixed", gen_non_branch},
                                   {"cop2_shared", gen_cop2_shared, true}};
    constexpr u32 kPasses = 37;
    struct Machine {
        R5900Regs regs;
        R5900FpuRegs fpu;
        std::vector<u8> data;
        qor::vu::VuState vu0;
    };
    auto run_on = [&](bool recompiler, const std::vector<u32>& words, u32 seed, bool vu0) {
        if (recompiler) {
            select(true, false);
        } else {
            select(true, false);
            Cpu = &intCpu;
        }
        code(kCodeBase, words);
        randomise_state(seed, false, false);
        if (vu0) randomise_vu0(seed, false, false);
        cpuRegs.gpr[k1].UD[0] = kPasses;
        run();
        Machine m{cpuRegs, fpuRegs, std::vector<u8>(0x400), *eeVu0};
        VtlbDebugReadBytes(kData, m.data.data(), static_cast<u32>(m.data.size()));
        return m;
    };
    // With fastmem (whose base the loop keeps in a register) and without.
    const RecompilerOptionsKept restore;
    for (const bool fastmem : {true, false})
    for (const LoopFamily& f : families) {
        EmuConfig.Cpu.Recompiler.EnableFastmem = fastmem;
        VtlbResetFastmem();
        for (u32 seed = 1; seed <= 25; seed++) {
            std::mt19937 r(seed * 31u + 7);
            std::vector<u32> words;
            const u32 length = 2 + r() % 10;
            for (u32 i = 0; i < length; i++) words.push_back(f.gen(r));
            words.push_back(i_type(9, k1, k1, 0xFFFF)); // addiu k1, k1, -1
            words.push_back(i_type(r() % 2 ? 5 : 21, k1, 0, (-static_cast<s32>(length) - 2) & 0xFFFF)); // bne(l) k1, zero
            words.push_back(r() % 2 ? kNop : f.gen(r));
            const Machine in = run_on(false, words, seed, f.vu0);
            ASSERT_EQ(in.regs.gpr[3].UL[0], kStop) << f.name << " seed " << seed << words_text(words);
            const Machine rec = run_on(true, words, seed, f.vu0);
            const std::string what = std::string(f.name) + (fastmem ? " fastmem" : "") + " seed " + std::to_string(seed) + ":" +
                                     words_text(words);
            for (u32 g = 0; g < 32; g++) {
                EXPECT_EQ(rec.regs.gpr[g].UD[0], in.regs.gpr[g].UD[0]) << what << " r" << g;
                EXPECT_EQ(rec.regs.gpr[g].UD[1], in.regs.gpr[g].UD[1]) << what << " r" << g;
            }
            EXPECT_EQ(std::memcmp(&rec.regs.hi, &in.regs.hi, 16), 0) << what << " hi";
            EXPECT_EQ(std::memcmp(&rec.regs.lo, &in.regs.lo, 16), 0) << what << " lo";
            for (u32 i = 0; i < 32; i++) EXPECT_EQ(rec.fpu.fpr[i], in.fpu.fpr[i]) << what << " f" << i;
            EXPECT_EQ(rec.fpu.fcr[31], in.fpu.fcr[31]) << what << " fcr31";
            EXPECT_EQ(rec.data, in.data) << what << " data memory";
            if (f.vu0) {
                EXPECT_EQ(std::memcmp(rec.vu0.VF, in.vu0.VF, sizeof rec.vu0.VF), 0) << what << " VU0 VF";
                EXPECT_EQ(std::memcmp(&rec.vu0.ACC, &in.vu0.ACC, sizeof rec.vu0.ACC), 0) << what << " VU0 ACC";
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(EeRec, BlockBounds) {
    struct Case {
        const char* name;
        std::vector<u32> words;
        u32 at, end;
    };
    const u32 loop = kCodeBase + 0x100;
    const Case cases[] = {
        {"ends after the delay slot", {kNop, i_type(4, 0, 0, 2), kNop, kNop}, kCodeBase, kCodeBase + 12},
        {"a backward branch into the block ends it at the target",
         {kNop, kNop, kNop, i_type(5, 8, 0, 0xFFFE), kNop}, kCodeBase, kCodeBase + 8},
        {"a page boundary splits", {kNop, kNop, kNop, kNop}, kCodeBase + 0xFF8, kCodeBase + 0x1000},
        {"SYSCALL ends the block", {kNop, kSyscall, kNop}, loop, loop + 8},
        {"JR ends after its slot", {r_type(8, 31, 0, 0), kNop, kNop}, loop + 0x40, loop + 0x48},
    };
    for (const Case& c : cases) {
        select(true, false);
        ASSERT_TRUE(VtlbDebugWriteBytes(c.at, c.words.data(), static_cast<u32>(c.words.size() * 4)));
        EXPECT_EQ(recBlockEnd(c.at), c.end) << c.name;
    }
}

TEST_F(EeRec, BlockCyclesScaleByTheCycleRate) {
    // Adding the cycles in the middle of a block leaves the remainder counted.
    struct Case {
        s8 rate;
        u32 cycles, scaled, left;
    };
    const Case cases[] = {
        {0, 45, 5, 5}, {0, 7, 1, 7}, {0, 0, 1, 0}, {1, 48, 4, 0}, {1, 40, 5, 0}, {2, 64, 4, 0}, {2, 77, 4, 13},
        {3, 64, 2, 0}, {3, 95, 2, 31}, {3, 39, 4, 7}, {-1, 100, 21, 4}, {-1, 200, 31, 0}, {-2, 64, 14, 0},
        {-3, 64, 18, 0},
    };
    for (const Case& c : cases) {
        eeRecOptions.cycle_rate = c.rate;
        eerec::g.block_cycles = c.cycles;
        EXPECT_EQ(eerec::scaled_block_cycles(), c.scaled) << int{c.rate} << " " << c.cycles;
        EXPECT_EQ(eerec::scaled_block_cycles_clear(), c.scaled) << int{c.rate} << " " << c.cycles;
        EXPECT_EQ(eerec::g.block_cycles, c.left) << int{c.rate} << " " << c.cycles;
    }
}

TEST_F(EeRec, NoBlockOutgrowsTheCodeAreaMargin) {
    // A whole page of words that call their handlers (each with its exit stub) is cut into blocks that
    // each stay well inside the 64 KiB one block may take.
    std::vector<u32> words(1022, mmi(8, 9, 10, 11, 16)); // paddsw: through the interpreter
    code(kCodeBase, words);
    for (u32 at = kCodeBase; at < kCodeBase + 0x1000;) at = recBlockEnd(at);
    EXPECT_GT(recStats().blocks_compiled, 1u);
    EXPECT_LT(recStats().largest_block_bytes, 48u << 10);
}

TEST_F(EeRec, StoredCodeIsRecompiled) {
    // t0 counts the runs of the patched word: addiu t1, t1, 1 becomes addiu t1, t1, 16 after the first pass.
    const u32 patch_at = kCodeBase + 4 * 8;
    const u32 t0 = 8, t1 = 9, t2 = 10;
    code(kCodeBase, {
                        i_type(15, 0, t2, patch_at >> 16),           // lui t2, hi(patch)
                        i_type(13, t2, t2, patch_at & 0xFFFF),       // ori t2, t2, lo(patch)
                        i_type(9, 0, t0, 2),                         // addiu t0, zero, 2
                        i_type(15, 0, 11, 0x2529),                   // lui t3, 0x2529 (addiu t1, t1, ...)
                        i_type(13, 11, 11, 16),                      // ori t3, t3, 16
                        kNop, kNop, kNop,
                        i_type(9, t1, t1, 1),                        // the patched word
                        i_type(43, t2, 11, 0),                       // sw t3, 0(t2)
                        i_type(9, t0, t0, 0xFFFF),                   // addiu t0, t0, -1
                        i_type(5, t0, 0, static_cast<u32>(-4) & 0xFFFF), // bne t0, zero, patched word
                        kNop,
                    });
    gpr(t1).UD[0] = 0;
    const u64 reopens = recStats().page_reopens;
    run();
    EXPECT_EQ(gpr(t1).UD[0], 17u);
    EXPECT_GT(recStats().blocks_cleared, 0u);
    // The stores faulted into the write path (the second pass's store into the recompiled page again).
    EXPECT_GT(recStats().page_reopens, reopens);
}

TEST_F(EeRec, APageWrittenOftenIsCheckedWordByWord) {
    // Each pass stores into the loop's own page: after a few reopenings the page is no longer protected and
    // its blocks check their words instead; every pass still sees the count it stored.
    const u32 t0 = 8, t1 = 9, t2 = 10;
    const u32 data = kCodeBase + 0x800;
    code(kCodeBase, {
                        i_type(15, 0, t2, data >> 16), i_type(13, t2, t2, data & 0xFFFF), // t2 = data
                        i_type(9, 0, t0, 12),                                             // 12 passes
                        i_type(35, t2, t1, 0),                                            // lw t1, 0(t2)
                        i_type(9, t1, t1, 1),                                             // addiu t1, t1, 1
                        i_type(43, t2, t1, 0),                                            // sw t1, 0(t2)
                        i_type(9, t0, t0, 0xFFFF),
                        i_type(5, t0, 0, static_cast<u32>(-5) & 0xFFFF),
                        kNop,
                    });
    const u64 manual = recStats().manual_blocks;
    run();
    bool valid = false;
    EXPECT_EQ(VtlbRamRead32(data, &valid), 12u);
    EXPECT_GT(recStats().manual_blocks, manual);
    EXPECT_LE(recStats().page_reopens, 8u);
}

TEST_F(EeRec, AWordCheckedPageIsResetABoundedNumberOfTimes) {
    // As above for many passes: each time the page's run counter carries, the page is reset and protected
    // again, until it has been reset four times; then it stays checked word by word without counting.
    const u32 t0 = 8, t1 = 9, t2 = 10;
    const u32 data = kCodeBase + 0x800;
    code(kCodeBase, {
                        i_type(15, 0, t2, data >> 16), i_type(13, t2, t2, data & 0xFFFF),
                        i_type(15, 0, t0, 1), i_type(13, t0, t0, 0x86A0),                 // 100000 passes
                        i_type(35, t2, t1, 0), i_type(9, t1, t1, 1), i_type(43, t2, t1, 0),
                        i_type(9, t0, t0, 0xFFFF), i_type(5, t0, 0, static_cast<u32>(-5) & 0xFFFF), kNop,
                    });
    run();
    bool valid = false;
    EXPECT_EQ(VtlbRamRead32(data, &valid), 100000u);
    EXPECT_EQ(recStats().manual_page_resets, 4u);
    // As many passes again neither reset nor protect the page any more.
    const u64 reopens = recStats().page_reopens;
    run();
    EXPECT_EQ(VtlbRamRead32(data, &valid), 200000u);
    EXPECT_EQ(recStats().manual_page_resets, 4u);
    EXPECT_EQ(recStats().page_reopens, reopens);
}

TEST_F(EeRec, TheMpegEndTestAnswersTrueUnderItsGameFix) {
    // jal to the three words at 0x100; a0 + 0x40 holds the address of a word 7.
    const u32 t0 = 8, v0 = 2, func = kCodeBase + 0x100;
    struct Case {
        const char* name;
        bool fix;
        u32 last;
        u64 v0;
    };
    const Case cases[] = {
        {"the fix skips both loads", true, 0x8D020000, 1},
        {"without the fix the loads run", false, 0x8D020000, 7},
        {"a last load into another register is no match", true, 0x8D030000, 0x55},
    };
    for (const Case& c : cases) {
        select(true, false);
        eeRecOptions.skip_mpeg = c.fix;
        code(kCodeBase, {(3u << 26) | (func >> 2 & 0x3FFFFFF), kNop});
        ASSERT_TRUE(VtlbDebugWriteBytes(func, std::array<u32, 3>{0x8C880040, 0x03E00008, c.last}.data(), 12));
        gpr(a0).UD[0] = kData;
        gpr(t0).UD[0] = 0;
        gpr(v0).UD[0] = 0x55;
        VtlbWrite32(kData + 0x40, kData + 0x100);
        VtlbWrite32(kData + 0x100, 7);
        run();
        EXPECT_EQ(gpr(3).UL[0], kStop) << c.name;
        EXPECT_EQ(gpr(v0).UD[0], c.v0) << c.name;
        EXPECT_EQ(gpr(t0).UD[0], c.fix && c.last == 0x8D020000 ? 0u : kData + 0x100) << c.name;
    }
}

TEST_F(EeRec, CompiledCodeRunsTheBiosLoadersHooks) {
    // The loader's entry jumps to its main routine, learned from the jal at 0x8209C; the main routine's
    // hook names the game in place of "rom0:OSDSYS" and picks the newer BIOS's exec place.
    eeBootVm = EeBootVm{};
    eeBootVm.elf_started = [] { return false; };
    eeBootVm.elf_entry = [] { return 0x00100008u; };
    eeBootVm.fast_boot_pending = [] { return true; };
    eeBootVm.launch_arguments = [] { return std::string(); };
    eeBootVm.host_elf_path = [] { return std::string("/games/game.elf"); };
    select(true, false);
    ASSERT_TRUE(EeBootWatching());
    const u32 jal = (3u << 26) | (0x82040 >> 2);
    ASSERT_TRUE(VtlbDebugWriteBytes(0x8209C, &jal, 4));
    ASSERT_TRUE(VtlbDebugWriteBytes(0x825B0, &jal, 4));
    const char osdsys[] = "rom0:OSDSYS";
    ASSERT_TRUE(VtlbDebugWriteBytes(0x82400, osdsys, sizeof osdsys));
    // Straight on into the loader's entry, which the block before it must not swallow.
    code(kEeloadEntry - 8, {kNop, kNop, (2u << 26) | (0x82040 >> 2), kNop});
    code(0x82040, {});
    gpr(a0).UD[0] = 0;
    run(kEeloadEntry - 8);
    EXPECT_EQ(gpr(3).UL[0], kStop);
    EXPECT_EQ(eeBootHooks.eeloadMain, 0x82040u);
    EXPECT_EQ(eeBootHooks.osdsysStringAddress, 0x82400u) << "the main routine's hook ran";
    EXPECT_EQ(eeBootHooks.eeloadArgsHookAddress, 0x822B8u);
}

TEST_F(EeRec, PageProtectionModes) {
    EXPECT_EQ(PageProtectGetMode(0x1FC00000), PageProtectNotRam);
    EXPECT_EQ(PageProtectGetMode(0x10000000), PageProtectNotRam);
    EXPECT_EQ(PageProtectGetMode(0x00200000), PageProtectNone);
    PageProtectMarkCountedPage(0x00200000);
    PageProtectMarkCountedPage(0x00200010);
    EXPECT_EQ(PageProtectGetMode(0x00200000), PageProtectWrite);
    // A plain host write into the page reopens it and reaches memory.
    const u64 reopens = recStats().page_reopens;
    *reinterpret_cast<volatile u8*>(eeMem.Main + 0x200004) = 0x5A;
    EXPECT_EQ(eeMem.Main[0x200004], 0x5A);
    EXPECT_EQ(PageProtectGetMode(0x00200000), PageProtectReopened);
    EXPECT_EQ(recStats().page_reopens, reopens + 1);
    PageProtectMarkCountedPage(0x00200000);
    PageProtectResetAll();
    EXPECT_EQ(PageProtectGetMode(0x00200000), PageProtectNone);
    *reinterpret_cast<volatile u8*>(eeMem.Main + 0x200008) = 0x33;
    EXPECT_EQ(recStats().page_reopens, reopens + 1);
}

TEST_F(EeRec, StatusAndShiftAmountWrites) {
    const u32 t0 = 8;
    const u32 di = 0x42000039, mtsab = i_type(1, t0, 24, 5), mtsah = i_type(1, t0, 25, 2);
    struct Case {
        const char* name;
        std::vector<u32> words;
        u32 status_before, status_after, sa;
    };
    const Case cases[] = {
        {"MTSAB takes the low nibbles' XOR", {i_type(13, 0, t0, 0x13), mtsab}, 0x70030C00, 0x70030C00, 6},
        {"MTSAH takes twice the low three bits' XOR", {i_type(13, 0, t0, 5), mtsah}, 0x70030C00, 0x70030C00, 14},
        {"DI in user mode with EXL, ERL and EDI clear leaves Status", {di}, 0x70010C10, 0x70010C10, 0},
        {"DI in kernel mode clears EIE", {di}, 0x70010C00, 0x70000C00, 0},
        {"DI in user mode with EDI set clears EIE", {di}, 0x70030C10, 0x70020C10, 0},
        {"DI in supervisor mode at an exception level clears EIE", {di}, 0x70010C0A, 0x70000C0A, 0},
    };
    for (const Case& c : cases) {
        select(true, false);
        code(kCodeBase, c.words);
        cpuRegs.cp0[COP0_Status] = c.status_before;
        cpuRegs.sa = 0;
        run();
        EXPECT_EQ(cpuRegs.cp0[COP0_Status], c.status_after) << c.name;
        EXPECT_EQ(cpuRegs.sa, c.sa) << c.name;
    }
}

TEST_F(EeRec, CountReadsFollowTheCyclesChargedBeforeThem) {
    // Eight NOPs charge 144 cycles, 18 after scaling: a read that missed them would see Count step by one.
    const u32 t0 = 8;
    code(kCodeBase, {kNop, kNop, kNop, kNop, kNop, kNop, kNop, kNop, 0x40004800, 0x40084800}); // mfc0 zero/t0, Count
    cpuRegs.cycle = cpuRegs.lastCountCycle = 1000;
    cpuRegs.cp0[COP0_Count] = 0;
    run();
    EXPECT_GE(gpr(t0).UD[0], 18u);
    EXPECT_LE(gpr(t0).UD[0], cpuRegs.cp0[COP0_Count]);
}

TEST_F(EeRec, TheCacheFlushCallsAreSkippedWhenV1IsKnown) {
    // v1 set in the block (known) or loaded from memory (not known); a call that runs reaches the hook.
    constexpr u32 v1 = 3, t0 = 8;
    struct Case {
        const char* name;
        std::vector<u32> words;
        bool skipped;
    };
    const Case cases[] = {
        {"0x64 known", {i_type(9, 0, v1, 0x64), kSyscall}, true},
        {"0x68 known", {i_type(9, 0, v1, 0x68), kSyscall}, true},
        {"only the low byte counts", {i_type(9, 0, v1, 0x164), kSyscall}, true},
        {"another call known", {i_type(9, 0, v1, 0x65), kSyscall}, false},
        {"0x64 from memory", {i_type(35, a0, v1, 0), kSyscall}, false},
        {"0x64 known in an earlier block", {i_type(9, 0, v1, 0x64), i_type(4, 0, 0, 1), kNop, r_type(37, t0, 0, t0), kSyscall}, false},
    };
    static std::vector<u32> calls;
    for (const Case& c : cases) {
        select(true, false);
        code(kCodeBase, c.words);
        gpr(a0).UD[0] = kData;
        VtlbWrite32(kData, 0x64);
        calls.clear();
        eeSyscallHook = [](u32 n) {
            if (n == kStop) Cpu->ExitExecution();
            else calls.push_back(n);
            return true;
        };
        const u64 start = cpuRegs.cycle;
        run();
        EXPECT_EQ(gpr(3).UL[0], kStop) << c.name;
        EXPECT_EQ(calls.empty(), c.skipped) << c.name;
        // The skipped call's 5650 cycles, scaled by eight.
        if (c.skipped) {
            EXPECT_GE(cpuRegs.cycle - start, 5650u / 8) << c.name;
        } else {
            EXPECT_LT(cpuRegs.cycle - start, 5650u / 8) << c.name;
        }
    }
}

TEST_F(EeRec, JumpToAnUnalignedAddressLeavesWithThePc) {
    code(kCodeBase, {i_type(9, 0, 8, 2), r_type(8, 8, 0, 0), kNop});
    run();
    EXPECT_EQ(cpuRegs.pc, 2u);
}

TEST_F(EeRec, APageSplitBlockRunsTheEventTestOnlyWhenLong) {
    // The next event is due at once, so every block end with the test runs it; a block that the page
    // boundary cuts short goes on into the next page without it. The stop call's block runs it once.
    struct Case {
        u32 words_before_boundary, event_tests;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {6, 1}, {7, 2}, {12, 2}};
    static u32 tests;
    for (const Case& c : cases) {
        select(true, false);
        const u32 at = kCodeBase + 0x1000 - 4 * c.words_before_boundary;
        code(at, std::vector<u32>(c.words_before_boundary, kNop));
        tests = 0;
        eeEventNeighbours.iop_test_events = [] { tests++; };
        cpuRegs.nextEventCycle = cpuRegs.cycle;
        run(at);
        eeEventNeighbours.iop_test_events = nullptr;
        EXPECT_EQ(tests, c.event_tests) << c.words_before_boundary << " words";
        EXPECT_EQ(cpuRegs.gpr[3].UL[0], kStop) << c.words_before_boundary << " words";
    }
}

TEST_F(EeRec, APollingLoopGoesStraightToTheNextEventUnderTheWaitLoopHack) {
    // lw t1, 0(a0); beq t1, zero, back; nop: the event test stores the word the loop waits for. The event
    // is 840001 cycles ahead, which no pass length of 2 to 8 scaled cycles reaches exactly: only the
    // jump to the event lands on it.
    const u32 t1 = 9;
    static u64 seen_at;
    struct Case {
        bool wait_loop, lands_on_the_event;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        select(true, false);
        eeRecOptions.wait_loop = c.wait_loop;
        code(kCodeBase, {i_type(35, a0, t1, 0), i_type(4, t1, 0, 0xFFFE), kNop});
        gpr(a0).UD[0] = kData;
        VtlbWrite32(kData, 0);
        seen_at = 0;
        eeEventNeighbours.iop_test_events = [] {
            if (seen_at == 0) seen_at = cpuRegs.cycle;
            VtlbWrite32(kData, 1);
        };
        const u64 event = cpuRegs.cycle + 840001;
        cpuRegs.nextEventCycle = event;
        run();
        eeEventNeighbours.iop_test_events = nullptr;
        EXPECT_EQ(gpr(3).UL[0], kStop);
        EXPECT_GE(seen_at, event) << c.wait_loop;
        EXPECT_EQ(seen_at == event, c.lands_on_the_event) << c.wait_loop;
    }
}

TEST_F(EeRec, ATimeoutLoopSkipsToTheNextEventUnderTheWaitLoopHack) {
    // addiu t0, t0, -1; bne t0, zero, back; nop. Skipped passes count eight cycles each; the first event
    // test leaves, or the loop runs out to the stop call.
    const u32 t0 = 8;
    struct Case {
        const char* name;
        u64 counter, event_in;
        s64 left;
        u32 pc;
    };
    const Case cases[] = {
        {"runs out before the event", 5, 1000000, 0, 0},
        {"stops at the event with the passes it spent", 100000, 80, 99990, kCodeBase},
        {"a zero counter wraps as the guest's does", 0, 80, -10, kCodeBase},
        {"at least one pass when the event is already near", 3, 2, 2, kCodeBase},
    };
    for (const Case& c : cases) {
        select(true, false);
        eeRecOptions.wait_loop = true;
        code(kCodeBase, {i_type(9, t0, t0, 0xFFFF), i_type(5, t0, 0, 0xFFFE), kNop});
        gpr(t0).UD[0] = c.counter;
        eeEventNeighbours.iop_test_events = [] { Cpu->ExitExecution(); };
        const u64 start = cpuRegs.cycle;
        cpuRegs.nextEventCycle = start + c.event_in;
        run();
        eeEventNeighbours.iop_test_events = nullptr;
        EXPECT_EQ(gpr(t0).SD[0], c.left) << c.name;
        if (c.pc != 0) {
            EXPECT_EQ(cpuRegs.pc, c.pc) << c.name;
        } else {
            EXPECT_EQ(gpr(3).UL[0], kStop) << c.name;
        }
        EXPECT_GE(cpuRegs.cycle, start + 8 * static_cast<u64>(static_cast<u32>(c.counter) - static_cast<u32>(c.left)))
            << c.name;
    }
}

TEST_F(EeRec, ALoopThatNeverLeavesItsBlockReachesTheEventTest) {
    code(kCodeBase, {i_type(4, 0, 0, 0xFFFF), kNop});
    static u32 tests;
    tests = 0;
    eeEventNeighbours.iop_test_events = [] {
        if (++tests == 3) Cpu->ExitExecution();
    };
    run();
    eeEventNeighbours.iop_test_events = nullptr;
    EXPECT_EQ(tests, 3u);
    EXPECT_EQ(cpuRegs.pc, kCodeBase);
}

TEST_F(EeRec, OverflowAndAddressErrorsAgreeWithTheInterpreter) {
    const u32 t0 = 8, t1 = 9;
    const std::vector<u32> cases[] = {
        {r_type(32, t0, t1, 10)},                     // add overflows
        {i_type(8, t0, 10, 0x7FFF)},                  // addi overflows
        {i_type(4, 0, 0, 2), r_type(32, t0, t1, 10)}, // in a delay slot
        {i_type(35, 0, 10, 0x1002)},                  // lw from a misaligned address is skipped
        {i_type(4, 0, 0, 2), i_type(43, 0, 10, 0x1001)}, // so is sw in a delay slot, and the branch goes on
        // a load from a register page goes through its handler; the value reaches the cached register
        {i_type(35, 12, 10, 0x10), r_type(33, 10, 10, 11)},
        {r_type(52, t0, t0, 0)},                      // teq fires
        {r_type(54, t0, t0, 0), r_type(33, t0, t1, 10)}, // tne does not, and the block goes on
        {i_type(4, 0, 0, 2), i_type(1, t1, 8, 1)},    // tgei fires in a delay slot
    };
    for (const auto& case_words : cases) {
        select(true, true);
        // A branch ends the block before the stop call, whose block the differential cannot repeat.
        std::vector<u32> words = case_words;
        words.push_back(i_type(4, 0, 0, 1));
        words.push_back(kNop);
        code(kCodeBase, words);
        VtlbDebugWriteBytes(0x80000180, std::array<u32, 2>{kLiV1Stop, kSyscall}.data(), 8);
        gpr(t0).UD[0] = 0x7FFFFFFF;
        gpr(t1).UD[0] = 1;
        gpr(12).UD[0] = 0x1000F000; // INTC_STAT; INTC_MASK 16 bytes on
        VtlbWrite32(0x1000F010, 0x5); // mask bits toggle on: a value no stale register holds
        const EeDifferentialResult r = run_both();
        EXPECT_FALSE(r.differs) << r.difference;
        EXPECT_GT(r.blocks_checked, 0u);
    }
}

// A misaligned access skipped in a delay slot: the branch transfers, and the slot ends there, so that an
// exception after it is not taken for one in a delay slot (EPC its own address, BD clear).
TEST_F(EeRec, ASkippedAccessInADelaySlotEndsTheSlotAndTheBranchGoesOn) {
    constexpr u32 t2 = 10, t3 = 11, v1 = 3;
    const std::vector<u32> words = {
        i_type(4, 0, 0, 2),       // beq zero, zero, +2
        i_type(35, 0, t2, 0x1002), // lw t2, 0x1002(zero): misaligned, skipped
        i_type(9, 0, t3, 1),      // addiu t3, zero, 1: branched over
        kNop,
        kSyscall,                 // v1 is not the stop call's: the exception goes to the vector
    };
    constexpr u32 kSyscallAt = kCodeBase + 16;
    for (const int engine : {0, 1, 2}) {
        select(engine != 2, false);
        if (engine == 0) intSelect();
        code(kCodeBase, words);
        VtlbDebugWriteBytes(0x80000180, std::array<u32, 2>{kLiV1Stop, kSyscall}.data(), 8);
        gpr(v1).UD[0] = 0;
        gpr(t2).UD[0] = 0x77;
        run();
        EXPECT_EQ(gpr(v1).UL[0], kStop) << engine;
        EXPECT_EQ(gpr(t3).UD[0], 0u) << engine << ": the branch was taken";
        EXPECT_EQ(gpr(t2).UD[0], 0x77u) << engine << ": the load was skipped";
        EXPECT_EQ(cpuRegs.cp0[COP0_EPC], kSyscallAt) << engine;
        EXPECT_EQ(cpuRegs.cp0[COP0_Cause] & 0x80000000u, 0u) << engine << ": BD";
        EXPECT_EQ(cpuRegs.inDelaySlot, 0u) << engine;
    }
}

} // namespace

namespace {
using namespace ee_rec_test;
using namespace game_tlb_test;

// Under the TLB game fix compiled jumps go to the physical address of their target as the game's mapping
// has it (J and JAL when compiled, JR and JALR when they run, also to a target known in the block); the
// interpreter runs on at the virtual address. Without the translation compiled code would run the page
// the virtual address names in RAM.
TEST_F(EeRec, UnderTheTlbGameFixJumpsGoToThePhysicalAddressOfTheirTarget) {
    constexpr u32 kVirtual = 0x00400000, kMapped = 0x00180000, t0 = 8, t1 = 9;
    const u32 j = 2u << 26 | kVirtual >> 2;
    struct Case {
        const char* name;
        std::vector<u32> words;
    };
    const Case cases[] = {
        {"j", {j, kNop}},
        {"jal", {j | 1u << 26, kNop}},
        {"jr", {r_type(8, t1, 0, 0), kNop}},
        {"jr to a known target", {i_type(15, 0, t1, kVirtual >> 16), r_type(8, t1, 0, 0), kNop}},
        {"jalr", {r_type(9, t1, 0, ra), kNop}},
        {"jalr with its target set in the slot", {r_type(9, t1, 0, ra), i_type(9, 0, t1, 0)}},
    };
    struct Fix {
        Fix() { EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, true); }
        ~Fix() { EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, false); }
    } fix;
    for (const Case& c : cases) {
        u32 pc[2] = {};
        u64 link[2] = {};
        for (int engine = 0; engine < 2; engine++) {
            select(true, false);
            if (engine == 0) intSelect();
            VtlbVMap(kVirtual, kMapped, 0x1000);
            code(kMapped, {i_type(9, 0, t0, 5)});                // the game's page
            code(0x80000000 | kVirtual, {i_type(9, 0, t0, 7)}); // RAM at the virtual address
            code(kCodeBase, c.words);
            gpr(t0).UD[0] = 0;
            gpr(t1).UD[0] = kVirtual;
            gpr(ra).UD[0] = 0;
            run();
            EXPECT_EQ(gpr(t0).UD[0], 5u) << c.name << (engine ? " compiled" : " interpreted");
            pc[engine] = cpuRegs.pc;
            link[engine] = gpr(ra).UD[0];
        }
        EXPECT_EQ(pc[0], kVirtual + 12) << c.name;
        // Compiled code leaves at a block end after the stop call.
        EXPECT_EQ(pc[1] & ~0xFFFu, kMapped) << c.name;
        EXPECT_EQ(link[1], link[0]) << c.name;
    }
}

// Compiled code under the TLB game fix: the blocks of the game's loaders map its own TLB table first, and
// the block of its unload call frees the entries of the key in a0.
TEST_F(EeRec, TheTlbGameFixRunsAtTheBlocksOfTheLoadersAndTheUnloadCall) {
    EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, true);
    select(true, false);
    ASSERT_TRUE(put_entry());
    gpr(8).UD[0] = kGameTlbLoaderA;
    code(kGameTlbLoaderA, {});
    code(kCodeBase, {r_type(8, 8, 0, 0), kNop}); // jr t0
    run();
    EXPECT_EQ(VtlbRead32(kStart + kProbe), kProbeValue);
    gpr(4).UD[0] = kKey;
    code(kGameTlbUnloadCall, {});
    code(kCodeBase + 0x100, {(3u << 26) | (kGameTlbUnloadCall >> 2), kNop}); // jal
    run(kCodeBase + 0x100);
    EXPECT_EQ(VtlbVirtualToHost(kStart), nullptr);
    EXPECT_EQ(table_word(kEntry, 0), 0u);
    EmuConfig.Gamefixes.Set(kGamefixVebrinTlb, false);
}

} // namespace
