/*
 * Feeds hand-built GIF packets to a Gif::GifUnit and checks the results in GS memory, the
 * privileged register page, the interrupt count and the unit's own status. The fixture links a
 * fresh unit with the GS registers in both directions and starts a GS thread on it, which TearDown
 * shuts down again. Transfers are made on the test's thread, so a value owned by the GS thread is
 * fetched with RunOnGSThread and read only after WaitGS. The register page, the interrupt counter,
 * the log list and the fake VIF are static, so they must be cleared before a test relies on them.
 */
#include "core/Gif/GifUnit.h"

#include "tests/core/core_test_machine.h"

#include "GS/GS/GS.h"
#include "common/Console.h"
#include "core/MTGS/MTGS.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using namespace gs_test;

int g_irqs = 0;

// The log lines written, from any thread, while one lives.
struct Lines {
    // Guards kept, since the callback may append from the GS thread while a test searches the
    // list.
    static inline std::mutex lock;
    static inline std::vector<std::string> kept;
    // The callback captures nothing and works on the statics, so only one Lines may live at a
    // time: a second would clear the first one's list, and whichever died first would switch the
    // callback off for both.
    Lines() {
        std::lock_guard hold(lock);
        kept.clear();
        SetHostLogCallback(LogLevel::Trace, [](LogLevel, LogColour, std::string_view text) {
            std::lock_guard hold(lock);
            kept.emplace_back(text);
        });
    }
    ~Lines() { SetHostLogCallback(LogLevel::None, nullptr); }
    // Matches a whole line exactly; a message with a prefix or a trailing newline would not be
    // found.
    bool has(const char* text) const {
        std::lock_guard hold(lock);
        return std::find(kept.begin(), kept.end(), text) != kept.end();
    }
};

struct GifUnitTest : ::testing::Test {
    Gif::GifUnit unit;
    void SetUp() override {
        g_irqs = 0;
        // The page is static memory, so status bits and signal values left by an earlier test
        // would otherwise show up in this one.
        std::memset(GSPrivRegs::Page(), 0, 8192);
        Gif::Machine gm;
        // The unit and the register page both count into g_irqs, so a test sees the total
        // whichever side raised the interrupt.
        gm.raise_gs_interrupt = [] { ++g_irqs; };
        unit.SetMachine(gm);
        GSPrivRegs::Machine pm;
        pm.raise_gs_interrupt = [] { ++g_irqs; };
        // The registers are given the address of the fixture's own signal state. It has to be set
        // again for each test, because gtest builds a new fixture, and with it a new unit, every
        // time.
        pm.signal = &unit.Signal();
        // The gif_execute hook captures nothing, so it finds the unit through this static. Only
        // the initialisation of a static happens once, hence the separate assignment that repoints
        // it at each test's unit.
        static Gif::GifUnit* current;
        current = &unit;
        pm.gif_execute = [] { current->Execute(false); };
        GSPrivRegs::SetMachine(pm);
        ASSERT_TRUE(core_test::start_gs_thread(unit));
    }
    void TearDown() override { MTGS::ShutdownThread(); }
    u32 pixel(u32 x, u32 y, u32 bp) { return core_test::gs_pixel(x, y, bp); }
    // Reads 64 bits at a byte offset into the page. Offset 0x1080 holds two values: the SIGNAL id
    // in the low 32 bits and the LABEL id in the high 32.
    u64 priv(u32 offset) {
        u64 v;
        std::memcpy(&v, GSPrivRegs::Page() + offset, 8);
        return v;
    }
};

// The packet is 22 quadwords, or 352 bytes, so the cut falls at 176 bytes: five of the 16 image
// quadwords are already in the first part. Pixel (0,0) is among them, yet it must still read 0,
// because the unit holds a packet back from the GS until its end has arrived.
TEST_F(GifUnitTest, APacketSplitAcrossTransfersReachesTheGsWhenWhole) {
    const std::vector<u8> px = pattern(8 * 8 * 4, 5);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 8, 8, px);
    // The words of g.w are 64 bits wide, so quadword n starts at index 2 * n.
    g.w[2 * 5] |= 1ull << 15; // EOP on the IMAGE tag (the sixth quadword)
    // Rounded down to a multiple of 16, as the GIF takes whole quadwords.
    const u32 half = (g.size() / 2) & ~15u;
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), half), half);
    EXPECT_EQ(unit.APath(), 3u); // inside its packet, PATH3 keeps the bus
    EXPECT_EQ(pixel(0, 0, 0), 0u);
    unit.TransferPacketData(Gif::kPath3Dma, g.data() + half, g.size() - half);
    EXPECT_EQ(unit.APath(), 0u);
    // The top byte is widened before its shift: a u8 promotes to a signed int, and a value of 0x80
    // or more shifted by 24 would run into the sign bit.
    EXPECT_EQ(pixel(0, 0, 0), px[0] | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
    EXPECT_EQ(unit.Path(2).InFlight().load(), 0);
}

// The upper half of each SIGNAL or LABEL value is a mask of the bits to change, the lower half the
// new bits. The first SIGNAL stores 0x11 and sets CSR bit 0; the second finds that bit set, is
// queued and stops the unit before the LABEL.
TEST_F(GifUnitTest, ASecondSignalWaitsUntilCsrSignalIsWritten) {
    gif_test::Gif g;
    g.regs({{0x60, 0xFFFFFFFF00000011ull}, {0x60, 0xFFFFFFFF00000022ull}, {0x62, 0x0000FFFF00000077ull}});
    unit.TransferPacketData(Gif::kPath2Direct, g.data(), g.size());
    EXPECT_EQ(priv(0x1080) & 0xFFFFFFFF, 0x11u);
    EXPECT_EQ(priv(0x1000) & 1, 1u);
    EXPECT_TRUE(unit.Signal().queued);
    EXPECT_EQ(priv(0x1080) >> 32, 0u); // LABEL not reached yet
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath2Direct, g.data(), 16), 0u); // the unit is stopped
    // Writing 1 to CSR clears the SIGNAL bit. That lets the queued 0x22 through, and the
    // gif_execute hook from SetUp then runs the rest of the packet, so the LABEL arrives without
    // another transfer.
    GSPrivRegs::Write32(0x12001000, 1);
    EXPECT_EQ(priv(0x1080) & 0xFFFFFFFF, 0x22u);
    EXPECT_EQ(priv(0x1080) >> 32, 0x77u);
    EXPECT_EQ(g_irqs, 2);
}

// CSR bit 1 is the FINISH flag. The second CheckFinish must find nothing pending, or one FINISH
// would interrupt twice.
TEST_F(GifUnitTest, FinishRaisesTheInterruptOnceWhenTheUnitIsIdle) {
    gif_test::Gif g;
    g.regs({{0x61, 0}});
    unit.TransferPacketData(Gif::kPath2Direct, g.data(), g.size());
    EXPECT_EQ(priv(0x1000) & 2, 2u);
    EXPECT_EQ(g_irqs, 1);
    unit.CheckFinish();
    EXPECT_EQ(g_irqs, 1);
}

// Offers the same packet three times. Under M3R it is refused without a trace, under PSE it is
// refused but PATH3 is marked as queued, and with the status cleared it is taken whole.
TEST_F(GifUnitTest, MaskedPath3AndDownloadSizes) {
    unit.SetStat(Gif::M3R);
    gif_test::Gif g;
    g.regs({{0x50, bitbltbuf(0, 1, PSMCT16, 0, 0, 0)}, {0x52, trxreg(16, 4)}, {0x53, 1}});
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), 0u);
    EXPECT_EQ(unit.Stat() & Gif::P3Q, 0u); // masked between packets: not even queued
    unit.SetStat(Gif::PSE);
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), 0u);
    EXPECT_EQ(unit.Stat() & Gif::P3Q, Gif::P3Q);
    unit.SetStat(0);
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), g.size());
    // The transfer direction of 1 starts a download of 16 x 4 pixels at 16 bits each: 1024 bits,
    // or 8 quadwords.
    EXPECT_EQ(unit.DownloadQwc(), 16u * 16 * 4 / 128);
}

// An 8x8 C_32 upload whose IMAGE tag ends the packet; the tag is quadword 5, the image data quadwords 6-21.
gif_test::Gif image_packet(const std::vector<u8>& px, u32 bp) {
    gif_test::Gif g = upload(bp, 1, PSMCT32, 0, 0, 8, 8, px);
    g.w[2 * 5] |= 1ull << 15;
    return g;
}

// Builds pixel i from its four little-endian bytes, in the form that pixel() returns it.
u32 word_of(const std::vector<u8>& px, size_t i) {
    return px[4 * i] | px[4 * i + 1] << 8 | px[4 * i + 2] << 16 | u32(px[4 * i + 3]) << 24;
}

// The first slice carries six image quadwords, which is 96 bytes or 24 pixels. Pixels 23 and 24
// therefore lie on either side of the cut, and checking both shows that nothing was lost or
// repeated where PATH1 came in.
TEST_F(GifUnitTest, AnInterruptedImageLetsPath1InAndThenCompletes) {
    const std::vector<u8> px = pattern(8 * 8 * 4, 11);
    const gif_test::Gif g = image_packet(px, 0);
    unit.SetStat(Gif::IMT);
    const u32 first = 12 * 16; // registers, the IMAGE tag and 6 of its 16 quadwords
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), first), first);
    EXPECT_EQ(unit.APath(), 3u);
    gif_test::Gif p1;
    p1.regs({{0x45, 1}});
    unit.TransferPacketData(Gif::kPath1Inject, p1.data(), p1.size());
    u64 dthe = 0;
    // The lambda writes to a local by reference, so the WaitGS after it is needed both to have the
    // value and to keep the local alive until the GS thread is done with it.
    MTGS::RunOnGSThread([&] { dthe = g_gs_renderer->m_env.DTHE; });
    MTGS::WaitGS(false);
    EXPECT_EQ(dthe, 1u) << "PATH1 ran between the image's slices";
    EXPECT_EQ(unit.APath(), 3u) << "the image takes the bus back";
    unit.TransferPacketData(Gif::kPath3Dma, g.data() + first, g.size() - first);
    EXPECT_EQ(unit.APath(), 0u);
    for (u32 i : {0u, 23u, 24u, 63u}) EXPECT_EQ(pixel(i % 8, i / 8, 0), word_of(px, i)) << i;
    EXPECT_EQ(unit.Path(2).InFlight().load(), 0);
}

// Same cut as in the test above but with IMT clear, so PATH1 can only queue until the image ends.
TEST_F(GifUnitTest, WithoutImtAnImageKeepsTheBus) {
    const std::vector<u8> px = pattern(8 * 8 * 4, 12);
    const gif_test::Gif g = image_packet(px, 0);
    unit.TransferPacketData(Gif::kPath3Dma, g.data(), 12 * 16);
    gif_test::Gif p1;
    p1.regs({{0x45, 1}});
    unit.TransferPacketData(Gif::kPath1Inject, p1.data(), p1.size());
    EXPECT_EQ(unit.Stat() & Gif::P1Q, Gif::P1Q);
    // Starts at 1, so that reading 0 below proves the GS thread really fetched the register.
    u64 dthe = 1;
    MTGS::RunOnGSThread([&] { dthe = g_gs_renderer->m_env.DTHE; });
    MTGS::WaitGS(false);
    EXPECT_EQ(dthe, 0u);
    unit.TransferPacketData(Gif::kPath3Dma, g.data() + 12 * 16, g.size() - 12 * 16);
    MTGS::RunOnGSThread([&] { dthe = g_gs_renderer->m_env.DTHE; });
    MTGS::WaitGS(false);
    EXPECT_EQ(dthe, 1u) << "PATH1 follows once the image is done";
    EXPECT_EQ(pixel(7, 7, 0), word_of(px, 63));
}

// One buffer holds a LABEL, a SIGNAL and then an image upload. Walking it leaves the two ids in
// atomics and the packet in the MTGS queue, with neither CSR nor GS memory touched.
TEST_F(GifUnitTest, Vu1ThreadPacketsReachTheGsThroughItsQueue) {
    unit.SetVu1ThreadMode(true);
    const std::vector<u8> px = pattern(8 * 8 * 4, 13);
    gif_test::Gif g;
    g.regs({{0x62, 0x0000FFFF00001234ull}, {0x60, 0xFFFFFFFF00000055ull}}, false);
    const gif_test::Gif img = image_packet(px, 0);
    g.w.insert(g.w.end(), img.w.begin(), img.w.end());
    // The VU1 thread walks the packet: its SIGNAL and LABEL wait in the twin's record.
    unit.TransferPacketData(Gif::kPath1Inject, g.data(), g.size());
    Gif::Vu1ThreadRegs& r = unit.Vu1Regs();
    EXPECT_TRUE(r.signal_pending.load());
    EXPECT_EQ(r.signal.load(), 0xFFFFFFFF00000055ull);
    EXPECT_TRUE(r.label_pending.load());
    EXPECT_EQ(r.label.load(), 0x0000FFFF00001234ull);
    EXPECT_EQ(priv(0x1000) & 1, 0u) << "CSR is the CPU thread's";
    EXPECT_EQ(MTGS::VU1QueueSize(), 1u);
    EXPECT_EQ(pixel(0, 0, 0), 0u);
    // The CPU thread's unit gives PATH1 the bus for it.
    unit.TransferPacketData(Gif::kPath1Vu1Packet, nullptr, 0);
    EXPECT_EQ(unit.Vu1PacketCount(), 1u);
    EXPECT_EQ(pixel(7, 7, 0), word_of(px, 63));
    EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
    EXPECT_EQ(unit.Path(0).InFlight().load(), 0);
    EXPECT_EQ(unit.APath(), 0u);
}

// A program start in VU1-thread mode with the bus free takes PATH1 at once and leaves the unit as the
// arbitration does: OPH clear, a pending FINISH raised. Behind another path's packet, or a SIGNAL waiting
// for its answer, it waits for the bus.
TEST_F(GifUnitTest, AVu1ThreadProgramStartTakesTheBusOnlyWhenItIsFree) {
    unit.SetVu1ThreadMode(true);
    gif_test::Gif half;
    half.regs({{0x7F, 0}});
    // Two words are one quadword. The remaining quadword of the same packet is sent further down
    // to close it.
    half.w.resize(2); // the tag and nothing more: PATH2 stays inside its packet
    const struct Case {
        const char* name;
        bool path2_open, signal_queued, takes_bus;
    } cases[] = {
        {"bus free", false, false, true},
        {"path 2 inside a packet", true, false, false},
        {"a SIGNAL waits", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_irqs = 0;
        // Both waiting cases expect the FINISH bit to be clear, so the one raised by the "bus
        // free" case must not linger.
        std::memset(GSPrivRegs::Page(), 0, 8192);
        unit.Reset();
        unit.SetVu1ThreadMode(true);
        if (c.path2_open) unit.TransferPacketData(Gif::kPath2Direct, half.data(), half.size());
        unit.Signal().queued = c.signal_queued;
        unit.Signal().finish_pending = 1;
        unit.SetStat(unit.Stat() | Gif::OPH);
        // The entry must be in the queue before the unit is told of it. It is empty, standing for
        // a start that has drawn nothing yet.
        ASSERT_TRUE(MTGS::QueueVU1Packet(0, 0, 0));
        unit.TransferPacketData(Gif::kPath1Vu1Packet, nullptr, 0);
        EXPECT_EQ(unit.Vu1PacketCount(), 1u);
        EXPECT_EQ(unit.Path(0).HasData(), !c.takes_bus);
        if (c.takes_bus) {
            EXPECT_EQ(unit.APath(), 0u);
            EXPECT_EQ(unit.Stat() & Gif::OPH, 0u);
            EXPECT_EQ(priv(0x1000) & 2, 2u);
            EXPECT_EQ(g_irqs, 1);
        } else {
            EXPECT_EQ(priv(0x1000) & 2, 0u);
            // The bus comes free: the start takes it.
            unit.Signal().queued = false;
            // Finishing PATH2's packet makes the unit arbitrate again by itself. Clearing the
            // queued flag by hand does not, so the other case has to call Execute.
            if (c.path2_open) {
                const gif_test::Gif rest = [&] {
                    gif_test::Gif g;
                    g.regs({{0x7F, 0}});
                    g.w.erase(g.w.begin(), g.w.begin() + 2);
                    return g;
                }();
                unit.TransferPacketData(Gif::kPath2Direct, rest.data(), rest.size());
            } else {
                unit.Execute(false);
            }
            EXPECT_FALSE(unit.Path(0).HasData());
            EXPECT_EQ(unit.APath(), 0u);
            EXPECT_EQ(priv(0x1000) & 2, 2u);
        }
        // The GS thread takes entries off the queue, so its size settles only after a wait.
        MTGS::WaitGS(false);
        EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
    }
}

// Stands in for both VIFs. The unit gets pointers to stat and changes it in place; being static,
// the words outlive any unit that still holds them.
struct FakeVif {
    static inline u32 stat[2] = {};
    static inline std::vector<std::vector<u8>> seen[2];
    static inline bool waits = false;
    static Gif::VifHooks hooks() {
        Gif::VifHooks h;
        h.stat[0] = &stat[0];
        h.stat[1] = &stat[1];
        h.stalled = [](int) { return false; };
        h.partial_command = [](int) { return false; };
        h.command = [](int vif, const u8* qw) {
            // Keeps a copy of the quadword, as the pointer need not stay valid after the call.
            seen[vif].emplace_back(qw, qw + 16);
            return waits;
        };
        return h;
    }
};

TEST_F(GifUnitTest, VifFifoAccessors) {
    Gif::Machine gm;
    gm.vif = FakeVif::hooks();
    unit.SetMachine(gm);
    FakeVif::stat[0] = FakeVif::stat[1] = 0;
    FakeVif::seen[0].clear();
    FakeVif::seen[1].clear();
    // A GS download of 8x1 C_32 pixels: two quadwords through VIF1's FIFO.
    const std::vector<u8> px = pattern(8 * 8 * 4, 14);
    const gif_test::Gif up = image_packet(px, 0);
    unit.TransferPacketData(Gif::kPath2Direct, up.data(), up.size());
    gif_test::Gif dl;
    // Eight pixels of 32 bits are 256 bits, hence the two quadwords expected below.
    dl.regs({{0x50, bitbltbuf(0, 1, PSMCT32, 0, 0, 0)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(8, 1)}, {0x53, 1}});
    unit.TransferPacketData(Gif::kPath2Direct, dl.data(), dl.size());
    ASSERT_EQ(unit.DownloadQwc(), 2u);
    // Bits 24-28 are the count of quadwords in the FIFO, set to 2 by hand to match the download;
    // each read must lower it by one.
    FakeVif::stat[1] = 1u << 23 | 2u << 24;
    u8 a[16], b[16];
    EXPECT_EQ(unit.ReadFIFO_VIF1(a), 1u);
    EXPECT_EQ((FakeVif::stat[1] >> 24) & 0x1F, 1u);
    EXPECT_EQ(unit.ReadFIFO_VIF1(b), 1u);
    EXPECT_EQ((FakeVif::stat[1] >> 24) & 0x1F, 0u);
    EXPECT_TRUE(std::equal(a, a + 16, px.begin()));
    EXPECT_TRUE(std::equal(b, b + 16, px.begin() + 16));
    // EE writes reach the VIFs' command processors; a waiting command shows in VPS.
    const u8 qw[16] = {1, 2, 3};
    FakeVif::waits = true;
    unit.WriteFIFO_VIF0(qw);
    EXPECT_EQ(FakeVif::stat[0] & 3, 1u);
    FakeVif::waits = false;
    FakeVif::stat[1] = 1u << 3; // waiting for the GIF
    // Puts PATH2 on the bus as if a transfer were under way, so the checks can tell that the write
    // to VIF1 released it.
    unit.SetStat(2u << Gif::APATH_SHIFT | Gif::OPH);
    unit.WriteFIFO_VIF1(qw);
    EXPECT_EQ(FakeVif::stat[1], 0u) << "VPS idle, no longer waiting for the GIF";
    EXPECT_EQ(unit.APath(), 0u);
    EXPECT_EQ(unit.Stat() & Gif::OPH, 0u);
    EXPECT_EQ(FakeVif::seen[0].size(), 1u);
    EXPECT_EQ(FakeVif::seen[1].size(), 1u);
}

TEST_F(GifUnitTest, AFrozenUnitResumesAHalfReceivedPacket) {
    const std::vector<u8> px = pattern(8 * 8 * 4, 15);
    const gif_test::Gif g = image_packet(px, 64);
    const u32 first = 12 * 16;
    unit.TransferPacketData(Gif::kPath3Dma, g.data(), first);
    // Lets the GS thread finish what it was given, so the section is not taken while that work is
    // still going on.
    MTGS::WaitGS(true);
    const std::vector<u8> section = unit.Freeze();
    // A damaged section changes nothing.
    std::vector<u8> bad = section;
    bad.resize(bad.size() - 1);
    EXPECT_FALSE(unit.Defrost(bad));
    bad = section;
    // The terms add up the sizes of the fields in front, giving byte 56; 9 is a value that Defrost
    // refuses for a path state.
    bad[1 + 4 + 12 + 2 + 4 + 4 + 24 + 4 + 1] = 9; // PATH1's state
    EXPECT_FALSE(unit.Defrost(bad));
    EXPECT_EQ(unit.APath(), 3u);
    // Wipes the half-received packet, so that what resumes below can only have come from the
    // section.
    unit.Reset();
    ASSERT_TRUE(unit.Defrost(section));
    EXPECT_EQ(unit.APath(), 3u);
    unit.TransferPacketData(Gif::kPath3Dma, g.data() + first, g.size() - first);
    EXPECT_EQ(unit.APath(), 0u);
    EXPECT_EQ(pixel(7, 7, 64), word_of(px, 63));
    EXPECT_EQ(unit.Freeze(), unit.Freeze());
}

TEST_F(GifUnitTest, TheVu1ThreadsMessagesNameIt) {
    struct Case {
        u8 reg;
        const char* message;
    } cases[] = {{0x60, "GIF Handler VU1 thread - Double SIGNAL Not Handled"},
                 {0x61, "GIF Handler VU1 thread - Double FINISH Not Handled"}};
    for (const Case& c : cases) {
        // Both flags are cleared so that the first call finds none pending and stays silent; it
        // sets the flag, and the second call then has something to complain about.
        unit.Vu1Regs().signal_pending = false;
        unit.Vu1Regs().finish_pending = false;
        u8 qw[16] = {};
        // In an A+D quadword the register number is in the byte at offset 8, above the 64 bits of
        // data.
        qw[8] = c.reg;
        Lines log;
        unit.HandleADVu1(qw);
        EXPECT_FALSE(log.has(c.message));
        unit.HandleADVu1(qw);
        EXPECT_TRUE(log.has(c.message)) << c.message;
    }

    MTGS::WaitGS(true);
    const std::vector<u8> section = unit.Freeze();
    // The mode is changed after the freeze, so section and unit disagree. Defrost still succeeds
    // and only logs the difference.
    unit.SetVu1ThreadMode(true);
    Lines log;
    ASSERT_TRUE(unit.Defrost(section));
    EXPECT_TRUE(log.has("gifUnit: VU1 thread Mode has switched between save/load state"));
}

} // namespace
