// The debugger's execution breakpoints and memory checks, planted in front of the instructions concerned
// when a block is compiled. A check that fires pauses the machine and leaves generated code with pc on
// the instruction, which has not run yet.
#include "core/iop/recompiler/IopRecInternal.h"

#include "core/iop/memory/IopMemory.h"

#include "common/Console.h"

#include <algorithm>

using namespace x86;

namespace ioprec {
namespace {

constexpr u32 kNoSkip = 0xFFFFFFFF;

bool has_breakpoint(u32 address) {
    const auto& list = iopDebugRecord.breakpoints;
    return std::find(list.begin(), list.end(), address) != list.end();
}

// A breakpoint at the instruction, or at the delay slot of the branch it is.
bool breakpoint_needed(u32 w, u32 address) {
    return has_breakpoint(address) || (is_branch(w) && has_breakpoint(address + 4));
}

void stop_machine() {
    iopDebugRecord.triggered = true;
    if (iopNeighbours.pause_vm) iopNeighbours.pause_vm();
}

bool breakpoint_check() {
    const u32 pc = iopRegs.pc;
    if (iopDebugRecord.skipFirst == pc) return false;
    if (!breakpoint_needed(IopMemRead32(pc), pc)) return false;
    stop_machine();
    return true;
}

bool is_store(u32 w) {
    const u32 op = w >> 26;
    return (op >= 40 && op <= 46) || op == 58;
}

// Bytes the instruction reads or writes; 0 when it reaches no memory.
u32 access_size(u32 w) {
    switch (w >> 26) {
    case 32: case 36: case 40: return 1;
    case 33: case 37: case 41: return 2;
    case 34: case 35: case 38: case 42: case 43: case 46: case 50: case 58: return 4;
    default: return 0;
    }
}

bool memcheck_check(u32 index) {
    if (index >= iopDebugRecord.memchecks.size()) return false;
    const IopMemCheck check = iopDebugRecord.memchecks[index];
    const u32 pc = iopRegs.pc;
    if (iopDebugRecord.skipFirst == pc) return false;
    if (check.result & 1)
        LogDev(is_store(IopMemRead32(pc)) ? "Hit R3000 store breakpoint @0x%x" : "Hit R3000 load breakpoint @0x%x", pc);
    ++iopDebugRecord.memcheckHits;
    stop_machine();
    return true;
}

void clear_skip_first() {
    iopDebugRecord.skipFirst = kNoSkip;
}

void call_and_leave_when_true(const void* fn, bool with_index, u32 index) {
    if (with_index) EmitCallImmArg(fn, index);
    else EmitCallRegArgs(fn);
    EmitTestRegReg(AL, AL);
    EmitJccTo(CondNE, stubs.exit);
}

// The accessing instruction's range into eax (start) and edx (end).
void access_range(u32 access, u32 size) {
    EmitMovLoad(EAX, gpr((access >> 21) & 31));
    const s32 imm = static_cast<s16>(access & 0xFFFF);
    if (imm) EmitAluRegImm(ADD, EAX, imm);
    EmitMovRegReg(EDX, EAX);
    EmitAluRegImm(ADD, EDX, static_cast<s32>(size));
}

} // namespace

void emit_debugger_hooks(u32 w, u32 address) {
    const IopDebugRecord& d = iopDebugRecord;
    if (b.delay || (d.breakpoints.empty() && d.memchecks.empty())) return;
    bool emitted = false;
    if (breakpoint_needed(w, address)) {
        flush_consts();
        flush_cycles();
        EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(address));
        call_and_leave_when_true(reinterpret_cast<const void*>(&breakpoint_check), false, 0);
        emitted = true;
    } else {
        const u32 access = access_size(w) ? w : is_branch(w) ? IopMemRead32(address + 4) : 0;
        const u32 size = access_size(access);
        if (size) {
            flush_consts();
            flush_cycles();
            EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(address));
            const u8 direction = is_store(access) ? 2 : 1;
            for (u32 i = 0; i < d.memchecks.size(); ++i) {
                const IopMemCheck& c = d.memchecks[i];
                if (c.result == 0 || !(c.condition & direction) || !(c.result & 2)) continue;
                // The access [start, end) overlaps the check's [start, end).
                access_range(access, size);
                EmitAluRegImm(CMP, EAX, static_cast<s32>(c.end));
                u8* past = EmitJccNear(CondGE, 0);
                EmitMovRegImm(ECX, static_cast<s32>(c.start));
                EmitAluRegReg(CMP, ECX, EDX);
                u8* before = EmitJccNear(CondGE, 0);
                call_and_leave_when_true(reinterpret_cast<const void*>(&memcheck_check), true, i);
                SetJump32Target(past);
                SetJump32Target(before);
            }
            emitted = true;
        }
    }
    if (emitted) EmitCallRegArgs(reinterpret_cast<const void*>(&clear_skip_first));
}

} // namespace ioprec
