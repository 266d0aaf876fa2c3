#pragma once
// The IPU's two DMA channels: IPU1 (channel 4) feeds the input FIFO from memory in normal or chain mode,
// IPU0 (channel 3) drains the output FIFO into memory; their events (slots 4 and 3) and the worker's
// (slot 19) tie the worker's stalls to them.

#include "common/Types.h"

struct IpuDmaStatus {
    u8 in_progress;
    u8 dma_finished;
};

// Installs the channel starts and the three event slots, and resets the channel state; the machine's reset
// calls it after the DMAC's and the register pages' resets.
void IpuDmaReset();
void IpuDma1Start();
void IpuDma0Start();
const IpuDmaStatus& IpuDmaState();
