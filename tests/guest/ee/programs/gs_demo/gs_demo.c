/* Guest GS demo: display set-up, texture and CLUT upload, textured sprite, Gouraud triangles, a blended
 * rectangle and a local-to-local move, sent by normal DMA, chain DMA and VIF1 DIRECT; then a short movie
 * played through the MPEG library in the top right corner. */
#include <kernel.h>
#include <sdk.h>

#include "gs_demo_lists.h"
#include "gs_demo_movie.h"

static uint8_t lists[GS_DEMO_AREA_BYTES] __attribute__((aligned(64)));
static volatile int completions[10];

static int dmac_handler(int channel) {
    if (channel >= 0 && channel < 10) completions[channel]++;
    return 0;
}

static void write32(void *user, uint32_t address, uint32_t value) {
    (void)user;
    *(volatile uint32_t *)address = value;
}
static void write64(void *user, uint32_t address, uint64_t value) {
    (void)user;
    *(volatile uint64_t *)address = value;
}
static void dma_started(void *user, uint32_t channel) {
    (void)user;
    (void)channel;
    /* Transfers complete inside the start; the handler has run once the CHCR reads stopped. */
}

int main(void) {
    struct gs_demo_io io = {0, write32, write64, dma_started};
    AddDmacHandler(2, dmac_handler, 0);
    AddDmacHandler(1, dmac_handler, 0);
    _EnableDmac(2);
    _EnableDmac(1);
    FlushCache(0);
    gs_demo_run(lists, (uint32_t)lists, &io);
    puts(completions[2] == 2 && completions[1] == 1 ? "gs demo: done, DMAC handler ran" : "gs demo: done");
    puts(gs_demo_play_movie(240, 8) == 8 ? "gs demo: movie played, 8 pictures" : "gs demo: movie cut short");
    /* The picture (the movie's last) stays up until the run is stopped: returning would end the program, and the run with it. */
    SleepThread();
    return 0;
}
