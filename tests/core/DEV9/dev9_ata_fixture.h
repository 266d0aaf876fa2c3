// The DEV9 disk on an image in the test's own folder, driven through the IOP's register routines.
#pragma once

#include "core/DEV9/ata/ATA.h"
#include "tests/core/DEV9/dev9_fixture.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

namespace dev9_test {

inline u16 ata(u32 reg) {
    return IopMemRead16(kSpeed + reg);
}
inline void ata(u32 reg, u16 value) {
    IopMemWrite16(kSpeed + reg, value);
}

// An image made by truncate (sparse), the disk opened on it with interrupts enabled.
struct AtaDisk {
    qor_test::TempDir dir{"dev9-ata"};
    std::string image = dir.file("hdd.raw");

    bool open(const std::string& size) {
        if (!qor_test::run("truncate -s " + size + " " + qor_test::quoted(image))) return false;
        return reopen();
    }
    bool reopen() {
        if (!reset_dev9(false, true)) return false;
        CreateAta();
        if (dev9Ata->OpenImage(image) != 0) return false;
        ata(ATA_R_CONTROL, 0); // interrupts on
        return true;
    }
    ~AtaDisk() { DestroyAta(); }
};

// A command with its LBA and count in the task file (28-bit; with `ext` the high bytes too).
inline void command(u8 cmd, u64 lba, u32 count, bool ext = false) {
    if (ext) {
        ata(ATA_R_NSECTOR, static_cast<u16>((count >> 8) & 0xFF));
        ata(ATA_R_SECTOR, static_cast<u16>((lba >> 24) & 0xFF));
        ata(ATA_R_LCYL, static_cast<u16>((lba >> 32) & 0xFF));
        ata(ATA_R_HCYL, static_cast<u16>((lba >> 40) & 0xFF));
    }
    ata(ATA_R_NSECTOR, static_cast<u16>(count & 0xFF));
    ata(ATA_R_SECTOR, static_cast<u16>(lba & 0xFF));
    ata(ATA_R_LCYL, static_cast<u16>((lba >> 8) & 0xFF));
    ata(ATA_R_HCYL, static_cast<u16>((lba >> 16) & 0xFF));
    ata(ATA_R_SELECT, static_cast<u16>(0x40 | (ext ? 0 : (lba >> 24) & 0x0F)));
    ata(ATA_R_CMD, cmd);
}

// Counters' ticks until the disk is no longer busy; false when it stays busy.
inline bool tick_until_ready() {
    for (long i = 0; i < 100'000'000; ++i) {
        if (!(ata(ATA_R_ALT_STATUS) & ATA_STAT_BUSY)) return true;
        DEV9Tick(1);
    }
    return false;
}

// Counters' ticks until the disk raises its interrupt; false when it never does.
inline bool tick_until_irq() {
    for (long i = 0; i < 100'000'000; ++i) {
        if (dev9.irqCause & IRQ_ATA) return true;
        DEV9Tick(1);
    }
    return false;
}

// A DMA read of `sectors` at `lba` into IOP RAM at `madr` (the ATA command, then the IOP's block).
inline void dma_read(u64 lba, u32 sectors, u32 madr) {
    spd(IF_CTRL, 0x46);
    spd(SPD_R_XFR_CTRL, 0x80);
    command(0xC8, lba, sectors);
    start_dma8(madr, sectors * 512, false);
}
inline void dma_write(u64 lba, u32 sectors, u32 madr) {
    spd(IF_CTRL, 0x44);
    spd(SPD_R_XFR_CTRL, 0x81);
    command(0xCA, lba, sectors);
    start_dma8(madr, sectors * 512, true);
}

inline std::vector<u8> pattern(size_t bytes, u32 seed) {
    std::vector<u8> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<u8>((i * 131 + seed * 7 + (i >> 9)) ^ (seed >> 3));
    return v;
}

} // namespace dev9_test
