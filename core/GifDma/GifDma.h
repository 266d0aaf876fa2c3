#pragma once
// The EE's DMA channel 2 feeding PATH3 of the GIF unit from EE memory, in normal and chain mode, paced by
// scheduled events. The DMAC's tag decoding, events and interrupts belong to the machine around it.

#include "core/Gif/GifUnit.h"

namespace GifDma {

struct Channel {
    u32 chcr = 0, madr = 0, qwc = 0, tadr = 0;
};

enum EventSlot : int { kGifEvent = 2, kMfifoEvent = 11 };

// What the channel needs of the DMAC and the event scheduler.
struct Dmac {
    void (*schedule_event)(int slot, u32 cycles) = nullptr;
    void (*set_event_mask)(int slot, bool masked) = nullptr;
    void (*raise_irq)(int bit) = nullptr;
    const u8* (*address_to_host)(u32 address) = nullptr;
    // Takes the tag at TADR into CHCR and QWC; false for a bad tag.
    bool (*take_tag)(Channel& ch, const u32* tag) = nullptr;
    // Applies the tag's ID (MADR, TADR); true when the chain ends.
    bool (*follow_tag)(Channel& ch, u32 id) = nullptr;
    u32 gif_ctrl = 0;  // PSE bit 3
    u32 dmac_ctrl = 1; // DMAE bit 0, MFD bits 2-3, STD bits 6-7
    u32 stadr = 0;
    // The memory FIFO ring: base, size mask, and where the scratchpad channel writes next.
    u32 rbor = 0, rbsr = 0;
    u32 (*mfifo_producer)() = nullptr;
    void (*raise_mfifo_empty)() = nullptr;
};

void SetMachine(Gif::GifUnit* unit, Dmac* dmac, Channel* channel);
void Reset();
// The DMAC's kick of channel 2.
void Start();
// The channel's event.
void Interrupt();
// Quadwords taken of one step's data.
u32 IncGifAddr(const u8* data, u32 qwc);
bool Done();
// The MFIFO channel's event, while the DMAC drains its ring to the GIF.
void MfifoInterrupt();
bool MfifoEmpty();
// The scratchpad channel wrote more into the ring: an empty MFIFO drains again.
void MfifoRefilled();

// The "GIFdma" freeze section: the transfer state (28 bytes), then the GIF FIFO record (260 bytes).
static constexpr size_t kFreezeSize = 28 + 260;
void Freeze(u8* out);
// False, changing nothing, when the section cannot be this channel's.
bool Defrost(const u8* in, size_t size);

} // namespace GifDma
