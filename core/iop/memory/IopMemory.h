#pragma once
// The core IOP's memory map: RAM (2 or 8 MiB, repeated over the first 8 MiB), the scratch and SIF areas,
// the three ROMs and the hardware page, reached through two page tables and the six access routines that
// send every other address to its device.

#include "common/MemoryInterface.h"
#include "common/Types.h"

#include <string>

inline constexpr u32 kIopScratchSize = 0x10000, kIopSifAreaSize = 0x100;
inline constexpr u32 kIopTablePages = 0x2000;

extern u8* iopReadTable[kIopTablePages];
extern u8* iopWriteTable[kIopTablePages];

// IOP RAM (the IOP block of the EE memory area), valid after IopMemReset.
u8* IopRam();
u8* IopScratch();
u8* IopSifArea();

// The devices behind the register page and the unmapped pages. Each unit fills its entries in at reset;
// a null entry is a quiet device: reads give 0, writes are dropped (or stored where the page stores).
struct IopMemoryDevices {
    u8 (*page1_read8)(u32 address) = nullptr;
    u16 (*page1_read16)(u32 address) = nullptr;
    u32 (*page1_read32)(u32 address) = nullptr;
    void (*page1_write8)(u32 address, u8 value) = nullptr;
    void (*page1_write16)(u32 address, u16 value) = nullptr;
    void (*page1_write32)(u32 address, u32 value) = nullptr;
    // 0x1F80380C and the rest of page 3's bytes.
    void (*console_write8)(u32 address, u8 value) = nullptr;
    u8 (*cdvd_read8)(u32 address) = nullptr;
    void (*cdvd_write8)(u32 address, u8 value) = nullptr;
    // The PS1 CD-ROM's four registers at 0x1F801800, DMA channel 3's start (MADR, BCR, CHCR), and the
    // reset of both disc controllers at the hardware reset.
    u8 (*cdrom_read8)(u32 address) = nullptr;
    void (*cdrom_write8)(u32 address, u8 value) = nullptr;
    void (*dma3_start)(u32 madr, u32 bcr, u32 chcr) = nullptr;
    void (*disc_reset)() = nullptr;
    // The switch into PS1 mode resets the drive with the IOP: its speed is taken before and handed back
    // once the IOP runs at the PS1's clock, for the CD-ROM's sector time.
    u32 (*disc_speed)() = nullptr;
    void (*disc_ps1_mode)(u32 speed) = nullptr;
    u16 (*spu2_read16)(u32 address) = nullptr;
    void (*spu2_write16)(u32 address, u16 value) = nullptr;
    // The same switch keeps the SPU2's memory and voices and moves its output to the PS1's rate.
    void (*spu2_ps1_mode)() = nullptr;
    u32 (*dev9_read)(u32 address, int width) = nullptr;
    void (*dev9_write)(u32 address, u32 value, int width) = nullptr;
    // DMA channel 8 into or out of IOP RAM (size as the channel counts it: twice the bytes), and whether the
    // device's event finds an enabled cause.
    void (*dev9_dma)(u8* ptr, int size, bool to_device) = nullptr;
    bool (*dev9_irq_pending)() = nullptr;
    // The USB controller's registers at 0x1F801600-0x1F8016FF, reached by 32-bit accesses only.
    u32 (*usb_read32)(u32 address) = nullptr;
    void (*usb_write32)(u32 address, u32 value) = nullptr;
    // SIO0's registers at 0x1F801040-0x1F80104F (8-, 16- and 32-bit accesses).
    u32 (*sio0_read)(u32 address, int width) = nullptr;
    void (*sio0_write)(u32 address, u32 value, int width) = nullptr;
    // SIO2's FIFOs and page-8 words; FireWire at 0x1F808400-0x1F808550. DMA 11 gives its block size in
    // words before its bytes.
    u8 (*sio2_fifo_read)() = nullptr;
    void (*sio2_fifo_write)(u8 value) = nullptr;
    void (*sio2_dma_in_start)(u32 block_words) = nullptr;
    bool (*page8_read32)(u32 offset, u32& value) = nullptr;
    bool (*page8_write32)(u32 offset, u32 value) = nullptr;
};
extern IopMemoryDevices iopMemoryDevices;

// Clears both tables, builds the map for the current RAM size and zeroes the memory; false when the EE
// memory area cannot be reserved.
bool IopMemReset();

u8 IopMemRead8(u32 address);
u16 IopMemRead16(u32 address);
u32 IopMemRead32(u32 address);
void IopMemWrite8(u32 address, u8 value);
void IopMemWrite16(u32 address, u16 value);
void IopMemWrite32(u32 address, u32 value);

bool IopMemReadBytes(u32 address, void* dst, u32 size);
bool IopMemWriteBytes(u32 address, const void* src, u32 size);
int IopMemCompareBytes(u32 address, const void* data, u32 size);
std::string IopMemReadString(u32 address, u32 maxLength);

// The EE's view of the IOP hardware page outside pages 1, 3 and 8: plain stores and loads at
// (address & 0xFFFF), a write never passing the page's end.
u32 IopHwEeGenericRead(u32 address, int width);
void IopHwEeGenericWrite(u32 address, u32 value, int width);

// The debugger's view of IOP memory.
class IOPMemoryInterface final : public MemoryInterface {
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
extern IOPMemoryInterface iopMemoryInterface;
