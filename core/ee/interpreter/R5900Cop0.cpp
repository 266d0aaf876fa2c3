// COP0: the register moves with their side effects, the performance counters, the 48-entry TLB mapped into
// the vtlb with its table of cacheable ranges, ERET, EI/DI and the COP0 branches.
#include "core/ee/interpreter/Cop0.h"

#include "common/Console.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/R5900Handlers.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {
constexpr u32 kStatusReadMask = 0xF0C79C1F;
constexpr u32 kPageMaskBits = 0x1FFE000;
constexpr u32 kScratchpadDefault = 0x70000000;
// The DMAC's registers that the COP0 condition reads.
constexpr u32 kDStat = 0xE010, kDPcr = 0xE020;

u32& cp0(u32 r) {
    return cpuRegs.cp0[r];
}
u32 ksu() {
    return (cp0(COP0_Status) >> 3) & 3;
}
u32 cache_mode(u32 lo) {
    return (lo >> 3) & 7;
}
bool valid(u32 lo) {
    return (lo & 2) != 0;
}
bool scratchpad(const TlbEntry& e) {
    return (e.EntryLo0 & 0x80000000u) != 0;
}
// One less than the number of 4 KB pages in each half of the pair: a PageMask of 0x6000 gives 3,
// so four pages.
u32 pages_mask(const TlbEntry& e) {
    return (e.PageMask >> 13) & 0xFFF;
}
u32 pair_base(const TlbEntry& e) {
    return e.EntryHi & ~(e.PageMask & kPageMaskBits) & 0xFFFFE000;
}

struct CachedRecord {
    u32 mask, odd_base, odd_flag, even_base, even_flag;
};
// The mask covers the offset inside one half: PageMask 0 gives 0xFFF, 0x6000 gives 0x3FFF. A flag
// is all ones only for cache mode 3. WriteTLB and UnmapTLB both build their record here, so equal
// entries give equal keys.
CachedRecord cached_record(const TlbEntry& e) {
    const u32 n = static_cast<u32>(__builtin_popcount(e.PageMask & 0xFFFFE000));
    const u32 m = ((e.PageMask >> 13) & 0xFFF) ^ 0xFFFFF;
    return {~(0xFFFFF000u << n), ((e.EntryLo1 >> 6) & m) << 12, cache_mode(e.EntryLo1) == 3 ? ~0u : 0,
            ((e.EntryLo0 >> 6) & m) << 12, cache_mode(e.EntryLo0) == 3 ? ~0u : 0};
}

// Compiled code of the page, if a recompiler holds any.
void clear_page(u32 vaddr) {
    if (Cpu) Cpu->Clear(vaddr, 1024);
}

void map_half(u32 vbase, u32 pfn, u32 m) {
    // Frame bits that the page size covers are dropped: pfn 0x12345 with m 3 maps four pages from
    // frame 0x12344.
    const u32 first = pfn & (~m | 0xFF000);
    for (u32 i = 0; i <= m; i++) {
        MemoryVMapPage(vbase + i * kVtlbPageSize, (first + i) * kVtlbPageSize);
        clear_page(vbase + i * kVtlbPageSize);
    }
}
void unmap_half(u32 vbase, u32 m) {
    for (u32 i = 0; i <= m; i++) {
        MemoryVUnmapPage(vbase + i * kVtlbPageSize);
        clear_page(vbase + i * kVtlbPageSize);
    }
}

// Credits the cycles since the last call to the two counters, judged by the Status and control
// word in force now, so it has to run before either is replaced. ERL or a clear bit 31 stops both.
// With perf[0] at 0x80000024 the first counter runs in kernel mode, because bit 2 is set and its
// event field is 1.
void update_perf_counters() {
    const u32 status = cp0(COP0_Status);
    const u32 pccr = cpuRegs.perf[0];
    if (!(status & StatusBits::ERL) && (pccr & 0x80000000u)) {
        const bool exl = (status & StatusBits::EXL) != 0;
        auto counts = [](u32 event) { return (event >= 1 && event <= 3) || (event >= 12 && event <= 15); };
        auto delta = [](int k) {
            const u32 d = static_cast<u32>(cpuRegs.cycle) - static_cast<u32>(cpuRegs.lastPerfCycle[k]);
            return d == 0 ? 1u : d;
        };
        if (((pccr & (4u << ksu())) || ((pccr & 2) && exl)) && counts((pccr >> 5) & 0x1F))
            cpuRegs.perf[1] += delta(0);
        if (((pccr & (1u << (ksu() + 12))) || ((pccr & 0x800) && exl)) && counts((pccr >> 15) & 0x1F))
            cpuRegs.perf[2] += delta(1);
    }
    // Moves on even when nothing was counted, so a stopped stretch is not credited later.
    cpuRegs.lastPerfCycle[0] = cpuRegs.lastPerfCycle[1] = cpuRegs.cycle;
}

void diagnose_events() {
    const u32 e0 = (cpuRegs.perf[0] >> 5) & 0x1F, e1 = (cpuRegs.perf[0] >> 15) & 0x1F;
    if (e0 >= 7 && e0 <= 10) LogWarning("PERF/PCR0 Unsupported Update Event Mode = 0x%x", e0);
    if (e1 >= 7 && e1 <= 10) LogWarning("PERF/PCR1 Unsupported Update Event Mode = 0x%x", e1);
}

u32 hw_word(u32 offset) {
    u32 v;
    std::memcpy(&v, eeHw + offset, 4);
    return v;
}
// Every channel selected in D_PCR has its D_STAT bit set.
bool cop0_condition() {
    // With D_PCR selecting channels 0 and 1 and only channel 0 set in D_STAT, 2 is left and the
    // condition is false; with none selected it is true.
    return (hw_word(kDPcr) & ~hw_word(kDStat) & 0x3FF) == 0;
}
u32 branch_target() {
    // The pc already points at the delay slot when a handler runs, and the offset counts from
    // there in words.
    return cpuRegs.pc + (static_cast<u32>(EeInterp::Imm()) << 2);
}
} // namespace

void UpdatePerfCounters() {
    update_perf_counters();
}

void WriteCP0Status(u32 value) {
    update_perf_counters();
    cp0(COP0_Status) = value;
    // Brings the next event test close, since the new value may let a pending interrupt through.
    EeSetNextEventDelta(4);
}

void WriteCP0Config(u32 value) {
    cp0(COP0_Config) = (value & ~0xFC0u) | 0x440;
}

// A scratchpad entry is mapped as one buffer whatever its valid bits say; otherwise each valid
// half is mapped by itself, the odd one m + 1 pages above the base.
void MapTLB(const TlbEntry& e) {
    const u32 base = pair_base(e), m = pages_mask(e);
    if (scratchpad(e)) {
        if (base != kScratchpadDefault) LogWarning("COP0: Mapping Scratchpad to non-default address 0x%08X", base);
        VtlbVMapBuffer(base, eeMem.Scratch, kEeScratchpadSize);
        return;
    }
    if (valid(e.EntryLo0)) map_half(base, (e.EntryLo0 >> 6) & 0xFFFFF, m);
    if (valid(e.EntryLo1)) map_half(base + (m + 1) * kVtlbPageSize, (e.EntryLo1 >> 6) & 0xFFFFF, m);
}

// Needs the entry as it was when mapped, so TLBWI and TLBWR run it before WriteTLB overwrites the
// slot.
void UnmapTLB(const TlbEntry& e) {
    const u32 base = pair_base(e), m = pages_mask(e);
    if (scratchpad(e)) {
        VtlbVMapUnmap(base, kEeScratchpadSize);
        return;
    }
    if (valid(e.EntryLo0)) unmap_half(base, m);
    if (valid(e.EntryLo1)) unmap_half(base + (m + 1) * kVtlbPageSize, m);
    CachedRanges& t = tlb.cached;
    const CachedRecord r = cached_record(e);
    for (u32 i = 0; i < t.count; i++) {
        // The flags take no part in the match. One record at most goes, and the later ones move
        // down, keeping the arrays dense and in order.
        if (t.evenBase[i] != r.even_base || t.oddBase[i] != r.odd_base || t.mask[i] != r.mask) continue;
        for (u32 j = i + 1; j < t.count; j++) {
            t.mask[j - 1] = t.mask[j];
            t.oddBase[j - 1] = t.oddBase[j];
            t.oddFlag[j - 1] = t.oddFlag[j];
            t.evenBase[j - 1] = t.evenBase[j];
            t.evenFlag[j - 1] = t.evenFlag[j];
        }
        t.count--;
        break;
    }
}

// The index must already be below kTlbEntries, which TLBWI and TLBWR check. Cache modes are
// normalised in the stored entry first, so that the record built here matches the one UnmapTLB
// will later build from it.
void WriteTLB(u32 i) {
    TlbEntry& e = tlb.entries[i];
    e = {cp0(COP0_PageMask), cp0(COP0_EntryHi), cp0(COP0_EntryLo0), cp0(COP0_EntryLo1)};
    if (scratchpad(e)) {
        e.EntryLo0 = (e.EntryLo0 & ~0x38u) | (3u << 3);
        e.EntryLo1 = (e.EntryLo1 & ~0x38u) | (3u << 3);
    } else {
        for (u32* lo : {&e.EntryLo0, &e.EntryLo1}) {
            const u32 c = cache_mode(*lo);
            if (c != 2 && c != 3 && c != 7) *lo = (*lo & ~0x38u) | (2u << 3);
        }
        CachedRanges& t = tlb.cached;
        // 0x1A is the valid bit together with cache mode 3 (3 << 3 | 2); one such half is enough
        // to record the pair.
        if (((e.EntryLo0 & 0x3A) == 0x1A || (e.EntryLo1 & 0x3A) == 0x1A) && t.count < kTlbEntries) {
            const CachedRecord r = cached_record(e);
            t.mask[t.count] = r.mask;
            t.oddBase[t.count] = r.odd_base;
            t.oddFlag[t.count] = r.odd_flag;
            t.evenBase[t.count] = r.even_base;
            t.evenFlag[t.count] = r.even_flag;
            t.count++;
        }
    }
    MapTLB(e);
}

namespace EeInterp {
void MFC0() {
    const u32 rt = Rt(), rd = Rd();
    // Register 0 cannot receive a value, but a Count read must still advance the counter.
    if (rt == 0 && rd != COP0_Count) return;
    switch (rd) {
    case COP0_Count: {
        const u32 d = static_cast<u32>(cpuRegs.cycle - cpuRegs.lastCountCycle);
        // At least 1, so two reads in the same cycle still differ.
        cp0(COP0_Count) += d == 0 ? 1 : d;
        cpuRegs.lastCountCycle = cpuRegs.cycle;
        set32(rt, cp0(COP0_Count));
        return;
    }
    case COP0_Status:
        return set32(rt, cp0(COP0_Status) & kStatusReadMask);
    case COP0_Debug:
        return;
    case COP0_Perf:
        if (cpuRegs.code & 1) {
            update_perf_counters();
            return set32(rt, (cpuRegs.code & 2) ? cpuRegs.perf[2] : cpuRegs.perf[1]);
        }
        return set32(rt, cpuRegs.perf[0]);
    default:
        return set32(rt, cp0(rd));
    }
}

void MTC0() {
    const u32 v = gpr(Rt()).UL[0];
    switch (Rd()) {
    case COP0_Count:
        cpuRegs.lastCountCycle = cpuRegs.cycle;
        cp0(COP0_Count) = v;
        return;
    case COP0_Status:
        return WriteCP0Status(v);
    case COP0_Config:
        return WriteCP0Config(v);
    case COP0_Debug:
        return;
    case COP0_Perf:
        if (cpuRegs.code & 1) {
            const int k = (cpuRegs.code & 2) ? 1 : 0;
            cpuRegs.perf[1 + k] = v;
            // Restarts the interval, or cycles from before the write would be added to the new
            // value.
            cpuRegs.lastPerfCycle[k] = cpuRegs.cycle;
        } else if ((cpuRegs.code & 0x3E) == 0) {
            update_perf_counters();
            cpuRegs.perf[0] = v;
            diagnose_events();
        }
        return;
    default:
        cp0(Rd()) = v;
    }
}

void TLBR() {
    const u32 i = cp0(COP0_Index) & 0x3F;
    if (i >= kTlbEntries) {
        LogWarning("TLBR with index > 47! (%d)", i);
        return;
    }
    const TlbEntry& e = tlb.entries[i];
    // The entry is global only if both halves say so, and both registers get that combined bit.
    const u32 g = e.EntryLo0 & e.EntryLo1 & 1;
    cp0(COP0_PageMask) = e.PageMask & kPageMaskBits;
    cp0(COP0_EntryHi) = e.EntryHi & ~((e.PageMask & kPageMaskBits) | 0x1F00);
    cp0(COP0_EntryLo0) = (e.EntryLo0 & 0x3FFFFFE) | g;
    cp0(COP0_EntryLo1) = (e.EntryLo1 & 0x83FFFFFE) | g;
}

void TLBWI() {
    const u32 i = cp0(COP0_Index) & 0x3F;
    if (i >= kTlbEntries) {
        LogWarning("TLBWI with index > 47! (%d)", i);
        return;
    }
    UnmapTLB(tlb.entries[i]);
    WriteTLB(i);
}

void TLBWR() {
    const u32 i = cp0(COP0_Random) & 0x3F;
    if (i >= kTlbEntries) {
        LogWarning("TLBWR with random > 47! (%d)", i);
        return;
    }
    LogDevWarning("COP0_TLBWR %d:%x,%x,%x,%x\n", cp0(COP0_Random), cp0(COP0_PageMask), cp0(COP0_EntryHi),
                  cp0(COP0_EntryLo0), cp0(COP0_EntryLo1));
    UnmapTLB(tlb.entries[i]);
    WriteTLB(i);
}

// Compares page numbers under the entry's own mask, and the low 8 bits of EntryHi unless the entry
// is global. The lowest matching index wins; no match leaves bit 31 set.
void TLBP() {
    const u32 hi = cp0(COP0_EntryHi);
    for (u32 i = 0; i < kTlbEntries; i++) {
        const TlbEntry& e = tlb.entries[i];
        const bool same_pair = ((e.EntryHi ^ hi) & ~(e.PageMask & kPageMaskBits) & 0xFFFFE000) == 0;
        const bool global = (e.EntryLo0 & e.EntryLo1 & 1) != 0;
        if (same_pair && (global || (e.EntryHi & 0xFF) == (hi & 0xFF))) {
            cp0(COP0_Index) = i;
            return;
        }
    }
    cp0(COP0_Index) = 0x80000000u;
}

void ERET() {
    u32& status = cp0(COP0_Status);
    // ERL outranks EXL: with both set, this return goes to ErrorPC and leaves EXL for a later
    // ERET.
    if (status & StatusBits::ERL) {
        cpuRegs.pc = cp0(COP0_ErrorPC);
        status &= ~StatusBits::ERL;
    } else {
        cpuRegs.pc = cp0(COP0_EPC);
        status &= ~StatusBits::EXL;
    }
    EeSetNextEventDelta(4);
}

namespace {
// EI and DI work in kernel mode, at an exception level, or with Status.EDI (bit 17) set.
bool may_change_eie() {
    const u32 status = cp0(COP0_Status);
    return (status & (StatusBits::EXL | StatusBits::ERL | 0x20000)) != 0 || ksu() == 0;
}
} // namespace
void EI() {
    if (!may_change_eie()) return;
    cp0(COP0_Status) |= StatusBits::EIE;
    // An interrupt held back so far may now be due, so the event test is moved close; DI has no
    // such need.
    EeSetNextEventDelta(4);
}
void DI() {
    if (may_change_eie()) cp0(COP0_Status) &= ~StatusBits::EIE;
}

// When the branch is not taken nothing is done: pc is already at the delay slot, which then runs
// as an ordinary instruction.
void BC0F() {
    if (!cop0_condition()) ee_interp_do_branch_any(branch_target());
}
void BC0T() {
    if (cop0_condition()) ee_interp_do_branch_any(branch_target());
}
void BC0FL() {
    if (!cop0_condition()) return ee_interp_do_branch_any(branch_target());
    // A likely branch that is not taken skips its delay slot.
    cpuRegs.pc += 4;
}
void BC0TL() {
    if (cop0_condition()) return ee_interp_do_branch_any(branch_target());
    cpuRegs.pc += 4;
}
} // namespace EeInterp
