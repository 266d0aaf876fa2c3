/*
 * Reads and writes a packet record in guest memory and keeps its tags in step with the write
 * address. Nothing is cached on the host: each step loads the record's fields and stores them
 * back, so game code may change the record between calls.
 */
#include "runtime/sdk/packets/packet_record.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

namespace ps2_stubs {

bool PacketRecord::read(uint32_t address, uint32_t& out) const {
    uint8_t b[4];
    if (!read_guest_bytes(rdram_, runtime_, address, b, 4)) return false;
    out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

void PacketRecord::write(uint32_t address, uint32_t value) const {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    write_guest_bytes(rdram_, runtime_, address, b, 4);
}

void PacketRecord::write64(uint32_t address, uint64_t value) const {
    write(address, static_cast<uint32_t>(value));
    write(address + 4, static_cast<uint32_t>(value >> 32));
}

void PacketRecord::setCurrent(uint32_t address) const {
    setField(kCurrent, address);
    uint32_t tag = 0, word = 0;
    // Without an open tag, or with one not below the new address, only the address is stored.
    if (!field(kDmaTag, tag) || tag == 0 || tag >= address || !read(tag, word)) return;
    const uint32_t span = address - tag;
    // The tag's own quadword is not counted: a span of 56 bytes gives 56 / 16 - 1 = 2.
    const uint32_t qwc = span < 16 ? 0 : span / 16 - 1;
    write(tag, (word & 0xFFFF0000u) | (qwc & 0xFFFF));
}

uint32_t PacketRecord::padTo(uint32_t from, uint32_t target) const {
    uint32_t at = from;
    for (; at < target; at += 4)
        write(at, 0);
    return at;
}

bool PacketRecord::closeDmaTag(uint32_t& aligned) const {
    uint32_t cur = 0;
    if (!field(kCurrent, cur)) return false;
    while (cur & 0xC) {
        write(cur, 0);
        cur += 4;
    }
    // Must precede clearing kDmaTag, so that the padding still enters the closing tag's count.
    setCurrent(cur);
    setField(kDmaTag, 0);
    aligned = cur;
    return true;
}

void PacketRecord::closeGifTag(uint32_t fieldOffset) const {
    uint32_t tag = 0, cur = 0, lo = 0, hi = 0;
    if (!field(fieldOffset, tag) || tag == 0 || !field(kCurrent, cur)) return;
    if (!read(tag, lo) || !read(tag + 4, hi)) return;
    // Counts 64-bit units after the 16-byte tag. REGLIST data (format 1) uses one per register,
    // the other formats two.
    const uint32_t words = (cur - tag) / 8 - 2;
    const uint32_t flg = (hi >> 26) & 3;
    uint32_t n = flg == 1 ? words : words / 2;
    if (flg != 2) {
        const uint32_t nreg = (hi >> 28) == 0 ? 16 : hi >> 28;
        // NREG 0 stands for 16 registers. A partial loop is rounded up: 5 items at 3 registers
        // give NLOOP 2.
        n = (n + nreg - 1) / nreg;
    }
    setField(fieldOffset, 0);
    // The count is added to the tag, so the tag has to be opened with NLOOP 0; EOP and the other
    // bits are kept.
    write64(tag, (uint64_t{hi} << 32 | lo) + n);
    // Padding comes after the count is taken and so does not enter NLOOP.
    while (cur & 0xC) {
        write(cur, 0);
        cur += 4;
    }
    setCurrent(cur);
}

PacketRecord packet_record(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    return PacketRecord(rdram, runtime, ee_ctx::arg_u32(*ctx, 0));
}

} // namespace ps2_stubs
