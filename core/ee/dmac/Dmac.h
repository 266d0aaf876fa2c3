#pragma once
// The EE's DMA controller and interrupt controller as the program sees them: the channel register blocks
// and the global registers in the register image, the DMA tag and its chain rules, DMA addresses to host
// memory, the queued start while the DMAC is disabled, the MFIFO ring, and the raising of INTC and DMAC
// interrupts. Each channel's own transfer belongs to its unit, which installs its start here.

#include "common/Types.h"
#include "core/ee/memory/EeMemory.h"

#include <cstddef>

// A channel's registers, each at the start of its 16-byte row of the register image.
struct DMACh {
    u32 chcr, pad0[3];
    u32 madr, pad1[3];
    u32 qwc, pad2[3];
    u32 tadr, pad3[3];
    u32 asr0, pad4[3];
    u32 asr1, pad5[3];
    u32 pad6[8];
    u32 sadr, pad7[3];

    u32 mod() const { return (chcr >> 2) & 3; }
    u32 asp() const { return (chcr >> 4) & 3; }
    bool str() const { return (chcr & 0x100) != 0; }
    u32 tag_id() const { return (chcr >> 28) & 7; }
};
static_assert(offsetof(DMACh, madr) == 0x10 && offsetof(DMACh, qwc) == 0x20 && offsetof(DMACh, tadr) == 0x30);
static_assert(offsetof(DMACh, asr0) == 0x40 && offsetof(DMACh, asr1) == 0x50 && offsetof(DMACh, sadr) == 0x80);

// The DMA tag's low doubleword.
struct DmaTag {
    u32 lo, addr;
    u32 qwc() const { return lo & 0xFFFF; }
    u32 id() const { return (lo >> 28) & 7; }
    bool irq() const { return (lo & 0x80000000u) != 0; }
};

inline constexpr u32 kDmaChannels = 10;
inline constexpr u32 kDmacChannelBase[kDmaChannels] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                                       0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
extern const char* const kDmacChannelName[kDmaChannels];

namespace DmacReg {
inline constexpr u32 D_CTRL = 0x1000E000, D_STAT = 0x1000E010, D_PCR = 0x1000E020, D_SQWC = 0x1000E030,
                     D_RBSR = 0x1000E040, D_RBOR = 0x1000E050, D_STADR = 0x1000E060, D_ENABLER = 0x1000F520,
                     D_ENABLEW = 0x1000F590, INTC_STAT = 0x1000F000, INTC_MASK = 0x1000F010;
}

// A register of the image by its address; inline, as every DMA and VIF step reads several.
inline u32& DmacHw32(u32 address) {
    return *reinterpret_cast<u32*>(eeHw + (address & 0xFFFC));
}
inline DMACh& DmacChannel(u32 n) {
    return *reinterpret_cast<DMACh*>(eeHw + (kDmacChannelBase[n] & 0xFFFF));
}

// Units install the starts of their channels; a channel without one logs that it has no unit.
void DmacSetChannelStart(u32 n, void (*start)());
// Clears the queued starts and hands the event test the DMAC's and INTC's interrupt causes.
void DmacReset();

void DmaChannelTakeTag(DMACh& ch, const DmaTag* tag);
bool DmaChannelTakeTagChecked(DMACh& ch, const char* name, const DmaTag* tag);
const DmaTag* DmaChannelFetchTag(DMACh& ch, u32 address, u32 n);
bool DmaChannelFollowTag(DMACh& ch, u32 id);
bool DmaChannelFollowTagNoStack(DMACh& ch, u32 id);
void DmaChannelSyncTadr(DMACh& ch);

u8* DmaAddressToHost(u32 address, bool write);
u8* dmaGetAddr(DMACh& ch, u32 address, u32 n, bool write);

// The memory side of the scratchpad channels: also the VU memories.
u8* DmaSprAddressToHost(u32 address, bool write);

bool MfifoWrite(u32 address, const u8* source, u32 qwc);
// Data entered the ring: the channel that drains it (D_CTRL.MFD 2 VIF1, 3 GIF) goes on if it waits.
void MfifoWakeDrain();
void DmacSetMfifoDrainWake(u32 mfd, void (*wake)());

void IntcRaiseIrq(u32 bit);
void DmacRaiseIrq(u32 bit);
u32 IntcPendingCause();
u32 DmacPendingCause();

// The 32-bit writes of the DMAC registers (0x10008000-0x1000EFFF and D_ENABLEW): true when the caller
// stores the value itself.
bool DmacWrite32(u32 address, u32 value);
// INTC_STAT (write 1 to clear) and INTC_MASK (write 1 to toggle); true for the page's other words.
bool IntcWrite32(u32 address, u32 value);
void StartQueuedDMA();
u32 DmacQueuedStarts();
