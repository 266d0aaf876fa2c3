#pragma once
// The EE's DMA channel 2 feeding PATH3 of the GIF unit from EE memory, in normal and chain mode, paced by
// scheduled events. The DMAC's tag decoding, events and interrupts belong to the machine around it.

#include "core/Gif/GifUnit.h"

namespace GifDma {

struct Channel {
    u32 chcr = 0, madr = 0, qwc = 0, tadr = 0;
};

enum EventSlot : int { kGifEvent = 2 };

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
    u32 dmac_ctrl = 1; // DMAE bit 0, STD bits 6-7
    u32 stadr = 0;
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

} // namespace GifDma
