#pragma once
// The execution breakpoints and memory checks of both guest CPUs, which their interpreters and recompilers
// consult while they compile or run code. The store never stops the guest itself; the CPU cores do on a hit.
// Everything runs on the emulation thread.

#include "core/debug/expressions/ExpressionParser.h"
#include "core/debug/interfaces/DebugInterface.h"

#include <string>
#include <vector>

struct BreakPointCondition {
    DebugInterface* debug = nullptr;
    PostfixExpression expression;
    std::string expressionString;
    // The evaluation of the expression's compiler (EvaluateDebugExpression), carried with it so that the
    // cores that stop on conditions do not link the parser and its texts.
    bool (*evaluator)(DebugInterface* cpu, const PostfixExpression& postfix, u64& value, std::string& error) = nullptr;

    // Holds when the expression evaluates for its CPU and is not zero.
    bool Evaluate() const;
};

struct BreakPoint {
    u32 addr = 0;
    bool enabled = false;
    bool temporary = false;
    bool stepping = false;
    bool hasCond = false;
    BreakPointCondition cond;
    DebugCpu cpu = DebugCpu::Ee;
    std::string description;
};

namespace MemCheckBits {
inline constexpr u32 Read = 1, Write = 2; // access
inline constexpr u32 Log = 1, Break = 2;  // action: log the hit, stop the machine
} // namespace MemCheckBits

struct MemCheck {
    u32 start = 0, end = 0;
    bool hasCond = false;
    BreakPointCondition cond;
    u32 access = 0; // MemCheckBits::Read, Write
    u32 action = 0; // MemCheckBits::Log, Break; a check with no action is never compiled in
    DebugCpu cpu = DebugCpu::Ee;
    std::string description;
};

// EE addresses of every segment to one form: KSEG0/KSEG1 and the uncached mirrors to the physical address.
inline u32 BreakPointsStandardizeAddress(u32 address) {
    if (address > 0xFFFF7FFF) return address;
    if (address >= 0xBFC00000 && address <= 0xBFFFFFFF) address &= 0x1FFFFFFF;
    if (((address >> 29) & 3) == 1) return address & 0x0FFFFFFF;
    return address & 0x7FFFFFFF;
}

void BreakPointsAdd(DebugCpu cpu, u32 address, bool temporary = false, bool enabled = true, bool stepping = false);
bool BreakPointsIsEnabledAt(DebugCpu cpu, u32 address);
// Null for a temporary breakpoint at the address (it always stops) or one without a condition.
const BreakPointCondition* BreakPointsFind(DebugCpu cpu, u32 address);
std::vector<MemCheck> BreakPointsGetMemChecks(DebugCpu cpu);
// Every memory check in list order, without a copy.
const std::vector<MemCheck>& BreakPointsMemChecks();

void BreakPointsSetSkipFirst(DebugCpu cpu, u32 pc);
u32 BreakPointsSkipFirstAt(DebugCpu cpu);
void BreakPointsSetTriggered(u32 mask);
void BreakPointsClearSkipFirst(u32 mask);

// The debugger front end's side, which the system has not: a condition on the first breakpoint at an
// address, a memory check, and an empty store.
bool BreakPointsSetCondition(DebugCpu cpu, u32 address, const BreakPointCondition& condition);
void BreakPointsAddMemCheck(const MemCheck& check);
void BreakPointsClear();

// What the cores ask on every instruction and every access, answered from a bit per 4 KiB page so that a
// store full of breakpoints elsewhere costs one table read: false means there is certainly none. EE pages
// are of standardised addresses.
struct BreakPointPages {
    static constexpr u32 kShift = 12;
    // A range too wide to mark page by page marks every page.
    u64 bits[(1u << (32 - kShift)) / 64];
    bool test(u32 address) const {
        const u32 page = address >> kShift;
        return (bits[page >> 6] >> (page & 63)) & 1;
    }
};
struct BreakPointsArming {
    // Any enabled breakpoint or any memory check with an action, by CPU.
    bool eeBreakpoints, iopBreakpoints, eeMemChecks, iopMemChecks;
};
extern BreakPointsArming breakPointsArming;
// EE breakpoints, IOP breakpoints, EE memory checks, IOP memory checks.
enum BreakPointPageSet { EeBreakPointPages, IopBreakPointPages, EeMemCheckPages, IopMemCheckPages };
extern BreakPointPages breakPointPages[4];

inline bool BreakPointsArmed(DebugCpu cpu) {
    return cpu == DebugCpu::Ee ? (breakPointsArming.eeBreakpoints || breakPointsArming.eeMemChecks)
                               : (breakPointsArming.iopBreakpoints || breakPointsArming.iopMemChecks);
}
inline bool BreakPointsMaybeAt(DebugCpu cpu, u32 address) {
    if (cpu == DebugCpu::Ee) return breakPointPages[EeBreakPointPages].test(BreakPointsStandardizeAddress(address));
    return breakPointPages[IopBreakPointPages].test(address);
}
inline bool BreakPointsMaybeMemCheck(DebugCpu cpu, u32 address) {
    if (cpu == DebugCpu::Ee) return breakPointPages[EeMemCheckPages].test(BreakPointsStandardizeAddress(address));
    return breakPointPages[IopMemCheckPages].test(address);
}
// A breakpoint may lie at the instruction or in the delay slot after it (which the page of pc covers
// unless pc is a page's last word).
inline bool BreakPointsMaybeAtOrAfter(DebugCpu cpu, u32 pc) {
    return BreakPointsMaybeAt(cpu, pc) || ((pc & 0xFFC) == 0xFFC && BreakPointsMaybeAt(cpu, pc + 4));
}
