/*
 * Emits a call from generated code to a host function, saving around it just those caller-saved
 * registers the allocator reports as in use, so cached VF and VI values survive.
 */
#include "core/vu/recompiler/vu_rec_host_call.h"

#include <vector>

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
constexpr int kCallerSavedGprs[] = {0, 1, 2, 8, 9, 10, 11};
constexpr int kCallerSavedXmms = 6;
constexpr s32 kShadowArea = 32;
}  // namespace

void emitHostCall(const VuRegAllocator& regs, const void* function) {
    std::vector<int> gprs, xmms;
    for (int n : kCallerSavedGprs) {
        const GprSlot& g = regs.gprSlot(n);
        if (g.usable && (g.viReg >= 0 || g.needed)) gprs.push_back(n);
    }
    for (int n = 0; n < kCallerSavedXmms; n++)
        if (regs.xmmSlot(n).vfReg >= 0 || regs.xmmSlot(n).needed) xmms.push_back(n);
    for (int n : gprs) EmitPushReg(MakeReg(8, n));
    // Pushes and frame must total a multiple of 16, or the MOVAPS stores fault: 3 pushes (24) and
    // 2 XMMs give 32 + 32 + 8 = 72, in total 96.
    const s32 frame = kShadowArea + 16 * s32(xmms.size()) + (gprs.size() % 2 ? 8 : 0);
    EmitAluRegImm(SUB, RSP, frame);
    for (size_t i = 0; i < xmms.size(); i++)
        EmitSimdStore(MOVAPS, MakeMemory(MakeRegDispOperand(RSP, kShadowArea + 16 * s32(i)), 16), XMM(xmms[i]));
    EmitCallRegArgs(function);
    for (size_t i = xmms.size(); i-- > 0;)
        EmitSimdLoad(MOVAPS, XMM(xmms[i]), MakeMemory(MakeRegDispOperand(RSP, kShadowArea + 16 * s32(i)), 16));
    EmitAluRegImm(ADD, RSP, frame);
    // Pops mirror the pushes; a saved RAX would overwrite the function's result.
    for (size_t i = gprs.size(); i-- > 0;) EmitPopReg(MakeReg(8, gprs[i]));
}

}  // namespace qor::vu::rec
