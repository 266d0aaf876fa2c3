#pragma once
// The EE's virtual TLB: a virtual and a physical page map of 4 KiB pages whose entries are either a host
// page (the entry plus the address is the host address) or an I/O handler (sign bit set, id in the low
// byte, the physical address recoverable from the sum), and the accessors of every width over them.

#include "common/MemoryInterface.h"
#include "common/Types.h"

inline constexpr u32 kVtlbPageShift = 12;
inline constexpr u32 kVtlbPageSize = 1u << kVtlbPageShift;
inline constexpr u32 kVtlbVirtualPages = 0x100000;
inline constexpr u32 kVtlbPhysicalPages = 0x20000;
inline constexpr u32 kVtlbMaxHandlers = 128;
inline constexpr s64 kVtlbHandlerBit = static_cast<s64>(0x8000000000000000ull);

enum VtlbFixedHandler : u32 { VtlbHandlerTlbMiss = 0, VtlbHandlerBusError = 1, VtlbHandlerNull = 2 };

using VtlbRead8Op = u8 (*)(u32);
using VtlbRead16Op = u16 (*)(u32);
using VtlbRead32Op = u32 (*)(u32);
using VtlbRead64Op = u64 (*)(u32);
using VtlbRead128Op = u128 (*)(u32);
using VtlbWrite8Op = void (*)(u32, u8);
using VtlbWrite16Op = void (*)(u32, u16);
using VtlbWrite32Op = void (*)(u32, u32);
using VtlbWrite64Op = void (*)(u32, u64);
using VtlbWrite128Op = void (*)(u32, u128);

// The ten operations of one handler; a null one takes the default (reads give 0, writes do nothing).
struct VtlbHandlerOps {
    VtlbRead8Op r8 = nullptr;
    VtlbRead16Op r16 = nullptr;
    VtlbRead32Op r32 = nullptr;
    VtlbRead64Op r64 = nullptr;
    VtlbRead128Op r128 = nullptr;
    VtlbWrite8Op w8 = nullptr;
    VtlbWrite16Op w16 = nullptr;
    VtlbWrite32Op w32 = nullptr;
    VtlbWrite64Op w64 = nullptr;
    VtlbWrite128Op w128 = nullptr;
};

// The maps themselves, read inline by the accessors (and, later, by generated code).
struct VtlbMaps {
    s64 vmap[kVtlbVirtualPages];
    s64 pmap[kVtlbPhysicalPages];
    VtlbRead8Op read8[kVtlbMaxHandlers];
    VtlbRead16Op read16[kVtlbMaxHandlers];
    VtlbRead32Op read32[kVtlbMaxHandlers];
    VtlbRead64Op read64[kVtlbMaxHandlers];
    VtlbRead128Op read128[kVtlbMaxHandlers];
    VtlbWrite8Op write8[kVtlbMaxHandlers];
    VtlbWrite16Op write16[kVtlbMaxHandlers];
    VtlbWrite32Op write32[kVtlbMaxHandlers];
    VtlbWrite64Op write64[kVtlbMaxHandlers];
    VtlbWrite128Op write128[kVtlbMaxHandlers];
};
extern VtlbMaps vtlbdata;

// The data cache model: while it is on, the accesses to the TLB's cacheable ranges go through it (with
// COP0 Config bit 16 set).
struct VtlbDataCache {
    bool enabled = false;
    void (*read)(u32 address, void* out, u32 bytes) = nullptr;
    void (*write)(u32 address, const void* in, u32 bytes) = nullptr;
};
extern VtlbDataCache vtlbDataCache;
bool VtlbIsCached(u32 address);

void VtlbInit();
u32 VtlbRegisterHandler(const VtlbHandlerOps& ops);
u32 VtlbNewHandler();
void VtlbReassignHandler(u32 id, const VtlbHandlerOps& ops);
void VtlbMapHandler(u32 id, u32 start, u32 size);
void VtlbMapBuffer(u8* buffer, u32 start, u32 size, u32 mirror = 0);
void VtlbVMap(u32 vaddr, u32 paddr, u32 size);
void VtlbVMapBuffer(u32 vaddr, u8* buffer, u32 size);
void VtlbVMapUnmap(u32 vaddr, u32 size);
// Told of every change of the virtual map, by its first page and page count (fastmem follows the map).
using VtlbVMapHook = void (*)(u32 first_page, u32 pages);
extern VtlbVMapHook vtlbVMapHook;

u8 VtlbRead8(u32 address);
u16 VtlbRead16(u32 address);
u32 VtlbRead32(u32 address);
u64 VtlbRead64(u32 address);
u128 VtlbRead128(u32 address);
void VtlbWrite8(u32 address, u8 value);
void VtlbWrite16(u32 address, u16 value);
void VtlbWrite32(u32 address, u32 value);
void VtlbWrite64(u32 address, u64 value);
void VtlbWrite128(u32 address, u128 value);

// The TLB game fix ("VebrinTlb", game fix 1): its setting, and the physical page list it translates jump
// targets with. The list holds the physical page of every virtual page below 0x80000000 that VtlbVMap mapped
// and the identity elsewhere; once made it lives until the process ends.
inline constexpr u32 kGamefixVebrinTlb = 1;
bool VtlbTlbGameFix();
// Makes and fills the list unless it exists.
void VtlbAllocPpmap();
bool VtlbHasPpmap();
// The physical address of a virtual one through the list; the address itself while there is none.
u32 VtlbV2P(u32 vaddr);
// The list itself (one physical page address per virtual page), for generated code; null while there is none.
const u32* VtlbPpmap();

// A host pointer into the physical page, or null above 0x1FFFFFFF and on handler pages.
u8* VtlbGetHostPtr(u32 paddr);
// The host pointer of a virtual address, or null on a handler page; no handler is called.
u8* VtlbVirtualToHost(u32 vaddr);

// Debug access: RAM-like pages only, no handler is called.
u8 VtlbRamRead8(u32 address, bool* valid);
u16 VtlbRamRead16(u32 address, bool* valid);
u32 VtlbRamRead32(u32 address, bool* valid);
u64 VtlbRamRead64(u32 address, bool* valid);
bool VtlbRamWrite8(u32 address, const u8* value);
bool VtlbRamWrite16(u32 address, const u16* value);
bool VtlbRamWrite32(u32 address, const u32* value);
bool VtlbRamWrite64(u32 address, const u64* value);
bool VtlbDebugReadBytes(u32 address, void* dest, u32 size);
bool VtlbDebugWriteBytes(u32 address, const void* src, u32 size);
u32 VtlbDebugCompareBytes(u32 address, const void* buffer, u32 size);

// TLB misses reported from outside the interpreter and logged so far (only the first 50 are).
extern s32 vtlbLoggedMisses;
