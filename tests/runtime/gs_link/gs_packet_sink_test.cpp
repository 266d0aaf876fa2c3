// The GS packet sink: direct hand-over, queue order by path, tag tracking and the register mirror.
#include "runtime/gs_link/gs_packet_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qor_runtime;

namespace {

// Drives a GsPacketSink by hand and checks what comes out at its two ends: the packets a recording
// host receives and the register values left in a plain array. The fixture connects both before
// each test, so every test of the fixture starts with nothing recorded and all registers zero.
// Packets are built as 64-bit words, a GIF tag first and its data after it. Submitting hands a
// packet over directly, while enqueued ones are looked at after a flush or reset.
struct Host {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got;
    int resets = 0;
};
// The bytes are copied, so a test can compare them long after the callback has returned.
void transfer(void* u, uint32_t path, const uint8_t* d, uint32_t n) {
    static_cast<Host*>(u)->got.emplace_back(path, std::vector<uint8_t>(d, d + n));
}
void reset(void* u) {
    ++static_cast<Host*>(u)->resets;
}

// Two words make one quadword, the low half first.
std::vector<uint8_t> words(std::initializer_list<uint64_t> w) {
    std::vector<uint8_t> b(w.size() * 8);
    size_t i = 0;
    for (uint64_t v : w)
        std::memcpy(&b[8 * i++], &v, 8);
    return b;
}
// NLOOP is in bits 0 to 14, EOP in bit 15, FLG in bits 58 and 59 and NREG in the top four. tag(1,
// 2, 0) gives 0x0800000000008001.
uint64_t tag(uint32_t nloop, uint32_t flg, uint32_t nreg, bool eop = true) {
    return nloop | (uint64_t(eop) << 15) | (uint64_t(flg) << 58) | (uint64_t(nreg & 15) << 60);
}

struct Sink : ::testing::Test {
    Host host;
    uint64_t mirror[20] = {};
    GsPacketSink sink;
    void SetUp() override {
        // This struct ends with SetUp while packets arrive later, so the tests rely on
        // gs_sink_init taking over its contents and not its address.
        qor_runtime::GsHostCallbacks b{.context = &host, .gif = transfer, .reset = reset};
        gs_sink_init(sink, &b, mirror);
    }
};

} // namespace

TEST_F(Sink, DirectPacketsAreCutToQuadwords) {
    std::vector<uint8_t> p(40, 0);
    // 15 bytes hold no whole quadword, so the host is not called at all; of the 40 bytes below,
    // two quadwords arrive and the last 8 bytes do not.
    gs_sink_submit(sink, 3, p.data(), 15, false);
    EXPECT_TRUE(host.got.empty());
    gs_sink_submit(sink, 3, p.data(), 40, false);
    ASSERT_EQ(host.got.size(), 1u);
    EXPECT_EQ(host.got[0].second.size(), 32u);
}

TEST_F(Sink, QueueIsDeliveredInPathOrder) {
    const auto image3 = words({tag(1, 2, 0), 0, 1, 1});
    // With NLOOP 0 the tag is the whole packet. The second word only marks it, so that packets
    // with equal tags can be told apart below.
    const auto packed2 = words({tag(0, 0, 1), 0});
    const auto packed3 = words({tag(0, 0, 1), 3});
    const auto packed3b = words({tag(0, 0, 1), 4});
    const auto packed1 = words({tag(0, 0, 1), 1});
    gs_sink_enqueue(sink, 2, packed2.data(), 16, true);
    gs_sink_enqueue(sink, 3, image3.data(), 32, false);
    gs_sink_enqueue(sink, 3, packed3.data(), 16, false);
    gs_sink_enqueue(sink, 3, packed3b.data(), 16, false);
    gs_sink_enqueue(sink, 1, packed1.data(), 16, false);
    gs_sink_flush(sink);
    ASSERT_EQ(host.got.size(), 5u);
    EXPECT_EQ(host.got[0].second, packed1); // PATH1 before what was queued earlier
    EXPECT_EQ(host.got[1].second, image3);  // PATH3 image before the flagged PATH2 packet
    EXPECT_EQ(host.got[2].second, packed2);
    EXPECT_EQ(host.got[3].second, packed3); // PATH3 packets keep their order
    EXPECT_EQ(host.got[4].second, packed3b);
    EXPECT_TRUE(sink.queue.empty());
    // A long queue sorts the same way.
    for (int i = 0; i < 100; ++i)
        gs_sink_enqueue(sink, 3 - i % 3, packed1.data(), 16, false);
    host.got.clear();
    gs_sink_flush(sink);
    ASSERT_EQ(host.got.size(), 100u);
    // The loop above queues paths 3, 2, 1 in turn, so 34 packets are on path 3 and 33 on each of
    // the others; equal neighbours are therefore allowed.
    for (size_t i = 1; i < 100; ++i)
        EXPECT_LE(host.got[i - 1].first, host.got[i].first);
}

TEST_F(Sink, TrackerFindsAdWritesAcrossPackets) {
    // PACKED NREG 2 (A+D, RGBAQ) NLOOP 3: quadwords alternate A+D and RGBAQ; split after the third.
    const uint64_t t = tag(3, 0, 2);
    const auto first = words({t, 0x1E, 0x111, 0x5A, 0xAAAA, 0x1, 0x222, 0x5B});
    // This part starts in the middle of the tag's data, on an RGBAQ quadword. A tracker that
    // started afresh here would take 0xBBBB for a tag and miss the write of 0x333.
    const auto second = words({0xBBBB, 0x1, 0x333, 0x5F, 0xCCCC, 0x1});
    gs_sink_submit(sink, 2, first.data(), static_cast<uint32_t>(first.size()), false);
    gs_sink_submit(sink, 2, second.data(), static_cast<uint32_t>(second.size()), false);
    EXPECT_EQ(mirror[kGsDisplay1], 0x111u);
    EXPECT_EQ(mirror[kGsDispfb2], 0x222u);
    EXPECT_EQ(mirror[kGsBgcolor], 0x333u);
    // NREG 0 counts 16 registers.
    const auto sixteen = words({tag(1, 0, 0), 0xEEEEEEEEEEEEEEEEull});
    gs_sink_submit(sink, 1, sixteen.data(), 16, false);
    // One loop of 16 registers is outstanding, as only the tag was sent. Trackers are indexed by
    // path minus one.
    EXPECT_EQ(sink.trackers[0].remaining, 16);
}

TEST_F(Sink, SignalFinishAndLabel) {
    mirror[kGsSiglblid] = 0xAAAABBBB0000CCCCull;
    const auto p =
        words({tag(3, 0, 1), 0xE, 0xFFFF000012345678ull, 0x60, 0, 0x61, 0xFFFFFFFF00000042ull, 0x62});
    gs_sink_submit(sink, 3, p.data(), static_cast<uint32_t>(p.size()), false);
    // SIGNAL replaces only the bits set in its upper half: mask 0xFFFF0000 takes 0x1234 from the
    // new ID and keeps 0xCCCC. LABEL does the same for the upper word with a full mask, giving
    // 0x00000042.
    EXPECT_EQ(mirror[kGsSiglblid], 0x000000421234CCCCull);
    // Bit 0 is set by SIGNAL and bit 1 by FINISH; LABEL sets none.
    EXPECT_EQ(mirror[kGsCsr], 3u);
}

TEST(SinkWithoutHost, PacketsGoToThePacketFunction) {
    GsPacketSink sink;
    gs_sink_init(sink, nullptr, nullptr);
    std::vector<uint8_t> seen;
    std::vector<uint8_t> p(32, 7);
    gs_sink_submit(sink, 3, p.data(), 32, false); // neither host nor function: dropped
    EXPECT_TRUE(sink.queue.empty());
    sink.packet_function = [&](const uint8_t* d, uint32_t n) { seen.assign(d, d + n); };
    gs_sink_submit(sink, 3, p.data(), 32, false);
    EXPECT_EQ(seen, p);
    gs_sink_reset(sink); // no back end: nothing
}

TEST_F(Sink, ResetFlushesAndCallsTheHost) {
    const auto p = words({tag(5, 2, 1), 0});
    gs_sink_enqueue(sink, 3, p.data(), 16, false);
    gs_sink_submit(sink, 3, p.data(), 16, false); // tracker now expects 5 image quadwords
    gs_sink_reset(sink);
    EXPECT_EQ(host.resets, 1);
    // If the five quadwords stayed outstanding, the next packet's tag would be taken for image
    // data.
    EXPECT_EQ(sink.trackers[2].remaining, 0);
    EXPECT_EQ(host.got.size(), 2u);
}
