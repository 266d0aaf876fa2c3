// The MMI lane operations that SSE2 has one instruction for: parallel add and subtract (wrapping and
// saturating), compares, halfword maximum and minimum, logic, and the interleaves and doubleword copies.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"

#include "common/emitter/EmitterSimd.h"

using namespace x86;

namespace eerec::ops {
namespace {

// rd = first op second, the operands rs and rt (or rt and rs when swapped).
void lanes(SimdDescriptor op, bool swapped = false, bool invert = false) {
    if (rd() == 0) return;
    EmitSimdLoad(MOVUPS, XMM0, gpr_op(swapped ? rt() : rs(), 16));
    EmitSimdLoad(MOVUPS, XMM1, gpr_op(swapped ? rs() : rt(), 16));
    EmitSimdOp3(op, XMM0, XMM0, XMM1);
    if (invert) {
        EmitSimdOp3(x86::PCMPEQD, XMM1, XMM1, XMM1);
        EmitSimdOp3(x86::PXOR, XMM0, XMM0, XMM1);
    }
    EmitSimdStore(MOVUPS, gpr_op(rd(), 16), XMM0);
}

} // namespace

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
