// The MMI lane operations SSE2 can do: parallel add and subtract (wrapping, signed and unsigned saturating),
// compares, halfword maximum and minimum, logic, shifts by an immediate, the interleaves and doubleword
// copies, and the 128-bit HI/LO moves; guest registers in the XMM register cache.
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
void lanes(SimdDescriptor op, bool swapped = false, bool invert = false) {
    if (rd() == 0) return;
    const EmitterRegister a = read(swapped ? rt() : rs()), b = read(swapped ? rs() : rt());
    copy(XMM0, a);
    EmitSimdOp3(op, XMM0, XMM0, b);
    if (invert) {
        EmitSimdOp3(x86::PCMPEQD, XMM1, XMM1, XMM1);
        EmitSimdOp3(x86::PXOR, XMM0, XMM0, XMM1);
    }
    copy(write(rd()), XMM0);
}

// The 0x80000000 lanes that turn unsigned word compares into signed ones.
void sign_bias(EmitterRegister r) {
    EmitSimdOp3(x86::PCMPEQD, r, r, r);
    EmitSimdShiftImm(x86::PSLL.D, r, 31);
}

// Unsigned saturating word add and subtract: the wrapped result, and the lanes that carried or borrowed
// found by a signed compare of biased values.
void unsigned_word(bool add) {
    if (rd() == 0) return;
    copy(XMM0, read(rs()));
    copy(XMM1, read(rt()));
    sign_bias(XMM3);
    EmitSimdRegMove(x86::MOVAPS_PAIR, XMM2, XMM0);
    EmitSimdOp3(add ? x86::PADDD : x86::PSUBD, XMM2, XMM2, XMM1); // the wrapped result
    if (add) {
        // carried where s > sum, unsigned
        EmitSimdOp3(x86::PXOR, XMM0, XMM0, XMM3);
        EmitSimdRegMove(x86::MOVAPS_PAIR, XMM1, XMM2);
        EmitSimdOp3(x86::PXOR, XMM1, XMM1, XMM3);
        EmitSimdOp3(x86::PCMPGTD, XMM0, XMM0, XMM1);
        EmitSimdOp3(x86::POR, XMM0, XMM0, XMM2);
    } else {
        // borrowed where t > s, unsigned
        EmitSimdOp3(x86::PXOR, XMM0, XMM0, XMM3);
        EmitSimdOp3(x86::PXOR, XMM1, XMM1, XMM3);
        EmitSimdOp3(x86::PCMPGTD, XMM1, XMM1, XMM0);
        EmitSimdOp3(x86::PANDN, XMM1, XMM1, XMM2);
        EmitSimdRegMove(x86::MOVAPS_PAIR, XMM0, XMM1);
    }
    copy(write(rd()), XMM0);
}

void shift(const SimdShift& op, u32 count) {
    if (rd() == 0) return;
    copy(XMM0, read(rt()));
    if (count != 0) EmitSimdShiftImm(op, XMM0, static_cast<u8>(count));
    copy(write(rd()), XMM0);
}

// rd = HI or LO, and HI or LO = rs.
void from_hi_lo(const void* from) {
    if (rd() != 0) EmitSimdLoad(MOVUPS, write(rd()), state_op(from, 16));
}
void to_hi_lo(void* to) {
    EmitSimdStore(MOVUPS, state_op(to, 16), read(rs()));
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
void PMFHI() { from_hi_lo(&cpuRegs.hi); }
void PMFLO() { from_hi_lo(&cpuRegs.lo); }
void PMTHI() { to_hi_lo(&cpuRegs.hi); }
void PMTLO() { to_hi_lo(&cpuRegs.lo); }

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
