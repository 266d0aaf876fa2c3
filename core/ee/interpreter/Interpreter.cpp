#include "core/ee/interpreter/Interpreter.h"

#include "common/JumpContext.h"
#include "core/debug/breakpoints/CpuBreakpoints.h"
#include "core/ee/cache/Cache.h"
#include "core/ee/interpreter/BootHooks.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

EeInterpOptions eeInterpOptions;
u32 interpCycleAccumulator = 0;

namespace {
u32 interpLastBranchTarget = 0;
bool interpExitRequested = false;
JumpContext interpJumpContext;
bool g_in_execute = false;
// A run of instructions without a taken branch still reaches the event test: the charge of the longest
// gap between tests, in the accumulator's units.
constexpr u32 kStraightLineBound = kEeMaxEventGap * 8;
constexpr u32 kBiosIdleLoop = 0x81FC0;

void reset() {
    cpuRegs.inDelaySlot = 0;
}
void nothing() {}
void clear(u32, u32) {}

// A short loop is skipped only when none of its words is ordinary memory: a loop polling a register page.
bool loop_body_idle(u32 target, u32 end) {
    for (u32 a = target; a < end; a += 4)
        if (VtlbVirtualToHost(a)) return false;
    return true;
}

void exit_if_requested() {
    if (!interpExitRequested) return;
    interpExitRequested = false;
    RestoreJumpContext(&interpJumpContext, 1);
}
} // namespace

const R5900Cpu intCpu = {nothing, nothing, reset, intStep, intExecute, intExitExecution, intCancelInstruction, clear};

void intSelect() {
    InterpreterCpu = &intCpu;
    Cpu = &intCpu;
}

namespace {
// The word at pc: straight from its host page when the page is memory and the data-cache model is off,
// else through the vtlb's accessor, which runs the page's handler or the cache model.
inline u32 fetch(u32 pc) {
    const s64 host = static_cast<s64>(static_cast<u64>(vtlbdata.vmap[pc >> kVtlbPageShift]) + pc);
    if (host < 0 || vtlbDataCache.enabled) [[unlikely]]
        return VtlbRead32(pc);
    u32 word;
    std::memcpy(&word, reinterpret_cast<const void*>(host), sizeof word);
    return word;
}

// The table walk's answer for the words run lately, one slot per word address. A slot is used only when it
// holds the very word fetched, so stores and DMA into code need no invalidation.
struct DecodedWord {
    u32 word;
    u8 cycles;
    bool valid;
    void (*interpret)();
};
constexpr u32 kDecodedSlots = 1u << 14;
DecodedWord decodedWords[kDecodedSlots];

inline const DecodedWord& decode(u32 pc, u32 word) {
    DecodedWord& d = decodedWords[(pc >> 2) & (kDecodedSlots - 1)];
    if (d.word != word || !d.valid) [[unlikely]] {
        const R5900OpcodeInfo& info = R5900GetOpcodeInfo(word);
        d = {word, info.cycles, true, info.interpret};
    }
    return d;
}

inline void step() {
    const u32 pc = cpuRegs.pc;
    const u32 word = fetch(pc);
    cpuRegs.pc += 4;
    cpuRegs.code = word;
    const DecodedWord& d = decode(pc, word);
    interpCycleAccumulator += (cpuRegs.cp0[COP0_Config] & kConfigDIE) ? d.cycles : d.cycles * 2u;
    d.interpret();
}
} // namespace

void intStep() {
    step();
}

int intExecute() {
    const int resumed = SaveJumpContext(&interpJumpContext);
    if (resumed != 0) {
        g_in_execute = false;
        // Memory outside the loop sees what the program stored.
        if (CacheEnabled()) CacheWritebackAll();
        return resumed;
    }
    g_in_execute = true;
    for (;;) {
        // The debugger's checks before each instruction outside a delay slot (a branch answers for its
        // slot): a stop leaves the instruction unrun and the loop.
        if (BreakPointsArmed(DebugCpu::Ee) && EeDebugMayStop(cpuRegs.pc) && EeDebugStopBefore()) [[unlikely]]
            RestoreJumpContext(&interpJumpContext, 1);
        step();
        // Until the game's ELF runs, the BIOS loader's places are watched.
        if (EeBootWatching()) EeBootCheckPc();
        if (interpCycleAccumulator >= kStraightLineBound) ee_interp_event_test_and_exit();
    }
}

int intRunStep() {
    volatile bool started = false;
    const int resumed = SaveJumpContext(&interpJumpContext);
    if (resumed != 0 || started) {
        g_in_execute = false;
        return resumed != 0 ? resumed : kIntStepAbandoned;
    }
    started = true;
    g_in_execute = true;
    step();
    if (interpCycleAccumulator >= kStraightLineBound) ee_interp_event_test_and_exit();
    g_in_execute = false;
    return 0;
}

void intExitExecution() {
    if (EeInEventTest() || !g_in_execute) {
        interpExitRequested = true;
        return;
    }
    RestoreJumpContext(&interpJumpContext, 1);
}

void intCancelInstruction() {
    // Only the loop can be resumed; outside it the instruction simply ends.
    if (g_in_execute) RestoreJumpContext(&interpJumpContext, 0);
}

void ee_interp_scale_cycles() {
    u32 a = interpCycleAccumulator;
    const s32 r = eeInterpOptions.cycle_rate;
    u32 add;
    if (r != 0 && a > 40 && r >= -99 && r <= 3) {
        if (r >= 2) {
            add = a >> (r + 2);
            a &= (4u << r) - 1;
        } else if (r == 1) {
            add = static_cast<u32>(static_cast<float>(a >> 3) / 1.3f);
            a &= 7;
        } else if (r == -1) {
            add = (a * ((a >= 81 && a <= 168) ? 7u : 5u)) >> 5;
            a &= 7;
        } else {
            add = (a * static_cast<u32>(3 - 2 * r)) >> 5;
            a &= 7;
        }
    } else {
        add = a >> 3;
        a &= (r >= 2 && r <= 3) ? (4u << r) - 1 : 7u;
    }
    cpuRegs.cycle += add < 1 ? 1 : add;
    interpCycleAccumulator = a;
}

void ee_interp_event_test_and_exit() {
    ee_interp_scale_cycles();
    EeCpuEventTest();
    exit_if_requested();
}

void ee_interp_exit_check() {
    exit_if_requested();
}

namespace {
// The delay slot and the transfer; false when an exception in the delay slot took the branch's place.
bool run_delay_slot(u32 target) {
    cpuRegs.inDelaySlot = 1;
    step();
    if (!cpuRegs.inDelaySlot) return false;
    if (CpuIsInterpreter() && target == interpLastBranchTarget && eeInterpOptions.wait_loop) {
        ee_interp_scale_cycles();
        if (target == kBiosIdleLoop || (cpuRegs.pc - target <= 39 && loop_body_idle(target, cpuRegs.pc))) {
            if (static_cast<s64>(cpuRegs.nextEventCycle - cpuRegs.cycle) > 0)
                cpuRegs.cycle = cpuRegs.nextEventCycle;
            else
                cpuRegs.nextEventCycle = cpuRegs.cycle;
        }
    }
    interpLastBranchTarget = target;
    cpuRegs.pc = target;
    cpuRegs.inDelaySlot = 0;
    return true;
}
} // namespace

void ee_interp_do_branch(u32 target) {
    run_delay_slot(target);
    ee_interp_event_test_and_exit();
}

void ee_interp_do_branch_any(u32 target) {
    run_delay_slot(target);
    if (!CpuIsInterpreter()) return;
    ee_interp_event_test_and_exit();
}
