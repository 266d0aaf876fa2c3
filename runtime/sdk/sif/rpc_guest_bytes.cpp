/*
 * Copies and clears guest memory one byte at a time, looking up the host pointer for each byte, so
 * a range need not be contiguous in host memory. The two functions count their cut-down requests
 * separately, and the counters are atomic because no lock is held.
 */
#include "runtime/sdk/sif/rpc_guest_bytes.h"

#include "runtime/sdk/frame/guest_frame.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr uint32_t kCopyLimit = 0x100000;
constexpr uint32_t kClampLines = 8;

std::atomic<uint32_t> copy_clamps{0};
std::atomic<uint32_t> zero_clamps{0};

} // namespace

void rpc_copy_guest_bytes(uint8_t* rdram, uint32_t destination, uint32_t source, uint32_t count) {
    if (!rdram || count == 0) return;
    if (count > kCopyLimit) {
        // fetch_add returns the count before this call, so the values 0 to 7 print and later ones
        // stay silent.
        if (copy_clamps.fetch_add(1) < kClampLines) {
            std::fprintf(stderr,
                         "[SifCallRpc] clamping copy size from %u to %u bytes (dst=0x%x src=0x%x)\n", count,
                         kCopyLimit, destination, source);
            std::fflush(stderr);
        }
        count = kCopyLimit;
    }
    // Runs upwards, so overlap matters: copying 2 bytes from 1 2 3 to one address higher gives 1 1
    // 1. Bytes written before an unmapped one stay written.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* from = guest_byte_pointer(rdram, source + i);
        uint8_t* to = guest_byte_pointer(rdram, destination + i);
        if (!from || !to) return;
        *to = *from;
    }
}

void rpc_zero_guest_bytes(uint8_t* rdram, uint32_t destination, uint32_t count) {
    if (!rdram || count == 0) return;
    if (count > kCopyLimit) {
        if (zero_clamps.fetch_add(1) < kClampLines) {
            std::fprintf(stderr, "[SifCallRpc] clamping zero size from %u to %u bytes (dst=0x%x)\n", count,
                         kCopyLimit, destination);
            std::fflush(stderr);
        }
        count = kCopyLimit;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* to = guest_byte_pointer(rdram, destination + i);
        if (!to) return;
        *to = 0;
    }
}
