/* A stand-in SPU2 library: the twelve exports, a 440 Hz tone of FAKE_TONE_FRAMES frames, and counters that the
   tests read. Variants leave out qor_spu2_cycle, answer another version or refuse to open. */
#include <math.h>
#include <stdint.h>
#include <string.h>

/* Keeps one fake instance in file-level variables that the exported calls change and the
   fake_spu2_ functions report. Advancing adds cycles and may queue events, polling takes the
   events out one by one, and pulling moves along the tone. The call counters are not reset by
   open, close or reset, so a test compares them with an earlier reading. */
#define EXPORT __attribute__((visibility("default")))

#ifndef FAKE_VERSION
#define FAKE_VERSION 1
#endif
#ifndef FAKE_TONE_FRAMES
#define FAKE_TONE_FRAMES 48000
#endif

static int is_open;
static uint64_t cycles;
static uint64_t tone_position;
static int64_t calls[16]; /* open, close, reset, write16, read16, dma_write, dma_read, advance, poll, pull */
static uint32_t last_address, last_value, last_core, last_bytes;
static int pending_events;

EXPORT int qor_spu2_version(void) { return FAKE_VERSION; }
EXPORT int qor_spu2_open(void) {
    ++calls[0];
#ifdef FAKE_OPEN_FAILS
    /* Counted before it fails, and with a code other than the -1 of a second open. */
    return -7;
#else
    if (is_open) return -1;
    is_open = 1;
    cycles = 0;
    tone_position = 0;
    return 0;
#endif
}
EXPORT void qor_spu2_close(void) { ++calls[1]; is_open = 0; }
EXPORT void qor_spu2_reset(void) { ++calls[2]; cycles = 0; }
EXPORT uint32_t qor_spu2_write16(uint32_t address, uint16_t value) {
    ++calls[3];
    last_address = address;
    last_value = value;
    return 0;
}
/* The answer depends on the address, so a test can work it out: 0x1F900010 gives 0x0010 ^ 0x5A5A =
   0x5A4A. */
EXPORT uint16_t qor_spu2_read16(uint32_t address) { ++calls[4]; return (uint16_t)(address ^ 0x5A5A); }
EXPORT int qor_spu2_dma_write(uint32_t core, const void* source, uint32_t bytes) {
    ++calls[5];
    (void)source;
    last_core = core;
    last_bytes = bytes;
    /* Accepts whole 16-bit samples, so 7 bytes give 6. The arguments are recorded even for a
       refused core. */
    return core > 1 ? -1 : (int)(bytes & ~1u);
}
EXPORT int qor_spu2_dma_read(uint32_t core, void* destination, uint32_t bytes) {
    ++calls[6];
    if (core > 1) return -1;
    memset(destination, 0x11, bytes & ~1u);
    return (int)(bytes & ~1u);
}
EXPORT void qor_spu2_advance(uint64_t n) {
    ++calls[7];
    cycles += n;
    /* Integer division without a carried remainder: 768 * 2000 cycles queue two events, 768 * 999
       none. */
    pending_events += (int)(n / 768 / 1000); /* one DMA completion per thousand frames */
}
#ifndef OMIT_CYCLE
EXPORT uint64_t qor_spu2_cycle(void) { return cycles; }
#endif
EXPORT int qor_spu2_poll_event(int32_t* type, uint64_t* value) {
    ++calls[8];
    if (pending_events == 0) return 0;
    --pending_events;
    if (type) *type = 4;
    if (value) *value = cycles;
    return 1;
}
EXPORT uint64_t qor_spu2_pull_output(float* destination, uint32_t frames) {
    ++calls[9];
    if (!is_open || !destination) return 0;
    uint64_t n = FAKE_TONE_FRAMES - tone_position;
    if (n > frames) n = frames;
    for (uint64_t i = 0; i < n; ++i) {
        /* The phase follows the absolute position, so the tone runs on unbroken across pulls. */
        const float s = (float)(0.5 * sin(2.0 * 3.14159265358979323846 * 440.0 * (double)(tone_position + i) / 48000.0));
        destination[2 * i] = s;
        destination[2 * i + 1] = s;
    }
    tone_position += n;
    return n;
}

/* What the tests read back. */
EXPORT int64_t fake_spu2_calls(int which) { return which >= 0 && which < 16 ? calls[which] : -1; }
EXPORT uint32_t fake_spu2_last(int which) {
    switch (which) {
    case 0: return last_address;
    case 1: return last_value;
    case 2: return last_core;
    default: return last_bytes;
    }
}
