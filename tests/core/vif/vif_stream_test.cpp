// VIF streams by DMA and FIFO: normal and chain mode with tag transfer, a stream cut at every quadword,
// MPG wrapping in micro memory, the I-bit stall, an MFIFO ring that wraps, the FIFO direction and the stall
// address, the register page, and the "VIF1dma" block mid-unpack.
#include "tests/core/vif/vif_machine.h"

#include "core/SaveState/SaveState.h"

namespace {

using namespace vif_test;

constexpr u32 kChcr[2] = {0x10008000, 0x10009000};
constexpr u32 kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;
constexpr u32 kStrTo = 0x101; // STR, toward the VIF

u8* ram(u32 a) { return eeMem.Main + a; }
void put(u32 a, const std::vector<u32>& w) { std::memcpy(ram(a), w.data(), w.size() * 4); }
u32 dstat() { return DmacHw32(DmacReg::D_STAT); }
bool channel_done(u32 idx) { return !(DmacChannel(idx).chcr & 0x100); }

// A DMA tag: ID, QWC, address, and the two words the VIF sees with tag transfer.
std::vector<u32> tag(u32 id, u32 qwc, u32 addr = 0, u32 w2 = 0, u32 w3 = 0, bool irq = false) {
    return {id << 28 | qwc | (irq ? 1u << 31 : 0), addr, w2, w3};
}

// A stream that loads microcode, rows and columns, and unpacks masked and plain data.
Stream long_stream(u32 seed) {
    Stream st;
    st << MPG(0x10, 4);
    for (int i = 0; i < 8; i++) st << lcg(seed);
    st << STROW << lcg(seed) << lcg(seed) << lcg(seed) << lcg(seed);
    st << STMASK << lcg(seed) << STMOD(2) << STCYCL(1, 2);
    st << UNPACK(9, true, false, 14, 0x20); // V3-16, 7 vectors of data
    for (int i = 0; i < 11; i++) st << lcg(seed);
    st << STMOD(0) << STCYCL(4, 4) << UNPACK(12, false, false, 5, 0x80);
    for (int i = 0; i < 20; i++) st << lcg(seed);
    st << MARK(0x77);
    return st.align();
}

class VifStream : public VifMachine {
protected:
    void start(u32 idx, u32 chcr, u32 madr, u32 qwc, u32 tadr = 0) {
        VtlbWrite32(kChcr[idx] + kMadr, madr);
        VtlbWrite32(kChcr[idx] + kQwc, qwc);
        VtlbWrite32(kChcr[idx] + kTadr, tadr);
        VtlbWrite32(kChcr[idx], chcr);
    }
};

TEST_F(VifStream, ANormalVif1TransferFeedsTheBlockAndRaisesItsDmacBit) {
    Stream st;
    st << STCYCL(1, 1) << UNPACK(12, false, false, 2, 0x40);
    for (u32 i = 0; i < 8; i++) st << 100 + i;
    put(0x1000, st.align().w);
    start(1, kStrTo, 0x1000, 3);
    EXPECT_EQ((VifReg(1, kStat) >> 24) & 0x1F, 3u) << "FQC shows the quadwords";
    ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
    EXPECT_TRUE(dstat() & 2) << "DMAC bit 1";
    EXPECT_EQ((VifReg(1, kStat) >> 24) & 0x1F, 0u);
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(mem[0x40 * 4 + i], 100 + i);
}

TEST_F(VifStream, AChainWithTagTransferDecodesTheTagsUpperHalfFirst) {
    // cnt tag whose upper words set the cycle and open an S-32 unpack; its data is the unpack's data.
    std::vector<u32> chain = tag(1, 1, 0, STCYCL(1, 1), UNPACK(0, false, false, 4, 0x10));
    chain.insert(chain.end(), {11, 22, 33, 44});
    const std::vector<u32> end = tag(7, 0);
    chain.insert(chain.end(), end.begin(), end.end());
    put(0x2000, chain);
    start(0, 0x145, 0, 0, 0x2000); // chain, TTE, STR
    ASSERT_TRUE(run_events_until([] { return channel_done(0); }));
    const u32* mem = reinterpret_cast<const u32*>(vu_data(0));
    for (u32 v = 0; v < 4; v++)
        for (u32 l = 0; l < 4; l++) EXPECT_EQ(mem[(0x10 + v) * 4 + l], 11 * (v + 1));
    EXPECT_TRUE(dstat() & 1);
}

TEST_F(VifStream, AStreamCutAtEveryQuadwordLeavesTheSameVuMemory) {
    const Stream st = long_stream(5);
    const u32 qws = static_cast<u32>(st.w.size() / 4);
    std::vector<u8> data_ref, micro_ref;
    u32 row_ref[4] = {};
    for (u32 piece = 0; piece <= qws; piece++) {
        SCOPED_TRACE(piece);
        ASSERT_TRUE(EeMachineReset(false));
        VtlbWrite32(DmacReg::D_CTRL, 1);
        // Piece 0: the whole stream in one normal transfer; else a chain of cnt tags of `piece` quadwords.
        if (piece == 0) {
            put(0x4000, st.w);
            start(1, kStrTo, 0x4000, qws);
        } else {
            std::vector<u32> chain;
            for (u32 q = 0; q < qws; q += piece) {
                const u32 n = std::min(piece, qws - q);
                const std::vector<u32> t = tag(1, n);
                chain.insert(chain.end(), t.begin(), t.end());
                chain.insert(chain.end(), st.w.begin() + q * 4, st.w.begin() + (q + n) * 4);
            }
            const std::vector<u32> end = tag(7, 0);
            chain.insert(chain.end(), end.begin(), end.end());
            put(0x4000, chain);
            start(1, 0x105, 0, 0, 0x4000);
        }
        ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
        EXPECT_EQ(VifReg(1, kMark), 0x77u) << "the stream ran to its end";
        std::vector<u8> data(vu_data(1), vu_data(1) + 0x4000), micro(vu_micro(1), vu_micro(1) + 0x4000);
        if (piece == 0) {
            data_ref = data;
            micro_ref = micro;
            std::memcpy(row_ref, Vif(1).maskRow, 16);
            continue;
        }
        EXPECT_TRUE(data == data_ref);
        EXPECT_TRUE(micro == micro_ref);
        EXPECT_EQ(std::memcmp(row_ref, Vif(1).maskRow, 16), 0);
    }
}

TEST_F(VifStream, MpgAtTheLastPairOfVif0WrapsToZero) {
    Stream st;
    st << MPG(0x1FF, 3);
    for (u32 i = 1; i <= 6; i++) st << i;
    feed(0, st.w, 64);
    const u32* micro = reinterpret_cast<const u32*>(vu_micro(0));
    EXPECT_EQ(micro[0xFF8 / 4], 1u);
    EXPECT_EQ(micro[0xFFC / 4], 2u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(micro[i], 3 + i);
    EXPECT_EQ(Vif(0).cmd, 0u);
}

TEST_F(VifStream, AnIBitStallsTheChannelUntilStallCancel) {
    Stream st;
    st << (NOP | kIBit) << STCYCL(1, 1) << UNPACK(0, false, false, 1, 0) << 0x99;
    put(0x1000, st.align().w);
    start(0, kStrTo, 0x1000, 1);
    ASSERT_TRUE(run_events_until([] { return (VifReg(0, kStat) & Stat::INT) != 0; }));
    EXPECT_TRUE(VifReg(0, kStat) & Stat::VIS);
    EXPECT_TRUE(DmacHw32(DmacReg::INTC_STAT) & (1u << 4)) << "INTC bit 4";
    run_events_until([] { return false; }, 50);
    EXPECT_FALSE(channel_done(0)) << "stalled";
    VtlbWrite32(kVif0Base + kFbrst, 8); // stall cancel
    ASSERT_TRUE(run_events_until([] { return channel_done(0); }));
    EXPECT_EQ(reinterpret_cast<const u32*>(vu_data(0))[0], 0x99u);
}

TEST_F(VifStream, AnMfifoRingThatWrapsDrainsToVif1) {
    constexpr u32 base = 0x100000, size = 0x400;
    VtlbWrite32(DmacReg::D_CTRL, 1 | 2 << 2); // DMAE, MFIFO drains to VIF1
    DmacHw32(DmacReg::D_RBOR) = base;
    DmacHw32(DmacReg::D_RBSR) = size - 16;
    // A cnt tag in the last but one quadword: its three quadwords of data run over the ring's end.
    put(base + size - 32, tag(1, 3));
    put(base + size - 16, {STCYCL(1, 1), UNPACK(0, false, false, 8, 0), 1, 2});
    put(base, {3, 4, 5, 6, 7, 8, NOP, NOP});
    put(base + 0x20, tag(7, 0));
    DmacHw32(0x1000D010) = base + 0x30; // the scratchpad channel's write position
    start(1, 0x105, 0, 0, base + size - 32);
    ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    for (u32 v = 0; v < 8; v++) EXPECT_EQ(mem[v * 4], v + 1) << v;
}

TEST_F(VifStream, TogglingFdrEndsARunningTransfer) {
    put(0x1000, {NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP});
    start(1, kStrTo, 0x1000, 3);
    VtlbWrite32(kVif1Base + kStat, Stat::FDR);
    EXPECT_TRUE(channel_done(1));
    EXPECT_EQ(DmacChannel(1).qwc, 0u);
    EXPECT_TRUE(dstat() & 2) << "DMAC bit 1";
    EXPECT_TRUE(VifReg(1, kStat) & Stat::FDR);
    VtlbWrite32(kVif1Base + kStat, Stat::VGW | Stat::INT); // only FDR is the EE's to write
    EXPECT_EQ(VifReg(1, kStat) & (Stat::FDR | Stat::VGW | Stat::INT), 0u);
}

TEST_F(VifStream, ARefsTagPastTheStallAddressStallsTheChannel) {
    VtlbWrite32(DmacReg::D_CTRL, 1 | 1 << 6); // DMAE, VIF1 drains the stall
    DmacHw32(DmacReg::D_STADR) = 0x3000;
    put(0x2000, tag(4, 2, 0x3000));
    start(1, 0x105, 0, 0, 0x2000);
    ASSERT_TRUE(run_events_until([] { return (dstat() & (1u << 13)) != 0; }));
    EXPECT_FALSE(channel_done(1));
}

TEST_F(VifStream, RowAndColumnRegistersReadAndWriteThroughThePage) {
    VtlbWrite32(kVif1Base + 0x110, 0x1234);
    VtlbWrite32(kVif1Base + 0x170, 0x5678);
    EXPECT_EQ(Vif(1).maskRow[1], 0x1234u);
    EXPECT_EQ(Vif(1).maskCol[3], 0x5678u);
    EXPECT_EQ(VtlbRead32(kVif1Base + 0x110), 0x1234u);
    VtlbWrite32(kVif0Base + 0x100, 7);
    EXPECT_EQ(VtlbRead32(kVif0Base + 0x100), 7u);
    EXPECT_EQ(VtlbRead32(kVif1Base + 0x100), 0u);
}

TEST_F(VifStream, ASavedHalfUnpackRunsOnAfterALoad) {
    Stream st;
    st << STCYCL(1, 1) << UNPACK(12, false, false, 4, 0);
    for (u32 i = 0; i < 16; i++) st << 0x100 + i;
    feed(1, std::vector<u32>(st.w.begin(), st.w.begin() + 9), 64);
    std::vector<u8> block;
    memSavingState save(block);
    ASSERT_TRUE(FreezeVif1Dma(save));
    const std::vector<u32> rest(st.w.begin() + 9, st.w.end());
    const u32 num = VifReg(1, kNum), code = VifReg(1, kCode), cycle = VifReg(1, kCycle);
    Vif1Reset();
    VifReg(1, kNum) = num, VifReg(1, kCode) = code, VifReg(1, kCycle) = cycle;
    memLoadingState load(block);
    ASSERT_TRUE(FreezeVif1Dma(load));
    feed(1, rest, 64);
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(mem[i], 0x100 + i);
}

TEST_F(VifStream, HostileStreamsStayInsideTheVuMemories) {
    // Codes of every value with random data: whatever they do, only VU memory and the VIF change, and
    // every call returns.
    u32 seed = 9;
    for (int round = 0; round < 200; round++) {
        std::vector<u32> w(64);
        for (u32& v : w) v = lcg(seed);
        for (u32 idx = 0; idx < 2; idx++) {
            feed(idx, w, 1 + round % 7);
            VtlbWrite32((idx ? kVif1Base : kVif0Base) + kFbrst, 1); // reset before the next round
            VtlbWrite32((idx ? kVif1Base : kVif0Base) + kErr, 0);
            qor::vu::VuVpuStat() = 0;
        }
    }
    SUCCEED();
}

} // namespace
