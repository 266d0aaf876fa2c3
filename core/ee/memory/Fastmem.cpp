/*
 * Mirrors the EE's virtual map into a 4 GiB host area, so that compiled code can reach guest
 * memory at base plus virtual address. The vtlb reports map changes through a hook; follow_map
 * compares them with the recorded offsets and maps or unmaps whole runs of views. Pages served by
 * handlers stay inaccessible: an access there faults, and FastmemHandleAccessFault turns the site
 * into a jump to its recorded slow path. The offset table and the per-page view lists describe the
 * same views and have to change together. FastmemReserve comes before all else.
 */
#include "core/ee/memory/Fastmem.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/HostSysPlatform.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/vtlb/Vtlb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// One host byte for each 32-bit guest address, so no address can point outside the area.
constexpr u64 kAreaSize = u64{1} << 32;
// Cannot clash with a real offset, since the memory file is far smaller than 4 GiB.
constexpr u32 kUnmapped = 0xFFFFFFFF;
constexpr PageProtection kReadWrite{1, 1, 0};
// The x86 opcodes for a jump with a 32-bit displacement (five bytes in all) and for a one-byte
// no-operation.
constexpr u8 kJumpRel32 = 0xE9, kNop = 0x90;

// The guest PCs whose fast accesses faulted: an open-addressed set of fixed size, so that the fault path
// adds to it without allocating. A full set takes no more; those accesses still jump to their page-map
// path, only their next compilation tries the fast access again.
class FaultingPcs {
public:
    bool Contains(u32 pc) const {
        for (u32 i = Hash(pc), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), n++) {
            // A free slot ends the search, which holds because entries are never removed singly,
            // only all at once by Clear. The count n ends it when the set is full.
            if (!used_[i]) return false;
            if (pcs_[i] == pc) return true;
        }
        return false;
    }
    void Insert(u32 pc) {
        for (u32 i = Hash(pc), n = 0; n < kSlots; i = (i + 1) & (kSlots - 1), n++) {
            if (used_[i] && pcs_[i] == pc) return;
            if (!used_[i]) {
                used_[i] = true;
                pcs_[i] = pc;
                return;
            }
        }
    }
    void Clear() { std::fill(std::begin(used_), std::end(used_), false); }

private:
    static constexpr u32 kSlots = 4096;
    // Instructions are four bytes apart, so the low two bits say nothing. The shift leaves 12
    // bits, exactly the range 0 to 4095 of the slots: pc 4 gives 0x9E3.
    static u32 Hash(u32 pc) { return ((pc >> 2) * 0x9E3779B1u) >> 20; }
    u32 pcs_[kSlots] = {};
    bool used_[kSlots] = {};
};

// The area, the memory-file offset each virtual page views, the virtual pages that view each RAM page, the
// recorded accesses and the faulting set.
struct FastmemState {
    std::unique_ptr<SharedMemoryMappingArea> area;
    std::unique_ptr<u32[]> offsets;
    // Indexed by RAM page, with virtual page numbers as values. One RAM page can have several
    // views, since the same memory appears in more than one guest window.
    std::vector<std::vector<u32>> ram_views;
    std::unordered_map<const u8*, FastmemAccess> records;
    FaultingPcs faulting;
    // Whether the area follows the virtual map at present; the area itself may exist while this is
    // false.
    bool live = false;
};
FastmemState g;

bool wanted() {
    // Reads the settings at each call, so a change of option takes effect at the next map change
    // or reset.
    return g.area && EmuConfig.Cpu.Recompiler.EnableEE && EmuConfig.Cpu.Recompiler.EnableFastmem;
}
u8* page_address(u32 vpage) {
    return g.area->BasePointer() + (u64{vpage} << kVtlbPageShift);
}

void forget_view(u32 vpage, u32 offset) {
    // Only RAM has view lists, as only RAM is protected page by page. It lies at the start of the
    // file, so offsets from the scratchpad on are skipped.
    if (offset >= kEeRamSizeExtended) return;
    std::vector<u32>& views = g.ram_views[offset >> kVtlbPageShift];
    views.erase(std::remove(views.begin(), views.end(), vpage), views.end());
}
void note_view(u32 vpage, u32 offset) {
    if (offset < kEeRamSizeExtended) g.ram_views[offset >> kVtlbPageShift].push_back(vpage);
}

// Pages [first, first + count) back to inaccessible.
void unmap_run(u32 first, u32 count) {
    std::string error;
    // The length is computed in 64 bits: a run over all virtual pages is 4 GiB, which would wrap
    // to 0 in 32.
    if (!HostSysPlatform::UnmapView(page_address(first), u64{count} << kVtlbPageShift, true, &error))
        LogError("Failed to unmap vaddr %08X", first << kVtlbPageShift);
}
// Pages [first, first + count) as a view of the file from offset.
bool map_run(u32 first, u32 count, u32 offset, PageProtection protection) {
    std::string error;
    if (HostSysPlatform::MapView(SysMemoryFile(), offset, page_address(first), u64{count} << kVtlbPageShift,
                                 protection, &error))
        return true;
    LogError("Failed to map vaddr %08X to mainmem offset %08X", first << kVtlbPageShift, offset);
    return false;
}

struct Wanted {
    u32 offset;
    PageProtection protection;
};
// What virtual page vpage should view by the virtual map.
Wanted wanted_view(u32 vpage) {
    const u32 vaddr = vpage << kVtlbPageShift;
    // A vmap entry holds the host address minus the virtual address, so adding vaddr gives the
    // host page. A negative sum marks a handler, which must stay unmapped to fault.
    const s64 host = static_cast<s64>(static_cast<u64>(vtlbdata.vmap[vpage]) + vaddr);
    Wanted w{kUnmapped, {}};
    u32 left = 0;
    if (host >= 0 && !FastmemGetMainMemoryOffset(reinterpret_cast<const u8*>(host), &w.offset, &left, &w.protection))
        w.offset = kUnmapped;
    return w;
}

// Brings pages [first, first + count) in step with the virtual map, mapping and unmapping runs of pages
// at once.
void follow_map(u32 first, u32 count) {
    if (!g.live) return;
    const u32 end = std::min<u64>(u64{first} + count, kVtlbVirtualPages);
    u32 run_start = 0, run_count = 0, run_offset = kUnmapped;
    PageProtection run_protection{};
    // Carries out the pending run in one host call. The tables were already updated page by page,
    // so a failed mapping takes those entries back and leaves the pages inaccessible.
    const auto flush = [&] {
        if (run_count == 0) return;
        if (run_offset == kUnmapped) {
            unmap_run(run_start, run_count);
        } else if (!map_run(run_start, run_count, run_offset, run_protection)) {
            for (u32 i = 0; i < run_count; i++) {
                forget_view(run_start + i, run_offset + (i << kVtlbPageShift));
                g.offsets[run_start + i] = kUnmapped;
            }
            unmap_run(run_start, run_count);
        }
        run_count = 0;
    };
    for (u32 v = first; v < end; v++) {
        const Wanted w = wanted_view(v);
        const u32 old = g.offsets[v];
        // The page already has the right view; it also breaks the run, as the next change is no
        // longer adjacent. Protection is not compared here; FastmemProtectRange changes it on
        // existing views.
        if (old == w.offset) {
            flush();
            continue;
        }
        if (old != kUnmapped) forget_view(v, old);
        g.offsets[v] = w.offset;
        if (w.offset != kUnmapped) note_view(v, w.offset);
        // A page joins the run if it is the next one and is either unmapped like the run or
        // continues it in the file with equal protection. With 4 KiB pages, a run of two from
        // offset 0x100000 goes on only with 0x102000.
        const bool extends = run_count != 0 && run_start + run_count == v &&
                             (run_offset == kUnmapped
                                  ? w.offset == kUnmapped
                                  : w.offset == run_offset + (run_count << kVtlbPageShift) &&
                                        std::memcmp(&w.protection, &run_protection, sizeof w.protection) == 0);
        if (!extends) {
            flush();
            run_start = v;
            run_offset = w.offset;
            run_protection = w.protection;
        }
        run_count++;
    }
    flush();
}

void vmap_changed(u32 first_page, u32 pages) {
    if (g.live != wanted()) {
        if (g.live) FastmemUnmapAll();
        g.live = wanted();
        // Changes were not followed while this was off, so switching on goes through the whole
        // address space, not just the reported pages.
        if (g.live) first_page = 0, pages = kVtlbVirtualPages;
    }
    follow_map(first_page, pages);
}
} // namespace

bool FastmemReserve() {
    if (g.area) return true;
    g.area = SharedMemoryMappingArea::Create(kAreaSize);
    if (!g.area) return false;
    g.offsets = std::make_unique<u32[]>(kVtlbVirtualPages);
    std::fill_n(g.offsets.get(), kVtlbVirtualPages, kUnmapped);
    g.ram_views.resize(kEeRamSizeExtended >> kVtlbPageShift);
    // Hooked up last, because vmap_changed uses the tables filled above.
    vtlbVMapHook = vmap_changed;
    return true;
}

u8* FastmemBase() {
    return g.live ? g.area->BasePointer() : nullptr;
}

void FastmemMapPage(u32 vaddr, u32 offset, PageProtection protection) {
    if (!g.area) return;
    const u32 v = vaddr >> kVtlbPageShift;
    const u32 old = g.offsets[v];
    // Same offset, nothing to do, even if the protection asked for differs.
    if (old == offset) return;
    if (old != kUnmapped) {
        forget_view(v, old);
        g.offsets[v] = kUnmapped;
        unmap_run(v, 1);
    }
    // The tables already say unmapped at this point, so a failure only has to make the page
    // inaccessible again.
    if (!map_run(v, 1, offset, protection)) return unmap_run(v, 1);
    g.offsets[v] = offset;
    note_view(v, offset);
}

void FastmemUnmapPage(u32 vaddr) {
    if (!g.area) return;
    const u32 v = vaddr >> kVtlbPageShift;
    if (g.offsets[v] == kUnmapped) return;
    forget_view(v, g.offsets[v]);
    g.offsets[v] = kUnmapped;
    unmap_run(v, 1);
}

void FastmemUnmapAll() {
    if (!g.area) return;
    std::string error;
    for (u32 v = 0; v < kVtlbVirtualPages; v++) {
        if (g.offsets[v] == kUnmapped) continue;
        // One call for the run of mapped pages from v.
        u32 n = 1;
        while (v + n < kVtlbVirtualPages && g.offsets[v + n] != kUnmapped) n++;
        // The run may join views of unrelated offsets, as unmapping needs only adjacent addresses.
        // With pages 5 to 7 mapped, n is 3 and v moves to 7, so the loop goes on at 8.
        std::fill_n(g.offsets.get() + v, n, kUnmapped);
        unmap_run(v, n);
        v += n - 1;
    }
    for (std::vector<u32>& views : g.ram_views) views.clear();
}

void FastmemShutdown() {
    // The area and the hook stay, so a later map change or reset can bring the views back.
    FastmemUnmapAll();
    g.live = false;
    FastmemClearLoadStoreInfo();
}

void VtlbResetFastmem() {
    LogDev("Resetting fastmem mappings...");
    // With every page recorded as unmapped, follow_map rebuilds each view and takes its protection
    // afresh.
    FastmemUnmapAll();
    FastmemClearLoadStoreInfo();
    g.live = wanted();
    follow_map(0, kVtlbVirtualPages);
}

void FastmemClearLoadStoreInfo() {
    // Call this only when the compiled code goes too: a fault at a site without a record is not
    // handled. Clearing the set lets each PC try the fast access again.
    g.records.clear();
    g.faulting.Clear();
}

bool FastmemGetMainMemoryOffset(const u8* host_page, u32* offset, u32* bytes_left, PageProtection* protection) {
    if (!SysMemoryBlockOffset(host_page, offset, bytes_left)) return false;
    // RAM begins at offset 0 and at physical 0, so the offset serves as the physical address. A
    // page watched for writes is viewed read-only, so that a write through the fast path faults as
    // well.
    const bool protected_ram = *offset < eeRamSize && PageProtectGetMode(*offset) == PageProtectWrite;
    *protection = {1, static_cast<u8>(!protected_ram), 0};
    return true;
}

void FastmemProtectRange(u32 paddr, u32 size, PageProtection protection) {
    if (!g.live || paddr > 0x1FFFFFFF) return;
    // A pmap entry is the host address of the page itself, with nothing to add; negative means a
    // handler, which has no views.
    const s64 e = vtlbdata.pmap[paddr >> kVtlbPageShift];
    u32 offset = 0, left = 0;
    if (e < 0 || !SysMemoryBlockOffset(reinterpret_cast<const u8*>(e), &offset, &left)) return;
    size = std::min(size, left);
    for (u32 done = 0; done + kVtlbPageSize <= size; done += kVtlbPageSize) {
        const u32 o = offset + done;
        if (o >= kEeRamSizeExtended) break;
        // Each view has its own host protection, so all of them must change. A RAM page seen at
        // 0x00100000, 0x80100000 and 0xA0100000 takes three calls.
        for (u32 v : g.ram_views[o >> kVtlbPageShift]) HostSys::MemProtect(page_address(v), kVtlbPageSize, protection);
    }
}

void FastmemRecordLoadStore(const u8* code, const FastmemAccess& access) {
    // Code compiled again at the same host address replaces the old record.
    g.records.insert_or_assign(code, access);
}

bool FastmemIsFaultingPc(u32 pc) {
    return g.faulting.Contains(pc);
}

namespace {
bool in_area(const void* address) {
    const u8* a = static_cast<const u8*>(address);
    return g.area && a >= g.area->BasePointer() && a < g.area->BasePointer() + kAreaSize;
}
} // namespace

u8* FastmemProtectedHostAddress(const void* fault_address) {
    if (!in_area(fault_address)) return nullptr;
    const u64 vaddr = static_cast<const u8*>(fault_address) - g.area->BasePointer();
    const u32 offset = g.offsets[vaddr >> kVtlbPageShift];
    if (offset == kUnmapped || offset >= eeRamSize || !eeMem.Main) return nullptr;
    // Moves the fault from the view to the main mapping: area base + 0x80100010, on a page viewing
    // offset 0x100000, becomes eeMem.Main + 0x100010.
    return eeMem.Main + offset + (vaddr & (kVtlbPageSize - 1));
}

// The site is rewritten on the thread that faulted in it, the only one that runs compiled code, before it
// resumes elsewhere: no thread runs the bytes while they change.
const u8* FastmemHandleAccessFault(const void* fault_address, const u8* code) {
    // Null tells the caller that the fault does not belong to a fast access and has to be handled
    // elsewhere.
    if (!in_area(fault_address)) return nullptr;
    const auto it = g.records.find(code);
    if (it == g.records.end()) return nullptr;
    const FastmemAccess& a = it->second;
    g.faulting.Insert(a.guest_pc);
    u8* site = const_cast<u8*>(code);
    // The displacement counts from the end of the five-byte jump: a site at 0x1000 with its slow
    // path at 0x1200 gets 0x1FB. The slow path must lie within 2 GiB of the site.
    const s32 rel = static_cast<s32>(a.slow_path - (code + 5));
    site[0] = kJumpRel32;
    std::memcpy(site + 1, &rel, sizeof rel);
    // Fills the rest of the recorded access, so no half instruction remains; code_size has to be
    // at least 5.
    std::fill(site + 5, site + a.code_size, kNop);
    return a.slow_path;
}
