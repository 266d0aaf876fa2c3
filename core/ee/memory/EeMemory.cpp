/*
 * Reserves host memory for the guest and decides, for each physical range of the EE, whether an
 * access goes straight to that memory or through a vtlb handler. SysMemoryReserve has to succeed
 * first; SysMemoryReset then clears the blocks, registers the handlers, builds the physical map
 * and lays the fixed virtual windows over it. Other units hand in their operations through the
 * MemorySet functions, which store them in globals that later maps read again. The debugger
 * interface at the end goes round the handlers and works on virtual addresses through the vtlb's
 * debug calls.
 */
#include "core/ee/memory/EeMemory.h"

#include "common/Console.h"
#include "common/HostSys.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>
#include <memory>

EeMemoryBlock eeMem;
u32 eeRamSize = kEeRamSize;
u32 iopRamSize = kIopRamSize;
u8 eeHw[0x10000];
EEMemoryInterface r5900Debug;

namespace {
// The data area reaches past the VU block and the vtlb's physical page list.
constexpr size_t kDataAreaSize = 0x11900000 + 0x400000;
constexpr PageProtection kReadWrite{1, 1, 0};

// The three blocks of the data area, each a view of the memory file at its own offset, so that fastmem can
// show the same memory at the guest's virtual addresses; cleared at every reset by giving the pages back.
struct Block {
    // The offset counts twice: it is the block's place in the reserved area and also its place in
    // the memory file.
    size_t offset, size;
};
constexpr Block kBlocks[] = {{kEeBlockMain, kEeBlockSize}, {kDataIopBlock, kIopRamSizeExtended},
                             {kDataVuBlock, kDataVuBlockSize}};
// The file ends with the VU block, at 0x11100000. The gaps between blocks exist in it too, which
// keeps file offsets and area offsets equal.
constexpr size_t kMemoryFileSize = kDataVuBlock + kDataVuBlockSize;

// Owns the reserved area, the memory file and its views; unmaps them before the area goes.
class DataArea {
public:
    // Stops at the first step that fails and leaves what it has so far to the destructor, which
    // copes with a half-mapped area.
    bool Reserve() {
        file_ = HostSys::CreateSharedMemory("qor-ee-memory", kMemoryFileSize);
        if (file_ == kNoSharedMemory) return false;
        area_ = SharedMemoryMappingArea::Create(kDataAreaSize);
        if (!area_) return false;
        for (const Block& b : kBlocks)
            if (!area_->Map(file_, b.offset, area_->BasePointer() + b.offset, b.size, kReadWrite)) return false;
        return true;
    }
    // Fresh pages instead of a clear: the blocks are large and mostly untouched.
    void Clear() {
        // Where the host cannot discard the pages, the block is zeroed by hand; either way the
        // guest finds zeros.
        for (const Block& b : kBlocks)
            if (!HostSys::DiscardSharedMemory(file_, b.offset, b.size)) std::memset(area_->BasePointer() + b.offset, 0, b.size);
    }
    u8* Base() const { return area_ ? area_->BasePointer() : nullptr; }
    SharedMemoryHandle File() const { return file_; }
    ~DataArea() {
        // A block whose offset is still a placeholder was never mapped, as after a Reserve that
        // stopped part way, and must not be unmapped. The views go first, then the area, then the
        // file they show.
        if (area_)
            for (const Block& b : kBlocks)
                if (!area_->FindPlaceholder(b.offset)) area_->Unmap(area_->BasePointer() + b.offset, b.size, true);
        area_.reset();
        HostSys::DestroySharedMemory(file_);
    }

private:
    SharedMemoryHandle file_ = kNoSharedMemory;
    std::unique_ptr<SharedMemoryMappingArea> area_;
};

// Static, so its destructor unmaps everything at program exit. Pointers taken from eeMem,
// IopMemory or VuMemory are valid no longer than that.
DataArea g_area;
bool g_reserved = false;
u8 g_extended_ram = 0;
u8 g_gs_priv[0x2000];

// Goes through memcpy, so neither alignment nor the type of the byte image matters to the
// compiler. The caller keeps offset plus width inside the image.
template <typename T> T image_read(const u8* image, u32 offset) {
    T v;
    std::memcpy(&v, image + offset, sizeof v);
    return v;
}
template <typename T> void image_write(u8* image, u32 offset, T v) {
    std::memcpy(image + offset, &v, sizeof v);
}

// Widths a window does not implement: the EE sees a TLB miss, the access yields 0.
template <typename T> T default_read(u32 address) {
    // The miss is raised with the delay-slot flag of the current instruction. The call can return,
    // so a value is still needed below; u128 has two halves and takes its own initialiser.
    EeTlbMissLoad(address, cpuRegs.inDelaySlot);
    if constexpr (sizeof(T) == 16)
        return T{0, 0};
    else
        return T{0};
}
template <typename T> void default_write(u32 address, T) {
    EeTlbMissStore(address, cpuRegs.inDelaySlot);
}

// The starting point for most handlers: a window overrides the widths it implements, and the rest
// keep raising TLB misses.
VtlbHandlerOps defaults() {
    VtlbHandlerOps ops;
    ops.r8 = default_read<u8>;
    ops.r16 = default_read<u16>;
    ops.r32 = default_read<u32>;
    ops.r64 = default_read<u64>;
    ops.r128 = default_read<u128>;
    ops.w8 = default_write<u8>;
    ops.w16 = default_write<u16>;
    ops.w32 = default_write<u32>;
    ops.w64 = default_write<u64>;
    ops.w128 = default_write<u128>;
    return ops;
}

// A window onto a block of host memory at every width: the address masked into the block, each width
// aligned to itself.
template <u8* (*Base)(), u32 Mask> VtlbHandlerOps window_ops() {
    // Example with the 2 MiB IOP mask 0x1FFFFF: a 32-bit read at 0x1C200006 masks to 0x000006 and
    // aligns down to 0x000004, so it reads the second word of RAM through the first mirror. Base()
    // is called at each access, not when the handler is registered.
    VtlbHandlerOps ops;
    ops.r8 = [](u32 a) { return image_read<u8>(Base(), a & Mask); };
    ops.r16 = [](u32 a) { return image_read<u16>(Base(), a & Mask & ~1u); };
    ops.r32 = [](u32 a) { return image_read<u32>(Base(), a & Mask & ~3u); };
    ops.r64 = [](u32 a) { return image_read<u64>(Base(), a & Mask & ~7u); };
    ops.r128 = [](u32 a) { return image_read<u128>(Base(), a & Mask & ~15u); };
    ops.w8 = [](u32 a, u8 v) { image_write(Base(), a & Mask, v); };
    ops.w16 = [](u32 a, u16 v) { image_write(Base(), a & Mask & ~1u, v); };
    ops.w32 = [](u32 a, u32 v) { image_write(Base(), a & Mask & ~3u, v); };
    ops.w64 = [](u32 a, u64 v) { image_write(Base(), a & Mask & ~7u, v); };
    ops.w128 = [](u32 a, u128 v) { image_write(Base(), a & Mask & ~15u, v); };
    return ops;
}

// VU1's windows: plain while no VU1 thread runs; with one, writes go through its queue (the width written,
// at its place in the 16 KiB memory) and reads wait for the thread first.
MemoryVu1ThreadLink g_vu1_link;
// Without a link the pointer is null and the thread counts as inactive, so the function pointers
// of the link are used only once an owner has set them.
bool vu1_thread_active() { return g_vu1_link.active && *g_vu1_link.active; }
template <typename T, u8* (*Base)()> T vu1_read(u32 a) {
    // Waiting first lets queued writes land, so that the EE reads back what it wrote earlier.
    if (vu1_thread_active()) g_vu1_link.wait();
    return image_read<T>(Base(), a & 0x3FFF & ~static_cast<u32>(sizeof(T) - 1));
}
template <typename T, u8* (*Base)(), bool Micro> void vu1_write(u32 a, T v) {
    // The queue gets the offset inside VU1's memory, not the guest address: a 64-bit write at
    // 0x1100C00D becomes offset 0x000D, aligned down to 0x0008.
    const u32 at = a & 0x3FFF & ~static_cast<u32>(sizeof(T) - 1);
    // The data pointer refers to this call's own parameter, so the queue has to copy the bytes
    // before it returns.
    if (vu1_thread_active()) (Micro ? g_vu1_link.write_micro : g_vu1_link.write_data)(at, &v, sizeof(T));
    else image_write(Base(), at, v);
}
// Micro selects only the queue function for writes; reads are the same for both memories.
template <u8* (*Base)(), bool Micro> VtlbHandlerOps vu1_window_ops() {
    VtlbHandlerOps ops;
    ops.r8 = vu1_read<u8, Base>;
    ops.r16 = vu1_read<u16, Base>;
    ops.r32 = vu1_read<u32, Base>;
    ops.r64 = vu1_read<u64, Base>;
    ops.r128 = vu1_read<u128, Base>;
    ops.w8 = vu1_write<u8, Base, Micro>;
    ops.w16 = vu1_write<u16, Base, Micro>;
    ops.w32 = vu1_write<u32, Base, Micro>;
    ops.w64 = vu1_write<u64, Base, Micro>;
    ops.w128 = vu1_write<u128, Base, Micro>;
    return ops;
}

u8* hw_image() { return eeHw; }
u8* gs_image() { return g_gs_priv; }
// These small functions exist because window_ops and vu1_window_ops take the base as a template
// argument, which must be a function known at compile time, while the area's address is known only
// at run time.
u8* vu0_micro() { return VuMemory() + kVu0MicroOffset; }
u8* vu1_micro() { return VuMemory() + kVu1MicroOffset; }
u8* vu1_data() { return VuMemory() + kVu1DataOffset; }

// The register pages, one id each.
u32 g_hw_page_ids[16];
// The IOP hardware page's handler sets (generic, page 1, page 3, page 8) and what the IOP core gave.
u32 g_iop_hw_ids[4];
MemoryIopHwOps g_iop_hw_ops;
// Two flags, since the operations may arrive before or after the first map: given tells a map to
// use them, registered tells the setter that there are handler ids to update.
bool g_iop_hw_given = false, g_iop_hw_registered = false;
// The GS registers' operations over the privileged block, once their unit gives them.
VtlbHandlerOps g_gs_ops;
bool g_gs_ops_given = false;
// DEV9's window at 0x14000000, once the device gives its operations; quiet (reads 0) until then.
VtlbHandlerOps g_dev9_ops;
bool g_dev9_given = false, g_dev9_registered = false;
u32 g_dev9_id = 0;

VtlbHandlerOps dev9_ops(const VtlbHandlerOps& def) {
    // The 64- and 128-bit slots come from def in both cases, so those widths raise TLB misses
    // whether or not a device is present.
    VtlbHandlerOps ops = def;
    if (g_dev9_given) {
        ops.r8 = g_dev9_ops.r8;
        ops.r16 = g_dev9_ops.r16;
        ops.r32 = g_dev9_ops.r32;
        ops.w8 = g_dev9_ops.w8;
        ops.w16 = g_dev9_ops.w16;
        ops.w32 = g_dev9_ops.w32;
        return ops;
    }
    ops.r8 = [](u32) -> u8 { return 0; };
    ops.r16 = [](u32) -> u16 { return 0; };
    ops.r32 = [](u32) -> u32 { return 0; };
    ops.w8 = [](u32, u8) {};
    ops.w16 = [](u32, u16) {};
    ops.w32 = [](u32, u32) {};
    return ops;
}

// The IOP core's set `i` with the shared 64- and 128-bit slots, or the quiet one.
VtlbHandlerOps iop_page_ops(int i, const VtlbHandlerOps& quiet, const VtlbHandlerOps& def) {
    // Index 0 is the generic set, 1 to 3 are those for pages 1, 3 and 8. The quiet set is used
    // whole until the IOP core has given its own.
    if (!g_iop_hw_given) return quiet;
    VtlbHandlerOps ops = g_iop_hw_ops.sets[i];
    ops.r64 = def.r64;
    ops.r128 = def.r128;
    ops.w64 = def.w64;
    ops.w128 = def.w128;
    return ops;
}

// Registers a fresh set of handlers at each call and stores the ids the setters need later. The
// RAM sizes and the given operations are read here, so changes to them must come before the call,
// or go through a setter that reassigns.
void map_ranges() {
    const VtlbHandlerOps def = defaults();
    VtlbHandlerOps null_after_ram;
    const u32 null_after_ram_id = VtlbRegisterHandler(null_after_ram);
    VtlbRegisterHandler(def); // registered, never mapped
    VtlbHandlerOps cdvd = def; // no CDVD: its registers read 0
    cdvd.r8 = [](u32) -> u8 { return 0; };
    cdvd.w8 = [](u32, u8) {};
    const u32 cdvd_id = VtlbRegisterHandler(cdvd);
    // Only 16-bit reads are quiet here; other reads and all writes raise TLB misses.
    VtlbHandlerOps silent = def;
    silent.r16 = [](u32) -> u16 { return 0; };
    const u32 silent_id = VtlbRegisterHandler(silent);
    VtlbHandlerOps dve = def;
    dve.r16 = DveRead16;
    dve.w16 = DveWrite16;
    const u32 dve_id = VtlbRegisterHandler(dve);
    const u32 dev9_id = VtlbRegisterHandler(dev9_ops(def));
    // Kept so that MemorySetDev9Ops can swap the operations in place without touching the map.
    g_dev9_id = dev9_id;
    g_dev9_registered = true;
    VtlbHandlerOps spu2 = def;
    spu2.r16 = [](u32) -> u16 { return 0; };
    spu2.w16 = [](u32, u16) {};
    const u32 spu2_id = VtlbRegisterHandler(spu2);
    // The IOP's RAM, mirrored by its size.
    const u32 iop_id = VtlbRegisterHandler(MemoryIsExtendedRam() ? window_ops<IopMemory, kIopRamSizeExtended - 1>()
                                                                 : window_ops<IopMemory, kIopRamSize - 1>());
    // VU0's 4 KiB of micro memory repeat over its 16 KiB window.
    const u32 vu0_micro_id = VtlbRegisterHandler(window_ops<vu0_micro, 0xFFF>());
    // Both VU1 windows check for the thread at each access, so starting or stopping it needs no
    // new map.
    const u32 vu1_micro_id = VtlbRegisterHandler(vu1_window_ops<vu1_micro, true>());
    const u32 vu1_data_id = VtlbRegisterHandler(vu1_window_ops<vu1_data, false>());
    // The IOP's hardware: its four handler sets when the IOP core gave them, else pages that read 0 and
    // drop writes.
    VtlbHandlerOps iop_hw = def;
    iop_hw.r8 = [](u32) -> u8 { return 0; };
    iop_hw.r16 = [](u32) -> u16 { return 0; };
    iop_hw.r32 = [](u32) -> u32 { return 0; };
    iop_hw.w8 = [](u32, u8) {};
    iop_hw.w16 = [](u32, u16) {};
    iop_hw.w32 = [](u32, u32) {};
    // The four ids start with the same quiet operations when nothing was given, but stay separate
    // so that each can be replaced by its own set later.
    for (int i = 0; i < 4; i++) g_iop_hw_ids[i] = VtlbRegisterHandler(iop_page_ops(i, iop_hw, def));
    g_iop_hw_registered = true;
    const u32 iop_hw_id = g_iop_hw_ids[0];
    const u32 iop_page_ids[3] = {g_iop_hw_ids[1], g_iop_hw_ids[2], g_iop_hw_ids[3]};
    const VtlbHandlerOps hw_ops = window_ops<hw_image, 0xFFFF>();
    // One id per 4 KiB page, although all start with the same plain image: MemoryReassignHwPage
    // can then give one page to its owner and leave the others alone.
    for (u32 page = 0; page < 15; page++) g_hw_page_ids[page] = VtlbRegisterHandler(hw_ops);
    g_hw_page_ids[15] = VtlbNewHandler();
    VtlbReassignHandler(g_hw_page_ids[15], hw_ops);
    // The mask 0x13FF keeps bit 12 and the low ten bits. 0x12001010 lands at 0x1010, while
    // 0x12000400 folds back to 0, so the plain image repeats every 1 KiB within each 4 KiB page.
    const VtlbHandlerOps gs = g_gs_ops_given ? g_gs_ops : window_ops<gs_image, 0x13FF>();
    const u32 gs_id = VtlbRegisterHandler(gs);
    const u32 gs_page0_id = VtlbRegisterHandler(gs);
    const u32 gs_page1_id = VtlbRegisterHandler(gs);

    // The physical map.
    VtlbMapBuffer(eeMem.Main, 0, eeRamSize);
    // Fills the gap between the end of RAM and the registers: with 32 MiB it covers 0x02000000 to
    // 0x0FFFFFFF, with extended RAM it begins at 0x08000000.
    VtlbMapHandler(null_after_ram_id, eeRamSize, 0x10000000 - eeRamSize);
    VtlbMapBuffer(eeMem.ROM, 0x1FC00000, kEeRomSize);
    VtlbMapBuffer(eeMem.ROM1, 0x1E000000, kEeRomSize);
    VtlbMapBuffer(eeMem.ROM2, 0x1E400000, kEeRomSize);
    // The window is 8 MiB in both cases, so 2 MiB of IOP RAM show up four times and extended RAM
    // exactly once.
    VtlbMapHandler(iop_id, 0x1C000000, 0x800000);
    VtlbMapHandler(dev9_id, 0x14000000, 0x10000);
    VtlbMapHandler(silent_id, 0x18000000, 0x10000);
    VtlbMapHandler(dve_id, 0x1A000000, 0x10000);
    VtlbMapHandler(gs_id, 0x12000000, 0x10000);
    VtlbMapHandler(spu2_id, 0x1F000000, 0x10000);
    VtlbMapHandler(cdvd_id, 0x1F400000, 0x10000);
    VtlbMapHandler(iop_hw_id, 0x1F800000, 0x10000);
    VtlbMapHandler(spu2_id, 0x1F900000, 0x10000);
    for (u32 page = 0; page < 16; page++) VtlbMapHandler(g_hw_page_ids[page], 0x10000000 + page * 0x1000, 0x1000);
    // These two pages lie inside the 64 KiB range mapped above, as the IOP pages below lie inside
    // theirs. The wide range has to be mapped first, or it would cover the single pages again.
    VtlbMapHandler(gs_page0_id, 0x12000000, 0x1000);
    VtlbMapHandler(gs_page1_id, 0x12001000, 0x1000);
    VtlbMapHandler(iop_page_ids[0], 0x1F801000, 0x1000);
    VtlbMapHandler(iop_page_ids[1], 0x1F803000, 0x1000);
    VtlbMapHandler(iop_page_ids[2], 0x1F808000, 0x1000);

    // The VU windows; VU0's 4 KiB of data repeat over its 16 KiB window.
    VtlbMapHandler(vu0_micro_id, 0x11000000, 0x4000);
    VtlbMapHandler(vu1_micro_id, 0x11008000, 0x4000);
    VtlbMapBuffer(VuMemory() + kVu0DataOffset, 0x11004000, 0x4000, 0x1000);
    VtlbMapHandler(vu1_data_id, 0x1100C000, 0x4000);
}
} // namespace

u8* MemoryGsPrivileged() {
    return g_gs_priv;
}

bool SysMemoryReserve() {
    // Repeated calls succeed without reserving again, so pointers handed out earlier stay good.
    if (g_reserved) return true;
    if (!g_area.Reserve()) return false;
    g_reserved = true;
    u8* base = g_area.Base();
    // The scratchpad and ROMs sit behind room for extended RAM (0x8000000), so their addresses do
    // not depend on the RAM size in use.
    eeMem = {base + kEeBlockMain, base + kEeBlockScratch, base + kEeBlockRom, base + kEeBlockRom1,
             base + kEeBlockRom2};
    return true;
}

SharedMemoryHandle SysMemoryFile() {
    return g_reserved ? g_area.File() : kNoSharedMemory;
}

bool SysMemoryBlockOffset(const u8* host_page, u32* offset, u32* bytes_left) {
    if (!g_reserved) return false;
    const u8* base = g_area.Base();
    for (const Block& b : kBlocks) {
        // The whole vtlb page must lie in the block; a page in a gap or across an end is refused,
        // and the outputs are then left untouched. Example: base + 0x8F01000 is in the IOP block,
        // giving offset 0x8F01000 and 0x7FF000 bytes left.
        if (host_page >= base + b.offset && host_page + kVtlbPageSize <= base + b.offset + b.size) {
            *offset = static_cast<u32>(host_page - base);
            *bytes_left = static_cast<u32>(b.offset + b.size - *offset);
            return true;
        }
    }
    return false;
}

u8* SysMemoryDataPtr(u32 offset) {
    // Null before the reservation. The offset is not checked against the area, so callers pass
    // only offsets inside a block.
    return g_reserved ? g_area.Base() + offset : nullptr;
}
u8* IopMemory() {
    return SysMemoryDataPtr(kDataIopBlock);
}
u8* VuMemory() {
    return SysMemoryDataPtr(kDataVuBlock);
}

u8 MemoryIsExtendedRam() {
    return g_extended_ram;
}

void MemorySetExtendedRam(u8 flag) {
    // Changes the sizes only. The reserved blocks already have room for extended RAM, but the map
    // and the IOP mask follow at the next MemoryMapPhysical.
    g_extended_ram = flag ? 1 : 0;
    eeRamSize = g_extended_ram ? kEeRamSizeExtended : kEeRamSize;
    iopRamSize = g_extended_ram ? kIopRamSizeExtended : kIopRamSize;
}

void MemoryMapPhysical() {
    map_ranges();
}

void SysMemoryReset() {
    LogDevColour(LogColour::StrongBlue, "Resetting host memory for virtual systems...");
    // The order matters: the vtlb starts over before handlers are registered, and the physical map
    // is built before the virtual windows that refer to it.
    VtlbInit();
    g_area.Clear();
    std::memset(eeHw, 0, sizeof eeHw);
    std::memset(g_gs_priv, 0, sizeof g_gs_priv);
    MemoryMapPhysical();
    // The three windows show the same 512 MiB of physical space: 0x80100000, 0xA0100000 and
    // 0x00100000 all reach physical 0x00100000.
    VtlbVMap(0x80000000, 0, 0x20000000);
    VtlbVMap(0xA0000000, 0, 0x20000000);
    VtlbVMap(0, 0, 0x20000000);
    // Leaves 0x20000000 to 0x7FFFFFFF without a mapping, until MemoryVMapPage adds pages there.
    VtlbVMapUnmap(0x20000000, 0x60000000);
    DveReset();
}

void MemorySetGsPrivilegedOps(const VtlbHandlerOps& ops) {
    // Unlike the IOP and DEV9 setters, this one does not update handlers already registered; the
    // operations take effect at the next MemoryMapPhysical.
    g_gs_ops = ops;
    g_gs_ops_given = true;
}

// The link is copied but its active flag is read through the pointer, so the flag must live as
// long as the link is set.
void MemorySetVu1ThreadLink(const MemoryVu1ThreadLink& link) { g_vu1_link = link; }

void MemorySetIopHwOps(const MemoryIopHwOps& ops) {
    g_iop_hw_ops = ops;
    g_iop_hw_given = true;
    // Before the first map there are no ids to reassign; the stored sets are then picked up by
    // map_ranges.
    if (!g_iop_hw_registered) return;
    const VtlbHandlerOps def = defaults();
    for (int i = 0; i < 4; i++) VtlbReassignHandler(g_iop_hw_ids[i], iop_page_ops(i, def, def));
}

void MemorySetDev9Ops(const VtlbHandlerOps& ops) {
    g_dev9_ops = ops;
    g_dev9_given = true;
    // dev9_ops adds the map's wide slots again, so whatever the device put in its own 64- and
    // 128-bit slots is ignored.
    if (g_dev9_registered) VtlbReassignHandler(g_dev9_id, dev9_ops(defaults()));
}

void MemoryReassignHwPage(u32 page, const VtlbHandlerOps& ops) {
    // The ids come from map_ranges, so a map must exist. Each new map puts the plain image back on
    // all 16 pages, and owners have to call this again afterwards. Page numbers above 15 are
    // ignored.
    if (page < 16) VtlbReassignHandler(g_hw_page_ids[page], ops);
}

void MemoryVMapPage(u32 vaddr, u32 paddr) {
    // Maps exactly one vtlb page; larger guest mappings take one call per page.
    VtlbVMap(vaddr, paddr, kVtlbPageSize);
}

void MemoryVUnmapPage(u32 vaddr) {
    VtlbVMapUnmap(vaddr, kVtlbPageSize);
}

u8 EEMemoryInterface::Read8(u32 a, bool* valid) { return VtlbRamRead8(a, valid); }
u16 EEMemoryInterface::Read16(u32 a, bool* valid) { return VtlbRamRead16(a, valid); }
u32 EEMemoryInterface::Read32(u32 a, bool* valid) { return VtlbRamRead32(a, valid); }
u64 EEMemoryInterface::Read64(u32 a, bool* valid) { return VtlbRamRead64(a, valid); }
u128 EEMemoryInterface::Read128(u32 a, bool* valid) {
    u128 v{0, 0};
    // A failed read may have filled part of v, so the result is replaced by zeros. The valid
    // pointer is optional.
    const bool ok = VtlbDebugReadBytes(a, &v, sizeof v);
    if (valid) *valid = ok;
    return ok ? v : u128{0, 0};
}
bool EEMemoryInterface::ReadBytes(u32 a, void* dest, u32 size) { return VtlbDebugReadBytes(a, dest, size); }
bool EEMemoryInterface::Write8(u32 a, u8 v) { return VtlbRamWrite8(a, &v); }
bool EEMemoryInterface::Write16(u32 a, u16 v) { return VtlbRamWrite16(a, &v); }
bool EEMemoryInterface::Write32(u32 a, u32 v) { return VtlbRamWrite32(a, &v); }
bool EEMemoryInterface::Write64(u32 a, u64 v) { return VtlbRamWrite64(a, &v); }
bool EEMemoryInterface::Write128(u32 a, u128 v) { return VtlbDebugWriteBytes(a, &v, sizeof v); }
bool EEMemoryInterface::WriteBytes(u32 a, const void* src, u32 size) { return VtlbDebugWriteBytes(a, src, size); }
bool EEMemoryInterface::CompareBytes(u32 a, const void* src, u32 size) {
    // Only a result of 0 counts as equal; any other result reports false.
    return VtlbDebugCompareBytes(a, src, size) == 0;
}
