// COP2 on the recompiler: the services the VU recompiler's COP2 macro recompiler asks of this one, the
// EE-core routines its code calls to run VU0 (on the VU interpreter, as the rest of this core does), and
// VU0's recompiler state for macro mode.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/Recompiler.h"
#include "core/x86/recompiler/XmmCache.h"

#include "core/ee/interpreter/Cop2.h"
#include "core/vu/recompiler/vu_rec_macro.h"
#include "core/vu/recompiler/vu_rec_unit.h"
#include "core/vu/vu_interpreter.h"
#include "core/vu/vu_macro.h"
#include "core/x86/analysis/InstInfo.h"

#include <algorithm>

namespace eerec {
namespace {
using namespace qor::vu;

// A micro program is run at most this long for one wait, so that one that never ends cannot hang the EE.
constexpr u32 kFinishBudget = 3'000'000;
// The least a catch-up runs VU0 unless the EE waits on an interlock.
constexpr u32 kMinimumBlock = 16;

u8 interlock_marker = 0;

bool running(u32 bit) {
    return (eeVu0->vpu_stat() & bit) != 0;
}

void run_to_end(VuState& vu, u32 bit) {
    for (u32 spent = 0; running(bit) && spent < kFinishBudget;) {
        vu.run_flags &= ~2u;
        spent += vu_execute(vu, kFinishBudget - spent) + 1;
    }
}

// The EE's time never goes back: it takes VU0's when VU0 has gone past it.
void take_vu0_time() {
    cpuRegs.cycle = std::max(cpuRegs.cycle, eeVu0->cycle);
}

void finish_micro() {
    if (!running(kVpuVu0Running)) return;
    run_to_end(*eeVu0, kVpuVu0Running);
    take_vu0_time();
}

// An interlocked move into VU0 waits until its program has passed an M bit or ended: VU0 runs on to there
// (however far the EE is ahead), and again while the EE is still ahead and no M bit has been passed.
void wait_micro() {
    if (!running(kVpuVu0Running)) return;
    VuState& vu = *eeVu0;
    if ((vu.run_flags & 2) && cpuRegs.cycle <= vu.cycle) return take_vu0_time();
    u32 spent = 0;
    do {
        spent += vu_execute(vu, kFinishBudget - spent) + 1;
    } while (running(kVpuVu0Running) && !(vu.run_flags & 2) && cpuRegs.cycle > vu.cycle && spent < kFinishBudget);
    take_vu0_time();
}

void execute_block(int interlocked) {
    if (!running(kVpuVu0Running) || cpuRegs.cycle <= eeVu0->cycle) return;
    const u64 behind = cpuRegs.cycle - eeVu0->cycle;
    const u64 least = interlocked ? 1 : kMinimumBlock;
    vu_execute(*eeVu0, static_cast<u32>(std::clamp<u64>(behind, least, kFinishBudget)));
}

void call_micro(u32 word) {
    vu0_macro_execute(*eeVu0, word);
}

void reset_unit_regs(int unit) {
    const u32 half = unit ? 0xFF00u : 0xFFu;
    eeVu0->VI[REG_VPU_STAT].u[0] &= ~half;
    eeVu0->VI[REG_FBRST].u[0] &= ~half;
}

void finish_vu1() {
    VuState& vu1 = *eeVu0->other;
    const u64 c0 = vu1.cycle;
    run_to_end(vu1, kVpuVu1Running);
    cpuRegs.cycle += vu1.cycle - c0;
}

// This core has no VU1 of its own running beside the EE: a program started here runs to its end at once.
void start_vu1(u32 address) {
    VuState& vu1 = *eeVu0->other;
    vu1.VI[REG_TPC].u[0] = address & 0x7FF;
    vu1.start_pc = vu1.VI[REG_TPC].u[0] * 8;
    eeVu0->VI[REG_VPU_STAT].u[0] |= kVpuVu1Running;
    run_to_end(vu1, kVpuVu1Running);
}

u32 instruction_word() {
    return g.code;
}

u16 analysis_flags() {
    if (!g.inst_info) return 0;
    const u32 index = (g.code_pc - g.start_pc) / 4;
    return index < g.inst_count ? g.inst_info[index + 1].info : 0;
}

void flush_for_call() {
    iFlushCall();
}

u32 scaled_cycles() {
    return scaled_block_cycles_clear();
}

// Generated code addresses VU0's recompiler state directly: it lies in static storage, in reach of the
// base register like the EE's own record.
struct MacroMode {
    qor::vu::rec::EeRecServices services;
    qor::vu::rec::VuRecState vu0;
    VuState* bound = nullptr;
};

MacroMode& macro_mode() {
    static MacroMode m;
    return m;
}

// VU0's state is bound again whenever the machine's VU0 record has moved, and the options are read at
// every compile.
bool bind_macro_mode() {
    if (!eeVu0) return false;
    MacroMode& m = macro_mode();
    qor::vu::rec::EeRecServices& s = m.services;
    s.instructionWord = instruction_word;
    s.analysisFlags = analysis_flags;
    s.flushForCall = flush_for_call;
    s.scaledBlockCycles = scaled_cycles;
    s.eeCycle = &cpuRegs.cycle;
    s.gprs = reinterpret_cast<u8*>(&cpuRegs.gpr[0]);
    s.interlockMarker = &interlock_marker;
    s.flagHack = eeRecOptions.vu_flag_hack;
    s.syncHack = eeRecOptions.full_vu0_sync;
    s.emitQuadLoad = ops::lqc2_access;
    s.emitQuadStore = ops::sqc2_access;
    s.finishMicro = reinterpret_cast<const void*>(&finish_micro);
    s.waitMicro = reinterpret_cast<const void*>(&wait_micro);
    s.executeBlock = reinterpret_cast<const void*>(&execute_block);
    s.callMicro = reinterpret_cast<const void*>(&call_micro);
    s.resetUnitRegs = reinterpret_cast<const void*>(&reset_unit_regs);
    s.finishVu1 = reinterpret_cast<const void*>(&finish_vu1);
    s.startVu1 = reinterpret_cast<const void*>(&start_vu1);
    s.hostShare = {_heldXmmMask, _heldX86Mask, _releaseXmmHost, _releaseX86Host};
    if (m.bound != eeVu0) {
        qor::vu::rec::initUnit(m.vu0, 0, eeVu0, nullptr, 0, 0);
        m.bound = eeVu0;
    }
    qor::vu::rec::cop2Bind(m.vu0, s);
    return true;
}
} // namespace

namespace ops {
void cop2_block_start() {
    interlock_marker = 0;
}
// The general register a transfer reads or writes in memory is made current there first, and forgotten
// by the caches when the transfer writes it; the caches keep everything else across the word.
void sync_transfer_register() {
    const u32 r = rt();
    const u32 kind = rs();
    const bool reads = kind == 5 || kind == 6, writes = kind == 1 || kind == 2;
    if (r == 0 || !(reads || writes)) return;
    _dropX86reg(r);
    _flushXmmReg(r);
    if (writes)
        _clearConstGPR(r);
    else
        _storeConstGPR(r);
}

void cop2_word() {
    if (!eeRecOptions.native || !bind_macro_mode()) {
        iFlushCall();
        return emit_interpreter_call();
    }
    sync_transfer_register();
    qor::vu::rec::cop2Dispatch();
}
void LQC2() {
    if (!bind_macro_mode()) {
        iFlushCall();
        return emit_interpreter_call();
    }
    qor::vu::rec::cop2LQC2();
}
void SQC2() {
    if (!bind_macro_mode()) {
        iFlushCall();
        return emit_interpreter_call();
    }
    qor::vu::rec::cop2SQC2();
}
} // namespace ops
} // namespace eerec
