// The CPU back end: transfers in the three directions, CLUT loads and frame clears.
#include "runtime/gscpu/gs_cpu_backend.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

using namespace qor_runtime;

namespace {

// Exercises GSCpuBackend on a 4 MiB buffer that the fixture owns, mostly by comparing it with the
// plain pixel read and write functions, which reach the same memory without the back end. A
// transfer is set up first and its bytes are then pushed or pulled in as many calls as the test
// likes, so the order matters: a new set-up discards the progress of the last. Palette loads and
// frame clears take their settings as arguments and need no transfer.
struct Backend : ::testing::Test {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kGsLocalMemorySize);
    GSCpuBackend be;
    void SetUp() override { be.bind_memory(mem.data(), kGsLocalMemorySize); }

    // Source and destination get the same base, width and format, so one helper serves both
    // directions: `xdir` 0 uploads and 1 downloads.
    void start(uint32_t xdir, uint32_t psm, uint32_t w, uint32_t h, uint32_t bp = 0, uint32_t bw = 1) {
        GSRasterTransfer t;
        t.sbp = t.dbp = bp;
        t.sbw = t.dbw = static_cast<uint8_t>(bw);
        t.spsm = t.dpsm = static_cast<uint8_t>(psm);
        t.rrw = static_cast<uint16_t>(w);
        t.rrh = static_cast<uint16_t>(h);
        t.xdir = xdir;
        be.begin_transfer(t);
    }
    std::vector<uint8_t> download(uint32_t psm, uint32_t w, uint32_t h, uint32_t bp = 0, uint32_t bw = 1) {
        start(1, psm, w, h, bp, bw);
        std::vector<uint8_t> out(w * h * 4 + 16);
        // The buffer has room for 32 bits a pixel and more; cutting it to the returned count makes
        // each comparison check the length as well as the bytes.
        out.resize(be.read_image(out.data(), static_cast<uint32_t>(out.size())));
        return out;
    }
};

} // namespace

TEST_F(Backend, BindNeedsFourMiB) {
    GSCpuBackend b;
    // One byte short of 4 MiB is refused, while a null pointer with size 0 is accepted.
    EXPECT_THROW(b.bind_memory(mem.data(), 4194303), std::invalid_argument);
    EXPECT_NO_THROW(b.bind_memory(mem.data(), 4194304));
    EXPECT_NO_THROW(b.bind_memory(nullptr, 0));
}

TEST_F(Backend, UploadThenDownloadRoundTripsEveryFormat) {
    const uint32_t formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,  PSMT4,  PSMT8H,
                                PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S};
    std::mt19937 rng(7);
    for (uint32_t psm : formats) {
        const uint32_t w = 70, h = 37, bw = 2; // crosses page and block edges
        // 70 * 37 is 2590 pixels, an even number, so even the 4-bit formats fill whole bytes
        // (1295) and no stray nibble upsets the comparison.
        const uint32_t bytes = w * h * gs_psm_bits(psm) / 8;
        std::vector<uint8_t> data(bytes);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        start(0, psm, w, h, 32, bw);
        be.write_image(data.data(), bytes);
        // 3 is the state after the last pixel; an upload that still waits for data reports 0.
        EXPECT_EQ(be.transfer_state(), 3u) << psm;
        EXPECT_EQ(download(psm, w, h, 32, bw), data) << "psm " << psm;
    }
}

TEST_F(Backend, HostToLocalCompletesAPixelSplitAcrossCalls) {
    start(0, PSMCT24, 2, 2);
    const uint8_t first[5] = {1, 2, 3, 4, 5};
    const uint8_t second[7] = {6, 7, 8, 9, 10, 11, 12};
    // Five bytes are one whole pixel and two bytes of the next. The back end must hold those two
    // until the 6 arrives and completes 0x060504.
    be.write_image(first, 5);
    EXPECT_EQ(be.transfer_state(), 0u);
    be.write_image(second, 7);
    GSReadFn rd = gs_read_function(PSMCT24);
    EXPECT_EQ(rd(mem.data(), 0, 1, 0, 0), 0x030201u);
    EXPECT_EQ(rd(mem.data(), 0, 1, 1, 0), 0x060504u);
    EXPECT_EQ(rd(mem.data(), 0, 1, 0, 1), 0x090807u);
    EXPECT_EQ(rd(mem.data(), 0, 1, 1, 1), 0x0C0B0Au);
    EXPECT_EQ(be.transfer_state(), 3u);
}

TEST_F(Backend, UploadInPiecesOfAnySizeEqualsOneUpload) {
    // Pieces of 1 to 7 bytes cut 16-, 24- and 32-bit pixels at every offset, as IMAGE tags split a
    // transfer of a width whose row is no multiple of a quadword.
    const uint32_t formats[] = {PSMCT32, PSMCT24, PSMZ24, PSMCT16, PSMT8};
    std::mt19937 rng(11);
    for (uint32_t psm : formats) {
        const uint32_t w = 35, h = 9;
        const uint32_t bytes = w * h * gs_psm_bits(psm) / 8;
        std::vector<uint8_t> data(bytes);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        start(0, psm, w, h, 64, 1);
        for (uint32_t at = 0; at < bytes;) {
            // The piece is limited to what is left, so the last one ends exactly at the end of the
            // data.
            const uint32_t n = std::min<uint32_t>(1 + rng() % 7, bytes - at);
            be.write_image(data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(be.transfer_state(), 3u) << psm;
        EXPECT_EQ(download(psm, w, h, 64, 1), data) << "psm " << psm;
    }
}

TEST_F(Backend, ANewTransferForgetsThePartialPixel) {
    start(0, PSMCT24, 1, 1);
    const uint8_t cut[2] = {0xAA, 0xBB};
    be.write_image(cut, 2);
    // Starting again must drop the two waiting bytes; otherwise the pixel would be made of AA, BB
    // and 01 and read 0x01BBAA.
    start(0, PSMCT24, 1, 1);
    const uint8_t whole[3] = {1, 2, 3};
    be.write_image(whole, 3);
    EXPECT_EQ(gs_read_function(PSMCT24)(mem.data(), 0, 1, 0, 0), 0x030201u);
    EXPECT_EQ(be.transfer_state(), 3u);
}

TEST_F(Backend, FourBitTransfersOfAnOddPixelCount) {
    start(0, PSMT4, 3, 1, 0, 2);
    // The low nibble comes first: 0x21 gives pixels 1 and 2, 0x93 gives 3, and its 9 is surplus.
    const uint8_t data[2] = {0x21, 0x93};
    be.write_image(data, 2);
    GSReadFn rd = gs_read_function(PSMT4);
    EXPECT_EQ(rd(mem.data(), 0, 2, 0, 0), 1u);
    EXPECT_EQ(rd(mem.data(), 0, 2, 1, 0), 2u);
    EXPECT_EQ(rd(mem.data(), 0, 2, 2, 0), 3u);
    EXPECT_EQ(rd(mem.data(), 0, 2, 3, 0), 0u); // the high nibble of the second byte is not written
    // The unused high nibble of the last byte reads back as 0, not as the 9 that was sent.
    EXPECT_EQ(download(PSMT4, 3, 1, 0, 2), (std::vector<uint8_t>{0x21, 0x03}));
}

TEST_F(Backend, ReadbackIsCutAtItsEnd) {
    start(1, PSMCT32, 4, 4);
    std::vector<uint8_t> out(100);
    EXPECT_EQ(be.read_image(out.data(), 100), 64u);
    // Reading goes on where the last call stopped. All 4 * 4 * 4 = 64 bytes are gone, so nothing
    // is left for this one.
    EXPECT_EQ(be.read_image(out.data(), 100), 0u);
}

TEST_F(Backend, LocalToLocalInAnyDirectionMatchesWithoutOverlap) {
    GSWriteFn wr = gs_write_function(PSMCT32);
    GSReadFn rd = gs_read_function(PSMCT32);
    // Every pixel gets its own non-zero value, so neither a misplaced pixel nor untouched memory
    // can pass for a right one.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            wr(mem.data(), 0, 1, x, y, y * 8 + x + 1);
    for (uint32_t dir : {0u, 3u}) {
        GSRasterTransfer t;
        t.sbw = t.dbw = 1;
        t.dbp = 64;
        t.dsax = 2;
        t.rrw = 8;
        t.rrh = 8;
        t.dir = static_cast<uint8_t>(dir);
        t.xdir = 2;
        // A local copy needs no data from the host and is complete when this call returns.
        be.begin_transfer(t);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(rd(mem.data(), 64, 1, x + 2, y), y * 8 + x + 1) << dir;
    }
    // Overlapping in place, walking from the bottom right moves the block down without smearing.
    GSRasterTransfer t;
    t.sbw = t.dbw = 1;
    t.dsay = 1;
    t.rrw = 8;
    t.rrh = 7;
    // Bottom first, row 6 is copied to row 7 before row 5 overwrites it. Top first, row 0 would be
    // repeated all the way down.
    t.dir = 3;
    t.xdir = 2;
    be.begin_transfer(t);
    for (uint32_t y = 1; y < 8; ++y)
        EXPECT_EQ(rd(mem.data(), 0, 1, 0, y), (y - 1) * 8 + 1);
}

TEST_F(Backend, ClutLoadModesAndOffsets) {
    GSWriteFn wr = gs_write_function(PSMCT32);
    // CSM1 arrangement: entry i at x = (i & 7) | ((i >> 1) & 8), y = ((i >> 5) * 2) | ((i >> 3) & 1).
    for (uint32_t i = 0; i < 256; ++i)
        wr(mem.data(), 100, 1, (i & 7) | ((i >> 1) & 8), ((i >> 5) * 2) | ((i >> 3) & 1), 0x11000000 + i);
    GSTex0 t;
    t.psm = PSMT8;
    t.cpsm = PSMCT32;
    t.cbp = 100;
    // CSA counts in steps of 16 entries and applies to source and destination alike: slot 31 stays
    // 0, and slot 32 gets entry 32, not entry 0.
    t.csa = 2;
    t.cld = 1;
    be.load_clut(t, {});
    EXPECT_EQ(be.clut()[31], 0);
    EXPECT_EQ(be.clut()[32], 32);
    // A 32-bit colour is split, its low half in the slot and its high half 256 slots on:
    // 0x11000020 becomes 0x0020 and 0x1100.
    EXPECT_EQ(be.clut()[32 + 256], 0x1100);
    EXPECT_EQ(be.clut()[255], 255);

    be.reset();
    t.csa = 0;
    t.cld = 4; // CBP differs from CBP0 (0): loads and remembers
    be.load_clut(t, {});
    EXPECT_EQ(be.clut()[5], 5);
    be.reset();
    t.cld = 2;
    be.load_clut(t, {}); // CBP0 = 100
    be.reset();          // reset clears CBP0 too
    t.cld = 2;
    be.load_clut(t, {});
    // With the source wiped, a load that wrongly took place would turn slot 5 into 0.
    std::fill(mem.begin(), mem.end(), 0);
    t.cld = 4; // same CBP as CBP0: nothing loaded
    be.load_clut(t, {});
    EXPECT_EQ(be.clut()[5], 5);
}

TEST_F(Backend, SixteenBitClutAlpha) {
    GSWriteFn wr = gs_write_function(PSMCT16);
    wr(mem.data(), 100, 1, 0, 0, 0x0000);
    wr(mem.data(), 100, 1, 1, 0, 0x8000);
    wr(mem.data(), 100, 1, 2, 0, 0x001F);
    GSTex0 t;
    t.psm = PSMT4;
    t.cpsm = PSMCT16;
    t.cbp = 100;
    t.cld = 1;
    be.load_clut(t, {});
    // TA0 0x40 is the alpha for a clear bit 15 and TA1 0x90 for a set one. With AEM 1 an all-zero
    // colour becomes fully transparent, but 0x8000, black with the bit set, still gets TA1.
    GSTexA texa{0x40, 1, 0x90};
    EXPECT_EQ(be.clut_lookup(0, t, texa), 0x00000000u);
    EXPECT_EQ(be.clut_lookup(1, t, texa), 0x90000000u);
    EXPECT_EQ(be.clut_lookup(2, t, texa), 0x400000F8u);
    texa.aem = 0;
    EXPECT_EQ(be.clut_lookup(0, t, texa), 0x40000000u);
}

TEST_F(Backend, FrameClear) {
    GSRasterContext c;
    c.fbw = 0;
    c.scax1 = 3;
    c.scay1 = 3;
    // A frame width of 0 yields a count of 0 and leaves memory alone.
    EXPECT_EQ(be.clear_frame(c, 0xFFFFFFFF), 0u);
    EXPECT_EQ(mem[0], 0);
    c.fbw = 1;
    c.frame_psm = PSMCT16;
    EXPECT_NE(be.clear_frame(c, 0x40FF0008), 0u);
    GSReadFn rd = gs_read_function(PSMCT16);
    // Each channel keeps its top five bits: red 0x08 becomes 1 and blue 0xFF becomes 0x1F. The
    // scissor's corner is inclusive, so (3, 3) is cleared and (4, 3) is not.
    EXPECT_EQ(rd(mem.data(), 0, 1, 3, 3), 0x8001u | (0x1Fu << 10));
    EXPECT_EQ(rd(mem.data(), 0, 1, 4, 3), 0u);
    c.frame_psm = PSMCT32;
    c.fbmsk = 0xFF000000;
    c.fba = 1;
    be.clear_frame(c, 0x00123456);
    // Only the colour bits are compared, since the frame mask protects the top byte.
    EXPECT_EQ(gs_read_function(PSMCT32)(mem.data(), 0, 1, 0, 0) & 0xFFFFFF, 0x123456u);
}

TEST_F(Backend, ClutInCsm2ArrangementReadsARowAtTheOffset) {
    GSWriteFn wr = gs_write_function(PSMCT16);
    // CSM2: entries in a row of a buffer of width CBW, starting at (COU * 16, COV).
    for (uint32_t i = 0; i < 16; ++i)
        wr(mem.data(), 200, 2, 32 + i, 5, 0x8000 | i);
    GSTex0 t;
    t.psm = PSMT4;
    t.cpsm = PSMCT16;
    t.cbp = 200;
    t.csm = 1;
    t.cld = 1;
    GSTexClut c;
    c.cbw = 2;
    // 2 * 16 = 32 is the column where the loop above put the first entry.
    c.cou = 2;
    c.cov = 5;
    be.load_clut(t, c);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(be.clut()[i], 0x8000 | i) << i;
    // Entry 3 is 0x8003: red 3 widens to 3 << 3 = 0x18, and the set top bit selects TA1, 0x77.
    EXPECT_EQ(be.clut_lookup(3, t, {0, 0, 0x77}), 0x77000018u);
}
