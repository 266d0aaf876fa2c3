/*
 * Routes IOP loads and stores by the top bits of the physical address. Two tables of 64 KiB pages
 * map RAM, scratch, ROM and the hardware image, while device addresses go through the optional
 * hooks in iopMemoryDevices. The access routines test the hardware page before the tables, since
 * that page is mapped as well and would otherwise bypass its devices. IopMemReset must run first,
 * because it sets the RAM pointer and fills the tables. The bulk routines and the debugger
 * interface at the end build on the same tables and routines.
 */
#include "core/iop/memory/IopMemory.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

// Both are indexed by (address & 0x1FFFFFFF) >> 16, so the segment bits drop out: 0xBFC01234 uses
// entry 0x1FC0 at offset 0x1234. A null entry means the page is not plain memory for that
// direction.
u8* iopReadTable[kIopTablePages];
u8* iopWriteTable[kIopTablePages];
IopMemoryDevices iopMemoryDevices;
IOPMemoryInterface iopMemoryInterface;

namespace {
u8 g_scratch[kIopScratchSize];
// The SIF area holds 256 bytes; its page is backed whole so that a read anywhere in it stays inside.
u8 g_sif_page[0x10000];
// Points into the shared memory area and is not owned here; null until IopMemReset has succeeded.
u8* g_ram = nullptr;

constexpr u32 kPageRam = 0x0000, kPageDev9 = 0x1000, kPageSif = 0x1D00, kPageRom1 = 0x1E00, kPageRom2 = 0x1E40,
              kPageScratch = 0x1F00, kPageCdvd = 0x1F40, kPageHw = 0x1F80, kPageSpu2 = 0x1F90, kPageRom = 0x1FC0;
// The EE's SBUS registers, in the EE register image.
constexpr u32 kMscom = 0xF200, kSmcom = 0xF210, kMsflg = 0xF220, kSmflg = 0xF230, kSbusControl = 0xF240,
              kSbusF260 = 0xF260;

u32 ee_reg(u32 offset) {
    u32 v;
    // The register image is a byte array, so words are copied in and out instead of being read
    // through a cast pointer.
    std::memcpy(&v, eeHw + offset, 4);
    return v;
}
void set_ee_reg(u32 offset, u32 v) {
    std::memcpy(eeHw + offset, &v, 4);
}

// The hardware page at any offset and width; an access at its end wraps inside it.
u32 hw_load(u32 offset, int bytes) {
    offset &= 0xFFFF;
    if (offset + bytes <= 0x10000) {
        u32 v = 0;
        std::memcpy(&v, iopHw + offset, bytes);
        return v;
    }
    u32 v = 0;
    // A four-byte load at 0xFFFE takes bytes 0xFFFE, 0xFFFF, 0x0000 and 0x0001, lowest byte first.
    for (int i = 0; i < bytes; ++i) v |= static_cast<u32>(iopHw[(offset + i) & 0xFFFF]) << (8 * i);
    return v;
}
void hw_store(u32 offset, u32 value, int bytes) {
    offset &= 0xFFFF;
    if (offset + bytes <= 0x10000) {
        std::memcpy(iopHw + offset, &value, bytes);
        return;
    }
    for (int i = 0; i < bytes; ++i) iopHw[(offset + i) & 0xFFFF] = static_cast<u8>(value >> (8 * i));
}

// A mapped page at any offset and width; an unaligned access at a page's end takes its last bytes from
// the next table entry (none: 0, or dropped).
u32 table_load(u8* const* table, u32 p, int bytes) {
    // The first page is used without a null test, so callers check table[p >> 16] beforehand. p
    // must already be masked to 29 bits, or the index would leave the table.
    u8* page = table[p >> 16];
    const u32 offset = p & 0xFFFF;
    if (offset + bytes <= 0x10000) {
        u32 v = 0;
        std::memcpy(&v, page + offset, bytes);
        return v;
    }
    u32 v = 0;
    // A four-byte load at 0x0000FFFE takes two bytes from entry 0 and two from entry 1. The
    // entries are looked up byte by byte because neighbouring pages need not be adjacent in host
    // memory.
    for (int i = 0; i < bytes; ++i) {
        const u32 q = (p + i) & 0x1FFFFFFF;
        if (u8* other = table[q >> 16]) v |= static_cast<u32>(other[q & 0xFFFF]) << (8 * i);
    }
    return v;
}
void table_store(u32 p, u32 value, int bytes) {
    // As with table_load, the caller has already found a write entry for the first page.
    u8* page = iopWriteTable[p >> 16];
    const u32 offset = p & 0xFFFF;
    if (offset + bytes <= 0x10000) {
        std::memcpy(page + offset, &value, bytes);
        return;
    }
    for (int i = 0; i < bytes; ++i) {
        const u32 q = (p + i) & 0x1FFFFFFF;
        if (u8* other = iopWriteTable[q >> 16]) other[q & 0xFFFF] = static_cast<u8>(value >> (8 * i));
    }
}

bool isolated() {
    // While this bit is set, the write routines drop stores to pages in the write table. Register,
    // DEV9, SPU2 and SIF writes are handled outside that test and still take effect.
    return (iopRegs.cop0[IopCop0Status] & kIopStatusIsolateCache) != 0;
}

void clear_code(u32 address) {
    // The CPU is told the physical address of the word, so the same RAM seen through another
    // segment names the same code. iopCpu may still be null before the first core reset has chosen
    // a CPU.
    if (iopCpu && iopCpu->Clear) iopCpu->Clear(address & 0x1FFFFFFC, 1);
}

u32 sbus_control_update(u32 value) {
    u32 r = ee_reg(kSbusControl);
    // A write with bit 5 or 7 set first forces bits 12 to 15 to 2.
    if (value & 0xA0) r = (r & ~0xF000u) | 0x2000;
    const u32 b = value & 0xF0;
    // Bits 4 to 7 act as a toggle for the group: if one of the written bits is already set, all
    // written bits are cleared, otherwise all are set. From 0, writing 0x40 gives 0x40 and writing
    // it again gives 0; writing 0x20 to 0 gives 0x2020.
    if (r & b)
        r &= ~b;
    else
        r |= b;
    set_ee_reg(kSbusControl, r);
    return r;
}

u32 page8_read32(u32 address) {
    u32 value;
    // The hook is offered aligned addresses only and returns false for an offset it does not
    // handle. In that case value is not used and the stored image answers.
    if (iopMemoryDevices.page8_read32 && (address & 3) == 0 && iopMemoryDevices.page8_read32(address & 0xFFF, value))
        return value;
    return hw_load(address & 0x8FFF, 4);
}

void page8_write32(u32 address, u32 value) {
    // A hook that returns true has taken the write, and the image is then left unchanged.
    if (iopMemoryDevices.page8_write32 && iopMemoryDevices.page8_write32(address & 0xFFF, value)) return;
    hw_store(address, value, 4);
}

u32 dev9_read(u32 address, int width) {
    return iopMemoryDevices.dev9_read ? iopMemoryDevices.dev9_read(address, width) : 0;
}
void dev9_write(u32 address, u32 value, int width) {
    if (iopMemoryDevices.dev9_write) iopMemoryDevices.dev9_write(address, value, width);
}
} // namespace

u8* IopRam() {
    return g_ram;
}
u8* IopScratch() {
    return g_scratch;
}
u8* IopSifArea() {
    return g_sif_page;
}

bool IopMemReset() {
    // The reservation comes first because the RAM and ROM pointers used below belong to that area.
    // On failure the tables are left as they were.
    if (!SysMemoryReserve()) return false;
    g_ram = IopMemory();
    std::fill(std::begin(iopReadTable), std::end(iopReadTable), nullptr);
    std::fill(std::begin(iopWriteTable), std::end(iopWriteTable), nullptr);
    const u32 pages = iopRamSize >> 16;
    // The first 8 MiB repeat the installed RAM, and the mask relies on a power-of-two size. With 2
    // MiB there are 32 pages, so entry 0x25 maps to RAM page 5.
    for (u32 i = 0; i < 0x80; ++i) iopReadTable[kPageRam + i] = iopWriteTable[kPageRam + i] = g_ram + ((i & (pages - 1)) << 16);
    iopReadTable[kPageScratch] = iopWriteTable[kPageScratch] = g_scratch;
    iopReadTable[kPageHw] = iopWriteTable[kPageHw] = iopHw;
    for (u32 i = 0; i < 0x40; ++i) {
        // ROMs get read entries only, so a store to them finds no page and is dropped. An absent
        // ROM leaves its entries null, and reads there give 0.
        if (eeMem.ROM) iopReadTable[kPageRom + i] = eeMem.ROM + (i << 16);
        if (eeMem.ROM1) iopReadTable[kPageRom1 + i] = eeMem.ROM1 + (i << 16);
        if (eeMem.ROM2) iopReadTable[kPageRom2 + i] = eeMem.ROM2 + (i << 16);
    }
    // Left out of the write table on purpose of routing: a SIF store must reach the register cases
    // in the write routines instead of landing in this backing page.
    iopReadTable[kPageSif] = g_sif_page;
    // Clears the full 8 MiB whatever the chosen size, so no old data shows up when a later reset
    // selects the larger RAM.
    std::memset(g_ram, 0, kIopRamSizeExtended);
    std::memset(g_scratch, 0, sizeof g_scratch);
    std::memset(g_sif_page, 0, sizeof g_sif_page);
    return true;
}

u8 IopMemRead8(u32 address) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    // The CDVD page answers 8-bit accesses alone; the wider routines have no case for it and read
    // 0.
    if (page == kPageCdvd) return iopMemoryDevices.cdvd_read8 ? iopMemoryDevices.cdvd_read8(address) : 0;
    if (page == kPageHw) {
        switch (address & 0xF000) {
        case 0x1000:
            return iopMemoryDevices.page1_read8 ? iopMemoryDevices.page1_read8(address) : iopHw[address & 0xFFFF];
        case 0x3000:
            if (p == 0x1F803100) return 0;
            if (p == 0x1F803204) return 0x7C;
            return iopHw[p & 0x3FFF];
        case 0x8000:
            // Reading here calls the FIFO hook and not the image, so the access may have an effect
            // of its own and should not be repeated or cached.
            if (p == 0x1F808264) return iopMemoryDevices.sio2_fifo_read ? iopMemoryDevices.sio2_fifo_read() : 0;
            return iopHw[p & 0xFFFF];
        default:
            return iopHw[address & 0xFFFF];
        }
    }
    // The table comes before the DEV9 test, which is reached only for pages without a read entry.
    if (u8* mem = iopReadTable[page]) return mem[address & 0xFFFF];
    if (page == kPageDev9) return static_cast<u8>(dev9_read(address, 8));
    return 0;
}

u16 IopMemRead16(u32 address) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    if (page == kPageHw) {
        switch (address & 0xF000) {
        case 0x1000:
            return iopMemoryDevices.page1_read16 ? iopMemoryDevices.page1_read16(address)
                                                 : static_cast<u16>(hw_load(address, 2));
        case 0x3000: return static_cast<u16>(hw_load(p & 0x3FFF, 2));
        case 0x8000: return static_cast<u16>(hw_load(p & 0x8FFF, 2));
        default: return static_cast<u16>(hw_load(address, 2));
        }
    }
    if (iopReadTable[page]) {
        if (page == kPageSif) {
            // Bits 4 to 7 pick the register, so 0x1D000010 selects case 1 and 0x1D000040 case 4.
            // Only the low half of the EE register is returned.
            switch ((address >> 4) & 0xF) {
            case 0: return static_cast<u16>(ee_reg(kMscom));
            case 1: return static_cast<u16>(ee_reg(kSmcom));
            case 4: return static_cast<u16>(ee_reg(kSbusControl) | 2);
            case 6: return 0;
            default: return static_cast<u16>(hw_load(address, 2));
            }
        }
        return static_cast<u16>(table_load(iopReadTable, p, 2));
    }
    if (page == kPageDev9) return static_cast<u16>(dev9_read(address, 16));
    // The SPU2 page has a case in the 16-bit routines only; reads of other widths fall through to
    // 0.
    if (page == kPageSpu2) return iopMemoryDevices.spu2_read16 ? iopMemoryDevices.spu2_read16(address) : 0;
    return 0;
}

u32 IopMemRead32(u32 address) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    if (page == kPageHw) {
        switch (address & 0xF000) {
        case 0x1000:
            return iopMemoryDevices.page1_read32 ? iopMemoryDevices.page1_read32(address) : hw_load(address, 4);
        case 0x3000: return hw_load(p & 0x3FFF, 4);
        case 0x8000: return page8_read32(address);
        default: return hw_load(address, 4);
        }
    }
    if (iopReadTable[page]) {
        if (page == kPageSif) {
            // Unlike the 16-bit read, the selector also keeps address bit 11, so 0x1D000800 gives
            // 0x80 and does not alias case 0.
            switch ((address >> 4) & 0x8F) {
            case 0: return ee_reg(kMscom);
            case 1: return ee_reg(kSmcom);
            case 2: return ee_reg(kMsflg);
            case 3: return ee_reg(kSmflg);
            // The forced bits exist only in the value returned; the stored register is not changed
            // by a read.
            case 4: return ee_reg(kSbusControl) | 0xF0000002;
            case 6: return 0;
            default: return hw_load(address, 4);
            }
        }
        return table_load(iopReadTable, p, 4);
    }
    if (page == kPageDev9) return dev9_read(address, 32);
    return 0;
}

void IopMemWrite8(u32 address, u8 value) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    if (page == kPageCdvd) {
        if (iopMemoryDevices.cdvd_write8) iopMemoryDevices.cdvd_write8(address, value);
        return;
    }
    if (page == kPageHw) {
        switch (address & 0xF000) {
        case 0x1000:
            if (iopMemoryDevices.page1_write8)
                iopMemoryDevices.page1_write8(address, value);
            else
                iopHw[address & 0xFFFF] = value;
            return;
        case 0x3000:
            // The byte goes to the console hook and into the image as well, so it can be read
            // back.
            if (iopMemoryDevices.console_write8) iopMemoryDevices.console_write8(address, value);
            iopHw[address & 0xFFFF] = value;
            return;
        case 0x8000:
            // FIFO bytes are consumed by the hook, or dropped without one, and do not reach the
            // image.
            if (p == 0x1F808260) {
                if (iopMemoryDevices.sio2_fifo_write) iopMemoryDevices.sio2_fifo_write(value);
                return;
            }
            iopHw[address & 0xFFFF] = value;
            return;
        default: iopHw[address & 0xFFFF] = value; return;
        }
    }
    if (iopWriteTable[page]) {
        // The isolation test precedes both the store and the code clear, so an isolated store
        // changes neither memory nor what the CPU holds for that address.
        if (isolated()) return;
        iopWriteTable[page][address & 0xFFFF] = value;
        clear_code(address);
        return;
    }
    if (page == kPageDev9) {
        dev9_write(address, value, 8);
    } else if (page == kPageSif) {
        LogInfo("sw8 [0x%08X]=0x%08X", address, value);
        g_sif_page[address & 0xFF] = value;
    }
}

void IopMemWrite16(u32 address, u16 value) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    if (page == kPageHw) {
        if ((address & 0xF000) == 0x1000 && iopMemoryDevices.page1_write16)
            iopMemoryDevices.page1_write16(address, value);
        else
            hw_store(address, value, 2);
        return;
    }
    if (iopWriteTable[page]) {
        if (isolated()) return;
        table_store(p, value, 2);
        // Comes after the store, so that code fetched again from this address is the new code.
        clear_code(address);
        return;
    }
    if (page == kPageDev9) {
        dev9_write(address, value, 16);
    } else if (page == kPageSpu2) {
        if (iopMemoryDevices.spu2_write16) iopMemoryDevices.spu2_write16(address, value);
    } else if (page == kPageSif) {
        switch (address & 0x8F0) {
        case 0x60: set_ee_reg(kSbusF260, 0); break;
        case 0x40: sbus_control_update(value); break;
        // Replaces the low half and keeps the high one: 0x12345678 written with 0xABCD becomes
        // 0x1234ABCD.
        case 0x10: set_ee_reg(kSmcom, (ee_reg(kSmcom) & 0xFFFF0000) | value); break;
        default: std::memcpy(g_sif_page + (address & 0xFF & ~1u), &value, 2); break;
        }
    }
}

void IopMemWrite32(u32 address, u32 value) {
    const u32 p = address & 0x1FFFFFFF;
    const u32 page = p >> 16;
    if (page == kPageHw) {
        switch (address & 0xF000) {
        case 0x1000:
            if (iopMemoryDevices.page1_write32)
                iopMemoryDevices.page1_write32(address, value);
            else
                hw_store(address, value, 4);
            return;
        // Page 3 takes only the low half of a word: writing 0x12345678 stores 0x5678, and the next
        // two bytes keep their values.
        case 0x3000: hw_store(address, value & 0xFFFF, 2); return;
        case 0x8000: page8_write32(address, value); return;
        default: hw_store(address, value, 4); return;
        }
    }
    if (iopWriteTable[page]) {
        if (isolated()) return;
        table_store(p, value, 4);
        clear_code(address);
        return;
    }
    if (page == kPageDev9) {
        dev9_write(address, value, 32);
    } else if (page == kPageSif) {
        switch ((address >> 4) & 0x8F) {
        case 0: break; // MSCOM belongs to the EE
        case 1: set_ee_reg(kSmcom, value); break;
        // The two flag registers work in opposite ways. Ones written to MSFLG clear bits, so 0x30
        // written with 0x10 leaves 0x20; ones written to SMFLG set bits, so 0x01 written with 0x10
        // gives 0x11.
        case 2: set_ee_reg(kMsflg, ee_reg(kMsflg) & ~value); break;
        case 3: set_ee_reg(kSmflg, ee_reg(kSmflg) | value); break;
        case 4: sbus_control_update(value); break;
        case 6: set_ee_reg(kSbusF260, 0); break;
        default: std::memcpy(g_sif_page + (address & 0xFC), &value, 4); break;
        }
    }
}

namespace {
// Runs of a bulk access, each inside one 4 KiB page of one table entry.
template <typename Step>
bool for_each_run(u8* const* table, u32 address, u32 size, Step step) {
    // Splits the range so that each step sees contiguous host memory: address 0xFF0 with size 0x20
    // gives two runs of 0x10 bytes. A missing page or a step returning false ends the walk with
    // false, and the runs already handled are not undone. Size 0 succeeds without calling step.
    while (size > 0) {
        const u32 p = address & 0x1FFFFFFF;
        u8* page = table[p >> 16];
        if (!page) return false;
        const u32 run = std::min(size, 0x1000 - (p & 0xFFF));
        if (!step(page + (p & 0xFFFF), run)) return false;
        address += run;
        size -= run;
    }
    return true;
}
} // namespace

bool IopMemReadBytes(u32 address, void* dst, u32 size) {
    u8* out = static_cast<u8*>(dst);
    // Copies straight from the mapped pages without calling device hooks, so a range in the
    // hardware page yields its stored image. On false, dst may already hold the runs before the
    // missing page.
    return for_each_run(iopReadTable, address, size, [&](const u8* src, u32 run) {
        std::memcpy(out, src, run);
        out += run;
        return true;
    });
}

bool IopMemWriteBytes(u32 address, const void* src, u32 size) {
    const u8* in = static_cast<const u8*>(src);
    // ROM and the SIF page have no write entry, so a range touching them returns false, after the
    // mapped runs ahead of them have been written.
    return for_each_run(iopWriteTable, address, size, [&](u8* dst, u32 run) {
        std::memcpy(dst, in, run);
        in += run;
        return true;
    });
}

int IopMemCompareBytes(u32 address, const void* data, u32 size) {
    const u8* in = static_cast<const u8*>(data);
    int result = 0;
    const bool mapped = for_each_run(iopWriteTable, address, size, [&](const u8* mem, u32 run) {
        result = std::memcmp(mem, in, run);
        in += run;
        return result == 0;
    });
    // A difference also makes the walk return false, so it is checked before mapped. The result is
    // therefore memcmp's sign for the first differing run, -1 if a page was missing after equal
    // bytes, and 0 for a full match.
    if (result != 0) return result;
    return mapped ? 0 : -1;
}

std::string IopMemReadString(u32 address, u32 maxLength) {
    std::string text;
    for (u32 i = 0; i < maxLength; ++i) {
        // Reads through the normal access routine, so an unmapped address gives 0 and ends the
        // text. Without a zero byte the text stops at maxLength characters.
        const u8 c = IopMemRead8(address + i);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

u32 IopHwEeGenericRead(u32 address, int width) {
    // The width arrives in bits and hw_load counts bytes: 16 becomes 2.
    return hw_load(address, width / 8);
}

void IopHwEeGenericWrite(u32 address, u32 value, int width) {
    // Every width stores its value as a word; the page's last bytes take only what fits.
    const u32 offset = address & 0xFFFF;
    const u32 bytes = std::min<u32>(4, 0x10000 - offset);
    std::memcpy(iopHw + offset, &value, bytes);
    (void)width;
}

u8 IOPMemoryInterface::Read8(u32 address, bool* valid) {
    // Reports success for every address, since the access routines always give a value; an
    // unmapped address reads as 0 and is still marked valid. The read goes through the device
    // hooks and so can have their side effects.
    if (valid) *valid = true;
    return IopMemRead8(address);
}
u16 IOPMemoryInterface::Read16(u32 address, bool* valid) {
    if (valid) *valid = true;
    return IopMemRead16(address);
}
u32 IOPMemoryInterface::Read32(u32 address, bool* valid) {
    if (valid) *valid = true;
    return IopMemRead32(address);
}
u64 IOPMemoryInterface::Read64(u32, bool* valid) {
    // 64- and 128-bit accesses are refused: reads give zero with valid cleared, and writes return
    // false without touching memory.
    if (valid) *valid = false;
    return 0;
}
u128 IOPMemoryInterface::Read128(u32, bool* valid) {
    if (valid) *valid = false;
    return {};
}
bool IOPMemoryInterface::ReadBytes(u32 address, void* dest, u32 size) {
    return IopMemReadBytes(address, dest, size);
}
bool IOPMemoryInterface::Write8(u32 address, u8 value) {
    IopMemWrite8(address, value);
    // Means that the write was issued, not that it was stored: a store to ROM or under cache
    // isolation is dropped and still returns true.
    return true;
}
bool IOPMemoryInterface::Write16(u32 address, u16 value) {
    IopMemWrite16(address, value);
    return true;
}
bool IOPMemoryInterface::Write32(u32 address, u32 value) {
    IopMemWrite32(address, value);
    return true;
}
bool IOPMemoryInterface::Write64(u32, u64) {
    return false;
}
bool IOPMemoryInterface::Write128(u32, u128) {
    return false;
}
bool IOPMemoryInterface::WriteBytes(u32 address, const void* src, u32 size) {
    return IopMemWriteBytes(address, src, size);
}
bool IOPMemoryInterface::CompareBytes(u32 address, const void* src, u32 size) {
    // The -1 for an unmapped range counts as unequal here, so callers cannot tell it from
    // differing bytes.
    return IopMemCompareBytes(address, src, size) == 0;
}
