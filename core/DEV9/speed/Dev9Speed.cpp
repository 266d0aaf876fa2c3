// The speed chip's address map and its own registers.
#include "core/DEV9/speed/Dev9State.h"

#include "common/Config.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

// One state serves the register file here and the FIFO code: control registers written below
// decide which way DEV9PumpFifo moves data, and the byte counters it advances are read back
// through dbuf_stat.
DEV9State dev9;
// Callbacks of the devices behind the chip. An entry may be null, so each use here tests it first:
// a read without a handler gives 0 and a write is dropped.
Dev9Devices dev9Devices;

// Clears registers, causes and FIFO counters and drops a pending IOP request, since a null
// dmaIopPtr means none. The callbacks in dev9Devices stay installed. DEV9State has to remain plain
// data for the memset to be valid.
void Dev9StateReset() {
    std::memset(&dev9, 0, sizeof dev9);
}

// Either device is enough. With both disabled, the access functions below return 0 or ignore the
// write before looking at the address.
bool Dev9Present() {
    return EmuConfig.DEV9.EthEnable || EmuConfig.DEV9.HddEnable;
}

namespace {
constexpr u32 kWindow = 0x10000000;
constexpr u32 kDeviceTypeRegister = 0x1F80146E;

// Both bounds are inclusive offsets from the window base: 0x40 to 0x5F accepts 0x10000040 through
// 0x1000005F.
bool in(u32 address, u32 lo, u32 hi) {
    return address >= kWindow + lo && address <= kWindow + hi;
}
bool is_ata(u32 a) {
    return in(a, 0x40, 0x5F);
}
// This range contains the ATA one, so is_ata has to be tested first or task file accesses would
// land in the speed registers.
bool is_speed(u32 a) {
    return in(a, 0x00, 0xFF);
}
bool is_smap(u32 a) {
    return in(a, 0x100, 0x47FF);
}
bool is_flash(u32 a) {
    return in(a, 0x4800, 0x481F);
}

// The backing store of the registers without a field of their own; an access at the window's last bytes
// stops at its end.
u32 stored(u32 address, u32 bytes) {
    // Only the low 16 bits select the byte, so addresses that differ above them share storage.
    const u32 o = address & 0xFFFF;
    // Starting from zero matters when the copy is cut short: a 4-byte read at offset 0xFFFE copies
    // 2 bytes and the rest stay 0.
    u32 v = 0;
    std::memcpy(&v, dev9.regs + o, std::min(bytes, 0x10000 - o));
    return v;
}
void store(u32 address, u32 value, u32 bytes) {
    const u32 o = address & 0xFFFF;
    std::memcpy(dev9.regs + o, &value, std::min(bytes, 0x10000 - o));
}

u8 dbuf_stat() {
    // The level in whole 512-byte blocks, 0 to 16 for the 8 KiB ring. A partial block is rounded
    // away, so 100 bytes count as 0. The unsigned subtraction stays right when the counters wrap.
    const u8 count = static_cast<u8>((dev9.fifoBytesWritten - dev9.fifoBytesRead) / 512);
    u8 v;
    // Towards the device the low bits give the free blocks, otherwise the filled ones. With 1536
    // bytes in the ring the count is 3: towards the device that gives 13 + 0x40 = 0x4D, towards
    // the IOP 3 + 0x20 = 0x23. A full ring gives 0xC0 and 0x90, an empty one 0x30 and 0x60.
    if (dev9.xfrCtrl & 1) {
        v = static_cast<u8>(16 - count);
        if (count == 0) v += 0x20;
        if (count > 0) v += 0x40;
    } else {
        v = count;
        if (count < 16) v += 0x20;
        if (count == 0) v += 0x40;
    }
    if (count == 16) v += 0x80;
    return v;
}

// Serves 8-bit and 16-bit reads alike; `width` matters only for logging, and DEV9Read8 keeps the
// low byte of the result.
u16 speed_read(u32 address, int width) {
    switch (address & 0xFF) {
    case SPD_R_ID: return 0;
    case SPD_R_ID_1: return 0x11;
    // Only bit 0 follows the configuration: 0x23 with Ethernet enabled, 0x22 without.
    case SPD_R_CAPS: return static_cast<u16>((EmuConfig.DEV9.EthEnable ? 0x01 : 0) | 0x02 | 0x20);
    case SPD_R_0e:
        LogDev("DEV9: SPD_R_0e %dbit read %x", width, 2);
        return 2;
    case SPD_R_20: return 1;
    // The raw causes, including masked ones; reading them clears nothing.
    case SPD_R_INTR_STAT: return dev9.irqCause;
    case SPD_R_INTR_MASK: return dev9.irqMask;
    case SPD_R_PIO_DATA: return dev9Devices.eeprom_pio_read ? dev9Devices.eeprom_pio_read() : 0;
    case SPD_R_XFR_CTRL:
        LogDev("DEV9: SPD_R_XFR_CTRL %dbit read %x", width, dev9.xfrCtrl);
        return dev9.xfrCtrl;
    case SPD_R_DBUF_STAT: return dbuf_stat();
    case IF_CTRL: return dev9.ifCtrl;
    default: {
        const u16 v = static_cast<u16>(stored(address, 2));
        if (width == 8)
            LogError("DEV9: Unknown 8bit read at address %lx value %x", static_cast<unsigned long>(address), v & 0xFF);
        else
            LogError("DEV9: Unknown 16bit read at address %lx value %x", static_cast<unsigned long>(address), v);
        return v;
    }
    }
}

// `names` and `values` run in parallel and must both hold `n` entries. This only logs: the caller
// has already stored the value, known or not.
void log_mode(const char* name, u16 value, const char* const* names, const u16* values, int n) {
    for (int i = 0; i < n; ++i)
        if (values[i] == value) {
            LogDev("DEV9: %s %s", name, names[i]);
            return;
        }
    LogError("DEV9: %s UNKNOWN MODE %x", name, value);
}

// An 8-bit value arrives zero-extended and replaces the whole 16-bit field, clearing its upper
// byte.
void speed_write(u32 address, u16 value, int width) {
    switch (address & 0xFF) {
    case SPD_R_20: return;
    case SPD_R_DMA_CTRL:
        // Bit 0 is what dma8 tests to send a transfer to the SMAP callbacks instead of the FIFO.
        dev9.dmaCtrl = value;
        if (value & 0x10) LogError("DEV9: SPD_R_DMA_CTRL Pause DMA Not Implemented");
        if (value & 0xFFE8) LogError("DEV9: SPD_R_DMA_CTRL Unknown value written %x", value);
        return;
    case SPD_R_INTR_STAT:
        LogError("DEV9: SPD_R_INTR_STAT %dbit write, WTF? %x", width, value);
        dev9.irqCause = value;
        return;
    case SPD_R_INTR_MASK:
        // Compares against the old mask, so it must come before the assignment. Cause 0 adds
        // nothing and only schedules the event: with cause 4 pending and the mask going from 0 to
        // 4, the interrupt gets its event now, though nothing new was raised.
        if (value != dev9.irqMask && (dev9.irqCause & (dev9.irqMask | value))) DEV9RaiseIrq(0, 1);
        dev9.irqMask = value;
        return;
    case SPD_R_PIO_DIR:
        LogDev("DEV9: SPD_R_PIO_DIR %dbit write %x", width, value);
        if (dev9Devices.eeprom_pio_dir) dev9Devices.eeprom_pio_dir(value);
        return;
    case SPD_R_PIO_DATA:
        if (dev9Devices.eeprom_pio_data) dev9Devices.eeprom_pio_data(value);
        return;
    case SPD_R_XFR_CTRL: {
        const u16 old = dev9.xfrCtrl;
        // Stored before pumping because pump_once reads the direction and enable bits from `dev9`.
        dev9.xfrCtrl = value;
        // A changed direction can let a stalled side move; bit 7 enables the IOP side. Going from
        // 0 to 0x81 pumps twice, and each pump also refreshes the FIFO causes.
        if ((old ^ value) & 1) DEV9PumpFifo();
        if (value & 0x80) DEV9PumpFifo();
        if (value & 0xFF78) LogError("DEV9: SPD_R_XFR_CTRL Unknown value written %x", value);
        return;
    }
    case SPD_R_DBUF_STAT:
        if (value & 1) dev9.fifoBytesRead = 0;
        if (value & 2) dev9.fifoBytesWritten = 0;
        // Resetting a counter changes the level, so the causes are worked out again. Writing 3
        // zeroes both, which leaves the ring empty.
        if (value != 0) DEV9UpdateFifoIrq();
        if (value != 3) LogError("DEV9: SPD_R_DBUF_STAT 16bit write %x Which != 3!!!", value);
        return;
    case IF_CTRL: {
        const u16 old = dev9.ifCtrl;
        dev9.ifCtrl = value;
        // Bit 1 is the ATA side's direction and bit 2 its enable, both read by pump_once from the
        // value just stored.
        if ((old ^ value) & 2) DEV9PumpFifo();
        if (value & 4) DEV9PumpFifo();
        if (value & 0x10) LogError("DEV9: IF_CTRL Unknown Bit 4 Set");
        if (value & 0x20) LogError("DEV9: IF_CTRL Unknown Bit 5 Set");
        // The reset is active low and depends on the level, not on a change: every write with bit
        // 6 clear calls it.
        if (!(value & 0x40) && dev9Devices.ata_hard_reset) dev9Devices.ata_hard_reset();
        if (value & 0x80) {
            LogDev("DEV9: IF_CTRL ATA Reset");
            // Replaces the value just written, after the pumps have used it. In 0x001A bit 2 is
            // clear, so ata_ready stays false until the guest enables the ATA side again.
            dev9.ifCtrl = 0x001A;
            dev9.spdPioMode = 0x0024;
            dev9.spdMdmaMode = 0x0045;
            dev9.spdUdmaMode = 0x0083;
        }
        if (value & 0xFF00) LogError("DEV9: IF_CTRL Unknown Bit(s) %x", value & 0xFF00);
        return;
    }
    case SPD_R_PIO_MODE:
        dev9.spdPioMode = value;
        if (value != 0x23 && value != 0x24 && value != 0x32 && value != 0x72 && value != 0x92)
            LogError("DEV9: SPD_R_PIO_MODE UNKNOWN MODE %x", value);
        return;
    case SPD_R_MDMA_MODE: {
        LogDev("DEV9: SPD_R_MDMA_MODE 16bit write %dbit write %x", width, value);
        dev9.spdMdmaMode = value;
        static const char* const names[] = {"2", "1", "0"};
        // Matched by index with the names: 0x45 is logged as mode "1".
        static const u16 values[] = {0x24, 0x45, 0xFF};
        log_mode("SPD_R_MDMA_MODE", value, names, values, 3);
        return;
    }
    case SPD_R_UDMA_MODE: {
        LogDev("DEV9: SPD_R_UDMA_MODE 16bit write %dbit write %x", width, value);
        dev9.spdUdmaMode = value;
        static const char* const names[] = {"4", "3", "2", "1", "0"};
        static const u16 values[] = {0x61, 0x62, 0x63, 0x85, 0xA7};
        log_mode("SPD_R_UDMA_MODE", value, names, values, 5);
        return;
    }
    default:
        // Keeps the bytes so that a later read through the default case of speed_read returns
        // them.
        store(address, value, width / 8);
        LogError("DEV9: Unknown %dbit write at address %lx value %x", width, static_cast<unsigned long>(address), value);
        return;
    }
}
} // namespace

// The order of the tests decides who answers: ATA before the speed range that contains it, and the
// device type register, which lies outside the window, after the ranges. The flash callbacks take
// the width in bytes, the ATA and SMAP ones in bits.
u8 DEV9Read8(u32 address) {
    if (!Dev9Present()) return 0;
    if (is_ata(address)) return dev9Devices.ata_read ? static_cast<u8>(dev9Devices.ata_read(address, 8)) : 0;
    if (is_speed(address)) return static_cast<u8>(speed_read(address, 8));
    if (is_smap(address)) return dev9Devices.smap_read ? static_cast<u8>(dev9Devices.smap_read(address, 8)) : 0;
    if (is_flash(address)) return dev9Devices.flash_read ? static_cast<u8>(dev9Devices.flash_read(address, 1)) : 0;
    if (address == kDeviceTypeRegister) return 0x32;
    const u8 v = static_cast<u8>(stored(address, 1));
    LogError("DEV9: Unknown 8bit read at address %lx value %x", static_cast<unsigned long>(address), v);
    return v;
}

u16 DEV9Read16(u32 address) {
    if (!Dev9Present()) return 0;
    if (is_ata(address)) return dev9Devices.ata_read ? dev9Devices.ata_read(address, 16) : 0;
    if (is_speed(address)) return speed_read(address, 16);
    if (is_smap(address)) return dev9Devices.smap_read ? static_cast<u16>(dev9Devices.smap_read(address, 16)) : 0;
    if (is_flash(address)) return dev9Devices.flash_read ? static_cast<u16>(dev9Devices.flash_read(address, 2)) : 0;
    if (address == kDeviceTypeRegister) return 0x32;
    const u16 v = static_cast<u16>(stored(address, 2));
    LogError("DEV9: Unknown 16bit read at address %lx value %x", static_cast<unsigned long>(address), v);
    return v;
}

u32 DEV9Read32(u32 address) {
    if (!Dev9Present()) return 0;
    if (is_ata(address)) {
        LogError("DEV9: ATA does not support 32bit reads %lx", static_cast<unsigned long>(address));
        return 0;
    }
    if (is_smap(address)) return dev9Devices.smap_read ? dev9Devices.smap_read(address, 32) : 0;
    if (is_flash(address)) return dev9Devices.flash_read ? dev9Devices.flash_read(address, 4) : 0;
    // Speed registers are not dispatched at this width, so the result comes from the backing
    // store, not from the live fields in `dev9`.
    const u32 v = stored(address, 4);
    LogError("DEV9: Unknown 32bit read at address %lx value %x", static_cast<unsigned long>(address), v);
    return v;
}

void DEV9Write8(u32 address, u8 value) {
    if (!Dev9Present()) return;
    if (is_ata(address)) {
        if (dev9Devices.ata_write) dev9Devices.ata_write(address, value, 8);
    } else if (is_speed(address)) {
        speed_write(address, value, 8);
    } else if (is_smap(address)) {
        if (dev9Devices.smap_write) dev9Devices.smap_write(address, value, 8);
    } else if (is_flash(address)) {
        if (dev9Devices.flash_write) dev9Devices.flash_write(address, value, 1);
    } else {
        store(address, value, 1);
        LogError("DEV9: Unknown 8bit write at address %lx value %x", static_cast<unsigned long>(address), value);
    }
}

void DEV9Write16(u32 address, u16 value) {
    if (!Dev9Present()) return;
    if (is_ata(address)) {
        if (dev9Devices.ata_write) dev9Devices.ata_write(address, value, 16);
    } else if (is_speed(address)) {
        speed_write(address, value, 16);
    } else if (is_smap(address)) {
        if (dev9Devices.smap_write) dev9Devices.smap_write(address, value, 16);
    } else if (is_flash(address)) {
        if (dev9Devices.flash_write) dev9Devices.flash_write(address, value, 2);
    } else {
        store(address, value, 2);
        LogError("DEV9: *Unknown 16bit write at address %lx value %x", static_cast<unsigned long>(address), value);
    }
}

void DEV9Write32(u32 address, u32 value) {
    if (!Dev9Present()) return;
    if (is_ata(address)) return; // the task file has no 32-bit port
    if (is_smap(address)) {
        if (dev9Devices.smap_write) dev9Devices.smap_write(address, value, 32);
        return;
    }
    if (is_flash(address)) {
        if (dev9Devices.flash_write) dev9Devices.flash_write(address, value, 4);
        return;
    }
    // The write is dropped before the store below, so neither the live mask nor the backing bytes
    // change.
    if (address == kWindow + SPD_R_INTR_MASK) {
        LogError("DEV9: SPD_R_INTR_MASK, WTFH ?");
        return;
    }
    store(address, value, 4);
    LogError("DEV9: Unknown 32bit write at address %lx write %x", static_cast<unsigned long>(address), value);
}
