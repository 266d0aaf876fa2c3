/*
 * Decides, for the EE and the IOP alike, whether the machine stops before the instruction at pc
 * and whether a recompiler has to plant a check there. The exported functions pick the CPU and
 * fetch what the shared helpers need. Both questions go from cheap to dear: the arming flags, then
 * the page bits, then the store's own entries. A branch and its delay slot count as one site, so
 * the slot's breakpoints and memory access are looked at while pc is still at the branch.
 */
#include "core/debug/breakpoints/CpuBreakpoints.h"

#include "core/debug/disassembler/MipsMemoryAccess.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"
#include "common/r5900/r5900_decoder.h"

namespace {

// An unreadable address gives 0, which is a MIPS nop: neither a branch nor a memory access, so it
// adds nothing to a check.
u32 ee_word(u32 address) {
    u32 word = 0;
    if (!VtlbDebugReadBytes(address, &word, 4)) return 0;
    return word;
}

bool is_branch(u32 word) {
    const kiro::Instruction in = kiro::decode_instruction(0, word);
    return in.has_delay_slot();
}

// The register a branch writes its return address into before its delay slot runs; 0 for none.
u32 link_register(u32 word) {
    const kiro::Instruction in = kiro::decode_instruction(0, word);
    if (!in.has_delay_slot() || !in.link) return 0;
    // jalr names its link register in rd; the other linking branches write r31.
    return in.flow == kiro::Flow::CallRegister ? in.rd : 31;
}

u32 check_with_delay_slot(DebugCpu cpu, u32 pc, u32 word) {
    u32 bits = BreakPointsIsEnabledAt(cpu, pc) ? 1 : 0;
    // The slot is asked about only behind a branch. After any other instruction pc + 4 is a site
    // of its own and is checked when pc gets there.
    if (is_branch(word) && BreakPointsIsEnabledAt(cpu, pc + 4)) bits |= 2;
    return bits;
}

u32 base_register(DebugCpu cpu, u32 n) {
    return cpu == DebugCpu::Ee ? cpuRegs.gpr[n].UL[0] : iopRegs.gpr[n];
}

// The memory checks of the access of the instruction at pc, or of its delay slot when it is a branch.
bool memory_checks_stop(DebugCpu cpu, u32 pc, u32 word) {
    u32 access_word = word;
    const bool slot = is_branch(word);
    if (slot) access_word = cpu == DebugCpu::Ee ? ee_word(pc + 4) : IopMemRead32(pc + 4);
    const MipsMemoryAccess access = MipsInstructionMemoryAccess(access_word, cpu == DebugCpu::Iop);
    if (!access.size) return false;
    // A delay slot based on the branch's link register sees the return address already written.
    const u32 base = (access_word >> 21) & 31;
    const u32 link = slot ? link_register(word) : 0;
    // The offset is signed: base 0x1000 with field 0xFFFC reaches 0x0FFC. For a jal at 0x1000
    // whose slot stores through r31, the base is 0x1008, which the register does not hold yet.
    const u32 address = (link && base == link ? pc + 8 : base_register(cpu, base)) +
                        static_cast<u32>(static_cast<s32>(static_cast<s16>(access_word & 0xFFFF)));
    // Most accesses are on pages no check covers: one table read each.
    if (!BreakPointsMaybeMemCheck(cpu, address) && !BreakPointsMaybeMemCheck(cpu, address + access.size - 1))
        return false;
    const auto standard = [cpu](u32 a) { return cpu == DebugCpu::Ee ? BreakPointsStandardizeAddress(a) : a; };
    // last is exclusive and 64 bits wide, so a word at 0xFFFFFFFC ends at 0x100000000 instead of
    // wrapping to 0.
    const u64 first = standard(address), last = first + access.size;
    bool stop = false;
    for (const MemCheck& mc : BreakPointsMemChecks()) {
        if (mc.cpu != cpu || mc.action == 0) continue;
        if (!(mc.access & (access.store ? MemCheckBits::Write : MemCheckBits::Read))) continue;
        // Both ranges are half-open: a check from 0x1000 to 0x1004 is hit by a byte at 0x1003 but
        // not by one at 0x1004.
        if (!(standard(mc.start) < last && first < standard(mc.end))) continue;
        if (mc.hasCond && !mc.cond.Evaluate()) continue;
        if (mc.action & MemCheckBits::Log) {
            if (cpu == DebugCpu::Ee) LogInfo(access.store ? "Hit store breakpoint @0x%x" : "Hit load breakpoint @0x%x", pc);
            else LogInfo(access.store ? "Hit R3000 store breakpoint @0x%x" : "Hit R3000 load breakpoint @0x%x", pc);
        }
        // The loop goes on after a break, so that later checks can still log this access.
        if (mc.action & MemCheckBits::Break) stop = true;
    }
    return stop;
}

bool stop_before(DebugCpu cpu, u32 pc, u32 word) {
    const u32 mask = static_cast<u32>(cpu);
    // A resumed machine passes the place it stopped at once.
    if (BreakPointsSkipFirstAt(cpu) == pc && pc != 0) {
        // The skip is used up here, so the next arrival at this pc, such as a loop's next turn, is
        // checked again.
        BreakPointsSetTriggered(mask);
        BreakPointsClearSkipFirst(mask);
        return false;
    }
    bool stop = false;
    const bool breakpoints = cpu == DebugCpu::Ee ? breakPointsArming.eeBreakpoints : breakPointsArming.iopBreakpoints;
    const bool near = breakpoints && BreakPointsMaybeAtOrAfter(cpu, pc);
    if (const u32 bits = near ? check_with_delay_slot(cpu, pc, word) : 0) {
        const BreakPointCondition* cond = BreakPointsFind(cpu, (bits & 1) ? pc : pc + 4);
        stop = !cond || cond->Evaluate();
    }
    const bool checks = cpu == DebugCpu::Ee ? breakPointsArming.eeMemChecks : breakPointsArming.iopMemChecks;
    // Asked even when a breakpoint has already decided to stop, because this call also writes the
    // log lines.
    if (checks && memory_checks_stop(cpu, pc, word)) stop = true;
    if (stop) DebugInterface::PauseCpu();
    return stop;
}

// Works from the instruction word alone, since register values are not known when code is
// compiled: with memory checks armed, any load or store needs a site, whatever address it will
// reach.
bool site_needed(DebugCpu cpu, u32 pc, u32 word) {
    if (!BreakPointsArmed(cpu)) return false;
    if (BreakPointsMaybeAtOrAfter(cpu, pc) && check_with_delay_slot(cpu, pc, word))
        return true;
    const bool checks = cpu == DebugCpu::Ee ? breakPointsArming.eeMemChecks : breakPointsArming.iopMemChecks;
    if (!checks) return false;
    if (MipsInstructionMemoryAccess(word, cpu == DebugCpu::Iop).size) return true;
    if (!is_branch(word)) return false;
    const u32 slot = cpu == DebugCpu::Ee ? ee_word(pc + 4) : IopMemRead32(pc + 4);
    return MipsInstructionMemoryAccess(slot, cpu == DebugCpu::Iop).size != 0;
}

} // namespace

u32 R5900CheckBreakpointWithDelaySlot(u32 pc) {
    return check_with_delay_slot(DebugCpu::Ee, pc, ee_word(pc));
}

u32 R3000CheckBreakpointWithDelaySlot(u32 pc) {
    return check_with_delay_slot(DebugCpu::Iop, pc, IopMemRead32(pc));
}

bool EeDebugSiteNeeded(u32 pc, u32 word) {
    return site_needed(DebugCpu::Ee, pc, word);
}

bool IopDebugSiteNeeded(u32 pc, u32 word) {
    return site_needed(DebugCpu::Iop, pc, word);
}

// Takes pc from the CPU state, so a caller must have stored the current pc there first.
bool EeDebugStopBefore() {
    return stop_before(DebugCpu::Ee, cpuRegs.pc, ee_word(cpuRegs.pc));
}

bool IopDebugStopBefore() {
    return stop_before(DebugCpu::Iop, iopRegs.pc, IopMemRead32(iopRegs.pc));
}
