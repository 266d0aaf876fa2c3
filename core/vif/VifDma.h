#pragma once
// The VIFs' DMA side and register page: channel starts and events in normal, chain and MFIFO mode, the
// GS download through VIF1, the VU-finish events that release a VIF waiting for its VU, the register
// writes and reads that need more than a store, the resets and the "VIF0dma"/"VIF1dma" blocks.

#include "core/vif/VifState.h"
#include "core/vu_glue/VuExec.h"

class SaveStateBase;

namespace qor::vif {

extern s32 vif0Cycles, vif1Cycles;

void Vif0DmaStart();
void Vif1DmaStart();
void Vif0DmaEvent();
void Vif1DmaEvent();
void Vif1MfifoEvent();
void Vif0VuFinishEvent();
void Vif1VuFinishEvent();
// True when the caller must still store the value in the register page.
bool Vif0WriteRegister(u32 address, u32 value);
bool Vif1WriteRegister(u32 address, u32 value);
u32 Vif0ReadRegister(u32 address);
u32 Vif1ReadRegister(u32 address);
void Vif0Reset();
void Vif1Reset();
bool FreezeVif0Dma(SaveStateBase& state);
bool FreezeVif1Dma(SaveStateBase& state);

// An EE write of one quadword to the VIF's FIFO; true while a command waits for more data.
bool VifFifoWrite(u32 idx, const u8* qw);

// Used by the VIFcode handlers: the VIF waits while its VU runs or holds a stop. Inline: MSCAL and the
// flushes look at every code, and the VU is usually idle.
void VifMarkVUStalled(u32 idx);
inline void VifMarkVUStall(u32 idx) {
    if (qor::vu::VuVpuStat() & (idx ? 0x500u : 0x5u)) VifMarkVUStalled(idx);
}
// Starts the queued program when the VU and the GIF let it. Inline: the walk asks after every transfer.
void VifStartQueued(u32 idx);
inline void VifExecQueue(u32 idx) {
    if (Vif(idx).queuedProgram) VifStartQueued(idx);
}
// The channel's event slot: VIF0 0; VIF1 10 while the MFIFO drains to it, else 1.
int VifChannelSlot(u32 idx);
bool VifChannelStr(u32 idx);
// The GIF path queries the VIF's gates read.
bool VifGifPath1Done();
bool VifGifPath2Busy();
bool VifGifPath3Busy();
bool VifGifIdle();

// Installs the channel starts, the event handlers and the FIFO hooks of the GIF unit; resets both VIFs.
void VifInstall();

} // namespace qor::vif
