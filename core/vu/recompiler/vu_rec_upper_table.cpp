// The upper opcode tables: one emitter per opcode, each naming its generic emitter, operand form, kind
// and the operands it clamps.

#include "common/Console.h"
#include "core/vu/recompiler/vu_rec_upper.h"

namespace qor::vu::rec {

namespace {
// Clamp set for an instruction whose clamping depends on its destination mask: Ft and Fs (1 + 2)
// when all four fields are written, the given set otherwise. SUBbc to xyzw thus gets 3 and SUBbc
// to x alone gets 0, while MULbc to x still clamps Fs through its 2.
int full3_else(const VuRecState& s, int otherwise) { return dest_of(s.currentWord) == 15 ? 3 : otherwise; }

// The clamps argument is pasted into the body as an expression, so it may use s and is worked out
// again on each call from currentWord.
#define QOR_ARITH(name, form, kind, acc, clamps)                                                   \
    void vuRec_##name(VuRecState& s, int pass) {                                                  \
        vuRec_FmacArith(s, pass, FmacForm::form, FmacKind::kind, acc, clamps);                    \
    }
#define QOR_MADD(name, form, clamps) \
    void vuRec_##name(VuRecState& s, int pass) { vuRec_FmacMadd(s, pass, FmacForm::form, clamps); }
#define QOR_MSUB(name, form, clamps) \
    void vuRec_##name(VuRecState& s, int pass) { vuRec_FmacMsub(s, pass, FmacForm::form, clamps); }
// The accumulator forms of both MADD and MSUB come from this one macro, with subtract picking
// between them.
#define QOR_MADDA(name, form, subtract, clamps) \
    void vuRec_##name(VuRecState& s, int pass) { vuRec_FmacMaddAcc(s, pass, FmacForm::form, subtract, clamps); }

// Opcodes that differ only in their broadcast field share one emitter where they can. MADDw and
// MULAw stand apart because their clamp sets differ: MADDw clamps all three operands (7) when
// isCop2 is set, and MULAw adds Ft when all four fields are written. ADDi alone uses AddFix.
QOR_ARITH(ADDbc, Broadcast, Add, false, 0)
QOR_ARITH(SUBbc, Broadcast, Sub, false, full3_else(s, 0))
QOR_MADD(MADDbc, Broadcast, 2)
QOR_MADD(MADDw, Broadcast, s.isCop2 ? 7 : 2)
QOR_MSUB(MSUBbc, Broadcast, 0)
QOR_ARITH(MAXbc, Broadcast, Max, false, 0)
QOR_ARITH(MINIbc, Broadcast, Min, false, 0)
QOR_ARITH(MULbc, Broadcast, Mul, false, full3_else(s, 2))
QOR_ARITH(MULq, Q, Mul, false, full3_else(s, 2))
QOR_ARITH(MAXi, I, Max, false, 0)
QOR_ARITH(MULi, I, Mul, false, full3_else(s, 2))
QOR_ARITH(MINIi, I, Min, false, 0)
QOR_ARITH(ADDq, Q, Add, false, 0)
QOR_MADD(MADDq, Q, 0)
QOR_ARITH(ADDi, I, AddFix, false, 0)
QOR_MADD(MADDi, I, 0)
QOR_ARITH(SUBq, Q, Sub, false, full3_else(s, 0))
QOR_MSUB(MSUBq, Q, 0)
QOR_ARITH(SUBi, I, Sub, false, full3_else(s, 0))
QOR_MSUB(MSUBi, I, 0)
QOR_ARITH(ADD, Register, Add, false, 0)
QOR_MADD(MADD, Register, 0)
QOR_ARITH(MUL, Register, Mul, false, full3_else(s, 2))
QOR_ARITH(MAX, Register, Max, false, 0)
QOR_ARITH(SUB, Register, Sub, false, full3_else(s, 0))
QOR_MSUB(MSUB, Register, s.isCop2 ? 2 : 0)
QOR_ARITH(MINI, Register, Min, false, 0)
QOR_ARITH(ADDAbc, Broadcast, Add, true, 0)
QOR_ARITH(SUBAbc, Broadcast, Sub, true, 0)
QOR_MADDA(MADDAbc, Broadcast, false, 2)
QOR_MADDA(MSUBAbc, Broadcast, true, 0)
QOR_ARITH(MULAbc, Broadcast, Mul, true, 2)
QOR_ARITH(MULAw, Broadcast, Mul, true, full3_else(s, 2))
QOR_ARITH(MULAq, Q, Mul, true, 0)
QOR_ARITH(MULAi, I, Mul, true, 0)
QOR_ARITH(ADDAq, Q, Add, true, 0)
QOR_MADDA(MADDAq, Q, false, 0)
QOR_ARITH(ADDAi, I, Add, true, 0)
QOR_MADDA(MADDAi, I, false, 0)
QOR_ARITH(SUBAq, Q, Sub, true, 0)
QOR_MADDA(MSUBAq, Q, true, 0)
QOR_ARITH(SUBAi, I, Sub, true, 0)
QOR_MADDA(MSUBAi, I, true, 0)
QOR_ARITH(ADDA, Register, Add, true, 0)
QOR_MADDA(MADDA, Register, false, 0)
QOR_ARITH(MULA, Register, Mul, true, 0)
QOR_ARITH(SUBA, Register, Sub, true, 0)
QOR_MADDA(MSUBA, Register, true, 0)

#undef QOR_ARITH
#undef QOR_MADD
#undef QOR_MSUB
#undef QOR_MADDA

void vuRec_ITOF0(VuRecState& s, int pass) { vuRec_ItofScaled(s, pass, 0); }
// The last argument is a scale index, not a count of fraction bits: ITOF4 passes 1, and the 12 and
// 15 forms pass 2 and 3.
void vuRec_ITOF4(VuRecState& s, int pass) { vuRec_ItofScaled(s, pass, 1); }
void vuRec_ITOF12(VuRecState& s, int pass) { vuRec_ItofScaled(s, pass, 2); }
void vuRec_ITOF15(VuRecState& s, int pass) { vuRec_ItofScaled(s, pass, 3); }
void vuRec_FTOI0(VuRecState& s, int pass) { vuRec_FtoiScaled(s, pass, 0); }
void vuRec_FTOI4(VuRecState& s, int pass) { vuRec_FtoiScaled(s, pass, 1); }
void vuRec_FTOI12(VuRecState& s, int pass) { vuRec_FtoiScaled(s, pass, 2); }
void vuRec_FTOI15(VuRecState& s, int pass) { vuRec_FtoiScaled(s, pass, 3); }
void vuRec_NOP(VuRecState&, int) {}

// The low six bits are 60 and bits 6-10 are 12, past the twelve special entries, so this word
// looks up vuRec_Unknown, which lets it through without a mark or a message.
constexpr u32 kSilentUnknownWord = 0x8000033C;

// Entries 60-63 go through the special tables.
constexpr VuRecEmitter kUpperTable[60] = {
    vuRec_ADDbc,  vuRec_ADDbc,  vuRec_ADDbc,  vuRec_ADDbc,  vuRec_SUBbc,   vuRec_SUBbc,  vuRec_SUBbc,  vuRec_SUBbc,
    vuRec_MADDbc, vuRec_MADDbc, vuRec_MADDbc, vuRec_MADDw,  vuRec_MSUBbc,  vuRec_MSUBbc, vuRec_MSUBbc, vuRec_MSUBbc,
    vuRec_MAXbc,  vuRec_MAXbc,  vuRec_MAXbc,  vuRec_MAXbc,  vuRec_MINIbc,  vuRec_MINIbc, vuRec_MINIbc, vuRec_MINIbc,
    vuRec_MULbc,  vuRec_MULbc,  vuRec_MULbc,  vuRec_MULbc,  vuRec_MULq,    vuRec_MAXi,   vuRec_MULi,   vuRec_MINIi,
    vuRec_ADDq,   vuRec_MADDq,  vuRec_ADDi,   vuRec_MADDi,  vuRec_SUBq,    vuRec_MSUBq,  vuRec_SUBi,   vuRec_MSUBi,
    vuRec_ADD,    vuRec_MADD,   vuRec_MUL,    vuRec_MAX,    vuRec_SUB,     vuRec_MSUB,   vuRec_OPMSUB, vuRec_MINI,
    vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown,
    vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown, vuRec_Unknown,
};

// Special entries 0-11 per bc; 12-31 are unknown.
constexpr VuRecEmitter kUpperSpecial[4][12] = {
    {vuRec_ADDAbc, vuRec_SUBAbc, vuRec_MADDAbc, vuRec_MSUBAbc, vuRec_ITOF0, vuRec_FTOI0, vuRec_MULAbc, vuRec_MULAq,
     vuRec_ADDAq, vuRec_SUBAq, vuRec_ADDA, vuRec_SUBA},
    {vuRec_ADDAbc, vuRec_SUBAbc, vuRec_MADDAbc, vuRec_MSUBAbc, vuRec_ITOF4, vuRec_FTOI4, vuRec_MULAbc, vuRec_ABS,
     vuRec_MADDAq, vuRec_MSUBAq, vuRec_MADDA, vuRec_MSUBA},
    {vuRec_ADDAbc, vuRec_SUBAbc, vuRec_MADDAbc, vuRec_MSUBAbc, vuRec_ITOF12, vuRec_FTOI12, vuRec_MULAbc, vuRec_MULAi,
     vuRec_ADDAi, vuRec_SUBAi, vuRec_MULA, vuRec_OPMULA},
    {vuRec_ADDAbc, vuRec_SUBAbc, vuRec_MADDAbc, vuRec_MSUBAbc, vuRec_ITOF15, vuRec_FTOI15, vuRec_MULAw, vuRec_CLIP,
     vuRec_MADDAi, vuRec_MSUBAi, vuRec_Unknown, vuRec_NOP},
};
}  // namespace

// Adds no host code for the opcode: the analysis pass marks the instruction as bad and the emit
// pass logs it, so the message comes when the block is compiled, not each time it runs.
void vuRec_Unknown(VuRecState& s, int pass) {
    if (s.currentWord == kSilentUnknownWord) return;
    if (pass == kPassAnalyse) currentInfo(s).badOpcode = true;
    // curPC counts 32-bit words, so it is scaled to bytes and rounded down to the 8-byte pair:
    // word 5 is byte 20 and is logged as 0010.
    if (pass == kPassEmit)
        LogDevWarning("VU%d recompiler: Unknown Micro VU opcode called (%x) [%04x]\n", int(s.vuIndex), s.currentWord,
                      (s.prog.ctx.curPC * 4) & ~7u);
}

// With 61 in the low six bits and 7 in bits 6-10 the lookup reads kUpperSpecial[1][7], which is
// vuRec_ABS.
VuRecEmitter vuRec_UpperEmitter(u32 word) {
    const u32 op = word & 63;
    if (op < 60) return kUpperTable[op];
    const u32 index = (word >> 6) & 31;
    // The index can reach 31 but a row holds 12 entries, so the test keeps the read inside the
    // table.
    return index < 12 ? kUpperSpecial[op - 60][index] : vuRec_Unknown;
}

}  // namespace qor::vu::rec
