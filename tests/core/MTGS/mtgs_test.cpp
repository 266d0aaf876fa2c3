#include "core/MTGS/MTGS.h"

#include "GS/GS/GS.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "common/Host.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace gs_test;

struct Mtgs : ::testing::Test {
    std::vector<u8> priv = std::vector<u8>(8192);
    GSAlignedBytes path1 = GSAllocateAligned(1 << 20);
    GSAlignedBytes path3 = GSAllocateAligned(1 << 20);
    InFlightCount in_flight1, in_flight;
    u64 transfer_regs[3] = {};

    void SetUp() override {
        EmuConfig.GS = ZamrixConfig::GSOptions();
        EmuConfig.GS.Renderer = 13;
        MTGS::Machine m;
        m.path_buffer[0] = path1.get();
        m.path_in_flight[0] = &in_flight1;
        m.path_buffer[2] = path3.get();
        m.path_in_flight[2] = &in_flight;
        m.priv_regs = priv.data();
        m.transfer_regs = transfer_regs;
        MTGS::SetMachine(m);
        ASSERT_TRUE(MTGS::StartThread());
    }
    void TearDown() override { MTGS::ShutdownThread(); }
};

TEST_F(Mtgs, PathPacketsRunOnTheGsThreadAndSettleTheirAccount) {
    const std::vector<u8> px = pattern(64 * 32 * 4, 3);
    const Gif g = upload(0, 1, PSMCT32, 0, 0, 64, 32, px);
    std::memcpy(path3.get() + 256, g.data(), g.size());
    MTGS::SendPathPacket(256, g.size(), 2);
    MTGS::SendPathSkip(32, 2);
    std::thread::id gs_thread;
    u32 word = 0;
    MTGS::RunOnGSThread([&] {
        gs_thread = std::this_thread::get_id();
        word = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1);
    });
    MTGS::WaitGS(false);
    EXPECT_NE(gs_thread, std::this_thread::get_id());
    EXPECT_EQ(word, px[0] | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
    EXPECT_EQ(in_flight.load(), 0);
}

// A path packet sent while the GS is closed is dropped, not read at the next open from a buffer that has
// been written again by then; nothing of it stays in flight.
TEST_F(Mtgs, PathPacketsSentWhileTheGsIsClosedAreDropped) {
    MTGS::CloseGS();
    const std::vector<u8> px = pattern(64 * 32 * 4, 5);
    const Gif g = upload(0, 1, PSMCT32, 0, 0, 64, 32, px);
    std::memcpy(path3.get(), g.data(), g.size());
    MTGS::SendPathPacket(0, g.size(), 2);
    EXPECT_EQ(in_flight.load(), 0);
    // The buffer written again: the packet's place now holds another upload.
    const std::vector<u8> later = pattern(64 * 32 * 4, 9);
    const Gif g2 = upload(0, 1, PSMCT32, 0, 0, 64, 32, later);
    std::memcpy(path3.get(), g2.data(), g2.size());
    ASSERT_TRUE(MTGS::StartThread());
    u32 word = 1;
    MTGS::RunOnGSThread([&] { word = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1); });
    MTGS::WaitGS(false);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(in_flight.load(), 0);
}

// The VM thread starts the GS thread with the EE's control word loaded; the GS still rounds to nearest and
// keeps denormals.
TEST_F(Mtgs, TheGsThreadComputesWithThePowerOnControlWord) {
    MTGS::ShutdownThread();
    const u32 host = _mm_getcsr();
    _mm_setcsr(0xFFC0); // toward zero, flush-to-zero, denormals as zero
    const bool started = MTGS::StartThread();
    _mm_setcsr(host);
    ASSERT_TRUE(started);
    u32 csr = 0;
    MTGS::RunOnGSThread([&] { csr = _mm_getcsr(); });
    MTGS::WaitGS(false);
    EXPECT_EQ(csr, 0x1F80u);
}

// The running game's serial reaches the texture replacements on the GS thread.
TEST_F(Mtgs, AGameChangeNamesTheSerialOnTheGsThread) {
    MTGS::GameChanged("SLUS-20001");
    MTGS::WaitGS(false);
    EXPECT_EQ(GSTextureReplacements::GetGameSerial(), "SLUS-20001");
    MTGS::GameChanged("");
    MTGS::WaitGS(false);
    EXPECT_EQ(GSTextureReplacements::GetGameSerial(), "");
}

TEST_F(Mtgs, AVsyncThatWrapsPastTheRingEndArrivesWhole) {
    for (u32 i = 0; i < 0xF0; ++i) priv[i] = static_cast<u8>(i + 1);
    const u64 csr = 1ull << 13, sig = 0x1122334455667788ull;
    std::memcpy(&priv[0x1000], &csr, 8);
    std::memcpy(&priv[0x1080], &sig, 8);
    // Move the write position to a few entries before the end of the ring.
    for (u32 i = 0; i < MTGS::kRingSize - 10; ++i) {
        MTGS::SendPathSkip(0, 2);
        if ((i & 0xFFFF) == 0) MTGS::WaitGS(false);
    }
    MTGS::PostVsyncStart(true);
    std::vector<u8> seen(8192);
    u64 fields = 0;
    MTGS::RunOnGSThread([&] {
        std::memcpy(seen.data(), g_gs_renderer->RegsMem(), seen.size());
        fields = g_gs_renderer->Fields();
    });
    MTGS::WaitGS(false);
    EXPECT_TRUE(std::equal(priv.begin(), priv.begin() + 0xF0, seen.begin()));
    u64 got_sig;
    std::memcpy(&got_sig, &seen[0x1080], 8);
    EXPECT_EQ(got_sig, sig);
    EXPECT_EQ(fields, 1u);
    EXPECT_EQ(MTGS::GetQueuedVsyncCount(), 0);
}

TEST_F(Mtgs, StateSizeQueryAndDownloadsOfTheHardwareMode) {
    GSFreezeData fd;
    EXPECT_EQ(MTGS::Freeze(2, &fd), 0);
    EXPECT_EQ(fd.size, static_cast<s32>(GSState::kFreezeSize));
    MTGS::ShutdownThread();
    EmuConfig.GS.Renderer = 14;
    EmuConfig.GS.HWDownloadMode = 4;
    ASSERT_TRUE(MTGS::StartThread());
    std::vector<u8> dst(64, 0xEE);
    MTGS::ReadFIFO(dst.data(), 4);
    EXPECT_EQ(dst, std::vector<u8>(64, 0));
}

TEST_F(Mtgs, DownloadModeThreeReadsLocalMemoryBesideTheThread) {
    const std::vector<u8> px = pattern(64 * 32 * 4, 5);
    const Gif g = upload(0, 1, PSMCT32, 0, 0, 64, 32, px);
    std::memcpy(path3.get(), g.data(), g.size());
    MTGS::SendPathPacket(0, g.size(), 2);
    MTGS::WaitGS(false);
    MTGS::ShutdownThread();
    EmuConfig.GS.Renderer = 14;
    EmuConfig.GS.HWDownloadMode = 3;
    ASSERT_TRUE(MTGS::StartThread());
    MTGS::SendPathPacket(0, g.size(), 2);
    MTGS::WaitGS(false);
    transfer_regs[0] = bitbltbuf(0, 1, PSMCT32, 0, 0, 0);
    transfer_regs[1] = trxpos(0, 0, 0, 0);
    transfer_regs[2] = trxreg(8, 1);
    std::vector<u8> dst(32, 0xEE);
    MTGS::ReadFIFO(dst.data(), 2);
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), px.begin()));
}

TEST_F(Mtgs, Vu1PacketsArriveInQueueOrderAndSettlePath1) {
    const std::vector<u8> a = pattern(64 * 4, 1), b = pattern(64 * 4, 2);
    const Gif ga = upload(0, 1, PSMCT32, 0, 0, 64, 1, a), gb = upload(0, 1, PSMCT32, 0, 1, 64, 1, b);
    std::memcpy(path1.get(), ga.data(), ga.size());
    std::memcpy(path1.get() + 4096, gb.data(), gb.size());
    in_flight1.Add(static_cast<s32>(ga.size() + gb.size() + 48));
    ASSERT_TRUE(MTGS::QueueVU1Packet(0, ga.size(), 16));
    ASSERT_TRUE(MTGS::QueueVU1Packet(4096, gb.size(), 0));
    ASSERT_TRUE(MTGS::QueueVU1Packet(0, 0, 32)); // accounting only: nothing is transferred
    EXPECT_EQ(MTGS::VU1QueueSize(), 3u);
    for (int i = 0; i < 3; ++i) MTGS::SendVU1GSPacket();
    MTGS::WaitGS(false);
    EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
    EXPECT_EQ(in_flight1.load(), 0);
    u32 row0 = 0, row1 = 0;
    MTGS::RunOnGSThread([&] {
        row0 = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1);
        row1 = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 1, 0, 1);
    });
    MTGS::WaitGS(false);
    EXPECT_EQ(row0, a[0] | a[1] << 8 | a[2] << 16 | u32(a[3]) << 24);
    EXPECT_EQ(row1, b[0] | b[1] << 8 | b[2] << 16 | u32(b[3]) << 24);
}

// VU1 program starts keep their place among the other entries: a path packet sent after a run of starts
// draws over what their packets drew, however long the run.
TEST_F(Mtgs, ProgramStartsKeepTheirPlaceBeforeALaterPathPacket) {
    const std::vector<u8> a = pattern(64 * 4, 1), b = pattern(64 * 4, 2);
    const Gif ga = upload(0, 1, PSMCT32, 0, 0, 64, 1, a), gb = upload(0, 1, PSMCT32, 0, 0, 64, 1, b);
    std::memcpy(path1.get(), ga.data(), ga.size());
    std::memcpy(path3.get(), gb.data(), gb.size());
    for (u32 starts : {1u, 31u, 32u, 33u, 70u}) {
        SCOPED_TRACE(starts);
        in_flight1.Add(static_cast<s32>(starts * ga.size()));
        for (u32 i = 0; i < starts; ++i) ASSERT_TRUE(MTGS::QueueVU1Packet(0, ga.size(), 0));
        for (u32 i = 0; i < starts; ++i) MTGS::SendVU1GSPacket();
        MTGS::SendPathPacket(0, gb.size(), 2);
        MTGS::WaitGS(false);
        u32 row0 = 0;
        MTGS::RunOnGSThread([&] { row0 = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1); });
        MTGS::WaitGS(false);
        EXPECT_EQ(row0, b[0] | b[1] << 8 | b[2] << 16 | u32(b[3]) << 24);
        EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
        EXPECT_EQ(in_flight1.load(), 0);
    }
}

TEST_F(Mtgs, AWeakVu1WaitReturnsOnceTheQueueMoves) {
    ASSERT_TRUE(MTGS::QueueVU1Packet(0, 0, 0));
    MTGS::SendVU1GSPacket();
    MTGS::WaitForVU1Queue(true);
    EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
}

// Worker threads post beside the VM thread's packets: every closure runs once, on the GS thread, in the
// order its thread posted it, while the VM thread keeps writing the ring.
TEST_F(Mtgs, WorkPostedFromManyThreadsAtOnceRunsOnceEachInPostingOrder) {
    constexpr int kWorkers = 4, kPosts = 3000;
    struct Run {
        int producer, seq;
        std::thread::id thread;
    };
    std::vector<Run> runs; // written on the GS thread only
    runs.reserve((kWorkers + 1) * kPosts);
    std::latch start(kWorkers + 1);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            for (int i = 0; i < kPosts; ++i)
                MTGS::RunOnGSThread([&runs, w, i] { runs.push_back({w, i, std::this_thread::get_id()}); });
        });
    start.arrive_and_wait();
    for (int i = 0; i < kPosts; ++i) {
        MTGS::SendPathSkip(16, 2);
        MTGS::RunOnGSThread([&runs, i] { runs.push_back({kWorkers, i, std::this_thread::get_id()}); });
    }
    for (std::thread& t : workers) t.join();
    MTGS::WaitGS(false);
    ASSERT_EQ(runs.size(), static_cast<size_t>((kWorkers + 1) * kPosts));
    std::vector<int> next(kWorkers + 1, 0);
    for (const Run& r : runs) {
        EXPECT_NE(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.seq, next[r.producer]) << "producer " << r.producer;
        next[r.producer] = r.seq + 1;
    }
    for (int n : next) EXPECT_EQ(n, kPosts);
    EXPECT_EQ(in_flight.load(), 0);
}

// Work that the GS thread posts to itself, and work a worker posts while the GS is closed, still runs.
TEST_F(Mtgs, WorkPostedByWorkOrWhileClosedRunsOnTheGsThread) {
    std::thread::id outer, inner;
    MTGS::RunOnGSThread([&] {
        outer = std::this_thread::get_id();
        MTGS::RunOnGSThread([&] { inner = std::this_thread::get_id(); });
    });
    MTGS::WaitGS(false);
    EXPECT_NE(outer, std::thread::id());
    EXPECT_EQ(inner, outer);

    MTGS::CloseGS();
    bool ran = false;
    std::thread([&] { MTGS::RunOnGSThread([&] { ran = true; }); }).join();
    ASSERT_TRUE(MTGS::StartThread());
    MTGS::WaitGS(false);
    EXPECT_TRUE(ran);
}

} // namespace
