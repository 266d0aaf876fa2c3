/* A stand-in VU1 library: the thirteen exports the host binds, a data memory, and one 32-byte packet kicked per
   program. Variants leave out qor_vu1_get_regs, answer another version or refuse to open. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#ifndef FAKE_VERSION
#define FAKE_VERSION 1
#endif

typedef void (*kick_fn)(uint64_t user, const void* packet, uint32_t bytes);

static int is_open;
static kick_fn kick;
static uint64_t kick_user;
static uint8_t data[0x4000];
static uint8_t micro[0x4000];
/* Set to 2 by qor_vu1_execute and lowered by qor_vu1_continue, so a program reports itself as
   running until it has been continued twice. */
static int continues_left;
static uint64_t total;
static uint32_t last_top, last_itop, last_start;

EXPORT int32_t qor_vu_version(void) { return FAKE_VERSION; }
EXPORT int32_t qor_vu1_open_ex(uint32_t engine, kick_fn callback, uint64_t user) {
#ifdef FAKE_OPEN_FAILS
    (void)engine; (void)callback; (void)user;
    return 1;
#else
#ifdef FAKE_NO_RECOMPILER
    if (engine == 0) return 1;
#endif
    /* A second open is refused without touching the first one's callback, so an instance left open
       keeps its callback until qor_vu1_close. */
    if (is_open || engine > 1) return 1;
    is_open = 1;
    kick = callback;
    kick_user = user;
    total = 0;
    return 0;
#endif
}
/* The cycle total survives the close; the next successful open clears it. */
EXPORT void qor_vu1_close(void) { is_open = 0; kick = 0; }
EXPORT void qor_vu1_reset(void) { memset(data, 0, sizeof data); }
EXPORT void* qor_vu1_data(void) { return data; }
EXPORT void qor_vu1_write_micro(uint32_t offset, const void* source, uint32_t length) {
    if (!source) return;
    /* Writes wrap at 16 KiB: offset 0x3FFE with length 4 fills 0x3FFE, 0x3FFF, 0 and 1. The cap on
       i stops a longer source from going round twice. */
    for (uint32_t i = 0; i < length && i < 0x4000; ++i) micro[(offset + i) & 0x3FFF] = ((const uint8_t*)source)[i];
}
EXPORT void qor_vu1_set_top(uint32_t top, uint32_t itop) { last_top = top & 0x3FF; last_itop = itop & 0x3FF; }
EXPORT uint32_t qor_vu1_execute(uint32_t address, uint32_t cycles) {
    if (!is_open) return 0;
    last_start = address;
    continues_left = 2;
    static const uint8_t packet[32] = {1, 0x80, 0, 0, 0, 0, 0, 0x10};
    if (kick) kick(kick_user, packet, sizeof packet);
    /* The whole budget counts as spent, so a start and two continues at 65536 add 196608. */
    total += cycles;
    return cycles;
}
EXPORT uint32_t qor_vu1_continue(uint32_t cycles) {
    if (!is_open || continues_left == 0) return 0;
    --continues_left;
    total += cycles;
    return cycles;
}
EXPORT int32_t qor_vu1_running(void) { return is_open && continues_left > 0; }
EXPORT void qor_vu1_set_regs(const float* vf, const void* vi) { (void)vf; (void)vi; }
#ifndef OMIT_GET_REGS
EXPORT void qor_vu1_get_regs(float* vf, void* vi) { (void)vf; (void)vi; }
#endif
EXPORT uint64_t qor_vu1_total_cycles(void) { return total; }

/* Gives a test what the library last received: 0 selects top, 1 selects itop, and another value
   selects the start address. The first two are already masked to ten bits. */
EXPORT uint32_t fake_vu_last(int which) { return which == 0 ? last_top : which == 1 ? last_itop : last_start; }
EXPORT const uint8_t* fake_vu_micro(void) { return micro; }
