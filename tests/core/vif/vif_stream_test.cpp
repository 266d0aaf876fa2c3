// VIF streams by DMA and FIFO: normal and chain mode with tag transfer, a stream cut at every quadword,
// MPG wrapping in micro memory, the I-bit stall, an MFIFO ring that wraps, the FIFO direction and the stall
// address, the register page, and the "VIF1dma" block mid-unpack.
#include "tests/core/vif/vif_machine.h"

#include "core/SaveState/SaveState.h"
#include "tests/core/vu/vu_encode.h"

namespace {

using namespace vif_test;

// Channel bases indexed by VIF number. CHCR sits at the base itself, and the offsets below are
// added to reach the other registers.
constexpr u32 kChcr[2] = {0x10008000, 0x10009000};
constexpr u32 kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;
// The chain tests spell out their own values on top of this one: 0x105 adds chain mode (bit 2),
// and 0x145 adds tag transfer as well (bit 6).
constexpr u32 kStrTo = 0x101; // STR, toward the VIF

u8* ram(u32 a) { return eeMem.Main + a; }
// Copies straight into main memory, with no bounds check and without going through the memory map,
// so the address is a plain offset from the start of RAM.
void put(u32 a, const std::vector<u32>& w) { std::memcpy(ram(a), w.data(), w.size() * 4); }
u32 dstat() { return DmacHw32(DmacReg::D_STAT); }
// The DMAC clears STR (bit 8) when a transfer ends. A stalled channel keeps it set, which is how
// the stall tests tell the two apart.
bool channel_done(u32 idx) { return !(DmacChannel(idx).chcr & 0x100); }

// A DMA tag: ID, QWC, address, and the two words the VIF sees with tag transfer.
std::vector<u32> tag(u32 id, u32 qwc, u32 addr = 0, u32 w2 = 0, u32 w3 = 0, bool irq = false) {
    // The ID takes bits 28 to 30 and the count the low 16 bits. Neither is masked, so a count
    // above 0xFFFF would spill into the upper fields. The IDs used here are 1 (cnt, data follows
    // the tag), 4 (refs, data at the address, under stall control) and 7 (end).
    return {id << 28 | qwc | (irq ? 1u << 31 : 0), addr, w2, w3};
}

// A stream that loads microcode, rows and columns, and unpacks masked and plain data.
Stream long_stream(u32 seed) {
    // The seed is passed by value, so the same seed gives the same stream. Unpadded it is 54
    // words; align makes it 56, that is 14 quadwords. The data sizes must match the codes before
    // them, or the decoder would read data as codes.
    Stream st;
    st << MPG(0x10, 4);
    for (int i = 0; i < 8; i++) st << lcg(seed);
    st << STROW << lcg(seed) << lcg(seed) << lcg(seed) << lcg(seed);
    // Mode 2 adds the data to the row registers and keeps the sum there, so the rows depend on how
    // far the unpack got. That is why the cut test compares maskRow too.
    st << STMASK << lcg(seed) << STMOD(2) << STCYCL(1, 2);
    // CL 1 and WL 2 make a filling write: of each two vectors written, one takes data. 14 vectors
    // thus need 7 of 6 bytes, 42 bytes, which round up to 11 words.
    st << UNPACK(9, true, false, 14, 0x20); // V3-16, 7 vectors of data
    for (int i = 0; i < 11; i++) st << lcg(seed);
    st << STMOD(0) << STCYCL(4, 4) << UNPACK(12, false, false, 5, 0x80);
    for (int i = 0; i < 20; i++) st << lcg(seed);
    // MARK comes last so that its register tells whether the decoder reached the end in step. Data
    // taken for codes, or the reverse, would most likely miss it.
    st << MARK(0x77);
    return st.align();
}

class VifStream : public VifMachine {
protected:
    // CHCR has to be written last: its STR bit starts the channel, which then works from the MADR,
    // QWC and TADR already in place. Normal mode uses the address and count; the chain tests pass
    // zero for both and give a tag address.
    void start(u32 idx, u32 chcr, u32 madr, u32 qwc, u32 tadr = 0) {
        VtlbWrite32(kChcr[idx] + kMadr, madr);
        VtlbWrite32(kChcr[idx] + kQwc, qwc);
        VtlbWrite32(kChcr[idx] + kTadr, tadr);
        VtlbWrite32(kChcr[idx], chcr);
    }
};

TEST_F(VifStream, ANormalVif1TransferFeedsTheBlockAndRaisesItsDmacBit) {
    Stream st;
    // Two codes and eight data words make ten words, padded with NOPs to twelve, hence the three
    // quadwords given to start.
    st << STCYCL(1, 1) << UNPACK(12, false, false, 2, 0x40);
    for (u32 i = 0; i < 8; i++) st << 100 + i;
    put(0x1000, st.align().w);
    start(1, kStrTo, 0x1000, 3);
    // Read before any event test has run: the transfer is started and its quadwords show as
    // queued, but the channel has not finished. FQC is bits 24 to 28 of STAT.
    EXPECT_EQ((VifReg(1, kStat) >> 24) & 0x1F, 3u) << "FQC shows the quadwords";
    ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
    EXPECT_TRUE(dstat() & 2) << "DMAC bit 1";
    EXPECT_EQ((VifReg(1, kStat) >> 24) & 0x1F, 0u);
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    // Unpack addresses count quadwords, so address 0x40 is word 0x40 * 4 in VU memory.
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(mem[0x40 * 4 + i], 100 + i);
}

TEST_F(VifStream, AChainWithTagTransferDecodesTheTagsUpperHalfFirst) {
    // cnt tag whose upper words set the cycle and open an S-32 unpack; its data is the unpack's data.
    std::vector<u32> chain = tag(1, 1, 0, STCYCL(1, 1), UNPACK(0, false, false, 4, 0x10));
    chain.insert(chain.end(), {11, 22, 33, 44});
    // The end tag's upper words are sent to the VIF as well. They are zero, which decodes as two
    // NOPs.
    const std::vector<u32> end = tag(7, 0);
    chain.insert(chain.end(), end.begin(), end.end());
    put(0x2000, chain);
    start(0, 0x145, 0, 0, 0x2000); // chain, TTE, STR
    ASSERT_TRUE(run_events_until([] { return channel_done(0); }));
    const u32* mem = reinterpret_cast<const u32*>(vu_data(0));
    // S-32 takes one word per vector and copies it to the four lanes, so vector 2 reads 33 in each
    // lane.
    for (u32 v = 0; v < 4; v++)
        for (u32 l = 0; l < 4; l++) EXPECT_EQ(mem[(0x10 + v) * 4 + l], 11 * (v + 1));
    EXPECT_TRUE(dstat() & 1);
}

// The uncut transfer gives the reference, and each later pass must leave the same data memory,
// micro memory and row registers. The 14 quadwords give piece sizes 1 to 14, so cuts fall inside
// the microcode, the row values and both unpacks.
TEST_F(VifStream, AStreamCutAtEveryQuadwordLeavesTheSameVuMemory) {
    const Stream st = long_stream(5);
    const u32 qws = static_cast<u32>(st.w.size() / 4);
    std::vector<u8> data_ref, micro_ref;
    u32 row_ref[4] = {};
    for (u32 piece = 0; piece <= qws; piece++) {
        SCOPED_TRACE(piece);
        // Each pass needs a fresh machine, or results left by the pass before could hide a missing
        // write. The reset is followed by enabling the DMAC again, as SetUp did.
        ASSERT_TRUE(EeMachineReset(false));
        VtlbWrite32(DmacReg::D_CTRL, 1);
        // Piece 0: the whole stream in one normal transfer; else a chain of cnt tags of `piece` quadwords.
        if (piece == 0) {
            put(0x4000, st.w);
            start(1, kStrTo, 0x4000, qws);
        } else {
            std::vector<u32> chain;
            // Each cnt tag is followed directly by its data, and the next tag by the end of that
            // data. A piece of 4 splits the 14 quadwords into 4, 4, 4 and 2.
            for (u32 q = 0; q < qws; q += piece) {
                const u32 n = std::min(piece, qws - q);
                const std::vector<u32> t = tag(1, n);
                chain.insert(chain.end(), t.begin(), t.end());
                chain.insert(chain.end(), st.w.begin() + q * 4, st.w.begin() + (q + n) * 4);
            }
            const std::vector<u32> end = tag(7, 0);
            chain.insert(chain.end(), end.begin(), end.end());
            put(0x4000, chain);
            // Tag transfer stays off here. With it on, the two upper words of each tag would land
            // in the middle of the microcode or unpack data and shift what follows.
            start(1, 0x105, 0, 0, 0x4000);
        }
        ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
        // Checked on the reference pass too, so two runs that stopped early in the same place
        // cannot pass as equal.
        EXPECT_EQ(VifReg(1, kMark), 0x77u) << "the stream ran to its end";
        std::vector<u8> data(vu_data(1), vu_data(1) + 0x4000), micro(vu_micro(1), vu_micro(1) + 0x4000);
        if (piece == 0) {
            data_ref = data;
            micro_ref = micro;
            std::memcpy(row_ref, Vif(1).maskRow, 16);
            // Pass 0 has nothing to compare with yet; it has just filled the references.
            continue;
        }
        EXPECT_TRUE(data == data_ref);
        EXPECT_TRUE(micro == micro_ref);
        EXPECT_EQ(std::memcmp(row_ref, Vif(1).maskRow, 16), 0);
    }
}

// MPG addresses count 8-byte instruction pairs, so 0x1FF is byte 0xFF8, the last pair of VIF0's 4
// KiB. Of the three pairs sent, words 1 and 2 go there and words 3 to 6 wrap to address 0.
TEST_F(VifStream, MpgAtTheLastPairOfVif0WrapsToZero) {
    Stream st;
    st << MPG(0x1FF, 3);
    for (u32 i = 1; i <= 6; i++) st << i;
    feed(0, st.w, 64);
    const u32* micro = reinterpret_cast<const u32*>(vu_micro(0));
    EXPECT_EQ(micro[0xFF8 / 4], 1u);
    EXPECT_EQ(micro[0xFFC / 4], 2u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(micro[i], 3 + i);
    // A command of zero means the decoder counted all six words and is ready for the next code.
    // Miscounting across the wrap would leave MPG open.
    EXPECT_EQ(Vif(0).cmd, 0u);
}

TEST_F(VifStream, AnIBitStallsTheChannelUntilStallCancel) {
    Stream st;
    // The stall comes with the first word of a single quadword, so the three words behind it must
    // be kept and decoded after the cancel.
    st << (NOP | kIBit) << STCYCL(1, 1) << UNPACK(0, false, false, 1, 0) << 0x99;
    put(0x1000, st.align().w);
    start(0, kStrTo, 0x1000, 1);
    ASSERT_TRUE(run_events_until([] { return (VifReg(0, kStat) & Stat::INT) != 0; }));
    EXPECT_TRUE(VifReg(0, kStat) & Stat::VIS);
    EXPECT_TRUE(DmacHw32(DmacReg::INTC_STAT) & (1u << 4)) << "INTC bit 4";
    // The condition is never true, so this simply runs 50 more event tests to show that the stall
    // lasts. Its result is false by design and is ignored.
    run_events_until([] { return false; }, 50);
    EXPECT_FALSE(channel_done(0)) << "stalled";
    // Bit 3 of FBRST cancels the stall. The channel then finishes by itself, with no new write to
    // CHCR, and the unpack's 0x99 appears in VU memory.
    VtlbWrite32(kVif0Base + kFbrst, 8); // stall cancel
    ASSERT_TRUE(run_events_until([] { return channel_done(0); }));
    EXPECT_EQ(reinterpret_cast<const u32*>(vu_data(0))[0], 0x99u);
}

TEST_F(VifStream, AnMfifoRingThatWrapsDrainsToVif1) {
    constexpr u32 base = 0x100000, size = 0x400;
    VtlbWrite32(DmacReg::D_CTRL, 1 | 2 << 2); // DMAE, MFIFO drains to VIF1
    DmacHw32(DmacReg::D_RBOR) = base;
    // The size register holds an address mask, not a length: 0x400 - 16 is 0x3F0, which keeps an
    // address within the ring and on a quadword.
    DmacHw32(DmacReg::D_RBSR) = size - 16;
    // A cnt tag in the last but one quadword: its three quadwords of data run over the ring's end.
    put(base + size - 32, tag(1, 3));
    put(base + size - 16, {STCYCL(1, 1), UNPACK(0, false, false, 8, 0), 1, 2});
    put(base, {3, 4, 5, 6, 7, 8, NOP, NOP});
    put(base + 0x20, tag(7, 0));
    // The drain treats the ring as empty when its tag address reaches this position. Offset 0x30
    // is just past the end tag, so that tag still counts as written and the channel can finish.
    DmacHw32(0x1000D010) = base + 0x30; // the scratchpad channel's write position
    start(1, 0x105, 0, 0, base + size - 32);
    ASSERT_TRUE(run_events_until([] { return channel_done(1); }));
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    // S-32 puts one word in each vector, so looking at the first lane is enough to see the order.
    // Words 1 and 2 come from before the wrap, 3 to 8 from after it.
    for (u32 v = 0; v < 8; v++) EXPECT_EQ(mem[v * 4], v + 1) << v;
}

TEST_F(VifStream, TogglingFdrEndsARunningTransfer) {
    put(0x1000, {NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP});
    start(1, kStrTo, 0x1000, 3);
    // No event test runs between the start and this write, so the channel is still busy with its
    // three quadwords. The expectations that follow hold at once, also without events.
    VtlbWrite32(kVif1Base + kStat, Stat::FDR);
    EXPECT_TRUE(channel_done(1));
    EXPECT_EQ(DmacChannel(1).qwc, 0u);
    EXPECT_TRUE(dstat() & 2) << "DMAC bit 1";
    EXPECT_TRUE(VifReg(1, kStat) & Stat::FDR);
    // The value leaves out FDR, so the direction bit is cleared, while the other two bits must not
    // stick. All three are therefore expected to read zero.
    VtlbWrite32(kVif1Base + kStat, Stat::VGW | Stat::INT); // only FDR is the EE's to write
    EXPECT_EQ(VifReg(1, kStat) & (Stat::FDR | Stat::VGW | Stat::INT), 0u);
}

TEST_F(VifStream, ARefsTagPastTheStallAddressStallsTheChannel) {
    VtlbWrite32(DmacReg::D_CTRL, 1 | 1 << 6); // DMAE, VIF1 drains the stall
    DmacHw32(DmacReg::D_STADR) = 0x3000;
    // A refs tag is checked against the stall address: two quadwords from 0x3000 end at 0x3020,
    // past the 0x3000 in D_STADR, so the data may not be sent yet.
    put(0x2000, tag(4, 2, 0x3000));
    start(1, 0x105, 0, 0, 0x2000);
    // Bit 13 of D_STAT reports the DMA stall. The channel is waiting, not ended, so STR must still
    // be set afterwards.
    ASSERT_TRUE(run_events_until([] { return (dstat() & (1u << 13)) != 0; }));
    EXPECT_FALSE(channel_done(1));
}

// Registers are 16 bytes apart, rows from 0x100 and columns from 0x140, so 0x110 is row 1 and
// 0x170 is column 3. The last two reads show that the VIFs keep separate rows: the 7 written to
// VIF0 is not seen by VIF1.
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
    // Nine words are the two codes and seven words of data, so the cut falls inside the second
    // vector with three of its four words delivered. The decoder has to keep that partial vector
    // across the save.
    feed(1, std::vector<u32>(st.w.begin(), st.w.begin() + 9), 64);
    std::vector<u8> block;
    memSavingState save(block);
    ASSERT_TRUE(FreezeVif1Dma(save));
    const std::vector<u32> rest(st.w.begin() + 9, st.w.end());
    // NUM, CODE and CYCLE are carried over the reset by hand, next to the saved block, so the
    // unpack's count and cycle are in place whatever the block itself holds.
    const u32 num = VifReg(1, kNum), code = VifReg(1, kCode), cycle = VifReg(1, kCycle);
    // The reset makes the test meaningful: without it the live decoder could finish the unpack
    // even if loading restored nothing.
    Vif1Reset();
    VifReg(1, kNum) = num, VifReg(1, kCode) = code, VifReg(1, kCycle) = cycle;
    memLoadingState load(block);
    ASSERT_TRUE(FreezeVif1Dma(load));
    feed(1, rest, 64);
    const u32* mem = reinterpret_cast<const u32*>(vu_data(1));
    // The first seven words were written or held before the save and the other nine came after the
    // load. The unbroken run 0x100 to 0x10F shows that none was lost or taken twice.
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(mem[i], 0x100 + i);
}

TEST_F(VifStream, HostileStreamsStayInsideTheVuMemories) {
    // Codes of every value with random data: whatever they do, only VU memory and the VIF change, and
    // every call returns.
    u32 seed = 9;
    // The seed runs on through the rounds, so each has new words, and both VIFs get the same ones.
    // Block sizes go from 1 to 7 words, so codes and their data are split at changing points.
    for (int round = 0; round < 200; round++) {
        std::vector<u32> w(64);
        for (u32& v : w) v = lcg(seed);
        for (u32 idx = 0; idx < 2; idx++) {
            feed(idx, w, 1 + round % 7);
            // Random words can leave a stall, an open command or a running program behind. The
            // reset, the cleared error mask and the cleared VPU status keep these from blocking
            // the next round.
            VtlbWrite32((idx ? kVif1Base : kVif0Base) + kFbrst, 1); // reset before the next round
            VtlbWrite32((idx ? kVif1Base : kVif0Base) + kErr, 0);
            qor::vu::VuVpuStat() = 0;
        }
    }
    // Nothing is compared. The test passes by getting here, and a hang, a crash or a sanitizer
    // report is what would fail it.
    SUCCEED();
}

// A stream of every kind of code: register loads, MPG, rows, columns and mask, unpacks of several shapes
// (masked, filling, signed V3, V4-5, TOPS-relative), program starts and flushes, MARK, MSKPATH3, DIRECT, an
// unknown code and an I-bit. On VIF0 the codes only VIF1 has are unknown.
Stream every_kind_of_code() {
    namespace enc = vu_encode;
    // The stream is 70 words long and is deliberately not aligned, since it is fed by words and
    // not by DMA. The recorded tables depend on each word and its position, so inserting or
    // changing one invalidates their rows.
    Stream st;
    // The first pair carries the E bit, which ends a VU program after one more pair. The second
    // pair is that last one, so the program started at 0 ends by itself.
    st << STCYCL(1, 1) << MPG(0, 2) << enc::LNOP << (enc::NOP | enc::kE) << enc::LNOP << enc::NOP;
    st << ITOP(5) << code(0x03, 0x20) << code(0x02, 0x40) << STMOD(1);
    // Mask bytes hold two bits per lane: 0 data, 1 row, 2 column, 3 protected. 0x1B and 0x4E each
    // contain the four choices once, so a single vector shows them together.
    st << STROW << 0x10 << 0x20 << 0x30 << 0x40 << STCOL << 1 << 2 << 3 << 4 << STMASK << 0x4E4E1B1Bu;
    st << UNPACK(12, true, false, 3, 0x10);
    for (u32 i = 0; i < 12; i++) st << 0x1000 + i;
    // Five vectors of 6 bytes are 30 bytes, sent as 8 words. NUM drops when a vector is complete,
    // not with each word: after 4, 8, 12 and 16 bytes it is 5, 4, 3 and 3, as the tables show.
    st << STMOD(0) << UNPACK(9, false, false, 5, 0x20);
    // The halves of the first word, FFFE and 8001, are both negative; the second word has FFFB and
    // 7FFF. Sign extension is thus seen for both signs.
    for (u32 i = 0; i < 8; i++) st << 0x8001FFFEu - i * 0x00020003u;
    // V4-5 packs a vector into 16 bits, so four vectors fit in two words and NUM goes 4, 2, 0.
    st << UNPACK(15, false, false, 4, 0x30) << 0x7FFF8421u << 0x0001FC00u;
    // CL 2 and WL 4 write four vectors for every two read. Six vectors thus take 2 + 2 values, and
    // as unsigned bytes those four fill exactly one word.
    st << STCYCL(2, 4) << UNPACK(2, false, true, 6, 0x40, true) << 0x04030201u;
    st << STCYCL(1, 1) << MSCAL(0) << FLUSHE << code(0x17) << code(0x15, 0) << MARK(0x1234);
    st << code(0x06, 0x8000) << code(0x06, 0) << code(0x11) << code(0x13);
    // DIRECT's quadword is a GIF tag with no data and its end bit set. The I-bit then stalls VIF1
    // before the final MARK, so VIF1's recorded end code is 0x80000000. VIF0 already stops at code
    // 0x15, which its end column shows.
    st << DIRECT(1) << 0x8000u << 0 << 0 << 0 << code(0x08) << NOP << (NOP | kIBit) << MARK(0x77);
    return st;
}

// What the EE and a savestate can see of the VIF and the VU memories it writes.
struct Seen {
    // The first three fields are kept readable so that a mismatch tells where the decoder stood;
    // the digest covers the rest. The defaulted comparison includes all four.
    u32 code, num, stat;
    u64 digest;
    bool operator==(const Seen&) const = default;
};
// FNV-1a over bytes: XOR first, then multiply. Taking the running hash as a parameter lets calls
// be chained into one digest, and a length of zero returns it unchanged.
u64 fnv(u64 h, const void* p, size_t n) {
    for (const u8* b = static_cast<const u8*>(p); n--; b++) h = (h ^ *b) * 0x100000001B3ull;
    return h;
}
// The order in which the parts are hashed is fixed by the recorded digests. So is the layout of
// the saved block: adding a field to it changes each digest even when the VIF behaves the same.
Seen seen(u32 idx) {
    const u32 base = idx ? kVif1Base : kVif0Base;
    u64 h = 0xCBF29CE484222325ull;
    // Registers lie 16 bytes apart, so this reads one word for each step through the page, by the
    // same read functions for the whole range.
    for (u32 off = 0; off < kVifPageBytes; off += 16) {
        const u32 r = idx ? Vif1ReadRegister(base + off) : Vif0ReadRegister(base + off);
        h = fnv(h, &r, 4);
    }
    std::vector<u8> block;
    memSavingState save(block);
    EXPECT_TRUE(idx ? FreezeVif1Dma(save) : FreezeVif0Dma(save));
    h = fnv(h, block.data(), block.size());
    h = fnv(h, vu_data(idx), VuMemBytes(idx));
    h = fnv(h, vu_micro(idx), VuMemBytes(idx));
    h = fnv(h, &qor::vu::VuVpuStat(), 4);
    return {VifReg(idx, kCode), VifReg(idx, kNum), VifReg(idx, kStat), h};
}

// Recorded from the code walk before its code, command and size moved into registers: at the cut, at the end.
const std::vector<std::pair<Seen, Seen>> kVif0Cuts = {
    {{0x0, 0x0, 0x3, 0x63b03d5a1c7a8da2ull}, {0x15000000, 0x0, 0x2007, 0x5dfb8120f652f581ull}},
    {{0x1000101, 0x0, 0x3, 0x4b892aca0a6403c0ull}, {0x15000000, 0x0, 0x2007, 0x7a1dbbf3dfe73f98ull}},
    {{0x4a020000, 0x0, 0x3, 0xa11bdb1b7dc0edd1ull}, {0x15000000, 0x0, 0x2007, 0xfac0cbc4083045acull}},
    {{0x4a020000, 0x0, 0x3, 0x623ca33bff786aaaull}, {0x15000000, 0x0, 0x2007, 0x9325336376cf4f75ull}},
    {{0x4a020000, 0x0, 0x3, 0xcd57c08d1abe784eull}, {0x15000000, 0x0, 0x2007, 0x4d4fd014a868ea16ull}},
    {{0x4a020000, 0x0, 0x3, 0x51200bd2da1fcb79ull}, {0x15000000, 0x0, 0x2007, 0x4078776571e099dfull}},
    {{0x4a020000, 0x0, 0x3, 0x82c2e9d4ef6dda54ull}, {0x15000000, 0x0, 0x2007, 0xfac0cbc4083045acull}},
    {{0x4000005, 0x0, 0x3, 0x4281f8daacaf866dull}, {0x15000000, 0x0, 0x2007, 0x9325336376cf4f75ull}},
    {{0x3000020, 0x0, 0x2003, 0xc20c4ba6d8774843ull}, {0x15000000, 0x0, 0x2007, 0x4d4fd014a868ea16ull}},
    {{0x2000040, 0x0, 0x2003, 0x45925ee230b4d72dull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x5000001, 0x0, 0x2003, 0xe1ebc3ff9ddbc376ull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x30000000, 0x0, 0x2003, 0xb9e754b237c4b05cull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x30000000, 0x0, 0x2003, 0x9c5d5f20181431c2ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x30000000, 0x0, 0x2003, 0xd0e904905304b2a1ull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x30000000, 0x0, 0x2003, 0x49f7d14328f448c1ull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x30000000, 0x0, 0x2003, 0xc701e15a9a4f605full}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x31000000, 0x0, 0x2003, 0xefcdfbbd30f29c64ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x31000000, 0x0, 0x2003, 0xb86c152ade1f9fabull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x31000000, 0x0, 0x2003, 0x47741cc1fc518cdbull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x31000000, 0x0, 0x2003, 0xbecfb96d4663c1a0ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x31000000, 0x0, 0x2003, 0x25a889312e1495c6ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x20000000, 0x0, 0x2003, 0x7d8446036645ad98ull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x20000000, 0x0, 0x2003, 0x6b42c1cbb2c1723cull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x7c030010, 0x3, 0x2003, 0xb4722905bf32cc4eull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x7c030010, 0x3, 0x2003, 0x5cc2254f19e92060ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x7c030010, 0x3, 0x2003, 0x98a2683b3734d57aull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x7c030010, 0x3, 0x2003, 0x1c1db5fed2eb4814ull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x7c030010, 0x2, 0x2003, 0xdb90754b2edb24c9ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x7c030010, 0x2, 0x2003, 0xf1736c27730ca6f3ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x7c030010, 0x2, 0x2003, 0xc2821b33ab3fcf25ull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x7c030010, 0x2, 0x2003, 0x8819e5fb126d89dbull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x7c030010, 0x1, 0x2003, 0x97e5b8f9fdc0ae08ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x7c030010, 0x1, 0x2003, 0x910354fc4e02397aull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x7c030010, 0x1, 0x2003, 0xb098957f100db92cull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x7c030010, 0x1, 0x2003, 0xabba7f9aa6924b16ull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x7c030010, 0x0, 0x2003, 0xacda257b3f18f0ccull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x5000000, 0x0, 0x2003, 0x9a67f5597fa4af44ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x69050020, 0x5, 0x2003, 0xcb6af6a3e4dc4bc7ull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x69050020, 0x5, 0x2003, 0x2d2165fabf15793dull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x69050020, 0x4, 0x2003, 0xe1d7adfc4ee0a543ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x69050020, 0x3, 0x2003, 0x7a723668b30ced93ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x69050020, 0x3, 0x2003, 0xfcdf780b5a3d556aull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x69050020, 0x2, 0x2003, 0x7c521602766086b8ull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x69050020, 0x1, 0x2003, 0x46f85b9ab125cce8ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x69050020, 0x1, 0x2003, 0x922da09ddf03a20bull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x69050020, 0x0, 0x2003, 0x3003e204a8a61a2eull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x6f040030, 0x4, 0x2003, 0x2acb34cb346c5b2full}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x6f040030, 0x2, 0x2003, 0x30e656c6517d9f61ull}, {0x15000000, 0x0, 0x7, 0x19bf3c95fc71d055ull}},
    {{0x6f040030, 0x0, 0x2003, 0x18dce578d8e5e810ull}, {0x15000000, 0x0, 0x7, 0xa48258607ef15776ull}},
    {{0x1000402, 0x0, 0x2003, 0x7f26f5321ae48d60ull}, {0x15000000, 0x0, 0x7, 0x2ef9f6cf69824d3full}},
    {{0x6206c040, 0x6, 0x2003, 0x9bc8a1364a024abeull}, {0x15000000, 0x0, 0x7, 0xe8fdf63a8a700cull}},
    {{0x6206c040, 0x0, 0x2003, 0xcf9769d5b47b3fecull}, {0x15000000, 0x0, 0x7, 0x965725f84f4a16c0ull}},
    {{0x1000101, 0x0, 0x2003, 0x3e0cbe5bd577032ull}, {0x15000000, 0x0, 0x7, 0x1a18867e0cc23cccull}},
    {{0x14000000, 0x0, 0x2003, 0x9a744f58dc1c62ull}, {0x15000000, 0x0, 0x7, 0xfdd3a9db26b91068ull}},
    {{0x10000000, 0x0, 0x2003, 0x625e977cf8fde4a3ull}, {0x15000000, 0x0, 0x7, 0xfd9a69d1167d283bull}},
    {{0x17000000, 0x0, 0x2003, 0x8b47af36b96fc813ull}, {0x15000000, 0x0, 0x7, 0xf0f674ca532986e3ull}},
    {{0x15000000, 0x0, 0x2007, 0xf3236946f4f0894aull}, {0x15000000, 0x0, 0x7, 0xeb9f167d9a7833adull}},
    {{0x15000000, 0x0, 0x2007, 0xbbf6be6e1112b544ull}, {0x15000000, 0x0, 0x7, 0x64a2cf973fa4adefull}},
    {{0x15000000, 0x0, 0x2007, 0x5d9fa677dd90d3eaull}, {0x15000000, 0x0, 0x7, 0xf1feb65f23a869b1ull}},
    {{0x15000000, 0x0, 0x2007, 0xc26a76cc9d134498ull}, {0x15000000, 0x0, 0x7, 0x6af1a4a6f0eaf367ull}},
    {{0x15000000, 0x0, 0x2007, 0xcaed8a80b9bf2e0eull}, {0x15000000, 0x0, 0x7, 0xac8be739848844b9ull}},
    {{0x15000000, 0x0, 0x2007, 0xd9679e7ccdcb4d50ull}, {0x15000000, 0x0, 0x7, 0x6d52249a9af7250bull}},
    {{0x15000000, 0x0, 0x2007, 0xe4d20fa7e4fd45aeull}, {0x15000000, 0x0, 0x7, 0x17a0a9028774c205ull}},
    {{0x15000000, 0x0, 0x2007, 0xe2211a50befbfd84ull}, {0x15000000, 0x0, 0x7, 0x704308a449a2b60bull}},
    {{0x15000000, 0x0, 0x2007, 0xb8069b8003ecaf52ull}, {0x15000000, 0x0, 0x7, 0xca3cec4e3e53715ull}},
    {{0x15000000, 0x0, 0x2007, 0xbd6338c38cc90fccull}, {0x15000000, 0x0, 0x7, 0x6800c09d423f6267ull}},
    {{0x15000000, 0x0, 0x2007, 0xd35556c1610a872ull}, {0x15000000, 0x0, 0x7, 0x1643881fc34522a9ull}},
    {{0x15000000, 0x0, 0x2007, 0x1ba604e68a9f1590ull}, {0x15000000, 0x0, 0x7, 0x6793b3a0ee503eefull}},
    {{0x15000000, 0x0, 0x2007, 0xdf1a59f9ca4e8af6ull}, {0x15000000, 0x0, 0x7, 0xea524f098d3bfb41ull}},
    {{0x15000000, 0x0, 0x2007, 0x2e0b926441977758ull}, {0x15000000, 0x0, 0x7, 0xee0590c0a47df5e3ull}},
    {{0x15000000, 0x0, 0x2007, 0x4d4fd014a868ea16ull}, {0x15000000, 0x0, 0x7, 0x50e0fd7b1b534fddull}},
};
// The row number is the count of words sent before the cut, so row 0 is the state before any word.
// End digests differ with the cut's place in a quadword: rows 2, 6 and 10 agree, rows 3 to 5 do
// not, so one end value would not do. Bit 13 of STAT, set by an unknown code, is missing at the
// end once that code lies before the cut.
const std::vector<std::pair<Seen, Seen>> kVif1Cuts = {
    {{0x0, 0x0, 0x3, 0x2cca1eef5ccb05fdull}, {0x80000000, 0x0, 0x20c3, 0xbeb4e1944c6a0d9aull}},
    {{0x1000101, 0x0, 0x3, 0x92f2523699caf837ull}, {0x80000000, 0x0, 0x20c3, 0x8e36cce91c5de033ull}},
    {{0x4a020000, 0x0, 0x3, 0xdaa6a9d18cfd5812ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x4a020000, 0x0, 0x3, 0x2b7958ad800ac77dull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x4a020000, 0x0, 0x3, 0x3c29bc12f425c5e5ull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x4a020000, 0x0, 0x3, 0xb90f3789365e0856ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x4a020000, 0x0, 0x3, 0xb0db0aa3b1398057ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x4000005, 0x0, 0x3, 0x79c355936b82839eull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x3000020, 0x0, 0x3, 0x9bac7488e8855eaull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x2000040, 0x0, 0x3, 0x321304282495c5f4ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x5000001, 0x0, 0x3, 0x6495c678a2f3b823ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x30000000, 0x0, 0x3, 0x770109693fd68c55ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x30000000, 0x0, 0x3, 0x84081fc11746885bull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x30000000, 0x0, 0x3, 0x604c4ee315c2c7c8ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x30000000, 0x0, 0x3, 0x1ddd9baaaceb47a8ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x30000000, 0x0, 0x3, 0x9e263ddb5a16c266ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x31000000, 0x0, 0x3, 0xb8c2bf7ea40b849dull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x31000000, 0x0, 0x3, 0xd1ceef5fa6de2e7eull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x31000000, 0x0, 0x3, 0xa38e9e37f1f79bc2ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x31000000, 0x0, 0x3, 0x32355f93c51e2659ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x31000000, 0x0, 0x3, 0x881207893c93d57full}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x20000000, 0x0, 0x3, 0xbe0844e0cf7287d1ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x20000000, 0x0, 0x3, 0xd5c9272d49c4cba1ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x7c030010, 0x3, 0x3, 0xe0d8092ca600f853ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x7c030010, 0x3, 0x3, 0x60401ea93085201ull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x7c030010, 0x3, 0x3, 0x256ad7b6a30d9c4bull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x7c030010, 0x3, 0x3, 0xb0365f79f6ffc9c1ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x7c030010, 0x2, 0x3, 0x4dc6f10e31dea2f8ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x7c030010, 0x2, 0x3, 0x988c0268c7fb490eull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x7c030010, 0x2, 0x3, 0xe6c75aa9b8081570ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x7c030010, 0x2, 0x3, 0xef097ec5485d9af2ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x7c030010, 0x1, 0x3, 0x6203521d2a687689ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x7c030010, 0x1, 0x3, 0xb8703b7b6532c8bfull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x7c030010, 0x1, 0x3, 0x251159d2ff0adce1ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x7c030010, 0x1, 0x3, 0xa92e8900588bd79full}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x7c030010, 0x0, 0x3, 0xb704a000d18c0f09ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x5000000, 0x0, 0x3, 0x37711e91c87157e1ull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x69050020, 0x5, 0x3, 0xc39cbd2c090ee9faull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x69050020, 0x5, 0x3, 0xb98be9c6bb4b5664ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x69050020, 0x4, 0x3, 0xbbbf3f92e1aaec9eull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x69050020, 0x3, 0x3, 0x4140f1b5080909aull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x69050020, 0x3, 0x3, 0xf58a341ab5187dbbull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x69050020, 0x2, 0x3, 0xfc775545f625dbe1ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x69050020, 0x1, 0x3, 0x88e3781e4d3c7d99ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x69050020, 0x1, 0x3, 0x2a1fe43af33037aeull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x69050020, 0x0, 0x3, 0x379bdb227da7b61full}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x6f040030, 0x4, 0x3, 0xcfa5caea3ba8c476ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x6f040030, 0x2, 0x3, 0xd3f3ccf7b1cc1738ull}, {0x80000000, 0x0, 0x20c3, 0xfa2d10c5c0e34af4ull}},
    {{0x6f040030, 0x0, 0x3, 0xa8b30a5d53e50a1dull}, {0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}},
    {{0x1000402, 0x0, 0x3, 0x91d753883ae48af9ull}, {0x80000000, 0x0, 0x20c3, 0x36b8f88b3ef5609eull}},
    {{0x6206c040, 0x6, 0x3, 0xd66342242d8d19e5ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x6206c040, 0x0, 0x3, 0xa2bc682cde5d482bull}, {0x80000000, 0x0, 0x20c3, 0x3dd439ed588c432dull}},
    {{0x1000101, 0x0, 0x3, 0x7b37a271b3a4d175ull}, {0x80000000, 0x0, 0x20c3, 0xd69b7d60227ee771ull}},
    {{0x14000000, 0x0, 0x83, 0xc08859a960d8f495ull}, {0x80000000, 0x0, 0x20c3, 0xb76713916277e991ull}},
    {{0x10000000, 0x0, 0x83, 0xb7022a8e67f1af34ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x17000000, 0x0, 0x3, 0x95411deba3a3709dull}, {0x80000000, 0x0, 0x20c3, 0x3dd439ed588c432dull}},
    {{0x15000000, 0x0, 0x83, 0xf7cb2c9abc9d9e9ull}, {0x80000000, 0x0, 0x20c3, 0xd69b7d60227ee771ull}},
    {{0x7001234, 0x0, 0xc3, 0xf9725e08c6285a1full}, {0x80000000, 0x0, 0x20c3, 0xb76713916277e991ull}},
    {{0x6008000, 0x0, 0xc3, 0x74c857d3972d71f2ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x6000000, 0x0, 0xc3, 0xd08d3bdeb813e30bull}, {0x80000000, 0x0, 0x20c3, 0x3dd439ed588c432dull}},
    {{0x11000000, 0x0, 0xc3, 0xe3fcfc4340f70ab5ull}, {0x80000000, 0x0, 0x20c3, 0xd69b7d60227ee771ull}},
    {{0x13000000, 0x0, 0xc3, 0x2538b21ad7c1a2cbull}, {0x80000000, 0x0, 0x20c3, 0xb76713916277e991ull}},
    {{0x50000001, 0x0, 0xc3, 0xa3a58651debd1923ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x50000001, 0x0, 0xc3, 0xeca658a0358418d0ull}, {0x80000000, 0x0, 0x20c3, 0x3dd439ed588c432dull}},
    {{0x50000001, 0x0, 0xc3, 0x3a1c1594115a39aaull}, {0x80000000, 0x0, 0x20c3, 0xd69b7d60227ee771ull}},
    {{0x50000001, 0x0, 0xc3, 0xaa2b7d16b4952c49ull}, {0x80000000, 0x0, 0x20c3, 0xb76713916277e991ull}},
    {{0x50000001, 0x0, 0xc3, 0x51a7ff42f5fde8c1ull}, {0x80000000, 0x0, 0x20c3, 0xdd5eceb82c3df40dull}},
    {{0x8000000, 0x0, 0x20c3, 0x5bddb7a9218fabc7ull}, {0x80000000, 0x0, 0xc3, 0x6d98e6091d666f4dull}},
    {{0x0, 0x0, 0x20c3, 0x13fef4ec04a8b268ull}, {0x80000000, 0x0, 0xc3, 0xd72e318aa9c60120ull}},
    {{0x80000000, 0x0, 0x20c3, 0xfb17f75925b66381ull}, {0x80000000, 0x0, 0xc3, 0x2fdf94ffa12ce000ull}},
    {{0x80000000, 0x0, 0x20c3, 0xb9f7df5103807f7ull}, {0x80000000, 0x0, 0xc3, 0x2dbd671fe9153e4aull}},
};

// The stream cut after each of its words, on both VIFs and with the unpack routines and the interpreter
// loops: what can be seen at the cut and at the end of the stream, as the code walk showed it when it kept
// every code's word, command and packet size in the VIF's state as it went.
TEST_F(VifStream, WhatACutAtEveryWordShowsIsWhatItShowedBefore) {
    const std::vector<u32> st = every_kind_of_code().w;
    const u32 words = static_cast<u32>(st.size());
    // Both unpack engines are held to the same table, so they must agree with each other in the
    // middle of a vector as well as at the end.
    for (const bool rec : {true, false}) {
        VifUnpackSetRecompiler(rec);
        for (u32 idx = 0; idx < 2; idx++) {
            const std::vector<std::pair<Seen, Seen>>& table = idx ? kVif1Cuts : kVif0Cuts;
            // The bounds are inclusive: cut 0 and cut 70 each make one of the two calls empty,
            // which must be accepted as a transfer of no words. That gives 71 rows for 70 words.
            for (u32 cut = 0; cut <= words; cut++) {
                SCOPED_TRACE(testing::Message() << "VIF" << idx << " cut " << cut << (rec ? " rec" : " interp"));
                ASSERT_TRUE(EeMachineReset(false));
                VtlbWrite32(DmacReg::D_CTRL, 1);
                std::vector<u32> first(st.begin(), st.begin() + cut), rest(st.begin() + cut, st.end());
                // Four zero words are added behind each part because an unpack may read ahead of
                // its data. The count passed to VifTransfer leaves them out, so they are never
                // decoded as NOPs.
                first.resize(cut + 4, 0);
                rest.resize(words - cut + 4, 0);
                VifTransfer(idx, first.data(), cut, false);
                // Taken before the second call, as both calls work on the same global state.
                // Anything seen changes would leak into the end digest.
                const Seen at_cut = seen(idx);
                VifTransfer(idx, rest.data(), words - cut, false);
                const Seen at_end = seen(idx);
                const bool known = cut < table.size();
                // The length check comes first and short-circuits, so a cut beyond the table is
                // reported without indexing it. The message has the form of a table row, and it is
                // a non-fatal failure, so one run prints each row that differs.
                if (!known || !(table[cut].first == at_cut) || !(table[cut].second == at_end))
                    ADD_FAILURE() << std::hex << "{{0x" << at_cut.code << ", 0x" << at_cut.num << ", 0x"
                                  << at_cut.stat << ", 0x" << at_cut.digest << "ull}, {0x" << at_end.code << ", 0x"
                                  << at_end.num << ", 0x" << at_end.stat << ", 0x" << at_end.digest << "ull}},";
            }
        }
    }
    // The choice of engine is a global switch and the last pass left it on the interpreter, so it
    // is set back for tests that run later.
    VifUnpackSetRecompiler(true);
}

} // namespace
