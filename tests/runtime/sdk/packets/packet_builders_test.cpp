// The GIF and VIF1 packet builders on guest memory: tags, counts, padding and the image upload chain.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// These tests drive the packet handlers by name against one packet record at kPk and one buffer at
// kBase, then read both back as raw guest words. The record carries state from call to call: word
// 0 is the write cursor, and later words hold the addresses of whatever tag or code is still open.
// An init call therefore comes first, an open call comes before its data, and the close call
// writes the final count back into the open tag. Some tests move the cursor by hand to reach
// unaligned positions.
constexpr uint32_t kPk = 0x1000, kBase = 0x20000, kStack = 0x1F00000;

class PacketBuildersTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
    }
    // a0 is the packet record; the rest go to a1 on; `wide` fills a1's whole 128 bits.
    int64_t call(const char* name, std::initializer_list<uint64_t> args, uint64_t wide_hi = 0) {
        const HleHandlerLookup h = resolve_hle_handler(name);
        // Resolving to a stub counts as a failure too, so a name without a real implementation
        // cannot pass.
        EXPECT_TRUE(h.found && !h.stub) << name;
        R5900Context ctx{};
        ee_ctx::set_gpr_u64(ctx, ee_ctx::kA0, kPk);
        unsigned r = ee_ctx::kA1;
        for (uint64_t a : args)
            ee_ctx::set_gpr_u64(ctx, r++, a);
        // The low half set by the loop is kept and only the upper 64 bits are added, which is how
        // a whole 128-bit GIF tag reaches the handler.
        if (wide_hi) ee_ctx::set_gpr_u128(ctx, ee_ctx::kA1, ee_ctx::gpr_u64(ctx, ee_ctx::kA1), wide_hi);
        ee_ctx::set_gpr_u64(ctx, ee_ctx::kSp, kStack);
        // A recognisable value in v0 keeps a handler that never sets its result from looking as if
        // it had answered 0.
        ee_ctx::set_gpr_u64(ctx, ee_ctx::kV0, 0xABCD);
        if (h.found) h.handler(rdram, &ctx, runtime.get());
        return static_cast<int64_t>(ee_ctx::gpr_u64(ctx, ee_ctx::kV0));
    }
    uint32_t word(uint32_t at) const {
        uint32_t w;
        std::memcpy(&w, rdram + at, 4);
        return w;
    }
    // Guest memory is little-endian, so the word at the higher address is the upper half.
    uint64_t dword(uint32_t at) const { return uint64_t{word(at + 4)} << 32 | word(at); }
    uint32_t cur() const { return word(kPk); }
    void set_cur(uint32_t at) { std::memcpy(rdram + kPk, &at, 4); }
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(PacketBuildersTest, AnOpenCntTagCountsTheQuadwordsAfterIt) {
    call("sceGifPkInit", {kBase});
    call("sceGifPkCnt", {0x11, 0x22, 0});
    EXPECT_EQ(cur(), kBase + 16);
    EXPECT_EQ(word(kPk + 8), kBase);
    EXPECT_EQ(word(kBase), 0x10000000u);
    EXPECT_EQ(word(kBase + 8), 0x11u);
    EXPECT_EQ(word(kBase + 12), 0x22u);
    call("sceGifPkAddGsAD", {0x50, 0x1122334455667788ull});
    call("sceGifPkAddGsAD", {0x51, 7});
    // The count is already 2 while the tag is still open; Terminate is not needed to bring it up
    // to date.
    EXPECT_EQ(word(kBase), 0x10000002u);
    EXPECT_EQ(dword(kBase + 16), 0x1122334455667788ull);
    // An A+D quadword holds the value in its low 64 bits and the GS register number in the upper
    // ones.
    EXPECT_EQ(dword(kBase + 24), 0x50u);
    // One tag and two data quadwords make 48 bytes, already aligned, so no padding is added.
    EXPECT_EQ(call("sceGifPkTerminate", {}), kBase + 48);
    EXPECT_EQ(word(kPk + 8), 0u);
}

TEST_F(PacketBuildersTest, TerminatePadsToTheNextQuadword) {
    call("sceGifPkInit", {kBase});
    // The 0xEE fill shows exactly which words are written: the three from +4 to +12 and neither
    // neighbour.
    std::memset(rdram + kBase, 0xEE, 32);
    set_cur(kBase + 4);
    EXPECT_EQ(call("sceGifPkTerminate", {}), kBase + 16);
    for (uint32_t at = kBase + 4; at < kBase + 16; at += 4)
        EXPECT_EQ(word(at), 0u) << at;
    EXPECT_EQ(word(kBase), 0xEEEEEEEEu);
    EXPECT_EQ(word(kBase + 16), 0xEEEEEEEEu);
}

TEST_F(PacketBuildersTest, ClosingAGifTagGivesItsLoopCountByFormat) {
    const struct {
        uint64_t tag;
        uint32_t data_words64;
        uint32_t nloop;
    } cases[] = {
        {0x2ull << 60, 6, 2},                       // PACKED, NREG 2, three quadwords
        {0x2ull << 60 | 1ull << 58, 5, 3},          // REGLIST, NREG 2, five 64-bit words
        {0x1ull << 60 | 2ull << 58, 20, 10},        // IMAGE, ten quadwords
        {0x0ull << 60, 32, 1},                      // PACKED, NREG 0 meaning 16
    };
    // The loop count is the data size divided by NREG, rounded up. PACKED counts quadwords, so
    // three over two registers give 2; REGLIST counts 64-bit words, so five over two give 3; IMAGE
    // ignores NREG and counts quadwords.
    for (const auto& c : cases) {
        call("sceGifPkInit", {kBase});
        call("sceGifPkOpenGifTag", {c.tag | 0x8000}, 0xE);
        EXPECT_EQ(word(kPk + 12), kBase);
        for (uint32_t i = 0; i < c.data_words64; ++i)
            call("sceGifPkAddGsData", {i});
        call("sceGifPkCloseGifTag", {});
        EXPECT_EQ(dword(kBase), c.tag | 0x8000 | c.nloop) << std::hex << c.tag;
        EXPECT_EQ(word(kPk + 12), 0u);
        // Five 64-bit words end in the middle of a quadword, so closing has to pad the cursor as
        // well as write the count.
        EXPECT_EQ(cur() & 0xF, 0u);
    }
}

TEST_F(PacketBuildersTest, ClosingWithNoOpenTagChangesNothing) {
    call("sceVif1PkInit", {kBase});
    std::memset(rdram + kBase, 0xEE, 64);
    // An unaligned cursor also exposes a close that pads before it checks whether anything is
    // open.
    set_cur(kBase + 4);
    for (const char* name : {"sceGifPkCloseGifTag", "sceVif1PkCloseGifTag", "sceVif1PkCloseDirectCode"})
        call(name, {});
    EXPECT_EQ(cur(), kBase + 4);
    for (uint32_t at = kBase; at < kBase + 64; at += 4)
        EXPECT_EQ(word(at), 0xEEEEEEEEu) << at;
}

TEST_F(PacketBuildersTest, ADirectCodeTakesTheLastWordOfAQuadwordAndCountsWhatFollows) {
    call("sceVif1PkInit", {kBase});
    call("sceVif1PkCnt", {0});
    // The cursor stops 8 bytes into the DMA tag, because its last two words are free for VIF
    // codes.
    EXPECT_EQ(cur(), kBase + 8);
    // From +20 the code must land at +28, the last word of its quadword, so that the data for the
    // GIF starts aligned at +32. The words at +20 and +24 are cleared on the way.
    set_cur(kBase + 4 + 16);
    std::memset(rdram + kBase + 20, 0xEE, 12);
    call("sceVif1PkOpenDirectCode", {1});
    EXPECT_EQ(word(kBase + 20), 0u);
    EXPECT_EQ(word(kBase + 24), 0u);
    EXPECT_EQ(word(kPk + 12), kBase + 28);
    // 0xD0 is DIRECT (0x50) with the interrupt bit set; the size in the low half stays 0 until the
    // code is closed.
    EXPECT_EQ(word(kBase + 28), 0xD0000000u);
    call("sceVif1PkOpenGifTag", {0x1ull << 60 | 0x8000}, 0xE);
    EXPECT_EQ(word(kPk + 20), kBase + 32);
    call("sceVif1PkAddGsAD", {0x50, 0x99});
    call("sceVif1PkAddGsAD", {0x51, 0x98});
    call("sceVif1PkCloseGifTag", {});
    EXPECT_EQ(dword(kBase + 32), 0x1ull << 60 | 0x8000 | 2);
    call("sceVif1PkCloseDirectCode", {});
    // Three quadwords follow the code: the GIF tag and two A+D pairs.
    EXPECT_EQ(word(kBase + 28), 0xD0000003u);
    // The data now ends at +80, which is 64 bytes past the tag. The quadword that holds the direct
    // code is part of the count.
    EXPECT_EQ(word(kBase), 0x10000000u | 4u) << "the cnt tag counts the four quadwords after it";
}

TEST_F(PacketBuildersTest, AlignPadsToTheAskedPositionOfTheBlock) {
    const struct {
        uint32_t start;
        uint32_t padded_words;
    } cases[] = {{kBase + 8, 1}, {kBase + 12, 0}, {kBase + 16, 3}};
    // Each start ends on word 3 of a four-word block: +8 moves one word to +12, +12 is already
    // there, and +16 moves three words to +28.
    for (const auto& c : cases) {
        call("sceVif1PkInit", {kBase});
        set_cur(c.start);
        call("sceVif1PkAlign", {2, 3});
        EXPECT_EQ(cur(), c.start + 4 * c.padded_words) << std::hex << c.start;
    }
}

TEST_F(PacketBuildersTest, ReserveAndResetAnswerAddresses) {
    call("sceGifPkInit", {kBase});
    // Reserve answers the cursor from before the move; five words then advance it by 20 bytes.
    EXPECT_EQ(call("sceGifPkReserve", {5}), kBase);
    EXPECT_EQ(cur(), kBase + 20);
    EXPECT_EQ(call("sceVif1PkReset", {}), kBase);
    EXPECT_EQ(cur(), kBase);
    EXPECT_EQ(word(kPk + 20), 0u);
    // A record that does not map: the reset answers 0 and writes nothing.
    R5900Context ctx{};
    // The handler is called directly because call() puts kPk in a0. This address lies beyond the
    // 32 MB of guest memory.
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kA0, 0x0A000000);
    resolve_hle_handler("sceGifPkReset").handler(rdram, &ctx, runtime.get());
    EXPECT_EQ(ee_ctx::gpr_u64(ctx, ee_ctx::kV0), 0u);
}

TEST_F(PacketBuildersTest, AnImageUploadIsCutIntoChunksTheLoopCountCanHold) {
    const uint32_t width = 256, height = 1024;
    // The record and the seven listed arguments fill the eight argument registers, so width and
    // height are passed on the stack, 8 bytes apart.
    std::memcpy(rdram + kStack, &width, 4);
    std::memcpy(rdram + kStack + 8, &height, 4);
    call("sceGifPkInit", {kBase});
    // base 0x1A0, PSMCT32, width 4, image at 0x100000 of 0x10000 quadwords, at (3, 5).
    call("sceGifPkRefLoadImage", {0x1A0, 0, 4, 0x80100000, 0x10000, 3, 5});
    // Five quadwords: a GIF tag with a loop count of 4 and the four A+D pairs that set up the
    // transfer.
    EXPECT_EQ(word(kBase), 0x10000005u);
    EXPECT_EQ(dword(kBase + 16), 0x1000000000000004ull);
    EXPECT_EQ(dword(kBase + 32), 0x1A0ull << 32 | 4ull << 48);
    EXPECT_EQ(dword(kBase + 48), 3ull << 32 | 5ull << 48);
    EXPECT_EQ(dword(kBase + 64), uint64_t{width} | uint64_t{height} << 32);
    EXPECT_EQ(dword(kBase + 88), 0x53u);
    uint32_t at = kBase + 96, image = 0x80100000;
    // NLOOP has 15 bits, so 0x10000 quadwords are split into 0x7FFF + 0x7FFF + 2. Each chunk takes
    // 48 bytes of packet: a cnt tag, an IMAGE GIF tag and a ref tag that points at the pixels.
    for (uint32_t k : {0x7FFFu, 0x7FFFu, 2u}) {
        EXPECT_EQ(word(at), 0x10000001u) << std::hex << at;
        // Only the last chunk carries EOP (0x8000), so the whole upload stays one GIF packet.
        EXPECT_EQ(dword(at + 16), k | (k == 2 ? 0x0800000000008000ull : 0x0800000000000000ull));
        EXPECT_EQ(word(at + 32), 0x30000000u | k);
        EXPECT_EQ(word(at + 36), image);
        at += 48;
        image += 16 * k;
    }
    EXPECT_EQ(cur(), at);
    EXPECT_EQ(word(kPk + 8), 0u);
}

} // namespace
