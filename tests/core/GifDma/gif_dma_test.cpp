/*
 * Runs the GIF's DMA channel against a small fake of EE memory and the DMAC, and checks that
 * packets placed in that memory end up as pixels in the GS. A test writes its data to
 * FakeDmac::ram, fills in the channel registers, calls GifDma::Start and then calls the interrupt
 * handlers itself, because the fake scheduler only counts events. Normal, chain and memory FIFO
 * transfers are covered, along with masking and the freeze section. The channel registers belong
 * to the fixture and are shared with GifDma by address, so the tests read progress straight from
 * them.
 */
#include "core/GifDma/GifDma.h"

#include "tests/core/core_test_machine.h"

#include "GS/GS/GS.h"
#include "core/MTGS/MTGS.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_test;

// EE memory and the few DMAC rules the channel leans on: cnt, end and refe tags.
struct FakeDmac {
    static inline std::vector<u8> ram = std::vector<u8>(1 << 20);
    static inline u32 tag_addr = 0;
    static inline int events = 0, irq2 = 0;
    // Vouches for one quadword from the address: 0xFFFF0 is the last one inside the 1 MiB of
    // memory, and 0x100000 gives null.
    static const u8* to_host(u32 a) { return a + 16 <= ram.size() ? ram.data() + a : nullptr; }
    // The tag's upper 16 bits replace those of chcr, while the lower half, with the start and mode
    // bits, is kept. A tag word of 0x1000000A turns a chcr of 0x104 into 0x10000104 and sets qwc
    // to 10.
    static bool take(GifDma::Channel& ch, const u32* tag) {
        ch.chcr = (ch.chcr & 0xFFFF) | (tag[0] & 0xFFFF0000u);
        ch.qwc = tag[0] & 0xFFFF;
        tag_addr = tag[1];
        return true;
    }
    // Returns true when this tag is the last. It relies on take having run first, for both qwc and
    // tag_addr. With a cnt tag at 0x2000 and qwc 10, the data starts at 0x2010 and the next tag is
    // at 0x20B0.
    static bool follow(GifDma::Channel& ch, u32 id) {
        switch (id) {
        case 0: ch.madr = tag_addr; return true;                             // refe
        case 1: ch.madr = ch.tadr + 16; ch.tadr = ch.madr + 16 * ch.qwc; return false; // cnt
        default: ch.madr = ch.tadr + 16; return true;                        // end
        }
    }
};

struct GifDmaTest : ::testing::Test {
    Gif::GifUnit unit;
    GifDma::Dmac dmac;
    GifDma::Channel ch;
    void SetUp() override {
        FakeDmac::events = FakeDmac::irq2 = 0;
        std::fill(FakeDmac::ram.begin(), FakeDmac::ram.end(), 0);
        std::memset(GSPrivRegs::Page(), 0, 8192);
        dmac.schedule_event = [](int, u32) { ++FakeDmac::events; };
        // Counts bit 2 alone, the one the tests expect when the channel ends; other bits add 0.
        dmac.raise_irq = [](int bit) { FakeDmac::irq2 += bit == 2; };
        dmac.address_to_host = FakeDmac::to_host;
        dmac.take_tag = FakeDmac::take;
        dmac.follow_tag = FakeDmac::follow;
        GifDma::SetMachine(&unit, &dmac, &ch);
        GifDma::Reset();
        ASSERT_TRUE(core_test::start_gs_thread(unit));
    }
    void TearDown() override { MTGS::ShutdownThread(); }
    u32 pixel(u32 x, u32 y) { return core_test::gs_pixel(x, y, 0); }
    // Runs the channel's events until it ends.
    void run() {
        GifDma::Start();
        // Bit 8 of chcr is the start bit, which the channel clears when it ends. The limit of 100
        // turns a channel that never ends into failed checks instead of a hang.
        for (int i = 0; i < 100 && (ch.chcr & (1u << 8)); ++i) GifDma::Interrupt();
    }
};

// The 16 x 16 image is 64 quadwords, and with the six before it the packet is 70 quadwords long.
gif_test::Gif packet(const std::vector<u8>& px) {
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 16, 16, px);
    g.w[2 * 5] |= 1ull << 15; // EOP on the IMAGE tag
    return g;
}

TEST_F(GifDmaTest, NormalModeFeedsPath3UntilTheChannelEnds) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 8);
    const gif_test::Gif g = packet(px);
    std::memcpy(FakeDmac::ram.data() + 0x1000, g.data(), g.size());
    // The fields are chcr, madr, qwc and tadr. Only the start bit is set, so the channel reads one
    // block from madr and needs no tags.
    ch = {1u << 8, 0x1000, g.size() / 16, 0};
    run();
    EXPECT_EQ(ch.qwc, 0u);
    EXPECT_EQ(ch.chcr & (1u << 8), 0u);
    EXPECT_EQ(FakeDmac::irq2, 1);
    EXPECT_GT(FakeDmac::events, 1);
    // Pixel (15,15) is number 255, the last of the image, so its bytes start at 4 * 255 = 1020.
    EXPECT_EQ(pixel(15, 15), u32(px[1020]) | px[1021] << 8 | px[1022] << 16 | u32(px[1023]) << 24);
}

TEST_F(GifDmaTest, ChainModeFollowsItsTags) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 9);
    const gif_test::Gif g = packet(px);
    // Cutting after 10 quadwords splits the packet inside its image, four image quadwords in, so
    // the GIF packet has to survive the change of tag.
    const u32 qwc = g.size() / 16, first = 10;
    // cnt tag with the first quadwords, then an end tag with the rest.
    const u32 cnt[4] = {first | 1u << 28, 0, 0, 0};
    std::memcpy(FakeDmac::ram.data() + 0x2000, cnt, 16);
    std::memcpy(FakeDmac::ram.data() + 0x2010, g.data(), first * 16);
    // The end tag lies at 0x20B0, directly behind the first ten quadwords, where following the cnt
    // tag leads. It covers the other 60, which start at 0x20C0.
    const u32 end[4] = {(qwc - first) | 7u << 28, 0, 0, 0};
    std::memcpy(FakeDmac::ram.data() + 0x2010 + first * 16, end, 16);
    std::memcpy(FakeDmac::ram.data() + 0x2020 + first * 16, g.data() + first * 16, (qwc - first) * 16);
    ch = {1u << 8 | 1u << 2, 0, 0, 0x2000};
    run();
    EXPECT_EQ(ch.chcr & (1u << 8), 0u);
    EXPECT_EQ(FakeDmac::irq2, 1);
    EXPECT_EQ(pixel(0, 0), u32(px[0]) | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
}

TEST_F(GifDmaTest, AMaskedPath3WaitsInTheFifo) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 2);
    const gif_test::Gif g = packet(px);
    std::memcpy(FakeDmac::ram.data() + 0x1000, g.data(), g.size());
    ch = {1u << 8, 0x1000, g.size() / 16, 0};
    unit.SetStat(Gif::M3R);
    GifDma::Start();
    EXPECT_EQ(ch.qwc, g.size() / 16); // nothing moved while masked
    unit.SetStat(0);
    // Starts the channel again, since the first Start moved nothing; madr and qwc still describe
    // the whole packet.
    run();
    EXPECT_EQ(ch.qwc, 0u);
    EXPECT_EQ(pixel(3, 3), u32(px[4 * 51]) | px[4 * 51 + 1] << 8 | px[4 * 51 + 2] << 16 | u32(px[4 * 51 + 3]) << 24);
}

// The DMAC's memory FIFO: a 4 KiB ring in EE memory that the scratchpad channel fills up to `producer`.
struct Mfifo : GifDmaTest {
    static constexpr u32 kBase = 0x10000, kMask = 0xFF0, kSize = 0x1000;
    // The ring holds data from the channel's position up to this address, so when the two are
    // equal it is empty.
    static inline u32 producer = kBase;
    static inline int empties = 0;
    void SetUp() override {
        GifDmaTest::SetUp();
        producer = kBase;
        empties = 0;
        dmac.dmac_ctrl = 1 | 3u << 2;
        dmac.rbor = kBase;
        dmac.rbsr = kMask;
        dmac.mfifo_producer = [] { return producer; };
        dmac.raise_mfifo_empty = [] { ++empties; };
    }
    // Writes into the ring at an offset, wrapping at its end; returns the offset after.
    static u32 put(u32 offset, const void* data, u32 bytes) {
        const u8* p = static_cast<const u8*>(data);
        for (u32 i = 0; i < bytes; ++i) FakeDmac::ram[kBase + ((offset + i) & (kSize - 1))] = p[i];
        return (offset + bytes) & (kSize - 1);
    }
    // Unlike run(), this neither starts the channel nor carries on once the ring is empty, so a
    // test can look at the stalled state.
    void drain() {
        for (int i = 0; i < 200 && (ch.chcr & (1u << 8)) && !GifDma::MfifoEmpty(); ++i) GifDma::MfifoInterrupt();
    }
};

TEST_F(Mfifo, APacketThatWrapsTheRingArrivesWhole) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 21);
    const gif_test::Gif g = packet(px);
    const u32 qwc = g.size() / 16;
    const u32 cnt[4] = {qwc | 1u << 28, 0, 0, 0}, end[4] = {7u << 28, 0, 0, 0};
    // With the tag at 0xC00, 63 quadwords of the packet fit before the end of the ring and the
    // last seven continue at its start, followed by the end tag.
    u32 at = put(0xC00, cnt, 16);
    at = put(at, g.data(), g.size());
    at = put(at, end, 16);
    producer = kBase + at;
    ch = {1u << 8 | 1u << 2, 0, 0, kBase + 0xC00};
    GifDma::Start();
    drain();
    EXPECT_EQ(ch.chcr & (1u << 8), 0u);
    EXPECT_EQ(FakeDmac::irq2, 1);
    EXPECT_EQ(pixel(15, 15), u32(px[1020]) | px[1021] << 8 | px[1022] << 16 | u32(px[1023]) << 24);
    EXPECT_GE(ch.madr, kBase);
    // The subtraction is unsigned, so an address below the base would become a huge number and
    // fail as well.
    EXPECT_LT(ch.tadr - kBase, kSize) << "addresses stay in the ring";
}

TEST_F(Mfifo, AnEmptyRingWaitsForTheScratchpadChannel) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 22);
    const gif_test::Gif g = packet(px);
    const u32 qwc = g.size() / 16;
    const u32 cnt[4] = {qwc | 7u << 28, 0, 0, 0};
    u32 at = put(0, cnt, 16);
    // The tag promises 70 quadwords but only 30 are there yet, so the channel must stop with 40
    // still to go.
    at = put(at, g.data(), 30 * 16);
    producer = kBase + at;
    ch = {1u << 8 | 1u << 2, 0, 0, kBase};
    GifDma::Start();
    drain();
    EXPECT_TRUE(GifDma::MfifoEmpty());
    EXPECT_EQ(ch.qwc, qwc - 30);
    for (int i = 0; i < 3; ++i) GifDma::MfifoInterrupt();
    EXPECT_GE(empties, 1);
    EXPECT_EQ(ch.qwc, qwc - 30) << "nothing moves while empty";
    at = put(at, g.data() + 30 * 16, g.size() - 30 * 16);
    producer = kBase + at;
    // Has to come before drain(), which would return at once while MfifoEmpty() is still true.
    GifDma::MfifoRefilled();
    drain();
    EXPECT_EQ(ch.chcr & (1u << 8), 0u);
    // Byte 960 is in quadword 60 of the image data, well inside the part that was written after
    // the stall.
    EXPECT_EQ(pixel(0, 15), u32(px[960]) | px[961] << 8 | px[962] << 16 | u32(px[963]) << 24);
}

TEST_F(GifDmaTest, TheFreezeSectionCarriesTheFifo) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 23);
    const gif_test::Gif g = packet(px);
    std::memcpy(FakeDmac::ram.data() + 0x1000, g.data(), g.size());
    ch = {1u << 8, 0x1000, g.size() / 16, 0};
    // With PATH3 masked, the quadword written below stays in the FIFO, so there is something to
    // freeze.
    unit.SetStat(Gif::M3R);
    GifDma::Start();
    GifDma::Interrupt();
    unit.WriteFIFO(g.data());
    ASSERT_GT(unit.FifoCount(), 0u);
    u8 saved[GifDma::kFreezeSize];
    GifDma::Freeze(saved);
    const u32 count = unit.FifoCount();
    // Emptied so that a refused section must leave the count at 0, and the good one has to bring
    // the contents back.
    unit.ResetFIFO();
    u8 bad[GifDma::kFreezeSize];
    std::memcpy(bad, saved, sizeof(bad));
    // The 16 quadwords of the FIFO take 256 bytes from offset 28, and their count follows at byte
    // 284.
    bad[28 + 256] = 17; // more quadwords than the FIFO holds
    EXPECT_FALSE(GifDma::Defrost(bad, sizeof(bad)));
    EXPECT_FALSE(GifDma::Defrost(saved, sizeof(saved) - 1));
    EXPECT_EQ(unit.FifoCount(), 0u);
    ASSERT_TRUE(GifDma::Defrost(saved, sizeof(saved)));
    EXPECT_EQ(unit.FifoCount(), count);
    u8 again[GifDma::kFreezeSize];
    GifDma::Freeze(again);
    EXPECT_EQ(std::memcmp(saved, again, sizeof(saved)), 0);
}

} // namespace
