// VIF1 packets for the VIF1 channel: 8-byte DMA tags with two VIF codes beside them, DIRECT codes that pass
// GIF data on to the GS, and the GIF tags inside them.
#include "runtime/sdk/packets/packet_handlers.h"
#include "runtime/sdk/packets/packet_record.h"

#include "runtime/kernel/ee_context.h"

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint32_t kCnt = 0x10000000, kCall = 0x50000000, kEnd = 0x70000000;

// Writes only the first half of the tag's quadword and leaves the write address at t + 8, where
// the caller puts two VIF codes. setCurrent leaves these out of the count: at t + 48 it is 2.
void open_vif_tag(const PacketRecord& pk, uint32_t w0, uint32_t w1) {
    uint32_t t = 0;
    if (!pk.closeDmaTag(t)) return;
    pk.setField(PacketRecord::kDmaTag, t);
    pk.write(t, w0);
    pk.write(t + 4, w1);
    // A DIRECT code does not reach across DMA tags, so one still open is forgotten here and a
    // later close does nothing.
    pk.setField(PacketRecord::kDirectCode, 0);
    pk.setCurrent(t + 8);
}

} // namespace

void sceVif1PkInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_init(rdram, ctx, runtime, true);
}

void sceVif1PkReset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_reset(rdram, ctx, runtime, true);
}

void sceVif1PkCnt(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    open_vif_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 1) | kCnt, 0);
}

void sceVif1PkEnd(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    open_vif_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 1) | kEnd, 0);
}

void sceVif1PkCall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The called address is in a1 and the tag's extra bits are in a2, the reverse of their order
    // in the tag.
    open_vif_tag(packet_record(rdram, ctx, runtime), arg_u32(*ctx, 2) | kCall, arg_u32(*ctx, 1) & 0x9FFFFFFFu);
}

// The DIRECT code takes the last word of a quadword, so the GIF data after it starts on a boundary.
void sceVif1PkOpenDirectCode(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return;
    // Pads to the next address ending in 0xC: from 0x1004 two zero words are written, from 0x100C
    // none.
    cur = pk.padTo(cur, cur + ((12 - (cur & 0xC)) & 0xC));
    pk.setCurrent(cur);
    // A nonzero a1 sets the top bit, the interrupt bit of a VIF code. The quadword count stays 0
    // until the code is closed.
    pk.write(cur, arg_u32(*ctx, 1) != 0 ? 0xD0000000u : 0x50000000u);
    pk.setCurrent(cur + 4);
    pk.setField(PacketRecord::kDirectCode, cur);
}

void sceVif1PkCloseDirectCode(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t code = 0, cur = 0, word = 0;
    if (!pk.field(PacketRecord::kDirectCode, code) || code == 0 || !pk.field(PacketRecord::kCurrent, cur) ||
        !pk.read(code, word))
        return;
    pk.setField(PacketRecord::kDirectCode, 0);
    // The data starts 4 bytes after the code: with the code at 0x100C and the write address at
    // 0x1050, 0x40 bytes add a count of 4.
    pk.write(code, word + (cur - code - 4) / 16);
}

void sceVif1PkOpenGifTag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // VIF1 records keep the GIF tag in a field of its own, because the one GIF records use holds
    // the DIRECT code here.
    pk_open_gif_tag(rdram, ctx, runtime, PacketRecord::kGifTagOfVif1);
}

void sceVif1PkCloseGifTag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    packet_record(rdram, ctx, runtime).closeGifTag(PacketRecord::kGifTagOfVif1);
}

void sceVif1PkAddGsAD(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_add_ad(rdram, ctx, runtime);
}

void sceVif1PkAlign(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const PacketRecord pk = packet_record(rdram, ctx, runtime);
    uint32_t cur = 0;
    if (!pk.field(PacketRecord::kCurrent, cur)) return;
    const uint32_t bits = arg_u32(*ctx, 1), position = arg_u32(*ctx, 2);
    // The block is 2^bits words long; the test avoids a shift by 32 or more, which C++ leaves
    // undefined.
    const uint32_t mask = bits + 2 >= 32 ? 0xFFFFFFFFu : (1u << (bits + 2)) - 1;
    uint32_t target = (cur & ~mask) + 4 * position;
    // A position already passed is taken in the next block. With bits 2, position 1 and the
    // address at 0x1008, the target 0x1004 becomes 0x1014 and three zero words are written.
    if (target < cur) target += mask + 1;
    pk.setCurrent(pk.padTo(cur, target));
}

void sceVif1PkReserve(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    pk_reserve(rdram, ctx, runtime);
}

} // namespace ps2_stubs
