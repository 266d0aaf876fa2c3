// COP2: the moves between the EE and VU0, the quadword load and store, and the macro instructions, which
// run at once on VU0 (core/vu's macro mode).
#include "core/ee/interpreter/Cop2.h"

#include "common/Console.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/vu/vu_interpreter.h"
#include "core/vu/vu_macro.h"
#include "core/vu_glue/VuExec.h"

#include <cstring>

qor::vu::VuState* eeVu0 = nullptr;

namespace EeInterp {
namespace {
using namespace qor::vu;

constexpr u32 kCop2Interlock = 1;
constexpr u32 kFinishBudget = 0x7FFFFFFF;

bool vu0_running() {
    return (eeVu0->vpu_stat() & kVpuVu0Running) != 0;
}

// A running micro program catches up with the EE before a transfer.
void sync_before_macro() {
    if (!vu0_running()) return;
    ee_interp_scale_cycles();
    const s32 d = static_cast<s32>(static_cast<u32>(cpuRegs.cycle) - static_cast<u32>(eeVu0->cycle));
    if (d >= 0) vu_execute(*eeVu0, static_cast<u32>(d));
}

// The EE waits for the program's end and takes its time.
void wait_micro() {
    if (!vu0_running()) return;
    ee_interp_scale_cycles();
    const u64 c0 = eeVu0->cycle;
    for (int i = 0; i < 64 && vu0_running(); i++) vu_execute(*eeVu0, kFinishBudget);
    cpuRegs.cycle += eeVu0->cycle - c0;
    if (vu0_running()) EeSetNextEventDelta(4);
}

u32 address() {
    return (gpr(Rs()).UL[0] + static_cast<u32>(Imm())) & ~0xFu;
}

void move_from() { // QMFC2
    if (cpuRegs.code & kCop2Interlock) wait_micro();
    if (Rt()) std::memcpy(&cpuRegs.gpr[Rt()], &eeVu0->VF[Rd()], 16);
}
void move_to() { // QMTC2
    if (cpuRegs.code & kCop2Interlock) wait_micro();
    if (Rd()) std::memcpy(&eeVu0->VF[Rd()], &cpuRegs.gpr[Rt()], 16);
}
void control_from() { // CFC2
    if (cpuRegs.code & kCop2Interlock) wait_micro();
    if (!Rt()) return;
    GPR_reg& r = cpuRegs.gpr[Rt()];
    const u32 v = eeVu0->VI[Rd()].u[0];
    if (Rd() == REG_R) {
        r.UL[0] = v & 0x7FFFFF;
        return;
    }
    r.UL[0] = v;
    r.UL[1] = (v & 0x80000000u) ? 0xFFFFFFFFu : 0;
}
void control_to() { // CTC2
    if (cpuRegs.code & kCop2Interlock) wait_micro();
    if (vu0_running()) ee_interp_scale_cycles();
    Cop2WriteControl(Rd(), gpr(Rt()).UL[0], false);
}
// The COP2 condition: VU1 is running.
void branch_on_vu1(bool when_running, bool likely) {
    if (((eeVu0->vpu_stat() & kVpuVu1Running) != 0) == when_running) {
        LogInfo("VU0 Macro Branch");
        return ee_interp_do_branch_any(cpuRegs.pc + (static_cast<u32>(Imm()) << 2));
    }
    if (likely) cpuRegs.pc += 4;
}
} // namespace

void COP2() {
    if (!eeVu0) {
        LogWarning("COP2 without VU0");
        return;
    }
    const u32 fmt = Rs();
    if (fmt & 0x10) {
        vu0_macro_execute(*eeVu0, cpuRegs.code);
        return;
    }
    switch (fmt) {
    case 1: sync_before_macro(); return move_from();
    case 2: sync_before_macro(); return control_from();
    case 5: sync_before_macro(); return move_to();
    case 6: return control_to();
    case 8:
        switch (Rt()) {
        case 0: return branch_on_vu1(false, false); // BC2F
        case 1: return branch_on_vu1(true, false);  // BC2T
        case 2: return branch_on_vu1(false, true);  // BC2FL
        case 3: return branch_on_vu1(true, true);   // BC2TL
        default: return;
        }
    default:
        return;
    }
}

void LQC2() {
    const u128 v = VtlbRead128(address());
    if (eeVu0 && Rt()) std::memcpy(&eeVu0->VF[Rt()], &v, 16);
}

void SQC2() {
    u128 v{0, 0};
    if (eeVu0) std::memcpy(&v, &eeVu0->VF[Rt()], 16);
    VtlbWrite128(address(), v);
}
} // namespace EeInterp
