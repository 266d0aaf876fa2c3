// The elementary-function instructions (VU1 only; NOPs on VU0). Their results come from the shared EFU
// code that the interpreters use, called from the generated code, so every engine gives the console's
// last-place results; the result goes into the P instance the pipeline chose.

#include <algorithm>

#include "common/VuElementaryFunctions.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_analysis.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_host_call.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
using vu_efu::Function;

struct EfuInfo {
    Function function;
    bool vector;  // the dest mask names the fields read, else the one field fsf
    u8 latency;
};

// The function in bits 0-3 of the call's second argument, fsf in bits 4-5.
QOR_VU_REC_HOST_ABI u32 vuRecEfuEvaluate(const u32* fields, u32 selector) {
    const u32 fs[4] = {fields[0], fields[1], fields[2], fields[3]};
    return vu_efu::evaluate(Function(selector & 15), fs, (selector >> 4) & 3);
}

void analyse(VuRecState& s, const EfuInfo& e) {
    const u32 w = s.currentWord;
    InstructionInfo& info = currentInfo(s);
    if (s.vuIndex == 0) {
        info.lower.isNop = true;
        return;
    }
    analyseReadVf(s, fs_of(w), e.vector ? dest_of(w) : 8u >> fsf_of(w), info.lower.vfRead[0]);
    s.prog.ctx.scratch.p = e.latency;
    // An EFU instruction may start one cycle before the previous P result is ready.
    const int previous = int(s.prog.ctx.block.pState.p) - 1;
    info.stall = u8(std::max<int>(info.stall, std::max(previous, 0)));
}

void emit(VuRecState& s, const EfuInfo& e) {
    const u32 w = s.currentWord;
    VuRegAllocator& regs = *s.regAlloc;
    const EmitterRegister f = regs.allocXmm(s32(fs_of(w)));
    EmitSimdStore(MOVAPS, MakeAbsoluteOperand(s.efuOperand, 16), f);
    regs.clearNeeded(f);
    // The arguments go into rcx and rdx, which may cache VI registers: those are written back first.
    regs.flushCallerSaved(false);
    EmitLoadAddress(RCX, s.efuOperand);
    EmitMovRegImm(EDX, s64(u32(e.function) | fsf_of(w) << 4));
    emitHostCall(regs, reinterpret_cast<const void*>(&vuRecEfuEvaluate));
    const EmitterRegister pq = XMM(kPqRegister), t = regs.allocXmm(-1);
    EmitMOVQFromGpr(t, EAX);
    EmitINSERTPS(pq, pq, t, u8((2 + currentInfo(s).pWriteSlot) << 4));
    regs.clearNeeded(t);
}

void efu(VuRecState& s, int pass, const EfuInfo& e) {
    if (pass == kPassAnalyse) analyse(s, e);
    if (pass == kPassEmit && s.vuIndex != 0) emit(s, e);
}
}  // namespace

#define QOR_EFU(name, function, vector, latency) \
    void vuRec_##name(VuRecState& s, int pass) { efu(s, pass, {Function::function, vector, latency}); }
QOR_EFU(ESADD, Esadd, true, 11)
QOR_EFU(ERSADD, Ersadd, true, 18)
QOR_EFU(ELENG, Eleng, true, 18)
QOR_EFU(ERLENG, Erleng, true, 24)
QOR_EFU(EATANxy, Eatanxy, true, 54)
QOR_EFU(EATANxz, Eatanxz, true, 54)
QOR_EFU(ESUM, Esum, true, 12)
QOR_EFU(ESQRT, Esqrt, false, 12)
QOR_EFU(ERSQRT, Ersqrt, false, 18)
QOR_EFU(ERCPR, Ercpr, false, 12)
QOR_EFU(ESIN, Esin, false, 29)
QOR_EFU(EATAN, Eatan, false, 54)
QOR_EFU(EEXP, Eexp, false, 44)
#undef QOR_EFU

}  // namespace qor::vu::rec
