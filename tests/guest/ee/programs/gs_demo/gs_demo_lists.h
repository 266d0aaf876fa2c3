/* The GS demo's display lists and its sequence of DMA starts, shared by the guest program and the host
 * test that replays it: both produce exactly the same GS traffic. */
#ifndef QOR_GS_DEMO_LISTS_H
#define QOR_GS_DEMO_LISTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where the demo's hardware writes go: the guest stores to the registers, the host replays them. */
struct gs_demo_io {
    void *user;
    void (*write32)(void *user, uint32_t address, uint32_t value);
    void (*write64)(void *user, uint32_t address, uint64_t value);
    /* Called after each DMA start; the guest waits for its DMAC handler here. */
    void (*dma_started)(void *user, uint32_t channel);
};

enum { GS_DEMO_WIDTH = 320, GS_DEMO_HEIGHT = 224, GS_DEMO_AREA_BYTES = 0x10000 };

/* Builds every list into the area at `base` (seen by the GS DMA at guest address `guest`, 16-aligned),
 * then sets up the display and sends the lists by normal DMA, chain DMA and VIF1 DIRECT. */
void gs_demo_run(uint8_t *base, uint32_t guest, const struct gs_demo_io *io);

#ifdef __cplusplus
}
#endif

#endif
