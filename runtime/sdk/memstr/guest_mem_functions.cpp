// memcpy, memset and memclr in chunks that end at region ends; memmove, memcmp and memchr byte by byte.
#include "runtime/sdk/memstr/guest_memstr.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ee_ctx;

namespace {

// Fills (source 0) or copies chunk by chunk; a chunk is as long as both regions allow.
void chunked(uint8_t* rdram, uint32_t dst, const uint32_t* src, int fill, uint32_t n) {
    if (!rdram) return;
    for (uint32_t done = 0; done < n;) {
        uint8_t* d = guest_byte_pointer(rdram, dst + done);
        // An unreachable address ends the work here, and the chunks already written stay written.
        if (!d) return;
        // For 100 bytes with 40 left in the destination's region, the first pass handles 40 and
        // the next looks up a new host pointer for the other 60.
        uint32_t chunk = std::min(guest_room(rdram, dst + done), n - done);
        const uint8_t* s = nullptr;
        if (src) {
            s = guest_byte_pointer(rdram, *src + done);
            if (!s) return;
            chunk = std::min(chunk, guest_room(rdram, *src + done));
        }
        // Without this a chunk of 0 would leave done unchanged and the loop would never end.
        if (chunk == 0) return;
        // Source and destination may overlap inside a chunk, which the host's memcpy does not
        // allow.
        if (s) std::memmove(d, s, chunk);
        else std::memset(d, fill, chunk);
        done += chunk;
    }
}

} // namespace

namespace ps2_stubs {

void memcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t src = arg_u32(*ctx, 1);
    chunked(rdram, arg_u32(*ctx, 0), &src, 0, clamp_guest_range(arg_u32(*ctx, 2), "memcpy"));
    return_a0(*ctx);
}

void memset(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    // As in C, only the low byte of the value counts: 0x1234 fills with 0x34.
    chunked(rdram, arg_u32(*ctx, 0), nullptr, arg_u32(*ctx, 1) & 0xFF,
            clamp_guest_range(arg_u32(*ctx, 2), "memset"));
    return_a0(*ctx);
}

// The length is the second argument here, since there is no fill value.
void memclr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    chunked(rdram, arg_u32(*ctx, 0), nullptr, 0, clamp_guest_range(arg_u32(*ctx, 1), "memclr"));
    return_a0(*ctx);
}

void memmove(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t dst = arg_u32(*ctx, 0), src = arg_u32(*ctx, 1);
    const uint32_t n = clamp_guest_range(arg_u32(*ctx, 2), "memmove");
    if (rdram) {
        // The whole source is read before the first write, so overlapping ranges copy correctly in
        // either direction. If the source becomes unreachable midway, the bytes read up to there
        // are still written.
        std::vector<uint8_t> bytes;
        bytes.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = guest_byte_pointer(rdram, src + i);
            if (!p) break;
            bytes.push_back(*p);
        }
        for (uint32_t j = 0; j < bytes.size(); ++j) {
            uint8_t* p = guest_byte_pointer(rdram, dst + j);
            if (!p) break;
            *p = bytes[j];
        }
    }
    return_a0(*ctx);
}

void memcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t a = arg_u32(*ctx, 0), b = arg_u32(*ctx, 1);
    const uint32_t n = clamp_guest_range(arg_u32(*ctx, 2), "memcmp");
    int64_t result = 0;
    for (uint32_t i = 0; rdram && i < n; ++i) {
        const uint8_t* p = guest_byte_pointer(rdram, a + i);
        const uint8_t* q = guest_byte_pointer(rdram, b + i);
        // An unreachable byte decides the result: -1 if only the first side is unreachable, 1 if
        // only the second is, and 0 if both are.
        if (!p || !q) {
            result = (!p && q) ? -1 : (p && !q) ? 1 : 0;
            break;
        }
        if (*p != *q) {
            // The difference is taken in 64 bits so that the register receives it sign-extended:
            // 0x10 against 0x20 gives -16.
            result = int64_t{*p} - int64_t{*q};
            break;
        }
    }
    set_gpr_u64(*ctx, kV0, static_cast<uint64_t>(result));
}

void memchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t s = arg_u32(*ctx, 0), n = arg_u32(*ctx, 2);
    const uint8_t c = arg_u32(*ctx, 1) & 0xFF;
    for (uint32_t i = 0; rdram && i < n; ++i) {
        const uint8_t* p = guest_byte_pointer(rdram, s + i);
        if (!p) break;
        // The guest gets its own address of the match, never the host pointer.
        if (*p == c) return set_gpr_s32(*ctx, kV0, static_cast<int32_t>(s + i));
    }
    set_gpr_u64(*ctx, kV0, 0);
}

} // namespace ps2_stubs
