// Image transfers between guest memory and GS local memory, and the waits on the GS path and the vblank.
#include "runtime/sdk/gs/gs_display_formula.h"
#include "runtime/sdk/gs/gs_handlers.h"
#include "runtime/sdk/gs/gs_path.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <cstring>
#include <vector>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// One IMAGE tag carries at most this many quadwords: its NLOOP field has 15 bits.
constexpr uint32_t kImageChunkQuadwords = 0x7FFF;

// Mirrors the 12-byte guest record: five halfwords at offsets 0 to 8, then single bytes at 10 and
// 11. sceGsSetDefLoadImage writes the same offsets by hand, so a layout change has to be made
// there and in read_transfer too.
struct ImageTransfer {
    uint16_t x, y, width, height, base;
    uint8_t bufferWidth, format;
};

bool read_transfer(uint8_t* rdram, uint32_t address, ImageTransfer& t) {
    const uint8_t* p = rdram ? guest_span(rdram, address, 12) : nullptr;
    if (!p) return false;
    std::memcpy(&t.x, p, 2);
    std::memcpy(&t.y, p + 2, 2);
    std::memcpy(&t.width, p + 4, 2);
    std::memcpy(&t.height, p + 6, 2);
    std::memcpy(&t.base, p + 8, 2);
    t.bufferWidth = p[10];
    t.format = p[11];
    return true;
}

// Formats 2 and 10 take two bytes a pixel, 19 takes one and 20 half a byte, with an odd pixel
// rounded up: 5 pixels of format 20 need 3 bytes. Zero comes back only for a zero width, which
// transfer_ready relies on.
uint32_t row_bytes(uint32_t format, uint32_t w) {
    switch (format) {
    case 2:
    case 10: return 2 * w;
    case 19: return w;
    case 20: return (w + 1) / 2;
    default: return 4 * w;
    }
}

// A zero buffer width is derived from the image in 64-pixel units, rounded up and at least 1: 640
// pixels give 703 >> 6 = 10. The mask keeps the value inside the register's six-bit field.
uint64_t buffer_width(const ImageTransfer& t) {
    const uint32_t bw = t.bufferWidth ? t.bufferWidth : ((t.width + 63u) >> 6) + (t.width == 0 ? 1 : 0);
    return bw & 0x3F;
}

void put64(std::vector<uint8_t>& out, uint64_t v) {
    const size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, &v, 8);
}

void put_ad(std::vector<uint8_t>& out, uint64_t value, uint64_t reg) {
    put64(out, value);
    put64(out, reg);
}

// The order matters: null pointers end the chain before gs_sync is called, and the record is read
// only once that succeeds. A zero width is refused here, a zero height is not.
bool transfer_ready(uint8_t* rdram, PS2Runtime* runtime, uint32_t record, ImageTransfer& t) {
    return runtime && rdram && gs_sync(runtime) && read_transfer(rdram, record, t) &&
           row_bytes(t.format, t.width) != 0;
}

} // namespace

void sceGsSetDefLoadImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t a1 = arg_u32(*ctx, 1), a2 = arg_u32(*ctx, 2), a3 = arg_u32(*ctx, 3);
    const uint32_t t0 = gpr_u32(*ctx, 8), t1 = gpr_u32(*ctx, 9), t2 = gpr_u32(*ctx, 10), t3 = gpr_u32(*ctx, 11);
    const uint32_t k16 = stack_word(rdram, ctx, 16), k20 = stack_word(rdram, ctx, 20);
    const uint32_t k24 = stack_word(rdram, ctx, 24), k28 = stack_word(rdram, ctx, 28);
    uint32_t v[7];
    // A nonzero third or fourth value, in registers or on the stack, marks the long form: a
    // rectangle plus base, buffer width and format in a1 to a3. Otherwise a1 to a3 and two further
    // values fill x, y, width, height and base, and the last two bytes become 0.
    if (t2 || t3 || k24 || k28) {
        const bool regs = t2 || t3;
        const uint32_t rect[4] = {regs ? t0 : k16, regs ? t1 : k20, regs ? t2 : k24, regs ? t3 : k28};
        v[0] = rect[0], v[1] = rect[1], v[2] = rect[2], v[3] = rect[3];
        v[4] = a1, v[5] = a2 & 0xFF, v[6] = a3 & 0xFF;
    } else {
        v[0] = a1, v[1] = a2, v[2] = a3, v[3] = k16 ? k16 : t0, v[4] = k20 ? k20 : t1, v[5] = 0, v[6] = 0;
    }
    if (uint8_t* p = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 12) : nullptr) {
        for (int i = 0; i < 5; ++i) {
            const uint16_t h = static_cast<uint16_t>(v[i]);
            std::memcpy(p + 2 * i, &h, 2);
        }
        p[10] = static_cast<uint8_t>(v[5]);
        p[11] = static_cast<uint8_t>(v[6]);
    }
    set_result(*ctx, 0);
}

void sceGsExecLoadImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    ImageTransfer t;
    if (!transfer_ready(rdram, runtime, arg_u32(*ctx, 0), t)) return set_result(*ctx, -1);
    const uint64_t bytes = uint64_t{row_bytes(t.format, t.width)} * t.height;
    const uint8_t* source = guest_span(rdram, arg_u32(*ctx, 1), static_cast<uint32_t>(bytes));
    // The span was requested with a size cut to 32 bits, so its pointer counts only once the full
    // 64-bit size is known to be at most 32 MiB.
    if (!source || bytes > 0x2000000) return set_result(*ctx, -1);
    const uint64_t q = (bytes + 15) / 16;
    const uint64_t fmt = t.format & 0x3F;
    std::vector<uint8_t> packet;
    // Setup takes five quadwords and each chunk adds one tag; 6 + q / 0x7FFF covers the rounded-up
    // chunk count, so the vector does not reallocate while it is filled.
    packet.reserve(static_cast<size_t>((q + 6 + q / kImageChunkQuadwords) * 16));
    // A GIF tag with NLOOP 4 and the A+D descriptor 0xE: the number of value and register pairs
    // that follow must match that count.
    put64(packet, 0x1000000000008004ull);
    put64(packet, 0xE);
    put_ad(packet, 0x10000 | fmt << 24 | (uint64_t{(t.base & 0x7FFu) << 3}) << 32 | buffer_width(t) << 48 | fmt << 56,
           0x50);
    put_ad(packet, uint64_t{t.x & 0x7FFu} << 32 | uint64_t{t.y & 0x7FFu} << 48, 0x51);
    put_ad(packet, t.width | uint64_t{t.height} << 32, 0x52);
    // Writing TRXDIR starts the transfer, so it has to follow the other three registers; 0 means
    // host to local memory.
    put_ad(packet, 0, 0x53);
    // The pixels go in IMAGE chunks whose counts fit the tag's NLOOP; the last one ends the packet.
    for (uint64_t done = 0; done < q;) {
        const uint64_t n = std::min<uint64_t>(q - done, kImageChunkQuadwords);
        put64(packet, 0x0800000000000000ull | (done + n == q ? 0x8000 : 0) | n);
        put64(packet, 0);
        const size_t at = packet.size();
        // The zero fill pads the last quadword: 100 bytes give q = 7, which is 112 bytes with 12
        // zeros at the end.
        packet.resize(at + static_cast<size_t>(n * 16), 0);
        const uint64_t from = done * 16, take = std::min<uint64_t>(n * 16, bytes - from);
        std::memcpy(packet.data() + at, source + from, static_cast<size_t>(take));
        done += n;
    }
    set_result(*ctx, gs_send_packet(rdram, runtime, packet) ? 0 : -1);
}

void sceGsExecStoreImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    ImageTransfer t;
    if (!transfer_ready(rdram, runtime, arg_u32(*ctx, 0), t)) return set_result(*ctx, -1);
    const uint64_t bytes = uint64_t{row_bytes(t.format, t.width)} * t.height;
    uint8_t* destination = bytes <= 0x2000000 ? guest_span(rdram, arg_u32(*ctx, 1), static_cast<uint32_t>(bytes)) : nullptr;
    if (!destination) return set_result(*ctx, -1);
    std::vector<uint8_t> packet;
    put64(packet, 0x1000000000008004ull);
    put64(packet, 0xE);
    put_ad(packet, uint64_t{(t.base & 0x7FFu) << 3} | buffer_width(t) << 16 | uint64_t{t.format & 0x3Fu} << 24 | 1ull << 48,
           0x50);
    put_ad(packet, (t.x & 0x7FFu) | uint64_t{t.y & 0x7FFu} << 16, 0x51);
    put_ad(packet, t.width | uint64_t{t.height} << 32, 0x52);
    put_ad(packet, 1, 0x53);
    // Direction 1 makes the GS offer the pixels for reading, so the FIFO is read only after the
    // packet was accepted.
    if (!gs_send_packet(rdram, runtime, packet)) return set_result(*ctx, -1);
    kernel_host(runtime).gsReadFifo(destination, static_cast<uint32_t>(bytes));
    set_result(*ctx, 0);
}

void sceGsSyncPath(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (!runtime) return set_result(*ctx, 0);
    PS2Memory& m = runtime->memory();
    auto busy = [&m](int which) {
        switch (which) {
        case 0: return (m.readHardwareRegister(0x10009000) & 0x100) != 0;
        case 1: return (m.readHardwareRegister(0x1000A000) & 0x100) != 0;
        case 2: return (m.readHardwareRegister(0x10003C00) & 0x1F000003) != 0;
        default: return (m.readHardwareRegister(0x10003020) & 0xC00) != 0;
        }
    };
    // A nonzero argument asks for one look without waiting or flushing. The bits are 1, 2, 4 and
    // 16; 8 is never set.
    if (arg_u32(*ctx, 0) != 0) {
        const int32_t mask = (busy(0) ? 1 : 0) | (busy(1) ? 2 : 0) | (busy(2) ? 4 : 0) | (busy(3) ? 16 : 0);
        return set_result(*ctx, mask);
    }
    m.flushPendingTransfers();
    // The limit is shared by all four checks and not renewed for each. A unit found idle is not
    // looked at again.
    uint32_t polls = 0;
    for (int which = 0; which < 4; ++which)
        while (busy(which))
            if (++polls >= 0x1000000) return set_result(*ctx, -1);
    set_result(*ctx, 0);
}

void sceGsSyncV(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
    if (!scheduler) return set_result(*ctx, 1);
    scheduler->blockOnHostEvent(scheduler->vblankCount(), gs_graph_params().interlace == 1 ? -1 : 1, nullptr);
}

void sceGsSyncVCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
    if (!scheduler) return set_result(*ctx, 0);
    scheduler->ensureCurrentThread(ctx, rdram);
    // Register 28 is the guest's global pointer, handed over together with the callback address.
    set_result(*ctx, static_cast<int32_t>(scheduler->setVblankCallback(arg_u32(*ctx, 0), gpr_u32(*ctx, 28))));
}

} // namespace ps2_stubs
