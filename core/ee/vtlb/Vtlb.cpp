/*
 * Turns guest addresses into host memory accesses or handler calls through two page tables. pmap
 * gives a physical page its host pointer or handler id; VtlbVMap turns those into vmap entries
 * biased by the virtual address, so that an access needs one lookup and one addition, and a
 * negative sum means a handler. Physical mappings must be in place before VtlbVMap copies them,
 * because later changes to pmap do not reach vmap. VtlbInit comes before both, as it clears the
 * tables and restarts the handler ids.
 */
#include "core/ee/vtlb/Vtlb.h"

#include "common/Config.h"
#include "common/Console.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/GameTlb.h"

#include <cstring>
#include <memory>
#include <type_traits>

VtlbMaps vtlbdata;
s32 vtlbLoggedMisses = 0;

namespace {
// The next free handler id. Ids have to stay below 256, because an access takes the id from the
// low byte of an entry.
u32 g_next_id = 0;
// The physical page address of each virtual page; null until VtlbAllocPpmap creates it.
std::unique_ptr<u32[]> g_ppmap;
constexpr u32 kBusErrorId = VtlbHandlerBusError;
constexpr s32 kMaxLoggedMisses = 50;

s64 handler_entry(u32 id) {
    return kVtlbHandlerBit + static_cast<s64>(id);
}

template <typename T> T zero_value() {
    if constexpr (std::is_same_v<T, u128>)
        return u128{0, 0};
    else
        return T{0};
}

// These stand in for operations a handler leaves null: reads give 0 and writes are dropped.
template <typename T> T default_read(u32) { return zero_value<T>(); }
template <typename T> void default_write(u32, T) {}

// Goes quiet after 50 misses until VtlbInit clears the counter, so a guest that misses in a loop
// does not flood the log.
void report_miss(u32 address, const char* kind) {
    if (vtlbLoggedMisses++ < kMaxLoggedMisses)
        LogError("TLB Miss, pc=0x%x addr=0x%x [%s]", cpuRegs.pc, address, kind);
}

// The interpreter takes a TLB miss as the guest's exception and leaves the instruction.
void tlb_miss(u32 address, bool store) {
    if (VtlbTlbGameFix()) GameTlbLogTable();
    if (CpuIsInterpreter()) {
        if (store)
            EeTlbMissStore(address, cpuRegs.inDelaySlot);
        else
            EeTlbMissLoad(address, cpuRegs.inDelaySlot);
        // Comes after the exception has set pc and the COP0 registers, since the provider leaves
        // the instruction here.
        Cpu->CancelInstruction();
        return;
    }
    // Without the interpreter the guest gets no exception: the load gives 0 or the store is lost,
    // and the miss is logged.
    report_miss(address, store ? "store" : "load");
}

template <typename T> T tlb_miss_load(u32 address) {
    tlb_miss(address, false);
    return zero_value<T>();
}
template <typename T> void tlb_miss_store(u32 address, T) {
    tlb_miss(address, true);
}
// A bus error is logged without a limit and raises no guest exception; the load gives 0.
template <typename T> T bus_error_load(u32 address) {
    LogError("Bus Error, addr=0x%x [load]", address);
    return zero_value<T>();
}
template <typename T> void bus_error_store(u32 address, T) {
    LogError("Bus Error, addr=0x%x [store]", address);
}

template <typename T> auto& read_table() {
    if constexpr (std::is_same_v<T, u8>) return vtlbdata.read8;
    else if constexpr (std::is_same_v<T, u16>) return vtlbdata.read16;
    else if constexpr (std::is_same_v<T, u32>) return vtlbdata.read32;
    else if constexpr (std::is_same_v<T, u64>) return vtlbdata.read64;
    else return vtlbdata.read128;
}
template <typename T> auto& write_table() {
    if constexpr (std::is_same_v<T, u8>) return vtlbdata.write8;
    else if constexpr (std::is_same_v<T, u16>) return vtlbdata.write16;
    else if constexpr (std::is_same_v<T, u32>) return vtlbdata.write32;
    else if constexpr (std::is_same_v<T, u64>) return vtlbdata.write64;
    else return vtlbdata.write128;
}

// Fills null operations with the defaults, so that an access can call through the table without
// testing for null.
template <typename T> void set_ops(u32 id, T (*r)(u32), void (*w)(u32, T)) {
    read_table<T>()[id] = r ? r : default_read<T>;
    write_table<T>()[id] = w ? w : default_write<T>;
}

void assign(u32 id, const VtlbHandlerOps& ops) {
    set_ops<u8>(id, ops.r8, ops.w8);
    set_ops<u16>(id, ops.r16, ops.w16);
    set_ops<u32>(id, ops.r32, ops.w32);
    set_ops<u64>(id, ops.r64, ops.w64);
    set_ops<u128>(id, ops.r128, ops.w128);
}

template <typename T> void install_fixed(u32 id, T (*r)(u32), void (*w)(u32, T)) {
    read_table<T>()[id] = r;
    write_table<T>()[id] = w;
}

bool through_cache(u32 address) {
    // The cheap tests come first, as VtlbIsCached walks the TLB's cached ranges.
    return vtlbDataCache.enabled && (cpuRegs.cp0[COP0_Config] & 0x10000) && VtlbIsCached(address);
}

template <typename T> T read(u32 address) {
    const s64 e = vtlbdata.vmap[address >> kVtlbPageShift];
    // For a mapped handler page the sum is the handler bit, the id and the physical address. With
    // id 5 and physical 0x10000000 mapped at 0xB0000000, address 0xB0000010 leaves 0x10000010 once
    // the bit and the id are taken off. On an unmapped page the handler gets the virtual address.
    const s64 s = static_cast<s64>(static_cast<u64>(e) + address);
    if (s < 0) {
        // The id comes from the entry and not from the sum, where the low bits of the address are
        // mixed in.
        const u32 id = static_cast<u32>(e & 0xFF);
        return read_table<T>()[id](static_cast<u32>(s - id));
    }
    T v;
    if (through_cache(address)) [[unlikely]] {
        vtlbDataCache.read(address, &v, sizeof v);
        return v;
    }
    std::memcpy(&v, reinterpret_cast<const void*>(s), sizeof v);
    return v;
}

template <typename T> void write(u32 address, T value) {
    const s64 e = vtlbdata.vmap[address >> kVtlbPageShift];
    const s64 s = static_cast<s64>(static_cast<u64>(e) + address);
    if (s < 0) {
        const u32 id = static_cast<u32>(e & 0xFF);
        write_table<T>()[id](static_cast<u32>(s - id), value);
        return;
    }
    // The cache works on the virtual address and is asked after handler pages have been dealt
    // with, so device accesses do not go through it.
    if (through_cache(address)) [[unlikely]] {
        vtlbDataCache.write(address, &value, sizeof value);
        return;
    }
    std::memcpy(reinterpret_cast<void*>(s), &value, sizeof value);
}

template <typename T> T ram_read(u32 address, bool* valid) {
    T v{};
    const bool ok = VtlbDebugReadBytes(address, &v, sizeof v);
    if (valid) *valid = ok;
    // A read across a page boundary may have filled part of v before it failed, so a failure gives
    // 0 and not that part.
    return ok ? v : T{};
}
} // namespace

VtlbDataCache vtlbDataCache;
VtlbVMapHook vtlbVMapHook = nullptr;

namespace {
void vmap_changed(u32 vaddr, u32 size) {
    if (vtlbVMapHook && size >= kVtlbPageSize) vtlbVMapHook(vaddr >> kVtlbPageShift, size >> kVtlbPageShift);
}
} // namespace

bool VtlbIsCached(u32 address) {
    const CachedRanges& t = tlb.cached;
    for (u32 i = 0; i < t.count && i < kTlbEntries; i++) {
        // The mask is the last offset inside the range: base 0x100000 with mask 0x1FFF still holds
        // 0x101FFF. The base is compared first because the subtraction is unsigned.
        if (t.oddFlag[i] && address >= t.oddBase[i] && address - t.oddBase[i] <= t.mask[i]) return true;
        if (t.evenFlag[i] && address >= t.evenBase[i] && address - t.evenBase[i] <= t.mask[i]) return true;
    }
    return false;
}

void VtlbInit() {
    std::memset(&vtlbdata, 0, sizeof vtlbdata);
    install_fixed<u8>(VtlbHandlerTlbMiss, tlb_miss_load<u8>, tlb_miss_store<u8>);
    install_fixed<u16>(VtlbHandlerTlbMiss, tlb_miss_load<u16>, tlb_miss_store<u16>);
    install_fixed<u32>(VtlbHandlerTlbMiss, tlb_miss_load<u32>, tlb_miss_store<u32>);
    install_fixed<u64>(VtlbHandlerTlbMiss, tlb_miss_load<u64>, tlb_miss_store<u64>);
    install_fixed<u128>(VtlbHandlerTlbMiss, tlb_miss_load<u128>, tlb_miss_store<u128>);
    install_fixed<u8>(VtlbHandlerBusError, bus_error_load<u8>, bus_error_store<u8>);
    install_fixed<u16>(VtlbHandlerBusError, bus_error_load<u16>, bus_error_store<u16>);
    install_fixed<u32>(VtlbHandlerBusError, bus_error_load<u32>, bus_error_store<u32>);
    install_fixed<u64>(VtlbHandlerBusError, bus_error_load<u64>, bus_error_store<u64>);
    install_fixed<u128>(VtlbHandlerBusError, bus_error_load<u128>, bus_error_store<u128>);
    assign(VtlbHandlerNull, VtlbHandlerOps{});
    // The TLB miss, bus error and null handlers are the fixed ones, so registered ids start after
    // these three.
    g_next_id = 3;
    // Unclaimed physical pages read as 0 and ignore writes, while unmapped virtual pages hold the
    // bare handler bit and end in a TLB miss.
    for (auto& e : vtlbdata.pmap) e = handler_entry(VtlbHandlerNull);
    for (auto& e : vtlbdata.vmap) e = kVtlbHandlerBit;
    vtlbLoggedMisses = 0;
    if (VtlbTlbGameFix()) VtlbAllocPpmap();
    if (vtlbVMapHook) vtlbVMapHook(0, kVtlbVirtualPages);
}

bool VtlbTlbGameFix() { return EmuConfig.Gamefixes.Get(kGamefixVebrinTlb); }

void VtlbAllocPpmap() {
    if (g_ppmap) return;
    g_ppmap = std::make_unique<u32[]>(kVtlbVirtualPages);
    // Starts as the identity, so a page that VtlbVMap has not recorded translates to itself, as it
    // does in VtlbV2P without the table.
    for (u32 i = 0; i < kVtlbVirtualPages; i++) g_ppmap[i] = i << kVtlbPageShift;
}

bool VtlbHasPpmap() { return g_ppmap != nullptr; }

const u32* VtlbPpmap() { return g_ppmap.get(); }

u32 VtlbV2P(u32 vaddr) {
    if (!g_ppmap) return vaddr;
    return (vaddr & (kVtlbPageSize - 1)) | g_ppmap[vaddr >> kVtlbPageShift];
}

u32 VtlbRegisterHandler(const VtlbHandlerOps& ops) {
    const u32 id = g_next_id++;
    assign(id, ops);
    return id;
}

// Hands out an id whose operations are still null; VtlbReassignHandler has to fill them before an
// access reaches the id.
u32 VtlbNewHandler() {
    return g_next_id++;
}

void VtlbReassignHandler(u32 id, const VtlbHandlerOps& ops) {
    assign(id, ops);
}

void VtlbMapHandler(u32 id, u32 start, u32 size) {
    // Turns away ranges that wrap past 32 bits. The loop counts in 64 bits, so a range that ends
    // exactly at 4 GiB still terminates.
    if (size < kVtlbPageSize || start + size - kVtlbPageSize < start) return;
    for (u64 a = start; a < u64{start} + size && (a >> kVtlbPageShift) < kVtlbPhysicalPages; a += kVtlbPageSize)
        vtlbdata.pmap[a >> kVtlbPageShift] = handler_entry(id);
}

void VtlbMapBuffer(u8* buffer, u32 start, u32 size, u32 mirror) {
    // The buffer repeats after mirror bytes: a size of 32 MiB with a mirror of 8 MiB shows the
    // same 8 MiB four times. A mirror of 0 means no repeat.
    if (mirror == 0) mirror = size;
    u32 offset = 0;
    for (u64 a = start; a < u64{start} + size && (a >> kVtlbPageShift) < kVtlbPhysicalPages; a += kVtlbPageSize) {
        vtlbdata.pmap[a >> kVtlbPageShift] = reinterpret_cast<s64>(buffer + offset);
        offset += kVtlbPageSize;
        if (offset >= mirror) offset = 0;
    }
}

void VtlbVMap(u32 vaddr, u32 paddr, u32 size) {
    // Kept for the hook, because the loop moves vaddr on.
    const u32 first = vaddr;
    for (u32 done = 0; done < size; done += kVtlbPageSize, vaddr += kVtlbPageSize, paddr += kVtlbPageSize) {
        s64 entry;
        if (paddr < 0x20000000) {
            // A host pointer already names the page, whereas a handler entry needs the physical
            // address added so that an access can recover it.
            const s64 g = vtlbdata.pmap[paddr >> kVtlbPageShift];
            // Handler entries carry the top bit: the sum wraps by design, so it is done unsigned.
            const u64 base = static_cast<u64>(g) + (g >= 0 ? 0 : u64{paddr});
            entry = static_cast<s64>(base - vaddr);
        } else {
            // Physical addresses from 0x20000000 up are not looked up in pmap; accesses there
            // reach the bus error handler with the physical address.
            entry = static_cast<s64>(static_cast<u64>(kVtlbHandlerBit) + paddr + kBusErrorId - vaddr);
        }
        vtlbdata.vmap[vaddr >> kVtlbPageShift] = entry;
        // Records the translation for VtlbV2P, for virtual addresses in the lower 2 GiB.
        if (g_ppmap && vaddr < 0x80000000) g_ppmap[vaddr >> kVtlbPageShift] = paddr & ~(kVtlbPageSize - 1);
    }
    vmap_changed(first, size);
}

// Maps host memory directly, without a physical address, so pmap and the table behind VtlbV2P are
// left as they are.
void VtlbVMapBuffer(u32 vaddr, u8* buffer, u32 size) {
    const u32 first = vaddr;
    for (u32 done = 0; done < size; done += kVtlbPageSize, vaddr += kVtlbPageSize, buffer += kVtlbPageSize)
        vtlbdata.vmap[vaddr >> kVtlbPageShift] = reinterpret_cast<s64>(buffer) - static_cast<s64>(vaddr);
    vmap_changed(first, size);
}

void VtlbVMapUnmap(u32 vaddr, u32 size) {
    const u32 first = vaddr;
    // The bare handler bit adds nothing to the virtual address, so the miss handler receives the
    // address the guest used.
    for (u32 done = 0; done < size; done += kVtlbPageSize, vaddr += kVtlbPageSize)
        vtlbdata.vmap[vaddr >> kVtlbPageShift] = kVtlbHandlerBit;
    vmap_changed(first, size);
}

// The guest's own accesses: they can call handlers, with their side effects, and a miss under the
// interpreter raises an exception.
u8 VtlbRead8(u32 a) { return read<u8>(a); }
u16 VtlbRead16(u32 a) { return read<u16>(a); }
u32 VtlbRead32(u32 a) { return read<u32>(a); }
u64 VtlbRead64(u32 a) { return read<u64>(a); }
u128 VtlbRead128(u32 a) { return read<u128>(a); }
void VtlbWrite8(u32 a, u8 v) { write<u8>(a, v); }
void VtlbWrite16(u32 a, u16 v) { write<u16>(a, v); }
void VtlbWrite32(u32 a, u32 v) { write<u32>(a, v); }
void VtlbWrite64(u32 a, u64 v) { write<u64>(a, v); }
void VtlbWrite128(u32 a, u128 v) { write<u128>(a, v); }

u8* VtlbGetHostPtr(u32 paddr) {
    if (paddr > 0x1FFFFFFF) return nullptr;
    const s64 e = vtlbdata.pmap[paddr >> kVtlbPageShift];
    // A handler page has no host memory to point at, so callers must be ready for null.
    if (e < 0) return nullptr;
    return reinterpret_cast<u8*>(e) + (paddr & (kVtlbPageSize - 1));
}

u8* VtlbVirtualToHost(u32 vaddr) {
    const s64 s = static_cast<s64>(static_cast<u64>(vtlbdata.vmap[vaddr >> kVtlbPageShift]) + vaddr);
    return s < 0 ? nullptr : reinterpret_cast<u8*>(s);
}

// These go straight to host memory: no handler is called and no exception raised. A handler page
// gives 0 with valid set to false, and valid itself may be null.
u8 VtlbRamRead8(u32 a, bool* valid) { return ram_read<u8>(a, valid); }
u16 VtlbRamRead16(u32 a, bool* valid) { return ram_read<u16>(a, valid); }
u32 VtlbRamRead32(u32 a, bool* valid) { return ram_read<u32>(a, valid); }
u64 VtlbRamRead64(u32 a, bool* valid) { return ram_read<u64>(a, valid); }
bool VtlbRamWrite8(u32 a, const u8* v) { return VtlbDebugWriteBytes(a, v, sizeof *v); }
bool VtlbRamWrite16(u32 a, const u16* v) { return VtlbDebugWriteBytes(a, v, sizeof *v); }
bool VtlbRamWrite32(u32 a, const u32* v) { return VtlbDebugWriteBytes(a, v, sizeof *v); }
bool VtlbRamWrite64(u32 a, const u64* v) { return VtlbDebugWriteBytes(a, v, sizeof *v); }

namespace {
// Calls piece(host pointer, offset into the range, length) for each page's part; false at the first
// handler page.
template <typename F> bool for_each_piece(u32 address, u32 size, F&& piece) {
    u32 done = 0;
    while (done < size) {
        const u32 a = address + done;
        const u32 len = std::min<u32>(size - done, kVtlbPageSize - (a & (kVtlbPageSize - 1)));
        u8* host = VtlbVirtualToHost(a);
        if (!host) return false;
        // Stopping because the callback asked for it still counts as mapped; a handler page is
        // what gives false.
        if (!piece(host, done, len)) return true;
        done += len;
    }
    return true;
}
} // namespace

bool VtlbDebugReadBytes(u32 address, void* dest, u32 size) {
    return for_each_piece(address, size, [&](u8* host, u32 at, u32 len) {
        std::memcpy(static_cast<u8*>(dest) + at, host, len);
        return true;
    });
}

// When a later page turns out to be a handler page, the pages before it have already been written.
bool VtlbDebugWriteBytes(u32 address, const void* src, u32 size) {
    return for_each_piece(address, size, [&](u8* host, u32 at, u32 len) {
        std::memcpy(host, static_cast<const u8*>(src) + at, len);
        return true;
    });
}

u32 VtlbDebugCompareBytes(u32 address, const void* buffer, u32 size) {
    int result = 0;
    const bool mapped = for_each_piece(address, size, [&](u8* host, u32 at, u32 len) {
        result = std::memcmp(host, static_cast<const u8*>(buffer) + at, len);
        // Stops at the first difference, so that an equal later page does not reset the result to
        // 0.
        return result == 0;
    });
    // 0 means equal. Another value means a difference or an unreachable page, and a memcmp result
    // of -1 looks the same as the latter.
    return mapped ? static_cast<u32>(result) : 0xFFFFFFFFu;
}
