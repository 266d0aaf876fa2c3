/* The GS demo with its hardware writes recorded in guest memory instead of sent, so that a host test can
 * run the recompiled code and replay what it would have written. */
#include "gs_demo_lists.h"

enum { LOG_ENTRIES = 64 };

uint8_t gs_demo_area[GS_DEMO_AREA_BYTES] __attribute__((aligned(64)));
/* kind (1 write32, 2 write64, 3 DMA started), address, low and high word of the value. */
uint32_t gs_demo_log[LOG_ENTRIES * 4];
uint32_t gs_demo_log_count;

static void record(uint32_t kind, uint32_t address, uint64_t value) {
    uint32_t *e;
    if (gs_demo_log_count >= LOG_ENTRIES) return;
    e = &gs_demo_log[gs_demo_log_count++ * 4];
    e[0] = kind;
    e[1] = address;
    e[2] = (uint32_t)value;
    e[3] = (uint32_t)(value >> 32);
}
static void write32(void *user, uint32_t address, uint32_t value) {
    (void)user;
    record(1, address, value);
}
static void write64(void *user, uint32_t address, uint64_t value) {
    (void)user;
    record(2, address, value);
}
static void dma_started(void *user, uint32_t channel) {
    (void)user;
    record(3, channel, 0);
}

uint32_t gs_demo_record(void) {
    struct gs_demo_io io = {0, write32, write64, dma_started};
    gs_demo_log_count = 0;
    gs_demo_run(gs_demo_area, (uint32_t)gs_demo_area, &io);
    return gs_demo_log_count;
}

int main(void) { return (int)gs_demo_record(); }
