// The multimedia instructions on the 128-bit registers and the two HI/LO pipelines. The lane rules are the
// ones the recompiled code uses (kiro_ops.h), so that both roads give the console's results.
#include "core/ee/interpreter/R5900Handlers.h"
#include "sdk/r5900/kiro_ops.h"

#include <cstring>

namespace EeInterp {
namespace {
using kiro_guest::HiLo128;
using kiro_guest::Reg128;

// Returns a copy, so a result can be written to rd even when rd is also a source.
Reg128 reg(u32 r) {
    Reg128 v;
    std::memcpy(&v, &cpuRegs.gpr[r], sizeof v);
    return v;
}
Reg128 rs() { return reg(Rs()); }
Reg128 rt() { return reg(Rt()); }
// Writes all 128 bits, where set64 writes only the low doubleword. Register 0 is skipped so that
// it keeps reading as zero.
void set_rd(const Reg128& v) {
    if (Rd()) std::memcpy(&cpuRegs.gpr[Rd()], &v, sizeof v);
}
// LO and HI are each 128 bits wide: pipeline 0 owns the low doubleword and pipeline 1 the high
// one. The copy carries both.
HiLo128 hilo() {
    HiLo128 h;
    std::memcpy(&h.lo, &cpuRegs.lo, 16);
    std::memcpy(&h.hi, &cpuRegs.hi, 16);
    return h;
}
void set_hilo(const HiLo128& h) {
    std::memcpy(&cpuRegs.lo, &h.lo, 16);
    std::memcpy(&cpuRegs.hi, &h.hi, 16);
}
// Replaces one pipeline's HI and LO and leaves the other's results standing.
void set_pipe(kiro_guest::HiLo r, int pipe) {
    cpuRegs.lo.SD[pipe] = r.lo;
    cpuRegs.hi.SD[pipe] = r.hi;
}
u32 rs32() { return cpuRegs.gpr[Rs()].UL[0]; }
u32 rt32() { return cpuRegs.gpr[Rt()].UL[0]; }
} // namespace

// Pairs each handler with the lane function that does its work. It holds only the instructions
// that turn rs and rt into rd and touch nothing else; a name added here must also be in
// EE_MMI_HANDLERS to be declared.
#define EE_MMI_LANES(X)                                                                                        \
    X(PADDW, paddw) X(PSUBW, psubw) X(PADDH, paddh) X(PSUBH, psubh) X(PADDB, paddb) X(PSUBB, psubb)             \
    X(PADDSW, paddsw) X(PSUBSW, psubsw) X(PADDSH, paddsh) X(PSUBSH, psubsh) X(PADDSB, paddsb) X(PSUBSB, psubsb) \
    X(PADDUW, padduw) X(PSUBUW, psubuw) X(PADDUH, padduh) X(PSUBUH, psubuh) X(PADDUB, paddub) X(PSUBUB, psubub) \
    X(PCGTW, pcgtw) X(PCGTH, pcgth) X(PCGTB, pcgtb) X(PCEQW, pceqw) X(PCEQH, pceqh) X(PCEQB, pceqb)             \
    X(PMAXW, pmaxw) X(PMAXH, pmaxh) X(PMINW, pminw) X(PMINH, pminh) X(PABSW, pabsw) X(PABSH, pabsh)             \
    X(PADSBH, padsbh) X(PAND, pand) X(POR, por) X(PXOR, pxor) X(PNOR, pnor) X(PEXTLW, pextlw) X(PEXTUW, pextuw) \
    X(PEXTLH, pextlh) X(PEXTUH, pextuh) X(PEXTLB, pextlb) X(PEXTUB, pextub) X(PPACW, ppacw) X(PPACH, ppach)     \
    X(PPACB, ppacb) X(PINTH, pinth) X(PINTEH, pinteh) X(PCPYLD, pcpyld) X(PCPYUD, pcpyud) X(PCPYH, pcpyh)       \
    X(PEXEH, pexeh) X(PREVH, prevh) X(PEXCH, pexch) X(PEXEW, pexew) X(PEXCW, pexcw) X(PROT3W, prot3w)           \
    X(PSLLVW, psllvw) X(PSRLVW, psrlvw) X(PSRAVW, psravw) X(PEXT5, pext5) X(PPAC5, ppac5)
// The pair PADDW, paddw becomes a handler that calls set_rd(kiro_guest::paddw(rs(), rt())).
#define EE_MMI_LANE_HANDLER(name, fn) \
    void name() { set_rd(kiro_guest::fn(rs(), rt())); }
EE_MMI_LANES(EE_MMI_LANE_HANDLER)
#undef EE_MMI_LANE_HANDLER
#undef EE_MMI_LANES

void PSLLH() { set_rd(kiro_guest::psllh(rt(), Sa() & 15)); }
// A halfword lane has 16 bits, so only four bits of sa count and 17 shifts by 1. The word shifts
// below use all five bits and need no mask.
void PSRLH() { set_rd(kiro_guest::psrlh(rt(), Sa() & 15)); }
void PSRAH() { set_rd(kiro_guest::psrah(rt(), Sa() & 15)); }
void PSLLW() { set_rd(kiro_guest::psllw(rt(), Sa())); }
void PSRLW() { set_rd(kiro_guest::psrlw(rt(), Sa())); }
void PSRAW() { set_rd(kiro_guest::psraw(rt(), Sa())); }

// Only w0 and w1 are written; w2 and w3 of rd stay.
void PLZCW() {
    // The words are written directly and not through set_rd, so register 0 has to be turned away
    // here.
    if (!Rd()) return;
    const Reg128 v = kiro_guest::plzcw(rs());
    cpuRegs.gpr[Rd()].UL[0] = v.uw[0];
    cpuRegs.gpr[Rd()].UL[1] = v.uw[1];
}
// The shift amount comes from the SA register, not from the instruction, so MTSA, MTSAB or MTSAH
// has to set it beforehand.
void QFSRV() { set_rd(kiro_guest::qfsrv(rs(), rt(), cpuRegs.sa)); }

// Moves the HI of both pipelines at once; MFHI1 takes only the upper one.
void PMFHI() {
    Reg128 v;
    std::memcpy(&v, &cpuRegs.hi, 16);
    set_rd(v);
}
void PMFLO() {
    Reg128 v;
    std::memcpy(&v, &cpuRegs.lo, 16);
    set_rd(v);
}
// The destination is HI, not a general register, so there is no check for register 0; as a source
// it simply supplies zero.
void PMTHI() { std::memcpy(&cpuRegs.hi, &cpuRegs.gpr[Rs()], 16); }
void PMTLO() { std::memcpy(&cpuRegs.lo, &cpuRegs.gpr[Rs()], 16); }
// Pipeline 1's upper doubleword lands in the low doubleword of rd, and the upper half of rd stays.
void MFHI1() { set64(Rd(), cpuRegs.hi.UD[1]); }
void MFLO1() { set64(Rd(), cpuRegs.lo.UD[1]); }
void MTHI1() { cpuRegs.hi.UD[1] = cpuRegs.gpr[Rs()].UD[0]; }
void MTLO1() { cpuRegs.lo.UD[1] = cpuRegs.gpr[Rs()].UD[0]; }

// Other sa values have no form and change nothing.
void PMFHL() {
    if (Sa() > 4) return;
    const HiLo128 h = hilo();
    set_rd(kiro_guest::pmfhl(h.lo, h.hi, static_cast<int>(Sa())));
}
// The words of rs are dealt out in turn: 1, 2, 3, 4 put 1 and 3 into words 0 and 2 of LO, and 2
// and 4 into words 0 and 2 of HI. Words 1 and 3 of both stay.
void PMTHL() {
    if (Sa() != 0) return;
    const GPR_reg& s = cpuRegs.gpr[Rs()];
    cpuRegs.lo.UL[0] = s.UL[0];
    cpuRegs.hi.UL[0] = s.UL[1];
    cpuRegs.lo.UL[2] = s.UL[2];
    cpuRegs.hi.UL[2] = s.UL[3];
}

// The same product as MULT, but kept in pipeline 1, so a result waiting in pipeline 0 survives.
void MULT1() {
    const auto r = kiro_guest::mult(rs32(), rt32());
    set_pipe(r, 1);
    set64(Rd(), static_cast<u64>(r.lo));
}
void MULTU1() {
    const auto r = kiro_guest::multu(rs32(), rt32());
    set_pipe(r, 1);
    set64(Rd(), static_cast<u64>(r.lo));
}
void DIV1() { set_pipe(kiro_guest::div(rs32(), rt32()), 1); }
void DIVU1() { set_pipe(kiro_guest::divu(rs32(), rt32()), 1); }

namespace {
// HI and LO of the chosen pipeline are the running sum: with LO 10 and HI 0, multiplying 3 by 4
// leaves 22 in LO and in rd.
void madd(int pipe, bool is_unsigned) {
    const s64 lo = cpuRegs.lo.SD[pipe], hi = cpuRegs.hi.SD[pipe];
    const auto r = is_unsigned ? kiro_guest::maddu(lo, hi, rs32(), rt32()) : kiro_guest::madd(lo, hi, rs32(), rt32());
    set_pipe(r, pipe);
    set64(Rd(), static_cast<u64>(r.lo));
}
// The callers pass mode 0 for a plain product, 1 to add it to HI/LO and -1 to subtract it. rd is
// built from the new HI/LO, not the old.
void pmultw(int mode, bool is_unsigned) {
    const HiLo128 r = kiro_guest::pmultw(rs(), rt(), mode, hilo(), is_unsigned);
    set_hilo(r);
    set_rd(kiro_guest::pmultw_rd(r));
}
// Uses the same modes as pmultw, but the helper hands back the value for rd separately through d.
void pmulth(int mode) {
    Reg128 d;
    const HiLo128 r = kiro_guest::pmulth(rs(), rt(), mode, hilo(), d);
    set_hilo(r);
    set_rd(d);
}
// Takes no old HI/LO, so each call starts afresh and does not accumulate.
void phmadh(bool subtract) {
    Reg128 d;
    const HiLo128 r = kiro_guest::phmadh(rs(), rt(), subtract, d);
    set_hilo(r);
    set_rd(d);
}
} // namespace
void MADD() { madd(0, false); }
void MADDU() { madd(0, true); }
void MADD1() { madd(1, false); }
void MADDU1() { madd(1, true); }
void PMULTW() { pmultw(0, false); }
void PMULTUW() { pmultw(0, true); }
void PMADDW() { pmultw(1, false); }
void PMADDUW() { pmultw(1, true); }
void PMSUBW() { pmultw(-1, false); }
void PMULTH() { pmulth(0); }
void PMADDH() { pmulth(1); }
void PMSUBH() { pmulth(-1); }
void PHMADH() { phmadh(false); }
void PHMSBH() { phmadh(true); }
// The divisions leave their results in HI and LO only; rd is not written.
void PDIVW() { set_hilo(kiro_guest::pdivw(rs(), rt(), hilo(), false)); }
void PDIVUW() { set_hilo(kiro_guest::pdivw(rs(), rt(), hilo(), true)); }
void PDIVBW() { set_hilo(kiro_guest::pdivbw(rs(), rt())); }
} // namespace EeInterp
