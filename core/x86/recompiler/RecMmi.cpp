// The MMI lane operations SSE2 to SSE4.1 can do: parallel add and subtract (wrapping, signed and unsigned
// saturating), compares, maximum and minimum, absolute values, logic, shifts by an immediate, the
// interleaves, packs, permutes and doubleword copies, and the 128-bit HI/LO moves; guest registers in the
// XMM register cache.
#include "core/x86/analysis/InstInfo.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/XmmCache.h"

#include "common/emitter/EmitterSimd.h"

using namespace x86;

namespace eerec::ops {
namespace {

EmitterRegister read(u32 r) {
    return _allocXmmReg(r, RegRead);
}
EmitterRegister write(u32 r) {
    return _allocXmmReg(r, RegWrite);
}
void copy(EmitterRegister dst, EmitterRegister src) {
    EmitSimdRegMove(x86::MOVAPS_PAIR, dst, src);
}

// rd = first op second, the operands rs and rt (or rt and rs when swapped).
// The result is made in rd's own register (in place when rd is the first operand, or the second of an
// operation that commutes); only rd as the second operand of one that does not takes a scratch register.
void lanes(SimdDescriptor op, bool swapped = false, bool invert = false) {
    if (rd() == 0) return;
    const EmitterRegister a = read(swapped ? rt() : rs()), b = read(swapped ? rs() : rt());
    const EmitterRegister d = write(rd());
    const bool commutes = (op.bits & simd::Commutative) != 0;
    const bool scratch = d.SameRegister(b) && !d.SameRegister(a) && !commutes;
    const EmitterRegister to = scratch ? XMM0 : d;
    EmitSimdOp3(op, to, a, b);
    if (invert) {
        EmitSimdOp3(x86::PCMPEQD, XMM1, XMM1, XMM1);
        EmitSimdOp3(x86::PXOR, to, to, XMM1);
    }
    if (scratch) copy(d, XMM0);
}

// Whether the word before the current one in the block wrote general register r.
bool written_by_previous_word(u32 r) {
    const u32 index = (g.code_pc - g.start_pc) / 4;
    if (!g.inst_info || g.delay_slot || index == 0 || index > g.inst_count) return false;
    const R5900InstInfo& before = g.inst_info[index];
    for (int k = 0; k < 3; k++)
        if (before.write_type[k] == kRegClassGpr && before.write_reg[k] == r) return true;
    return false;
}

// Unsigned saturating word add and subtract without a carry test: a + min(b, ~a) never wraps and reaches
// all ones exactly where a + b would, and s - min(s, t) is s - t or 0. The complement is taken of the
// operand the word before did not write, so that the one it did (likely ready last) passes two operations.
void unsigned_word(bool add) {
    if (rd() == 0) return;
    const EmitterRegister s = read(rs()), t = read(rt()), d = write(rd());
    if (add) {
        const bool s_late = written_by_previous_word(rs()) && !written_by_previous_word(rt());
        const EmitterRegister a = s_late ? t : s, b = s_late ? s : t;
        EmitSimdOp3(x86::PCMPEQD, XMM0, XMM0, XMM0);
        EmitSimdOp3(x86::PXOR, XMM0, XMM0, a);
        EmitSimdOp3(x86::PMINUD, XMM0, XMM0, b);
        EmitSimdOp3(x86::PADDD, d, a, XMM0);
    } else {
        EmitSimdOp3(x86::PMINUD, XMM0, s, t);
        EmitSimdOp3(x86::PSUBD, d, s, XMM0);
    }
}

void shift(const SimdShift& op, u32 count) {
    if (rd() == 0) return;
    const EmitterRegister t = read(rt()), d = write(rd());
    copy(d, t);
    if (count != 0) EmitSimdShiftImm(op, d, static_cast<u8>(count));
}

// rd = HI or LO, and HI or LO = rs.
void from_hi_lo(u32 from) {
    if (rd() == 0) return;
    const EmitterRegister s = read(from);
    copy(write(rd()), s);
}
void to_hi_lo(u32 to) {
    const EmitterRegister s = read(rs());
    copy(write(to), s);
}

// dst = (a's word i, b's word i, a's word j, b's word j) for the words i and j that pick's low two fields
// name: PSHUFD brings them down in each, PUNPCKLDQ interleaves them.
void words_interleaved(EmitterRegister dst, EmitterRegister a, EmitterRegister b, u8 pick, EmitterRegister temp) {
    EmitSimdOp2Imm(x86::PSHUFD, dst, a, pick);
    EmitSimdOp2Imm(x86::PSHUFD, temp, b, pick);
    EmitSimdOp3(x86::PUNPCKLDQ, dst, dst, temp);
}

// PMULTW, PMULTUW, PMADDW, PMADDUW, PMSUBW: the 64-bit products of words 0 and 2, added to or taken from
// HI:LO's words 0 and 2 as 64-bit values; LO and HI get each result's low and high word sign-extended,
// rd the two results. The signed product is the unsigned one less, in its high word, each operand where
// the other is negative.
void word_multiply(int mode, bool is_unsigned) {
    const EmitterRegister s = read(rs()), t = read(rt());
    EmitterRegister lo = x86::EmptyRegister, hi = x86::EmptyRegister;
    if (mode != 0) {
        lo = read(kXmmLo);
        hi = read(kXmmHi);
    }
    copy(XMM0, s);
    EmitSimdOp3(x86::PMULUDQ, XMM0, XMM0, t);
    if (!is_unsigned) {
        copy(XMM1, s);
        EmitSimdShiftImm(x86::PSRA.D, XMM1, 31);
        EmitSimdOp3(x86::PAND, XMM1, XMM1, t);
        copy(XMM2, t);
        EmitSimdShiftImm(x86::PSRA.D, XMM2, 31);
        EmitSimdOp3(x86::PAND, XMM2, XMM2, s);
        EmitSimdOp3(x86::PADDD, XMM1, XMM1, XMM2);
        EmitSimdShiftImm(x86::PSLL.Q, XMM1, 32);
        EmitSimdOp3(x86::PSUBQ, XMM0, XMM0, XMM1);
    }
    if (mode != 0) {
        words_interleaved(XMM1, lo, hi, 0x08, XMM2);
        if (mode > 0)
            EmitSimdOp3(x86::PADDQ, XMM1, XMM1, XMM0);
        else
            EmitSimdOp3(x86::PSUBQ, XMM1, XMM1, XMM0);
        copy(XMM0, XMM1);
    }
    // XMM0: the two results. Their words with their signs: LO = words 0 and 2, HI = words 1 and 3.
    copy(XMM1, XMM0);
    EmitSimdShiftImm(x86::PSRA.D, XMM1, 31);
    const EmitterRegister new_lo = write(kXmmLo), new_hi = write(kXmmHi);
    words_interleaved(new_lo, XMM0, XMM1, 0x08, XMM2);
    words_interleaved(new_hi, XMM0, XMM1, 0x0D, XMM2);
    if (rd() != 0) copy(write(rd()), XMM0);
}

// PMULTH, PMADDH, PMSUBH: the eight signed halfword products as words, products 0, 1, 4, 5 to LO and 2,
// 3, 6, 7 to HI (or added to or taken from them); rd gets LO word 0, HI word 0, LO word 2, HI word 2.
void halfword_multiply(int mode) {
    const EmitterRegister s = read(rs()), t = read(rt());
    copy(XMM0, s);
    EmitSimdOp3(x86::PMULLW, XMM0, XMM0, t);
    copy(XMM1, s);
    EmitSimdOp3(x86::PMULHW, XMM1, XMM1, t);
    copy(XMM2, XMM0);
    EmitSimdOp3(x86::PUNPCKLWD, XMM0, XMM0, XMM1); // products 0-3
    EmitSimdOp3(x86::PUNPCKHWD, XMM2, XMM2, XMM1); // products 4-7
    copy(XMM1, XMM0);
    EmitSimdOp3(x86::PUNPCKLQDQ, XMM0, XMM0, XMM2); // 0, 1, 4, 5
    EmitSimdOp3(x86::PUNPCKHQDQ, XMM1, XMM1, XMM2); // 2, 3, 6, 7
    if (mode != 0) {
        const EmitterRegister lo = read(kXmmLo), hi = read(kXmmHi);
        if (mode > 0) {
            EmitSimdOp3(x86::PADDD, XMM0, XMM0, lo);
            EmitSimdOp3(x86::PADDD, XMM1, XMM1, hi);
        } else {
            copy(XMM2, lo);
            EmitSimdOp3(x86::PSUBD, XMM2, XMM2, XMM0);
            copy(XMM0, XMM2);
            copy(XMM2, hi);
            EmitSimdOp3(x86::PSUBD, XMM2, XMM2, XMM1);
            copy(XMM1, XMM2);
        }
    }
    copy(write(kXmmLo), XMM0);
    copy(write(kXmmHi), XMM1);
    if (rd() != 0) words_interleaved(write(rd()), XMM0, XMM1, 0x08, XMM2);
}

// PHMADH and PHMSBH: per word i, v = odd product + even product (or odd less even); rd = v, and LO and
// HI take (v, odd product) of the even and the odd words in turn, PHMSBH with the odd product inverted.
// PMADDWD against rs with some halfwords cleared gives the products alone.
void horizontal_multiply(bool subtract) {
    const EmitterRegister s = read(rs()), t = read(rt());
    EmitSimdOp3(x86::PCMPEQD, XMM3, XMM3, XMM3);
    EmitSimdShiftImm(x86::PSLL.D, XMM3, 16); // the odd halfwords
    copy(XMM1, s);
    EmitSimdOp3(x86::PAND, XMM1, XMM1, XMM3);
    EmitSimdOp3(x86::PMADDWD, XMM1, XMM1, t); // odd products
    copy(XMM0, s);
    if (subtract) {
        EmitSimdOp3(x86::PANDN, XMM3, XMM3, XMM0);
        EmitSimdOp3(x86::PMADDWD, XMM3, XMM3, t); // even products
        copy(XMM0, XMM1);
        EmitSimdOp3(x86::PSUBD, XMM0, XMM0, XMM3);
        EmitSimdOp3(x86::PCMPEQD, XMM3, XMM3, XMM3);
        EmitSimdOp3(x86::PXOR, XMM1, XMM1, XMM3);
    } else {
        EmitSimdOp3(x86::PMADDWD, XMM0, XMM0, t); // both products summed
    }
    words_interleaved(write(kXmmLo), XMM0, XMM1, 0x08, XMM2);
    words_interleaved(write(kXmmHi), XMM0, XMM1, 0x0D, XMM2);
    if (rd() != 0) copy(write(rd()), XMM0);
}

// PMFHL: rd from LO and HI in the form sa names; the saturating word form calls the handler.
void from_hi_lo_form() {
    if (sa() == 2) {
        iFlushCall();
        return emit_interpreter_call();
    }
    if (sa() > 4) return;
    const EmitterRegister lo = read(kXmmLo), hi = read(kXmmHi);
    switch (sa()) {
    case 0: // LW: LO 0, HI 0, LO 2, HI 2
        words_interleaved(XMM0, lo, hi, 0x08, XMM1);
        break;
    case 1: // UW: LO 1, HI 1, LO 3, HI 3
        words_interleaved(XMM0, lo, hi, 0x0D, XMM1);
        break;
    case 3: // LH: halfwords LO 0, LO 2, HI 0, HI 2, LO 4, LO 6, HI 4, HI 6
        EmitSimdOp2Imm(x86::PSHUFLW, XMM0, lo, 0x88);
        EmitSimdOp2Imm(x86::PSHUFHW, XMM0, XMM0, 0x88);
        EmitSimdOp2Imm(x86::PSHUFLW, XMM1, hi, 0x88);
        EmitSimdOp2Imm(x86::PSHUFHW, XMM1, XMM1, 0x88);
        words_interleaved(XMM2, XMM0, XMM1, 0x08, XMM3);
        copy(XMM0, XMM2);
        break;
    default: // SH: each word saturated to a halfword, LO 0, LO 1, HI 0, HI 1, LO 2, LO 3, HI 2, HI 3
        copy(XMM0, lo);
        EmitSimdOp3(x86::PACKSSDW, XMM0, XMM0, hi);
        EmitSimdOp2Imm(x86::PSHUFD, XMM0, XMM0, 0xD8);
        break;
    }
    if (rd() != 0) copy(write(rd()), XMM0);
}

// PMTHL LW: LO words 0 and 2 = rs words 0 and 2, HI words 0 and 2 = rs words 1 and 3; the odd words of
// both stay. Other forms do nothing.
void to_hi_lo_form() {
    if (sa() != 0) return;
    const EmitterRegister s = read(rs()), lo = read(kXmmLo), hi = read(kXmmHi);
    EmitSimdOp3(x86::PCMPEQD, XMM2, XMM2, XMM2);
    EmitSimdShiftImm(x86::PSRL.Q, XMM2, 32); // words 0 and 2
    // LO: rs's even words, LO's odd ones.
    copy(XMM0, s);
    EmitSimdOp3(x86::PAND, XMM0, XMM0, XMM2);
    copy(XMM1, XMM2);
    EmitSimdOp3(x86::PANDN, XMM1, XMM1, lo);
    EmitSimdOp3(x86::POR, XMM0, XMM0, XMM1);
    // HI: rs's odd words moved down, HI's odd ones.
    copy(XMM1, s);
    EmitSimdShiftImm(x86::PSRL.Q, XMM1, 32);
    copy(XMM3, XMM2);
    EmitSimdOp3(x86::PANDN, XMM3, XMM3, hi);
    EmitSimdOp3(x86::POR, XMM1, XMM1, XMM3);
    copy(write(kXmmLo), XMM0);
    copy(write(kXmmHi), XMM1);
}

// rd = rt's words in another order, or the halfwords of each of its doublewords in the same order.
void words_permuted(u8 order) {
    if (rd() == 0) return;
    const EmitterRegister t = read(rt()), d = write(rd());
    EmitSimdOp2Imm(x86::PSHUFD, d, t, order);
}
void halfwords_permuted(u8 order) {
    if (rd() == 0) return;
    const EmitterRegister t = read(rt()), d = write(rd());
    EmitSimdOp2Imm(x86::PSHUFLW, d, t, order);
    EmitSimdOp2Imm(x86::PSHUFHW, d, d, order);
}

// The lanes' absolute values, the most negative value's saturated to the largest: the unsigned minimum
// with it (all ones shifted right by one).
void absolute(SimdDescriptor abs, SimdDescriptor unsigned_min, const SimdShift& shift_right) {
    if (rd() == 0) return;
    const EmitterRegister t = read(rt()), d = write(rd());
    EmitSimdOp3(x86::PCMPEQD, XMM0, XMM0, XMM0);
    EmitSimdShiftImm(shift_right, XMM0, 1);
    EmitSimdOp2(abs, d, t);
    EmitSimdOp3(unsigned_min, d, d, XMM0);
}

// PPACW: rt's even words below rs's.
void even_words_packed() {
    if (rd() == 0) return;
    const EmitterRegister s = read(rs()), t = read(rt()), d = write(rd());
    const bool scratch = d.SameRegister(s) && !d.SameRegister(t);
    const EmitterRegister to = scratch ? XMM0 : d;
    EmitSHUFPS(to, t, s, 0x88);
    if (scratch) copy(d, XMM0);
}

// PINTH: rt's lower halfwords interleaved with rs's upper ones; PINTEH: the even halfwords of rt and rs.
void halfwords_interleaved(bool even) {
    if (rd() == 0) return;
    const EmitterRegister s = read(rs()), t = read(rt()), d = write(rd());
    if (even) {
        copy(XMM0, s);
        EmitSimdShiftImm(x86::PSLL.D, XMM0, 16);
        EmitSimdOp3Imm(x86::PBLENDW, d, t, XMM0, 0xAA);
    } else {
        EmitSimdOp2Imm(x86::PSHUFD, XMM0, s, 0xEE);
        EmitSimdOp3(x86::PUNPCKLWD, d, t, XMM0);
    }
}

} // namespace

void PADDUW() { unsigned_word(true); }
void PSUBUW() { unsigned_word(false); }
void PSLLW() { shift(x86::PSLL.D, sa()); }
void PSRLW() { shift(x86::PSRL.D, sa()); }
void PSRAW() { shift(x86::PSRA.D, sa()); }
void PSLLH() { shift(x86::PSLL.W, sa() & 15); }
void PSRLH() { shift(x86::PSRL.W, sa() & 15); }
void PSRAH() { shift(x86::PSRA.W, sa() & 15); }
void PMFHI() { from_hi_lo(kXmmHi); }
void PMFLO() { from_hi_lo(kXmmLo); }
void PMTHI() { to_hi_lo(kXmmHi); }
void PMTLO() { to_hi_lo(kXmmLo); }
void PMULTW() { word_multiply(0, false); }
void PMULTUW() { word_multiply(0, true); }
void PMADDW() { word_multiply(1, false); }
void PMADDUW() { word_multiply(1, true); }
void PMSUBW() { word_multiply(-1, false); }
void PMULTH() { halfword_multiply(0); }
void PMADDH() { halfword_multiply(1); }
void PMSUBH() { halfword_multiply(-1); }
void PHMADH() { horizontal_multiply(false); }
void PHMSBH() { horizontal_multiply(true); }
void PMFHL() { from_hi_lo_form(); }
void PMTHL() { to_hi_lo_form(); }

void PADDW() { lanes(x86::PADDD); }
void PSUBW() { lanes(x86::PSUBD); }
void PADDH() { lanes(x86::PADDW); }
void PSUBH() { lanes(x86::PSUBW); }
void PADDB() { lanes(x86::PADDB); }
void PSUBB() { lanes(x86::PSUBB); }
void PADDSH() { lanes(x86::PADDSW); }
void PSUBSH() { lanes(x86::PSUBSW); }
void PADDSB() { lanes(x86::PADDSB); }
void PSUBSB() { lanes(x86::PSUBSB); }
void PADDUH() { lanes(x86::PADDUSW); }
void PSUBUH() { lanes(x86::PSUBUSW); }
void PADDUB() { lanes(x86::PADDUSB); }
void PSUBUB() { lanes(x86::PSUBUSB); }
void PCGTW() { lanes(x86::PCMPGTD); }
void PCGTH() { lanes(x86::PCMPGTW); }
void PCGTB() { lanes(x86::PCMPGTB); }
void PCEQW() { lanes(x86::PCMPEQD); }
void PCEQH() { lanes(x86::PCMPEQW); }
void PCEQB() { lanes(x86::PCMPEQB); }
void PMAXH() { lanes(x86::PMAXSW); }
void PMINH() { lanes(x86::PMINSW); }
void PMAXW() { lanes(x86::PMAXSD); }
void PMINW() { lanes(x86::PMINSD); }
void PABSW() { absolute(x86::PABSD, x86::PMINUD, x86::PSRL.D); }
void PABSH() { absolute(x86::PABSW, x86::PMINUW, x86::PSRL.W); }
void PPACW() { even_words_packed(); }
void PINTH() { halfwords_interleaved(false); }
void PINTEH() { halfwords_interleaved(true); }
// Each order's fields name the source lane of lanes 0-3.
void PCPYH() { halfwords_permuted(0x00); }
void PEXEH() { halfwords_permuted(0xC6); }
void PREVH() { halfwords_permuted(0x1B); }
void PEXCH() { halfwords_permuted(0xD8); }
void PEXEW() { words_permuted(0xC6); }
void PEXCW() { words_permuted(0xD8); }
void PROT3W() { words_permuted(0xC9); }
void PAND() { lanes(x86::PAND); }
void POR() { lanes(x86::POR); }
void PXOR() { lanes(x86::PXOR); }
void PNOR() { lanes(x86::POR, false, true); }
// The interleaves take rt's lanes first.
void PEXTLW() { lanes(x86::PUNPCKLDQ, true); }
void PEXTUW() { lanes(x86::PUNPCKHDQ, true); }
void PEXTLH() { lanes(x86::PUNPCKLWD, true); }
void PEXTUH() { lanes(x86::PUNPCKHWD, true); }
void PEXTLB() { lanes(x86::PUNPCKLBW, true); }
void PEXTUB() { lanes(x86::PUNPCKHBW, true); }
void PCPYLD() { lanes(x86::PUNPCKLQDQ, true); }
void PCPYUD() { lanes(x86::PUNPCKHQDQ); }

} // namespace eerec::ops
