#pragma once
// The DEV9 expansion device's shared state: the speed chip's registers and its 8 KiB DMA FIFO, the interrupt
// causes its devices raise, and the record through which the devices behind it (ATA disk, SMAP, flash,
// EEPROM) answer the chip. Everything here runs on the IOP's thread.

#include "common/Types.h"

#include <cstddef>

inline constexpr u16 IRQ_ATA = 0x0001, IRQ_FIFO_DATA = 0x0002, IRQ_TX_DESC_INVALID = 0x0004, IRQ_TX_END = 0x0010,
                     IRQ_RX_END = 0x0020, IRQ_FIFO_EMPTY = 0x4000, IRQ_FIFO_FULL = 0x8000;

inline constexpr u32 kDev9FifoSize = 8192;

// Speed-chip register offsets inside the 0x10000000 window.
inline constexpr u32 SPD_R_ID = 0x00, SPD_R_ID_1 = 0x02, SPD_R_CAPS = 0x04, SPD_R_0e = 0x0E, SPD_R_20 = 0x20,
                     SPD_R_DMA_CTRL = 0x24, SPD_R_INTR_STAT = 0x28, SPD_R_INTR_MASK = 0x2A, SPD_R_PIO_DIR = 0x2C,
                     SPD_R_PIO_DATA = 0x2E, SPD_R_XFR_CTRL = 0x32, SPD_R_DBUF_STAT = 0x38, IF_CTRL = 0x64,
                     SPD_R_PIO_MODE = 0x70, SPD_R_MDMA_MODE = 0x72, SPD_R_UDMA_MODE = 0x74;

struct DEV9State {
    u8 regs[0x10000];
    u16 irqCause, irqMask;
    u16 dmaCtrl, xfrCtrl, ifCtrl;
    u16 spdPioMode, spdMdmaMode, spdUdmaMode;
    u32 fifoBytesRead, fifoBytesWritten;
    u8* dmaIopPtr;
    u32 dmaIopSize, dmaIopDone;
    u8 fifo[kDev9FifoSize];
    bool opened;
};
extern DEV9State dev9;

// The devices behind the chip; a null entry is a device that is not there (reads 0, writes dropped).
struct Dev9Devices {
    u16 (*ata_read)(u32 address, int width) = nullptr;
    void (*ata_write)(u32 address, u16 value, int width) = nullptr;
    void (*ata_hard_reset)() = nullptr;
    bool (*ata_dma_ready)() = nullptr;
    // The ATA DMA source and sink: bytes given to / taken from the FIFO.
    int (*ata_read_to_fifo)(u8* dest, int length) = nullptr;
    int (*ata_write_from_fifo)(const u8* src, int length) = nullptr;
    void (*ata_async)(int cycles) = nullptr;
    u32 (*smap_read)(u32 address, int width) = nullptr;
    void (*smap_write)(u32 address, u32 value, int width) = nullptr;
    void (*smap_dma_read)(u8* ptr, int size) = nullptr;
    void (*smap_dma_write)(const u8* ptr, int size) = nullptr;
    void (*smap_tick)() = nullptr;
    u32 (*flash_read)(u32 address, int bytes) = nullptr;
    void (*flash_write)(u32 address, u32 value, int bytes) = nullptr;
    void (*eeprom_pio_dir)(u16 value) = nullptr;
    void (*eeprom_pio_data)(u16 value) = nullptr;
    u16 (*eeprom_pio_read)() = nullptr;
};
extern Dev9Devices dev9Devices;

// Zero-fills the state (the devices record stays).
void Dev9StateReset();

// Network or disk present: with neither the whole device reads 0.
bool Dev9Present();

u8 DEV9Read8(u32 address);
u16 DEV9Read16(u32 address);
u32 DEV9Read32(u32 address);
void DEV9Write8(u32 address, u8 value);
void DEV9Write16(u32 address, u16 value);
void DEV9Write32(u32 address, u32 value);

// IOP DMA channel 8; `size` is twice the transfer length in bytes, as the IOP passes it.
void DEV9readDMA8Mem(u8* ptr, int size);
void DEV9writeDMA8Mem(u8* ptr, int size);

bool DEV9IrqPending();
void DEV9RaiseIrq(u16 cause, int cycles);
void DEV9ClearIrq(u16 cause);
void DEV9Tick(int cycles);

// Moves FIFO data as far as the IOP buffer and the ATA device allow, then updates the FIFO causes.
void DEV9PumpFifo();
void DEV9UpdateFifoIrq();

// Hands the IOP's register routines, DMA channel 8, event slot 11 and the counters' tick to this device.
void Dev9InstallIop();
// And the EE's window at 0x14000000.
void Dev9InstallEe();
