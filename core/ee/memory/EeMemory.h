#pragma once
// The EE side of guest memory: the EE memory block (RAM, scratchpad, the three ROMs) and the VU memories
// in one reserved area, the assignment of every physical EE range to host memory or a handler of the
// vtlb, the DVE window, and the debugger's view of EE memory.

#include "common/HostSys.h"
#include "common/MemoryInterface.h"
#include "core/ee/vtlb/Vtlb.h"
#include "common/Types.h"

inline constexpr u32 kEeRamSize = 0x2000000, kEeRamSizeExtended = 0x8000000;
inline constexpr u32 kIopRamSize = 0x200000, kIopRamSizeExtended = 0x800000;
inline constexpr u32 kEeScratchpadSize = 0x4000;
inline constexpr u32 kEeRomSize = 0x400000;

// Offsets of the EE memory block.
inline constexpr u32 kEeBlockMain = 0x0000000, kEeBlockScratch = 0x8000000, kEeBlockRom = 0x8004000,
                     kEeBlockRom1 = 0x8404000, kEeBlockRom2 = 0x8804000, kEeBlockSize = 0x8E04000;
// Offsets of the blocks inside the data area.
inline constexpr u32 kDataIopBlock = 0x8F00000, kDataVuBlock = 0x11000000, kDataVuBlockSize = 0x100000;
// The VU block: VU0 micro and data memory, then VU1's.
inline constexpr u32 kVu0MicroOffset = 0x0000, kVu0DataOffset = 0x1000, kVu1MicroOffset = 0x4000,
                     kVu1DataOffset = 0x8000, kVu0MemBytes = 0x1000, kVu1MemBytes = 0x4000;

struct EeMemoryBlock {
    u8* Main;
    u8* Scratch;
    u8* ROM;
    u8* ROM1;
    u8* ROM2;
};
extern EeMemoryBlock eeMem;
extern u32 eeRamSize;
extern u32 iopRamSize;

// Reserves the data area once; false when the address space cannot be had.
bool SysMemoryReserve();
u8* SysMemoryDataPtr(u32 offset);
// The memory file the data area's blocks view (at their data-area offsets), and the file offset of a host
// page inside one of them with the bytes from there to the block's end; false for any other page.
SharedMemoryHandle SysMemoryFile();
bool SysMemoryBlockOffset(const u8* host_page, u32* offset, u32* bytes_left);
u8* IopMemory();
u8* VuMemory();

u8 MemoryIsExtendedRam();
void MemorySetExtendedRam(u8 flag);
// Rebuilds the memory map and clears the EE block; SysMemoryReserve must have succeeded.
void SysMemoryReset();
void MemoryMapPhysical();
void MemoryVMapPage(u32 vaddr, u32 paddr);
void MemoryVUnmapPage(u32 vaddr);

// The register image of 0x10000000-0x1000FFFF, and the GS privileged block: plain images at every width
// until the register pages' family is installed over them.
extern u8 eeHw[0x10000];
// The GS privileged block at 0x12000000 (8 KiB: CSR at 0x1000, IMR at 0x1010).
u8* MemoryGsPrivileged();
// Gives register page 0-15 the operations of its owner.
struct VtlbHandlerOps;
void MemoryReassignHwPage(u32 page, const VtlbHandlerOps& ops);
// The GS registers' operations for the privileged block at 0x12000000, in place of the plain image; kept for
// every later map.
void MemorySetGsPrivilegedOps(const VtlbHandlerOps& ops);
// The IOP core's handler sets for the EE's view of the IOP hardware page 0x1F800000: the generic one, then
// pages 1, 3 and 8 (their 64- and 128-bit slots are the map's shared ones). Kept for every later map.
struct MemoryIopHwOps {
    VtlbHandlerOps sets[4];
};
void MemorySetIopHwOps(const MemoryIopHwOps& ops);
// DEV9's 8-, 16- and 32-bit operations for its window at 0x14000000 (the other widths stay the map's);
// kept for every later map.
void MemorySetDev9Ops(const VtlbHandlerOps& ops);
// The VU1 thread's side of the EE's windows onto VU1 micro and data memory: while it is active the EE's
// writes are queued to it in order with its other work, and reads first wait for it to finish.
struct MemoryVu1ThreadLink {
    // The thread's in-use flag, read at every access.
    const bool* active = nullptr;
    void (*write_micro)(u32 address, const void* data, u32 bytes) = nullptr;
    void (*write_data)(u32 address, const void* data, u32 bytes) = nullptr;
    bool (*wait)() = nullptr;
};
void MemorySetVu1ThreadLink(const MemoryVu1ThreadLink& link);

// The debugger's and patch engine's view of EE virtual memory: RAM-like pages only, never a handler, so
// that no device sees a side effect and no guest exception is raised; handler pages report failure.
class EEMemoryInterface final : public MemoryInterface {
public:
    u8 Read8(u32 address, bool* valid = nullptr) override;
    u16 Read16(u32 address, bool* valid = nullptr) override;
    u32 Read32(u32 address, bool* valid = nullptr) override;
    u64 Read64(u32 address, bool* valid = nullptr) override;
    u128 Read128(u32 address, bool* valid = nullptr) override;
    bool ReadBytes(u32 address, void* dest, u32 size) override;
    bool Write8(u32 address, u8 value) override;
    bool Write16(u32 address, u16 value) override;
    bool Write32(u32 address, u32 value) override;
    bool Write64(u32 address, u64 value) override;
    bool Write128(u32 address, u128 value) override;
    bool WriteBytes(u32 address, const void* src, u32 size) override;
    bool CompareBytes(u32 address, const void* src, u32 size) override;
};
extern EEMemoryInterface r5900Debug;
