// Hand-over points of the DMA controller and the VIF FIFOs. Transfers are not run yet: a started channel
// completes at once without moving data, and FIFO writes are dropped.
#include "guest_memory.h"

void PS2Memory::startDma(uint32_t chcrAddress) {
    (void)chcrAddress;
}

void PS2Memory::vifFifoWrite(unsigned vif, const uint8_t* quadword) {
    (void)vif;
    (void)quadword;
}

void PS2Memory::releaseHeldPath3() {}
