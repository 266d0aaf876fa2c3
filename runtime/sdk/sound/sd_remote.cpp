/*
 * Answers the sceSdRemote calls from a small model of two channels, without producing sound. A
 * command starts, stops or polls a channel, and the position moves on by a fixed step at each poll
 * rather than with time. The channels sit behind one mutex, taken by sceSdRemote and
 * sd_remote_reset, while run_command relies on its caller holding it.
 */
#include "runtime/sdk/sound/sd_remote.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/sdk_groups.h"

#include <array>
#include <mutex>

using namespace ee_ctx;

namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kSecondHalf = 0x1000000;
constexpr uint32_t kStatusStep = 1024;

struct SdChannel {
    uint8_t completion = 1;
    uint32_t start = 0, size = 0, position = 0;
    bool loop = false, active = false;

    // The address is cut to 24 bits, and bit 24 marks the second half of a looping buffer. With
    // start 0x5000, size 0x2000 and position 0x1000 the result is 0x1006000.
    uint32_t current() const {
        uint32_t v = (position + start) & kAddressMask;
        if (loop && size >= 2 && position >= size / 2) v |= kSecondHalf;
        return v;
    }
};

struct SdRemote {
    std::mutex mutex;
    std::array<SdChannel, 2> channels;
};

SdRemote& sd_remote() {
    static SdRemote r;
    return r;
}

// A stack word straight from RDRAM, wrapping at its end; 0 without RDRAM.
uint32_t stack_word(const uint8_t* rdram, uint32_t address) {
    if (!rdram) return 0;
    uint32_t w = 0;
    // Puts the word together from the lowest byte up: 78 56 34 12 gives 0x12345678. The mask
    // applies to each byte, so a word may straddle the 32 MiB end.
    for (uint32_t i = 0; i < 4; ++i)
        w |= uint32_t{rdram[(address + i) & 0x1FFFFFFu]} << (8 * i);
    return w;
}

// A register holding 0 counts as not passed, and the word is then read from the stack at the given
// offset.
uint32_t argument_word(const uint8_t* rdram, const R5900Context& ctx, unsigned reg, uint32_t stackOffset) {
    const uint32_t r = gpr_u32(ctx, reg);
    return r != 0 ? r : stack_word(rdram, gpr_u32(ctx, kSp) + stackOffset);
}

int32_t run_command(SdChannel& c, uint32_t command, uint32_t mode, uint32_t w5, uint32_t w6, uint32_t w7) {
    switch (command) {
    case 0x80D0:
        c.completion = 1;
        return (mode & 0x8) ? 0 : static_cast<int32_t>(w7);
    case 0x80E0: {
        if ((mode & 3) == 2) {
            // Read before the reset, which zeroes start and position; the completion byte is
            // carried over.
            const uint32_t at = c.current();
            c = SdChannel{c.completion};
            return static_cast<int32_t>(at);
        }
        if (w5 == 0 || w6 == 0) return -1;
        c.start = w5 & kAddressMask;
        c.size = w6;
        // Offset of w7 from the buffer start, with w7 = 0 meaning the start itself. For w5 0x5000
        // and w6 0x2000, w7 0x5800 gives 0x800, while 0x8000 gives 0x3000, outside the buffer, and
        // becomes 0.
        const uint32_t p = ((w7 != 0 ? w7 : w5) - w5) & kAddressMask;
        c.position = p < c.size ? p : 0;
        c.loop = (mode & 0x10) != 0;
        c.active = true;
        return 0;
    }
    case 0x80F0:
        return c.completion;
    case 0x8100:
        // Steps first, then reports. With size 0x1000 the polls see 0x400, 0x800, 0xC00 and then 0
        // again; the size test keeps the modulo from dividing by zero.
        if (c.active && c.size != 0) c.position = (c.position + kStatusStep) % c.size;
        return static_cast<int32_t>(c.current());
    default:
        return 0;
    }
}

void sceSdRemote(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t w5 = argument_word(rdram, *ctx, 8, 16), w6 = argument_word(rdram, *ctx, 9, 20),
                   w7 = argument_word(rdram, *ctx, 10, 24);
    SdRemote& r = sd_remote();
    std::lock_guard lock(r.mutex);
    // The mask keeps the index within the two channels, so 2 selects channel 0 again.
    set_result(*ctx, run_command(r.channels[arg_u32(*ctx, 2) & 1], arg_u32(*ctx, 1), arg_u32(*ctx, 3), w5, w6, w7));
}

void sceSdRemoteInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // Called without the lock held, since sd_remote_reset takes the same non-recursive mutex.
    sd_remote_reset();
    set_gpr_u128(*ctx, kV0, 0, 0);
}

constexpr NamedHandler kHandlers[] = {
    {"sceSdRemote", called_as_function<sceSdRemote>},
    {"sceSdRemoteInit", called_as_function<sceSdRemoteInit>},
};

} // namespace

void sd_remote_reset() {
    SdRemote& r = sd_remote();
    std::lock_guard lock(r.mutex);
    // Restores the member defaults, so completion goes back to 1, not 0.
    r.channels = {};
}

std::span<const NamedHandler> sound_handlers() {
    return kHandlers;
}
