// The XGKICK sink: GIF tag sizes, the packet walk over VU1 memory, and delivery of whole packets only.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vubridge/xgkick/vu1_xgkick_sink.h"

namespace {

using qor::vu::gif_tag_bytes;
using qor::vu::kGifEndOfPacket;
using qor::vu::vu1GsPacketSize;
using qor::vubridge::Vu1XgkickSink;

// A 16-byte GIF tag.
std::vector<uint8_t> tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg) {
    std::vector<uint8_t> t(16, 0);
    // NLOOP fills the low 15 bits and EOP is bit 15, so a last tag with three loops starts with
    // 0x8003.
    const uint32_t low = nloop | (eop ? 0x8000u : 0);
    // FLG is bits 58-59 of the tag and NREG bits 60-63, which are bits 26 and 28 upward in the
    // second word.
    const uint32_t high = flg << 26 | nreg << 28;
    std::memcpy(t.data(), &low, 4);
    std::memcpy(t.data() + 4, &high, 4);
    return t;
}
std::vector<uint8_t> packet_part(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, uint8_t fill) {
    std::vector<uint8_t> p = tag(nloop, eop, flg, nreg);
    // The size comes from the function under test and includes the tag, so only the data behind
    // the 16 tag bytes gets the fill value.
    p.resize(gif_tag_bytes(p.data()), fill);
    return p;
}

TEST(GifTag, DataSizeByMode) {
    // Packed data takes 16 bytes a register: 2 loops of 3 registers are 96. NREG 0 stands for 16
    // registers, so one loop is 256 bytes. Modes 2 and 3 ignore NREG and take 16 bytes a loop, 64
    // for 4 loops and 80 for 5. No loops leave the tag alone.
    struct Case {
        uint32_t nloop, flg, nreg, bytes;
    } cases[] = {// REGLIST: three 8-byte registers padded to 32 bytes.
                 {2, 0, 3, 16 + 96}, {3, 1, 1, 16 + 32}, {4, 2, 0, 16 + 64}, {1, 0, 0, 16 + 256},
                 {5, 3, 2, 16 + 80}, {0, 0, 1, 16}};
    for (const Case& c : cases) EXPECT_EQ(gif_tag_bytes(tag(c.nloop, true, c.flg, c.nreg).data()), c.bytes);
}

TEST(GifWalk, MeasuresAcrossTheWrapAndRefusesOversizedPackets) {
    std::vector<uint8_t> mem(0x4000, 0);
    const auto first = tag(1, false, 2, 0);  // 32 bytes at 0x3FF0: its data wraps to 0
    const auto last = tag(0, true, 0, 1);
    std::memcpy(mem.data() + 0x3FF0, first.data(), 16);
    std::memcpy(mem.data() + 0x10, last.data(), 16);
    // The first part has 32 bytes, its tag at 0x3FF0 and its data at 0. The walk then finds the
    // closing tag at 0x10 and adds 16, which makes 48.
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0x3FF0, 0xFFFFFFFF, true, true), 48u);
    // With the fifth argument false the walk measures one tag and stops, here at 32 without the
    // end flag.
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0x3FF0, 0xFFFFFFFF, false, false), 32u);
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0x3FF0, 0xFFFFFFFF, true, false), 48u | kGifEndOfPacket);
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0x10, 0xFFFFFFFF, false, false), 16u | kGifEndOfPacket);
    // The size limit cuts the result to 40, although the packet has 48 bytes.
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0x3FF0, 40, true, true), 40u);

    // 0x7FFF loops of 16 bytes and the tag make 524288 bytes, far more than the 16 KiB of memory,
    // so the size is 0.
    const auto huge = tag(0x7FFF, true, 2, 0);  // 512 KiB of image data
    std::memcpy(mem.data(), huge.data(), 16);
    EXPECT_EQ(vu1GsPacketSize(0, mem.data(), 0, 0xFFFFFFFF, true, true), 0u);
}

struct Delivered {
    std::vector<std::vector<uint8_t>> packets;
    // The bytes are copied during the call, so the checks do not depend on the sink's buffer
    // afterwards.
    static void take(uint64_t user, const void* p, uint32_t bytes) {
        auto* self = reinterpret_cast<Delivered*>(user);
        const auto* b = static_cast<const uint8_t*>(p);
        self->packets.emplace_back(b, b + bytes);
    }
};

// The four parts have 32, 16, 48 and 64 bytes. The first lacks EOP, so it forms one 48-byte packet
// with the second, and the other two are packets of their own.
TEST(XgkickSink, DeliversWholePacketsOnly) {
    Delivered got;
    Vu1XgkickSink sink;
    sink.set_callback(Delivered::take, reinterpret_cast<uint64_t>(&got));
    std::vector<uint8_t> bytes;
    for (const auto& part : {packet_part(1, false, 0, 1, 0xA1), packet_part(0, true, 0, 1, 0), packet_part(2, true, 2, 0, 0xB2),
                             packet_part(3, true, 2, 0, 0xC3)})
        bytes.insert(bytes.end(), part.begin(), part.end());
    // The offset of the third packet: 32 + 16 for the first and 48 for the second, 96 in all.
    const uint32_t third = 32 + 16 + 48;
    // Two whole packets and half of the third in one piece, the rest later.
    EXPECT_EQ(sink.sink(bytes.data(), third + 20), third + 20);
    ASSERT_EQ(got.packets.size(), 2u);
    EXPECT_EQ(got.packets[0].size(), 48u);
    EXPECT_EQ(got.packets[1].size(), 48u);
    // The tag and 4 data bytes of the third packet wait here; the remaining 44 bytes complete its
    // 64.
    EXPECT_EQ(sink.buffered(), 20u);
    sink.sink(bytes.data() + third + 20, uint32_t(bytes.size()) - third - 20);
    ASSERT_EQ(got.packets.size(), 3u);
    EXPECT_EQ(got.packets[2].size(), 64u);
    // The last byte proves that the two pieces were joined in order and to the end.
    EXPECT_EQ(got.packets[2][63], 0xC3);
    EXPECT_EQ(sink.delivered(), 3u);
    EXPECT_EQ(sink.buffered(), 0u);
}

TEST(XgkickSink, CountsWithoutACallbackAndDropsOversizedStarts) {
    Vu1XgkickSink sink;
    const auto p = packet_part(0, true, 0, 1, 0);
    sink.sink(p.data(), 16);
    sink.sink(p.data(), 16);
    EXPECT_EQ(sink.delivered(), 2u);
    // This part is complete but has no EOP, so its 32 bytes stay buffered until drop_packet()
    // discards them and counts one drop.
    const auto open_part = packet_part(1, false, 2, 0, 0);
    sink.sink(open_part.data(), 32);
    sink.drop_packet();
    EXPECT_EQ(sink.buffered(), 0u);
    EXPECT_EQ(sink.dropped(), 1u);
    sink.reset();
    EXPECT_EQ(sink.delivered(), 0u);
}

}  // namespace
