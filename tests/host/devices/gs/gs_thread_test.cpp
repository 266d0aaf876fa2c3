// The GS ring: order, cutting of large packets, batches, wrap, the frames-ahead throttle and calls.
#include "host/devices/gs/gs_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using namespace qor_host;
using namespace std::chrono_literals;

namespace {

// Runs a real GsThread against callbacks that note what arrives, then compares that with what was
// submitted. A Recorder's callbacks capture its address and run on the GS thread, so it is
// declared before the GsThread and outlives it. While traffic flows, tests read it through
// count(), which locks; after sync_with() they read the list directly, because all earlier records
// have been handled by then. The throttle test instead blocks the vsync callback on a gate to hold
// the consumer still.
struct Seen {
    int path;
    uint32_t bytes;
    uint32_t checksum;
};

// FNV-1a over the bytes: the xor comes before the multiply, and the product wraps modulo 2^32. An
// empty range gives the start value.
uint32_t checksum(const uint8_t* d, uint32_t n) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < n; ++i)
        h = (h ^ d[i]) * 16777619u;
    return h;
}

struct Recorder {
    std::mutex m;
    std::vector<Seen> seen;
    std::atomic<int> vsyncs{0};
    GsThreadCallbacks callbacks(bool open_ok = true) {
        GsThreadCallbacks cb;
        cb.open = [open_ok] { return open_ok; };
        cb.close = [] {};
        // Keeps a checksum in place of the bytes, so tens of MiB of traffic leave only small
        // entries behind.
        cb.transfer = [this](int path, const uint8_t* d, uint32_t n) {
            std::lock_guard l(m);
            seen.push_back({path, n, checksum(d, n)});
        };
        cb.vsync = [this](const uint64_t*, int) { ++vsyncs; };
        cb.reset = [] {};
        cb.resize = [](int, int) {};
        return cb;
    }
    size_t count() {
        std::lock_guard l(m);
        return seen.size();
    }
};

// Waits until the condition holds; a minute is only the limit of a test that went wrong.
template <class F>
bool eventually(F holds) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    // The condition runs on the calling thread and is tested before the deadline, so it must read
    // shared state through a lock or an atomic.
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // The first term alone repeats every 256 bytes. The shift adds 1 from i = 4096 on, so
    // neighbouring 4 KiB blocks differ, and the seed sets packets apart.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 12)) & 0xFF);
    return v;
}

// An empty call is a barrier: it returns once the GS thread has reached it, and records are
// handled in order. It also pushes out a batch that is still open.
void sync_with(GsThread& t) {
    t.call([] {});
}

} // namespace

TEST(GsThread, LargePacketCrossesInFourMiBPiecesInOrder) {
    Recorder rec;
    GsThread t(rec.callbacks());
    ASSERT_TRUE(t.start());
    auto big = pattern(10 * 1024 * 1024, 1);
    t.submit_gif(3, big.data(), static_cast<uint32_t>(big.size()));
    sync_with(t);
    ASSERT_EQ(rec.seen.size(), 3u);
    const uint32_t mib = 1024 * 1024;
    const uint32_t sizes[3] = {4 * mib, 4 * mib, 2 * mib};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.seen[i].path, 3);
        EXPECT_EQ(rec.seen[i].bytes, sizes[i]);
        EXPECT_EQ(rec.seen[i].checksum, checksum(big.data() + i * 4 * mib, sizes[i]));
    }
    t.stop();
}

TEST(GsThread, MixedTrafficKeepsItsOrderAcrossRingWraps) {
    Recorder rec;
    GsThread t(rec.callbacks());
    ASSERT_TRUE(t.start());
    std::vector<Seen> expect;
    uint32_t x = 12345;
    uint64_t total = 0;
    uint64_t regs[19] = {};
    for (int i = 0; total < 80ull * 1024 * 1024; ++i) {
        // A fixed-seed generator with unsigned wraparound: each run produces the same traffic, so
        // a failing index can be reproduced.
        x = x * 1103515245 + 12345;
        const uint32_t kind = (x >> 16) % 10;
        // Kinds 0 to 6 give 16 to 1024 bytes in steps of 16, kinds 7 and 8 give 20,000 to 109,999,
        // and kind 9 gives 5,000,000, which has to cross in pieces.
        const uint32_t size =
            kind < 7 ? 16 * (1 + (x >> 8) % 64) : (kind < 9 ? 20000 + (x >> 4) % 90000 : 5000000);
        const int path = 1 + static_cast<int>((x >> 3) % 3);
        auto data = pattern(size, static_cast<uint32_t>(i));
        t.submit_gif(path, data.data(), size);
        // Builds the expected arrivals: a packet up to kBigPacket stays whole, a larger one is
        // cut. With 4 MiB pieces, 5,000,000 bytes become 4,194,304 and 805,696.
        for (uint32_t off = 0; off < size;) {
            uint32_t piece =
                size > GsThread::kBigPacket ? std::min<uint32_t>(size - off, GsThread::kPieceBytes) : size;
            if (size > GsThread::kBigPacket && size - off > GsThread::kPieceBytes)
                piece = GsThread::kPieceBytes;
            expect.push_back({path, piece, checksum(data.data() + off, piece)});
            off += piece;
        }
        total += size;
        // Vsync records in between must not disturb the packet order; they are not part of the
        // expected list.
        if (i % 50 == 0) t.submit_vsync(regs, 19, 0);
    }
    sync_with(t);
    ASSERT_EQ(rec.seen.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        ASSERT_EQ(rec.seen[i].path, expect[i].path) << i;
        ASSERT_EQ(rec.seen[i].bytes, expect[i].bytes) << i;
        ASSERT_EQ(rec.seen[i].checksum, expect[i].checksum) << i;
    }
    t.stop();
}

TEST(GsThread, SmallPacketsWaitInTheirBatchUntilItFillsOrAnotherRecordFollows) {
    Recorder rec;
    GsThread t(rec.callbacks());
    ASSERT_TRUE(t.start());
    auto small = pattern(48, 3);
    t.submit_gif(2, small.data(), 48);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rec.count(), 0u); // the batch is not published yet
    // Sub-records take the size rounded to 16 plus 16: 64 + 15 x 4096 + 4032 fills the 64 KiB exactly.
    auto p4080 = pattern(4080, 4);
    for (int i = 0; i < 15; ++i)
        t.submit_gif(2, p4080.data(), 4080);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(rec.count(), 0u);
    auto p4016 = pattern(4016, 5);
    t.submit_gif(2, p4016.data(), 4016);
    EXPECT_TRUE(eventually([&] { return rec.count() >= 17; }));
    // 1 + 15 + 1 packets, delivered together once the batch is full.
    EXPECT_EQ(rec.count(), 17u);
    // A change of path closes the batch as well.
    t.submit_gif(2, small.data(), 48);
    t.submit_gif(1, small.data(), 48);
    // Only the path 2 packet arrives. The path 1 packet now waits in a batch of its own, so the
    // count stops at 18 until the sync.
    EXPECT_TRUE(eventually([&] { return rec.count() >= 18; }));
    EXPECT_EQ(rec.count(), 18u);
    sync_with(t);
    t.stop();
}

TEST(GsThread, FramesAheadThrottleHoldsTheProducer) {
    // "1" is taken as given; "0" and "5" both end up as 2 frames.
    for (const char* value : {"1", "0", "5"}) {
        setenv("QOR_GS_FRAMES_AHEAD", value, 1);
        std::atomic<int> gate{0};
        GsThreadCallbacks cb;
        cb.open = [] { return true; };
        cb.vsync = [&](const uint64_t*, int) {
            // Holds the GS thread inside the callback until the gate opens, so nothing frees the
            // producer early.
            while (!gate.load())
                std::this_thread::sleep_for(1ms);
        };
        GsThread t(std::move(cb));
        ASSERT_TRUE(t.start());
        const uint32_t ahead = std::string(value) == "1" ? 1 : 2;
        EXPECT_EQ(t.frames_ahead(), ahead);
        std::atomic<int> submitted{0};
        std::thread producer([&] {
            uint64_t regs[19] = {};
            for (int i = 0; i < 4; ++i) {
                t.submit_vsync(regs, 19, i & 1);
                // Counted after submit_vsync returns, so a submission that is still blocked does
                // not show.
                ++submitted;
            }
        });
        // The GS thread is stuck in vsync 1: the producer gets `ahead` vsyncs past it and waits in the next
        // (given time to go further, it does not).
        EXPECT_TRUE(eventually([&] { return submitted.load() >= static_cast<int>(ahead); })) << value;
        std::this_thread::sleep_for(50ms);
        // EXPECT rather than ASSERT while the producer runs: an early return would destroy a
        // joinable std::thread, which ends the process.
        EXPECT_EQ(submitted.load(), static_cast<int>(ahead)) << value;
        // The gate has to open before the join, or the producer would wait for a vsync that never
        // finishes.
        gate = 1;
        producer.join();
        EXPECT_EQ(submitted.load(), 4);
        t.stop();
    }
    unsetenv("QOR_GS_FRAMES_AHEAD");
}

TEST(GsThread, CallsRunOnTheGsThreadAndPostsLater) {
    Recorder rec;
    GsThread t(rec.callbacks());
    ASSERT_TRUE(t.start());
    std::thread::id gs_id;
    t.call([&] { gs_id = std::this_thread::get_id(); });
    EXPECT_NE(gs_id, std::this_thread::get_id());
    std::atomic<int> posted{0};
    // post does not wait, so the result is read only after the sync behind it; call has already
    // finished when it returns.
    t.post([&] { posted = 7; });
    sync_with(t);
    EXPECT_EQ(posted.load(), 7);
    t.stop();
}

TEST(GsThread, FailedOpenEndsTheThread) {
    Recorder rec;
    GsThread t(rec.callbacks(false));
    // start reports the result of the open callback, so a refused open is known here. stop must
    // still return afterwards.
    EXPECT_FALSE(t.start());
    t.stop();
}
