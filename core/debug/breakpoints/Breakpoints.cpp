/*
 * Keeps the debugger's breakpoints and memory checks for both processors in one store, and
 * summarises them in page bitmaps and arming flags. Adding an entry marks its pages first and then
 * resets the processor cores concerned, so that code compiled afterwards takes it into account.
 * Marks only accumulate; BreakPointsClear alone removes them. A separate record per processor lets
 * execution pass the address it stopped at once, without stopping there again.
 */
#include "core/debug/breakpoints/Breakpoints.h"

#include "core/ee/state/R5900.h"
#include "core/iop/state/IopState.h"

#include <cstring>

// In order: EE breakpoints, IOP breakpoints, EE memory checks, IOP memory checks.
BreakPointPages breakPointPages[4];

namespace {

constexpr u32 kPageShift = BreakPointPages::kShift;
// A range over more pages than this marks every page: such a check is in the way of every access anyway.
constexpr u32 kMaxMarkedPages = 0x10000;

void mark(BreakPointPages& p, u32 page) {
    // 64 pages to a word: page 70 is bit 6 of word 1.
    p.bits[page >> 6] |= 1ull << (page & 63);
}
void mark_range(BreakPointPages& p, u32 start, u32 end) {
    const u32 first = start >> kPageShift;
    // An empty or reversed range still marks the page of its start.
    if (end <= start) return mark(p, first);
    // The end is exclusive, so a range that stops at a page boundary leaves the next page
    // unmarked.
    const u32 last = (end - 1) >> kPageShift;
    if (last - first >= kMaxMarkedPages) {
        std::memset(p.bits, 0xFF, sizeof(p.bits));
        return;
    }
    for (u32 page = first; page <= last; page++) mark(p, page);
}
void clear(BreakPointPages& p) {
    std::memset(p.bits, 0, sizeof(p.bits));
}

BreakPointPages* const g_pages = breakPointPages;

struct SkipFirst {
    u32 address = 0;
    // Set once the skip has taken effect; BreakPointsClearSkipFirst leaves an entry alone until
    // then.
    bool used = false;
};

struct Store {
    std::vector<BreakPoint> breakpoints;
    std::vector<MemCheck> memchecks;
    SkipFirst ee, iop;
};
Store g_store;

u32 standard(DebugCpu cpu, u32 address) {
    // EE addresses are brought to one form before they are compared or marked, so that different
    // forms of one address match. IOP addresses are used as given.
    return cpu == DebugCpu::Ee ? BreakPointsStandardizeAddress(address) : address;
}

bool at(const BreakPoint& bp, DebugCpu cpu, u32 address) {
    return bp.cpu == cpu && standard(cpu, bp.addr) == standard(cpu, address);
}

// Breakpoints and checks are only ever added (or the store emptied), so their pages are marked as they come.
void arm(const BreakPoint& bp) {
    // A disabled breakpoint leaves no mark; BreakPointsAdd calls this again when it enables one.
    if (!bp.enabled) return;
    if (bp.cpu == DebugCpu::Ee) {
        mark(g_pages[0], BreakPointsStandardizeAddress(bp.addr) >> kPageShift);
        breakPointsArming.eeBreakpoints = true;
    } else if (bp.cpu == DebugCpu::Iop) {
        mark(g_pages[1], bp.addr >> kPageShift);
        breakPointsArming.iopBreakpoints = true;
    }
}

void arm(const MemCheck& mc) {
    if (mc.action == 0) return;
    if (mc.cpu == DebugCpu::Ee) {
        mark_range(g_pages[2], BreakPointsStandardizeAddress(mc.start), BreakPointsStandardizeAddress(mc.end));
        breakPointsArming.eeMemChecks = true;
    } else if (mc.cpu == DebugCpu::Iop) {
        mark_range(g_pages[3], mc.start, mc.end);
        breakPointsArming.iopMemChecks = true;
    }
}

// Compiled code is rebuilt with the new lists: the machine paused around the back ends' resets.
void reset_back_ends(DebugCpu cpu) {
    // Remembered so that a machine the user had already paused stays paused.
    const bool running = !DebugInterface::IsCpuPaused();
    if (running) DebugInterface::PauseCpu();
    // The processor value doubles as a mask, bit 0 for the EE and bit 1 for the IOP.
    if ((static_cast<u32>(cpu) & 1) && Cpu) Cpu->Reset();
    if ((static_cast<u32>(cpu) & 2) && iopCpu) iopCpu->Reset();
    if (running) DebugInterface::ResumeCpu();
}

} // namespace

BreakPointsArming breakPointsArming;

bool BreakPointCondition::Evaluate() const {
    if (!debug || !evaluator) return false;
    u64 value = 0;
    std::string error;
    // An expression that fails to evaluate counts as false, and its error text is dropped.
    return evaluator(debug, expression, value, error) && value != 0;
}

void BreakPointsAdd(DebugCpu cpu, u32 address, bool temporary, bool enabled, bool stepping) {
    for (BreakPoint& bp : g_store.breakpoints) {
        // A temporary and a lasting breakpoint may share an address, so only one of the same kind
        // counts as a duplicate. An enabled duplicate is left as it is, with no reset; a disabled
        // one is enabled and loses its condition.
        if (!at(bp, cpu, address) || bp.temporary != temporary) continue;
        if (bp.enabled) return;
        bp.enabled = true;
        bp.hasCond = false;
        arm(bp);
        reset_back_ends(cpu);
        return;
    }
    BreakPoint bp;
    bp.addr = address;
    bp.enabled = enabled;
    bp.temporary = temporary;
    bp.stepping = stepping;
    bp.cpu = cpu;
    // Must come before the push, which moves the contents out of bp.
    arm(bp);
    g_store.breakpoints.push_back(std::move(bp));
    reset_back_ends(cpu);
}

bool BreakPointsIsEnabledAt(DebugCpu cpu, u32 address) {
    for (const BreakPoint& bp : g_store.breakpoints)
        if (at(bp, cpu, address)) {
            if (bp.enabled) return true;
            // The first match is disabled, but a temporary breakpoint at the same address may
            // still be active, so the second loop looks for it.
            break;
        }
    for (const BreakPoint& bp : g_store.breakpoints)
        if (bp.temporary && at(bp, cpu, address)) return bp.enabled;
    return false;
}

const BreakPointCondition* BreakPointsFind(DebugCpu cpu, u32 address) {
    // A temporary breakpoint hides the condition of a lasting one here, so its stop is
    // unconditional. Null therefore doesn't tell whether a breakpoint exists;
    // BreakPointsIsEnabledAt does. The pointer leads into the vector and is no longer valid once
    // an addition reallocates it or the store is cleared.
    for (const BreakPoint& bp : g_store.breakpoints)
        if (bp.temporary && at(bp, cpu, address)) return nullptr;
    for (const BreakPoint& bp : g_store.breakpoints)
        if (!bp.temporary && at(bp, cpu, address)) return bp.hasCond ? &bp.cond : nullptr;
    return nullptr;
}

const std::vector<MemCheck>& BreakPointsMemChecks() {
    return g_store.memchecks;
}

std::vector<MemCheck> BreakPointsGetMemChecks(DebugCpu cpu) {
    std::vector<MemCheck> checks;
    for (const MemCheck& mc : g_store.memchecks)
        if (mc.cpu == cpu) checks.push_back(mc);
    return checks;
}

void BreakPointsSetSkipFirst(DebugCpu cpu, u32 pc) {
    if (cpu == DebugCpu::Ee) g_store.ee = {BreakPointsStandardizeAddress(pc), false};
    else if (cpu == DebugCpu::Iop) g_store.iop = {pc, false};
}

u32 BreakPointsSkipFirstAt(DebugCpu cpu) {
    // Zero means that there is nothing to skip at the current pc, and it is also the address of an
    // empty record.
    if (cpu == DebugCpu::Ee) return g_store.ee.address == cpuRegs.pc ? g_store.ee.address : 0;
    if (cpu == DebugCpu::Iop) return g_store.iop.address == iopRegs.pc ? g_store.iop.address : 0;
    return 0;
}

void BreakPointsSetTriggered(u32 mask) {
    if (mask & 1) g_store.ee.used = true;
    else if (mask & 2) g_store.iop.used = true;
    if (mask == 3) g_store.ee = {};
}

void BreakPointsClearSkipFirst(u32 mask) {
    // A skip that was set but hasn't been used yet survives this call.
    if ((mask & 1) && g_store.ee.used) g_store.ee = {};
    else if ((mask & 2) && g_store.iop.used) g_store.iop = {};
}

bool BreakPointsSetCondition(DebugCpu cpu, u32 address, const BreakPointCondition& condition) {
    // Changes the first breakpoint that matches, temporary or not, and returns false when there is
    // none.
    for (BreakPoint& bp : g_store.breakpoints)
        if (at(bp, cpu, address)) {
            bp.hasCond = true;
            bp.cond = condition;
            return true;
        }
    return false;
}

void BreakPointsAddMemCheck(const MemCheck& check) {
    g_store.memchecks.push_back(check);
    // The marks must be in place before the reset, since code may be compiled again as soon as the
    // machine resumes.
    arm(check);
    reset_back_ends(check.cpu);
}

void BreakPointsClear() {
    g_store.breakpoints.clear();
    g_store.memchecks.clear();
    g_store.ee = {};
    g_store.iop = {};
    // Several entries can share a page, so marks can't be withdrawn one by one; they go all
    // together when the lists are emptied.
    for (BreakPointPages& p : breakPointPages) clear(p);
    breakPointsArming = {};
}

