#pragma once
// Fastmem: the EE's 4 GiB virtual address space mirrored in one reserved host area. Every virtual page that
// the vtlb maps to EE, IOP or VU memory is a view of the memory file at area base + its virtual address;
// every other page stays inaccessible, so that compiled code reaches memory with one host access and the
// rest faults into the path recorded for that access. RAM pages that hold compiled code are viewed
// read-only, like their host pages (page protection). Active with both "EnableEE" and "EnableFastmem".

#include "common/HostSys.h"
#include "common/Types.h"

// Reserves the area once (the recompiler does, after its code area), and follows the vtlb's virtual map
// from then on; false without the address space (fastmem then stays off).
bool FastmemReserve();
// The host address of virtual address 0 while the views are live, else null.
u8* FastmemBase();

void FastmemMapPage(u32 vaddr, u32 offset, PageProtection protection);
void FastmemUnmapPage(u32 vaddr);
void FastmemUnmapAll();
void FastmemShutdown();
// Rebuilds every view from the virtual map, after a change of "EnableFastmem".
void VtlbResetFastmem();
void FastmemClearLoadStoreInfo();

// The memory file's offset of a host page of the data area's blocks, the bytes from there to its block's
// end, and how fastmem views it (RAM with compiled code counted on it is read-only).
bool FastmemGetMainMemoryOffset(const u8* host_page, u32* offset, u32* bytes_left, PageProtection* protection);
// Gives every view of the memory under the physical range the protection.
void FastmemProtectRange(u32 paddr, u32 size, PageProtection protection);

// One fast access that compiled code made: its guest instruction, the bytes of the host access (at least
// five, room for a jump), its width and direction, and where the same access takes the page-map path.
struct FastmemAccess {
    u32 guest_pc;
    u8 code_size;
    u8 bits;
    bool load;
    const u8* slow_path;
};
void FastmemRecordLoadStore(const u8* code, const FastmemAccess& access);
// True once a fast access of the instruction faulted: it is compiled on the page-map path from then on.
bool FastmemIsFaultingPc(u32 pc);

// The fault path. A write into a read-only view of RAM: the host address of the RAM it shows, for the page
// protection to decide; null for any other address.
u8* FastmemProtectedHostAddress(const void* fault_address);
// A fault of the recorded access at host code address code inside the area: its instruction joins the
// faulting set, the access becomes a jump to its page-map path, and that path is where the code resumes;
// null when the fault is not one of ours.
const u8* FastmemHandleAccessFault(const void* fault_address, const u8* code);
