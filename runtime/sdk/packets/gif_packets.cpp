// GIF packets for the GIF channel: 16-byte DMA tags, GIF tags and their data.
#include "runtime/sdk/packets/packet_handlers.h"
#include "runtime/sdk/packets/packet_record.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Tag kinds, combined by OR into the first word of a DMA tag, whose low 16 bits hold the quadword
// count.
constexpr uint32_t kCnt = 0x10000000, kRef = 0x30000000, kEnd = 0x70000000;

void write_tag(const PacketRecord& pk, uint32_t at, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    pk.write(at, w0);
    pk.write(at + 4, w1);
    pk.write(at + 8, w2);
    pk.write(at + 12, w3);
}

// Closes the open tag and opens a cnt or end tag at the aligned address.
void open_dma_tag(const PacketRecord& pk, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    uint32_t t = 0;
    if (!pk.closeDmaTag(t)) return;
    // The tag is recorded and written before the write address moves, because setCurrent reads the
    // tag word back and replaces its low 16 bits. At t + 16 the count is 0; after three quadwords
    // of data the address is t + 64 and the count 3.
    pk.setField(PacketRecord::kDmaTag, t);
    write_tag(pk, t, w0, w1, w2, w3);
    pk.setCurrent(t + 16);
}

// The tag's address is not stored in kDmaTag, which closeDmaTag has just cleared. Its count
// describes data elsewhere, and a later setCurrent would otherwise overwrite it with the distance
// from the tag.
void ref_tag(const PacketRecord& pk, uint32_t address, uint32_t quadwords, uint32_t w2, uint32_t w3,
             uint32_t flags) {
    uint32_t t = 0;
    if (!pk.closeDmaTag(t)) return;
    // The mask drops address bits 29 and 30 but keeps bit 31: 0x20100000 becomes 0x00100000.
    write_tag(pk, t, flags | quadwords | kRef, address & 0x9FFFFFFFu, w2, w3);
    pk.setCurrent(t + 16);
}

// Both the write address and the base at `base`, no DMA tag open and the GIF tag (or DIRECT code) cleared.
void start_record(const PacketRecord& pk, uint32_t base) {
    pk.setField(PacketRecord::kCurrent, base);
    pk.setField(PacketRecord::kBase, base);
    pk.setField(PacketRecord::kDmaTag, 0);
    pk.setField(PacketRecord::kGifTagOfGif, 0);
}

} // namespace

void pk_init(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool vif1) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    start_record(pk, arg_u32(*ctx, 1));
    // This word lies beyond the fields start_record clears, so it is touched for VIF1 records
    // only.
    if (vif1) pk.setField(PacketRecord::kGifTagOfVif1, 0);
}

void pk_reset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool vif1) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t base = 0;
    // Reset rewinds to the base stored by init. If it cannot be read, the shared fields stay as
    // they are and the answer is 0.
    const bool readable = pk.field(PacketRecord::kBase, base);
    if (readable) start_record(pk, base);
    if (vif1) pk.setField(PacketRecord::kGifTagOfVif1, 0);
    set_result(*ctx, readable ? static_cast<int32_t>(base) : 0);
}

void pk_reserve(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return set_result(*ctx, 0);
    // The count is in 32-bit words: reserving 3 moves the address by 12 bytes and answers the old
    // one. The words are not cleared, and an open DMA tag counts them as data.
    pk.setCurrent(cur + 4 * arg_u32(*ctx, 1));
    set_result(*ctx, static_cast<int32_t>(cur));
}

// The value and the register number zero-extended to 64 bits: one A+D quadword.
void pk_add_ad(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return;
    pk.write64(cur, gpr_u64(*ctx, kA2));
    pk.write64(cur + 8, arg_u32(*ctx, 1));
    pk.setCurrent(cur + 16);
}

void pk_open_gif_tag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t field) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return;
    // The whole 128-bit GIF tag arrives in a1, low half first. Its address goes into the given
    // field, where closeGifTag finds it later.
    pk.write64(cur, gpr_u64(*ctx, kA1));
    pk.write64(cur + 8, gpr_hi(*ctx, kA1));
    pk.setCurrent(cur + 16);
    pk.setField(field, cur);
}

void sceGifPkInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_init(rdram, ctx, runtime, false);
}

void sceGifPkReset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_reset(rdram, ctx, runtime, false);
}

void sceGifPkTerminate(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    uint32_t aligned = 0;
    // If the record cannot be read, the result register is left untouched.
    if (packet_record(rdram, ctx, runtime).closeDmaTag(aligned)) set_result(*ctx, static_cast<int32_t>(aligned));
}

void sceGifPkCnt(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    open_dma_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 3) | kCnt, 0, arg_u32(*ctx, 1),
                 arg_u32(*ctx, 2));
}

void sceGifPkEnd(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    open_dma_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 3) | kEnd, arg_u32(*ctx, 1),
                 arg_u32(*ctx, 2), 0);
}

void sceGifPkRef(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    ref_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 1), arg_u32(*ctx, 2), arg_u32(*ctx, 3),
            arg_u32(*ctx, 4), arg_u32(*ctx, 5));
}

void sceGifPkOpenGifTag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_open_gif_tag(rdram, ctx, runtime, PacketRecord::kGifTagOfGif);
}

void sceGifPkCloseGifTag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    packet_record(rdram, ctx, runtime).closeGifTag(PacketRecord::kGifTagOfGif);
}

void sceGifPkAddGsData(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return;
    pk.write64(cur, gpr_u64(*ctx, kA1));
    // Half a quadword: the open DMA tag's count rises only with every second call, as setCurrent
    // counts whole quadwords.
    pk.setCurrent(cur + 8);
}

void sceGifPkAddGsAD(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_add_ad(rdram, ctx, runtime);
}

void sceGifPkReserve(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_reserve(rdram, ctx, runtime);
}

// A chain that refers to the image in place: a cnt tag with the transfer registers, then per chunk of at
// most 0x7FFF quadwords (NLOOP's width) a cnt tag with its IMAGE GIF tag and a ref tag to the pixels.
void sceGifPkRefLoadImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    const uint64_t base = arg_u32(*ctx, 1) & 0xFFFF, psm = arg_u32(*ctx, 2) & 0xFF, bw = arg_u32(*ctx, 3) & 0xFF;
    uint32_t image = arg_u32(*ctx, 4), size = arg_u32(*ctx, 5);
    const uint64_t x = arg_u32(*ctx, 6), y = arg_u32(*ctx, 7);
    uint32_t width = 0, height = 0;
    const uint32_t sp = gpr_u32(*ctx, kSp);
    // Eight arguments come in registers; width and height follow on the guest stack in 8-byte
    // slots.
    read_guest_u32(rdram, runtime, sp, width);
    read_guest_u32(rdram, runtime, sp + 8, height);

    uint32_t t = 0;
    if (!pk.closeDmaTag(t)) return;
    write_tag(pk, t, kCnt, 0, 0, 0);
    pk.setField(PacketRecord::kDmaTag, t);
    pk.setCurrent(t + 16);
    // A packed GIF tag with one register, A+D, and NLOOP still 0. closeGifTag below fills it in:
    // 80 bytes from the tag to the end are 10 doublewords, less 2 for the tag, which makes 4
    // quadwords and NLOOP 4.
    pk.write64(t + 16, 0x1000000000000000ull);
    pk.write64(t + 24, 0xE);
    pk.setCurrent(t + 32);
    pk.setField(PacketRecord::kGifTagOfGif, t + 16);
    // BITBLTBUF with only its destination half, TRXPOS, TRXREG and TRXDIR. TRXDIR must come last,
    // since writing it starts the transfer with the values set before.
    const uint64_t pairs[4][2] = {{base << 32 | bw << 48 | psm << 56, 0x50},
                                  {x << 32 | y << 48, 0x51},
                                  {uint64_t{width} | uint64_t{height} << 32, 0x52},
                                  {0, 0x53}};
    for (int i = 0; i < 4; ++i) {
        pk.write64(t + 32 + 16 * i, pairs[i][0]);
        pk.write64(t + 40 + 16 * i, pairs[i][1]);
    }
    pk.setCurrent(t + 96);
    pk.closeGifTag(PacketRecord::kGifTagOfGif);

    // The size is in quadwords; with 0 the chain ends after the register setup.
    while (size != 0) {
        uint32_t u = 0, o = 0;
        if (!pk.closeDmaTag(u)) return;
        write_tag(pk, u, kCnt, 0, 0, 0);
        pk.setField(PacketRecord::kDmaTag, u);
        pk.setCurrent(u + 16);
        if (!pk.field(PacketRecord::kCurrent, o)) return;
        pk.setCurrent(o + 16);
        const uint32_t k = std::min<uint32_t>(size, 0x7FFF);
        // Only the last chunk carries EOP (bit 15), so the image stays one GIF packet. A size of
        // 0x9000 gives a chunk of 0x7FFF without it and then one of 0x1001 with it.
        const uint64_t flags = size < 0x8000 ? 0x0800000000008000ull : 0x0800000000000000ull;
        pk.write64(o, k | flags);
        pk.write64(o + 8, 0);
        // Closes the cnt tag, which then counts just the IMAGE GIF tag; the pixels follow through
        // the ref tag.
        ref_tag(pk, image, k, 0, 0, 0);
        if (k == size) break;
        // The address moves in bytes, 16 per quadword: a full chunk advances it by 0x7FFF0.
        image += 16 * k;
        size -= k;
    }
}

} // namespace ps2_stubs
