/*
 * Ties three things together for each RAM page: its mode in a table, the host page's protection
 * and the protection of its fastmem views. Marking a page makes both read-only, so the next write
 * faults into PageProtectHandleWriteFault, which reopens the page and calls the hook. The three
 * must change together, because the fault path decides by the mode alone whether a fault is its
 * own.
 */
#include "core/ee/memory/PageProtect.h"

#include "common/HostSys.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {
constexpr PageProtection kReadOnly{1, 0, 0}, kReadWrite{1, 1, 0};

struct PageEntry {
    u32 address;
    u32 mode;
};
PageEntry g_pages[kPageProtectPages];
PageReopenedHook g_reopened = nullptr;

// The RAM page index of a physical address, or -1 off RAM. A physical map entry of memory is its page's
// host address.
s32 ram_page(u32 paddr) {
    // Mirrored physical addresses whose entries name the same host page share one index: an entry
    // of eeMem.Main + 0x5000 gives page 5.
    const s64 e = vtlbdata.pmap[(paddr >> kVtlbPageShift) & (kVtlbPhysicalPages - 1)];
    if (e <= 0 || !eeMem.Main) return -1;
    const u8* host = reinterpret_cast<const u8*>(e);
    if (host < eeMem.Main || host >= eeMem.Main + eeRamSize) return -1;
    return static_cast<s32>((host - eeMem.Main) >> kVtlbPageShift);
}
} // namespace

PageProtectMode PageProtectGetMode(u32 paddr) {
    const s32 c = ram_page(paddr);
    return c < 0 ? PageProtectNotRam : static_cast<PageProtectMode>(g_pages[c].mode);
}

void PageProtectMarkCountedPage(u32 paddr) {
    const s32 c = ram_page(paddr);
    // A reopened page passes this test and is protected again; a page already protected costs no
    // host call.
    if (c < 0 || g_pages[c].mode == PageProtectWrite) return;
    g_pages[c] = {paddr & ~0xFFFu, PageProtectWrite};
    HostSys::MemProtect(eeMem.Main + static_cast<size_t>(c) * kVtlbPageSize, kVtlbPageSize, kReadOnly);
    FastmemProtectRange(static_cast<u32>(c) * kVtlbPageSize, kVtlbPageSize, kReadOnly);
}

void PageProtectResetAll() {
    // Only the protected pages have read-only views in fastmem: one call each instead of one per RAM page.
    for (u32 c = 0; c < kPageProtectPages; c++)
        if (g_pages[c].mode == PageProtectWrite) FastmemProtectRange(c * kVtlbPageSize, kVtlbPageSize, kReadWrite);
    // The modes may be wiped only after the loop above, which finds the read-only views by them.
    std::memset(g_pages, 0, sizeof g_pages);
    if (eeMem.Main) HostSys::MemProtect(eeMem.Main, eeRamSize, kReadWrite);
}

void PageProtectSetReopenedHook(PageReopenedHook hook) {
    g_reopened = hook;
}

bool PageProtectHandleWriteFault(const void* host_address) {
    const u8* a = static_cast<const u8*>(host_address);
    if (!eeMem.Main || a < eeMem.Main || a >= eeMem.Main + eeRamSize) return false;
    const size_t c = static_cast<size_t>(a - eeMem.Main) >> kVtlbPageShift;
    // A fault on a page in another mode is not caused by this protection, so it is left to the
    // next handler.
    if (g_pages[c].mode != PageProtectWrite) return false;
    g_pages[c].mode = PageProtectReopened;
    HostSys::MemProtect(eeMem.Main + c * kVtlbPageSize, kVtlbPageSize, kReadWrite);
    FastmemProtectRange(static_cast<u32>(c * kVtlbPageSize), kVtlbPageSize, kReadWrite);
    if (g_reopened) g_reopened(static_cast<u32>(c * kVtlbPageSize));
    return true;
}
