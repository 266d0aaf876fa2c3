// The lower opcode tree: 128 entries on bits 25-31, opcode 0x40's 64 entries on bits 0-5 and the four
// special tables on bits 6-10; and the small lower instructions that live only here: MFP, XTOP, XITOP,
// WAITQ and WAITP.

#include <algorithm>

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_upper.h"

namespace qor::vu::rec {

using namespace x86;

// The instruction does nothing on VU0 or with VF0 as its target, and analysis then returns before
// a write is recorded.
void vuRec_MFP(VuRecState& s, int pass) {
    const u32 w = s.currentWord;
    if (pass == kPassAnalyse) {
        if (s.vuIndex == 0 || ft_of(w) == 0) {
            currentInfo(s).lower.isNop = true;
            return;
        }
        analyseWriteVfLower(s, ft_of(w), dest_of(w));
    }
    if (pass != kPassEmit) return;
    const EmitterRegister r = s.regAlloc->allocXmm(-1, s32(ft_of(w)), s32(dest_of(w)));
    // P has two instances, in lanes 2 and 3 of the shared P/Q register, and pReadSlot picks the
    // one this instruction sees. The immediate 0xAA is 10 in all four selector fields and so
    // copies lane 2 to every lane, while 0xFF copies lane 3.
    EmitSimdOp2Imm(PSHUFD, r, XMM(kPqRegister), currentInfo(s).pReadSlot ? 0xFF : 0xAA);
    s.regAlloc->clearNeeded(r);
}

namespace {
// Shared by XTOP and XITOP. It is the only VI register involved, so a refused write leaves nothing
// to do.
void analyse_vif_read(VuRecState& s) {
    if (!analyseWriteVi(s, it_of(s.currentWord))) currentInfo(s).lower.isNop = true;
}
// The VIF's TOP or ITOP into It; ITOP keeps the unit's address bits.
void emit_vif_read(VuRecState& s, const u32* source, u32 mask) {
    // It is replaced whole, so no old value is loaded (-1).
    const EmitterRegister r = s.regAlloc->allocGpr(-1, s32(it_of(s.currentWord)), currentInfo(s).lower.backupVi);
    // The address of `source` goes into the generated code and the value is read each time that
    // code runs, so `source` must outlive it. Only the low 16 bits are loaded, zero-extended.
    EmitMovExtend16Load(MOVZX, r, MakeAbsoluteOperand(source, 2));
    // A mask of 0 means no masking, not a result of 0; XTOP relies on this.
    if (mask) EmitAluRegImm(AND, r, mask);
    s.regAlloc->clearNeeded(r, true);
}
}  // namespace

void vuRec_XTOP(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) {
        if (s.vuIndex == 0) currentInfo(s).lower.isNop = true;
        else analyse_vif_read(s);
    }
    if (pass == kPassEmit) emit_vif_read(s, s.vifTop, 0);
}

void vuRec_XITOP(VuRecState& s, int pass) {
    if (pass == kPassAnalyse) analyse_vif_read(s);
    // The mask depends on the unit: an ITOP of 0x1FF stays 0x1FF on VU1 and becomes 0xFF on VU0.
    if (pass == kPassEmit) emit_vif_read(s, s.vifItop, s.vuIndex ? 0x3FF : 0xFF);
}

void vuRec_WAITQ(VuRecState& s, int pass) {
    // The wait exists only as a stall found in analysis, and no host code is emitted for it. The
    // maximum keeps a longer stall already recorded: a stall of 2 with 5 cycles left on Q becomes
    // 5.
    if (pass == kPassAnalyse) currentInfo(s).stall = std::max(currentInfo(s).stall, s.prog.ctx.block.pState.q);
}

void vuRec_WAITP(VuRecState& s, int pass) {
    if (pass != kPassAnalyse) return;
    if (s.vuIndex == 0) {
        currentInfo(s).lower.isNop = true;
        return;
    }
    // P is waited for one cycle less than its remaining count: 10 gives 9. The subtraction is done
    // in int and clamped, so a count of 0 gives 0 and cannot wrap when narrowed to u8.
    const int ready = std::max(int(s.prog.ctx.block.pState.p) - 1, 0);
    currentInfo(s).stall = u8(std::max<int>(currentInfo(s).stall, ready));
}

namespace {
// Fills the gaps in the tables below. Entries are called without a null test, so every gap needs a
// real function.
constexpr VuRecEmitter U = vuRec_Unknown;

// The row is the number of the LowerSpecial function and the column is bits 6-10 of the word. Row
// 1, column 13 is SQI, reached when bits 0-5 are 61 and bits 6-10 are 13. A row must keep exactly
// 32 entries in this order, since position alone selects the emitter.
constexpr VuRecEmitter kSpecial[4][32] = {
    {U, U, U, U, U, U, U, U, U, U, U, U, vuRec_MOVE, vuRec_LQI, vuRec_DIV, vuRec_MTIR, vuRec_RNEXT, U, U, U, U, U,
     U, U, U, vuRec_MFP, vuRec_XTOP, vuRec_XGKICK, vuRec_ESADD, vuRec_EATANxy, vuRec_ESQRT, vuRec_ESIN},
    {U, U, U, U, U, U, U, U, U, U, U, U, vuRec_MR32, vuRec_SQI, vuRec_SQRT, vuRec_MFIR, vuRec_RGET, U, U, U, U, U,
     U, U, U, U, vuRec_XITOP, U, vuRec_ERSADD, vuRec_EATANxz, vuRec_ERSQRT, vuRec_EATAN},
    {U, U, U, U, U, U, U, U, U, U, U, U, U, vuRec_LQD, vuRec_RSQRT, vuRec_ILWR, vuRec_RINIT, U, U, U, U, U, U, U,
     U, U, U, U, vuRec_ELENG, vuRec_ESUM, vuRec_ERCPR, vuRec_EEXP},
    {U, U, U, U, U, U, U, U, U, U, U, U, U, vuRec_SQD, vuRec_WAITQ, vuRec_ISWR, vuRec_RXOR, U, U, U, U, U, U, U,
     U, U, U, U, vuRec_ERLENG, U, vuRec_WAITP, U},
};
}  // namespace

void vuRec_LowerSpecial0(VuRecState& s, int pass) { kSpecial[0][(s.currentWord >> 6) & 31](s, pass); }
void vuRec_LowerSpecial1(VuRecState& s, int pass) { kSpecial[1][(s.currentWord >> 6) & 31](s, pass); }
void vuRec_LowerSpecial2(VuRecState& s, int pass) { kSpecial[2][(s.currentWord >> 6) & 31](s, pass); }
void vuRec_LowerSpecial3(VuRecState& s, int pass) { kSpecial[3][(s.currentWord >> 6) & 31](s, pass); }

namespace {
// Entries 48-53 are the integer operations, with a gap at 51. The last four, 60-63, lead on to the
// special tables, so such a word passes through one more lookup.
constexpr VuRecEmitter kLowerOp[64] = {
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, vuRec_IADD, vuRec_ISUB, vuRec_IADDI, U, vuRec_IAND, vuRec_IOR,
    U, U, U, U, U, U, vuRec_LowerSpecial0, vuRec_LowerSpecial1, vuRec_LowerSpecial2, vuRec_LowerSpecial3,
};
}  // namespace

void vuRec_LowerOP(VuRecState& s, int pass) { kLowerOp[s.currentWord & 63](s, pass); }

namespace {
// Opcodes without a case, such as 0x02, give vuRec_Unknown, so the result is never null.
constexpr VuRecEmitter lower_entry(u32 op) {
    switch (op) {
        case 0x00: return vuRec_LQ;
        case 0x01: return vuRec_SQ;
        case 0x04: return vuRec_ILW;
        case 0x05: return vuRec_ISW;
        case 0x08: return vuRec_IADDIU;
        case 0x09: return vuRec_ISUBIU;
        case 0x10: return vuRec_FCEQ;
        case 0x11: return vuRec_FCSET;
        case 0x12: return vuRec_FCAND;
        case 0x13: return vuRec_FCOR;
        case 0x14: return vuRec_FSEQ;
        case 0x15: return vuRec_FSSET;
        case 0x16: return vuRec_FSAND;
        case 0x17: return vuRec_FSOR;
        case 0x18: return vuRec_FMEQ;
        case 0x1A: return vuRec_FMAND;
        case 0x1B: return vuRec_FMOR;
        case 0x1C: return vuRec_FCGET;
        case 0x20: return vuRec_B;
        case 0x21: return vuRec_BAL;
        case 0x24: return vuRec_JR;
        case 0x25: return vuRec_JALR;
        case 0x28: return vuRec_IBEQ;
        case 0x29: return vuRec_IBNE;
        case 0x2C: return vuRec_IBLTZ;
        case 0x2D: return vuRec_IBGTZ;
        case 0x2E: return vuRec_IBLEZ;
        case 0x2F: return vuRec_IBGEZ;
        case 0x40: return vuRec_LowerOP;
        default: return vuRec_Unknown;
    }
}
}  // namespace

// The shift leaves seven bits, so 0x80000000 gives 0x40 and selects vuRec_LowerOP. That emitter
// and the special ones look further into s.currentWord, not into `word`, so both must be the same
// instruction when the result is called.
VuRecEmitter vuRec_LowerEmitter(u32 word) { return lower_entry(word >> 25); }

}  // namespace qor::vu::rec
