// The EE core's save-state sections through the stream: a machine's timers, SIF, scratchpad DMA, Deci2
// state, DVE and register image saved and loaded into a fresh machine; an IPU command saved while stalled
// and finished after the load; the blocks' order; a text whose length runs past the bytes left, a damaged
// tag or IPU block, a short state and a state of the other memory size refused.
#include "ee_core_fixture.h"

#include "core/ee/counters/Counters.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/freeze/EeFreeze.h"
#include "core/ee/freeze/EeFreezeStream.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/ipu/Ipu.h"
#include "core/ee/ipu/IpuDma.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"

#include <cstring>

namespace {
using namespace ee_test;

class EeFreeze : public EeCore {};

EeFreezeStream save_all() {
    EeFreezeStream s = EeFreezeStream::ForSaving();
    EXPECT_TRUE(EeFreezeSubsystems(s));
    EXPECT_TRUE(EeFreezeDeci2(s));
    EXPECT_TRUE(EeFreezeMemory(s, nullptr));
    EXPECT_TRUE(EeFreezeHwRegisters(s));
    return s;
}

TEST_F(EeFreeze, AMachinesSectionsComeBackInAFreshMachine) {
    VtlbWrite32(0x10000020, 0x1234); // timer 0's compare
    sif0.fifo.size = 5;
    sif0.fifo.writePos = 5;
    eeDeci2.deci2Address = 0x4000;
    std::strcpy(reinterpret_cast<char*>(eeDeci2.deci2Buffer), "hello");
    DveWrite16(0x1A000010, 0x55);
    VtlbWrite32(0x10003100, 0xCAFE);
    EeSyscallObserverSetOsdFlags(false, true);
    const EeFreezeStream saved = save_all();

    ASSERT_TRUE(EeMachineReset(false));
    EXPECT_EQ(VtlbRead32(0x10003100), 0u);
    EeFreezeStream s = EeFreezeStream::ForLoading(saved.Bytes());
    ASSERT_TRUE(EeFreezeSubsystems(s));
    ASSERT_TRUE(EeFreezeDeci2(s));
    std::string error;
    ASSERT_TRUE(EeFreezeMemory(s, &error)) << error;
    ASSERT_TRUE(EeFreezeHwRegisters(s));
    EXPECT_EQ(s.Position(), saved.Bytes().size());
    EXPECT_EQ(counters[0].target & 0xFFFF, 0x1234u);
    EXPECT_EQ(sif0.fifo.size, 5);
    EXPECT_EQ(eeDeci2.deci2Address, 0x4000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(eeDeci2.deci2Buffer), "hello");
    EXPECT_EQ(VtlbRead32(0x10003100), 0xCAFEu);
    bool osd[2];
    EeSyscallObserverOsdFlags(&osd[0], &osd[1]);
    EXPECT_FALSE(osd[0]);
    EXPECT_TRUE(osd[1]);
}

TEST_F(EeFreeze, ATextLongerThanTheBytesLeftFailsTheState) {
    const u32 length = 0x7FFFFFFF;
    std::vector<u8> bytes(4 + 8);
    std::memcpy(bytes.data(), &length, 4);
    EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
    std::string text = "kept";
    EXPECT_FALSE(s.FreezeText(text));
    EXPECT_TRUE(s.Failed());
    EXPECT_TRUE(text.empty());
    u32 word = 1;
    EXPECT_FALSE(s.FreezeMem(&word, 4)) << "a failed state fails every later freeze";
    EXPECT_EQ(word, 0u);
}

TEST_F(EeFreeze, ADamagedTagIsRefused) {
    EeFreezeStream saved = save_all();
    std::vector<u8> bytes = saved.Bytes();
    // The "SIFdma" tag follows the counters' block and its own length.
    const size_t tag = kCountersFreezeSize + 4;
    ASSERT_EQ(std::memcmp(bytes.data() + tag, "SIFdma", 6), 0);
    bytes[tag + 5] = 'b';
    sif0.fifo.size = 9;
    EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
    EXPECT_FALSE(EeFreezeSubsystems(s));
    EXPECT_EQ(sif0.fifo.size, 9) << "the SIF was not loaded";
}

TEST_F(EeFreeze, AStateOfTheOtherMemorySizeIsRefusedWithItsMessage) {
    EeFreezeStream saved = EeFreezeStream::ForSaving();
    ASSERT_TRUE(EeFreezeMemory(saved, nullptr));
    ASSERT_TRUE(EeMachineReset(true));
    EeFreezeStream s = EeFreezeStream::ForLoading(saved.Bytes());
    std::string error;
    EXPECT_FALSE(EeFreezeMemory(s, &error));
    EXPECT_EQ(error, "Memory size mismatch, save state requires 32MB, but VM currently has 128MB.");
    ASSERT_TRUE(EeMachineReset(false));
}

// The IPU worker's event runs at once, as the event slot does once its delay has passed.
class EeFreezeIpu : public EeFreeze {
protected:
    void SetUp() override {
        EeFreeze::SetUp();
        IpuHooks h;
        h.schedule_worker = [](u32) { IpuWorker(); };
        IpuSetHooks(h);
        IpuReset();
    }
    void TearDown() override {
        IpuSetHooks({});
        IpuReset();
        EeFreeze::TearDown();
    }
    // Feeds the input up to `end` as the FIFO takes it and drains the output up to `out_limit` bytes,
    // resuming the worker as a channel would, until neither side moves.
    static void run(const std::vector<u8>& input, size_t& at, size_t end, std::vector<u8>& out, size_t out_limit) {
        for (bool moved = true; moved;) {
            moved = false;
            for (; at < end && IpuInFifoCount() < kIpuFifoQuadwords; at += 16, moved = true)
                IpuInFifoWriteSingle(input.data() + at);
            u8 q[16];
            while (out.size() < out_limit && IpuOutFifoReadSingle(q)) {
                out.insert(out.end(), q, q + 16);
                moved = true;
            }
            IpuWorker();
        }
    }
};

std::vector<u8> csc_input() {
    std::vector<u8> input(2 * sizeof(IpuMacroblock8));
    u32 seed = 7;
    for (u8& b : input) b = static_cast<u8>((seed = seed * 1664525u + 1013904223u) >> 24);
    return input;
}

constexpr u32 kCscTwoRgb16 = 0x7C000002; // CSC, RGB16 with dither, two macroblocks

TEST_F(EeFreezeIpu, ACommandStalledOnBothSidesFinishesAfterTheLoad) {
    const std::vector<u8> input = csc_input();
    std::vector<u8> expected;
    size_t at = 0;
    IpuWrite32(0x00, kCscTwoRgb16);
    run(input, at, input.size(), expected, SIZE_MAX);
    ASSERT_FALSE(IpuBusy());
    ASSERT_EQ(expected.size(), 2 * sizeof(IpuRgb16));

    // Stopped inside the first macroblock's output with the FIFO full and part of the second's input queued.
    IpuReset();
    std::vector<u8> out;
    at = 0;
    IpuWrite32(0x00, kCscTwoRgb16);
    run(input, at, input.size(), out, 3 * 16);
    ASSERT_TRUE(IpuBusy());
    ASSERT_TRUE(IpuStalls().output_wait);
    ASSERT_EQ(IpuOutFifoCount(), kIpuFifoQuadwords);
    ASSERT_GT(IpuInFifoCount(), 0u);
    const EeFreezeStream saved = save_all();

    IpuReset();
    ASSERT_FALSE(IpuBusy());
    EeFreezeStream s = EeFreezeStream::ForLoading(saved.Bytes());
    ASSERT_TRUE(EeFreezeSubsystems(s));
    EXPECT_TRUE(IpuBusy());
    run(input, at, input.size(), out, SIZE_MAX);
    EXPECT_FALSE(IpuBusy());
    EXPECT_EQ(out, expected);
}

// The tag at a position of the saved bytes: its length, then its letters.
std::string tag_at(const std::vector<u8>& bytes, size_t at) {
    u32 length = 0;
    if (at + 4 > bytes.size()) return {};
    std::memcpy(&length, bytes.data() + at, 4);
    if (length > bytes.size() - at - 4) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data() + at + 4), length);
}

constexpr size_t kSifTag = kCountersFreezeSize, kIpuTag = kSifTag + 4 + 6 + kSifFreezeSize,
                 kIpuBlock = kIpuTag + 4 + 3, kIpuDmaTag = kIpuBlock + kIpuFreezeSize,
                 kSprTag = kIpuDmaTag + 4 + 6 + kIpuDmaFreezeSize;

TEST_F(EeFreezeIpu, TheSubsystemBlocksComeInTheirOrder) {
    const EeFreezeStream saved = save_all();
    const std::vector<u8>& b = saved.Bytes();
    EXPECT_EQ(tag_at(b, kSifTag), "SIFdma");
    EXPECT_EQ(tag_at(b, kIpuTag), "IPU");
    EXPECT_EQ(tag_at(b, kIpuDmaTag), "IPUdma");
    EXPECT_EQ(tag_at(b, kSprTag), "SPRdma");
}

TEST_F(EeFreezeIpu, ADamagedOrShortIpuBlockIsRefused) {
    const std::vector<u8> input = csc_input();
    size_t at = 0;
    std::vector<u8> out;
    IpuWrite32(0x00, kCscTwoRgb16);
    run(input, at, 5 * 16, out, 0);
    const EeFreezeStream saved = save_all();
    // Offsets inside the IPU block, and one in the IPUdma block.
    constexpr size_t kBitReader = 288, kCommand = kBitReader + 48 + 32 + 4 + 4 + 3028, kStalls = kCommand + 32;
    // Offsets in the saved bytes, with the width written there.
    struct Damage {
        const char* what;
        size_t offset, width;
        u32 value;
    };
    const Damage damages[] = {
        {"input read position", kIpuBlock + 128, 4, 8},
        {"input count", kIpuBlock + 136, 4, 9},
        {"input count against the positions", kIpuBlock + 136, 4, 2},
        {"output write position", kIpuBlock + 144 + 132, 4, 12},
        {"bit reader's loaded quadwords", kIpuBlock + kBitReader + 36, 4, 3},
        {"bit pointer", kIpuBlock + kBitReader + 32, 4, 256},
        {"output position of a macroblock", kIpuBlock + kCommand + 8, 4, 65},
        {"stall flag", kIpuBlock + kStalls + 2, 1, 2},
        {"IPU DMA status", kIpuDmaTag + 4 + 6, 1, 2},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<u8> bytes = saved.Bytes();
        std::memcpy(bytes.data() + d.offset, &d.value, d.width);
        IpuReset();
        const IpuDmaStatus dma = IpuDmaState();
        EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
        EXPECT_FALSE(EeFreezeSubsystems(s));
        if (d.offset < kIpuDmaTag) {
            EXPECT_FALSE(IpuBusy()) << "the IPU was not loaded";
        }
        EXPECT_EQ(IpuDmaState().in_progress, dma.in_progress);
        EXPECT_EQ(IpuDmaState().dma_finished, dma.dma_finished);
    }
    // A state that ends inside the IPU block.
    std::vector<u8> bytes = saved.Bytes();
    bytes.resize(kIpuBlock + 100);
    IpuReset();
    EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
    EXPECT_FALSE(EeFreezeSubsystems(s));
    EXPECT_FALSE(IpuBusy());
    EXPECT_EQ(IpuInFifoCount(), 0u);
    // The undamaged state loads.
    EeFreezeStream whole = EeFreezeStream::ForLoading(saved.Bytes());
    EXPECT_TRUE(EeFreezeSubsystems(whole));
    EXPECT_TRUE(IpuBusy());
}

} // namespace
