/*
 * Turns a guest address into a host pointer only if the whole block fits in one memory, trying the
 * scratchpad before RDRAM.
 */
#include "runtime/kernel/guest_pointer.h"

#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/base/guest_memory_map.h"

uint8_t* resolve_guest_block(EeKernelHost& host, uint8_t* rdram, uint32_t a, uint32_t n, bool aligned) {
    if (a == 0 || (aligned && (a & 3) != 0)) return nullptr;
    const bool scratch = (a >= kScratchpadBase && a < kScratchpadBase + kScratchpadSize) ||
                         ((a & 0x80000000u) && (a & 0x7FFFC000u) == kScratchpadBase);
    if (scratch) {
        const uint32_t off = (a & 0x7FFFFFFFu) - kScratchpadBase;
        uint8_t* spr = host.scratchpad();
        // Testing n first keeps the subtraction from wrapping below zero.
        if (!spr || n > kScratchpadSize || off > kScratchpadSize - n) return nullptr;
        return spr + off;
    }
    if (!rdram || n > kRdramSize) return nullptr;
    if (a < kRdramSize) return a <= kRdramSize - n ? rdram + a : nullptr;
    const bool mirror = (a >= 0x20000000u && a <= 0x3FFFFFFFu) || (a >= 0x80000000u && a <= 0xBFFFFFFFu);
    // Mirrors share the low 29 bits: 0x80001000 and 0x20001000 both give 0x1000.
    const uint32_t phys = a & 0x1FFFFFFFu;
    if (!mirror || phys > kRdramSize - n) return nullptr;
    return rdram + phys;
}
