// The IPU's MPEG decoding commands. Streams made by FFmpeg, fed slice by slice through IDEC, give FFmpeg's
// own decode converted by the IPU's colour conversion within a step, in any input pieces, with the state
// saved and loaded between every run of the worker, and the same bytes on every instruction-set build.
// Hand-made streams pin the exact vectors: DC prediction, escape saturation, the non-intra first code, a
// stall between an escape and its level, the output gate and VDEC's tables.
#include "core/ee/ipu/IpuVlc.h"
#include "tests/core/ee/ipu_decode_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ipu_test;

// The IPU, its hooks and the Channels flags are shared by the whole process, so each test starts
// from installed hooks and a reset IPU and leaves neither its hooks nor its kernel choice to the
// next one.
class IpuDecode : public ::testing::Test {
protected:
    void SetUp() override {
        Channels::install();
        IpuReset();
    }
    void TearDown() override {
        // PiecesSavedStatesAndBuildsGiveTheSameBytes selects other kernels, and an assertion that
        // fails there would leave them selected.
        IpuSelectKernels(IpuHostIsa());
        IpuSetHooks({});
        IpuReset();
    }
    // Loads one matrix with every entry `value`.
    static void set_matrix(bool non_intra, u8 value) {
        // With all 64 entries equal, the order in which the matrix is stored cannot affect a test
        // that uses it.
        run_command((5u << 28) | (non_intra ? 1u << 27 : 0), std::vector<u8>(64, value), 0);
    }
};

// Goes through the 16-bit prefixes one by one, so a code lost from a table or added to it shows up
// as a wrong gap, not just as a wrong value in some stream.
TEST(IpuVlc, TheTablesArePrefixCodesWithOnlyTheirKnownGaps) {
    ASSERT_TRUE(IpuVlcTablesSound()) << "two codes of one table overlap";
    // Each 16-bit prefix decodes to a code unless it starts with 12 zeros; the second coefficient table
    // leaves out the first one's codes for 0/8-0/15, 1/5 and 2/4, which it gives shorter codes.
    const char* b15_gaps[] = {"000000011101", "000000011000", "000000010011", "000000010000", "000000011011",
                              "000000010100", "0000000011010", "0000000011001", "0000000011000", "0000000010111"};
    // Compares a prefix's leading bits with each gap, whatever its length. The 12-bit 000000011101
    // is 0x01D, so it covers prefixes 0x01D0 to 0x01DF.
    const auto in_gap = [&b15_gaps](u32 prefix) {
        for (const char* g : b15_gaps) {
            const u32 n = static_cast<u32>(std::strlen(g));
            if ((prefix >> (16 - n)) == std::stoul(g, nullptr, 2)) return true;
        }
        return false;
    };
    for (IpuVlcTable t : {IpuVlcTable::CoefficientsB14, IpuVlcTable::CoefficientsB14First,
                          IpuVlcTable::CoefficientsB15}) {
        SCOPED_TRACE(static_cast<int>(t));
        // 0x0010 is eleven zeros and a one, the first prefix with fewer than twelve leading zeros.
        // Zeros fill the lower half of the lookup word.
        for (u32 prefix = 0x0010; prefix <= 0xFFFF; prefix++) {
            const bool gap = t == IpuVlcTable::CoefficientsB15 && in_gap(prefix);
            ASSERT_EQ(IpuVlcLookup(t, prefix << 16).length == 0, gap) << std::hex << prefix;
        }
        // Twelve zeros and then all ones: the bits after the zeros must not make it match a code.
        EXPECT_EQ(IpuVlcLookup(t, 0x000FFFFF).length, 0);
    }
    // The DC size tables have no gaps at all, so every prefix from 0 up has to decode.
    for (IpuVlcTable t : {IpuVlcTable::DcLuminance, IpuVlcTable::DcChrominance})
        for (u32 prefix = 0; prefix <= 0xFFFF; prefix++) ASSERT_NE(IpuVlcLookup(t, prefix << 16).length, 0);
    // The longest codes, nine ones for luminance and ten for chrominance, both stand for size 11.
    EXPECT_EQ(IpuVlcLookup(IpuVlcTable::DcLuminance, 0xFF800000).value, 11) << "111111111";
    EXPECT_EQ(IpuVlcLookup(IpuVlcTable::DcChrominance, 0xFFC00000).value, 11) << "1111111111";
    // 0x0080 is eight zeros and a one, so only prefixes that begin with nine zeros are left out.
    for (u32 prefix = 0x0080; prefix <= 0xFFFF; prefix++)
        ASSERT_NE(IpuVlcLookup(IpuVlcTable::CodedBlockPattern, prefix << 16).length, 0) << std::hex << prefix;
}

// One VDEC: the bits it reads, its table and the stream kind, and what it answers.
struct VdecCase {
    // The label SCOPED_TRACE prints when the case fails.
    const char* what;
    const char* bits;
    // The TBL field of the command: 0 address increment, 1 macroblock type, 2 motion code, 3 dual
    // prime vector.
    u32 table;
    u32 ctrl; // MP1 and PCT
    // The whole command register: the value in the low half and, for most codes, a length in the
    // high half. Zero means no code was found.
    u32 result;
    // The bits the stream moves on, which can differ from the length in `result`: motion +3
    // reports 4 but takes 5, as its sign bit is not counted. A failed lookup takes none.
    u32 consumed;
};

// Each case fits in one quadword, at most 11 + 16 bits and a start code, so VDEC has all it needs
// and must end on the register write without a run of the worker.
TEST_F(IpuDecode, VdecAnswersEachTable) {
    constexpr u32 kMp1 = 1u << 23, kP = 2u << 24, kB = 3u << 24;
    const VdecCase cases[] = {
        {"increment 1", "1", 0, 0, 1 | 1u << 16, 1},
        {"increment 33", "00000011000", 0, 0, 33 | 11u << 16, 11},
        {"stuffing, MPEG-2", "00000001111", 0, 0, 0, 0},
        {"stuffing, MPEG-1", "00000001111", 0, kMp1, 34 | 11u << 16, 11},
        {"escape", "00000001000", 0, 0, 35 | 11u << 16, 11},
        {"no increment", "00000000001", 0, 0, 0, 0},
        {"I intra with quantiser", "01", 1, 0, 0x11, 2},
        {"I, no code", "00", 1, 0, 0, 0},
        {"P forward coded: frame motion", "1", 1, kP, 0x8A, 1},
        {"P intra", "00011", 1, kP, 0x01, 5},
        {"B interpolated: its length", "10", 1, kB, 0x8C | 2u << 16, 2},
        {"motion 0", "1", 2, 0, 1u << 16, 1},
        {"motion +3", "00010", 2, 0, 3 | 4u << 16, 5},
        {"motion -3", "00011", 2, 0, static_cast<u32>(-3) | 4u << 16, 5},
        {"motion +16", "00000011000", 2, 0, 16 | 10u << 16, 11},
        {"dual prime 0", "01", 3, 0, 1u << 16, 1},
        {"dual prime +1", "10", 3, 0, 1 | 2u << 16, 2},
        {"dual prime -1", "11", 3, 0, 0xFFFFFFFF, 2},
    };
    for (const VdecCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the error bit and the bit position that the case before left behind.
        IpuReset();
        BitWriter w;
        w.put(c.bits);
        w.put(0xA5C3, 16); // what follows, for IPU_TOP
        std::vector<u8> q = w.quadwords_with_start_code();
        IpuWrite32(0x10, c.ctrl);
        IpuWrite32(0x00, 0); // BCLR
        IpuInFifoWriteSingle(q.data());
        IpuWrite32(0x00, (3u << 28) | (c.table << 26));
        ASSERT_FALSE(IpuBusy());
        EXPECT_EQ(IpuRead32(0x00), c.result);
        // The error bit and a zero result go together: it must be set when no code matched and
        // clear otherwise.
        EXPECT_EQ((IpuRead32(0x10) & kIpuCtrlEcd) != 0, c.result == 0);
        EXPECT_EQ(IpuRead32(0x20) & 0x7F, c.consumed);
        u64 next = 0;
        for (int i = 0; i < 8; i++) next = next << 8 | q[i];
        // The stream's first eight bytes as one big-endian number, moved on by the bits used.
        // After increment 1 the top word is 0xA5C30000: the marker, then padding and the start
        // code's zeros.
        EXPECT_EQ(static_cast<u32>(IpuRead64(0x30)), static_cast<u32>((next << c.consumed) >> 32));
        EXPECT_EQ(IpuRead64(0x00) & kIpuBusy64, 0u);
    }
}

// The BDEC output, a 16-bit macroblock.
IpuMacroblock16 as_mb16(const std::vector<u8>& out) {
    // Output of the wrong size gives a macroblock of zeros, so the comparison that follows fails
    // instead of reading past the end.
    IpuMacroblock16 mb{};
    if (out.size() == sizeof mb) std::memcpy(&mb, out.data(), sizeof mb);
    return mb;
}

// Writes five intra blocks of DC difference 0 and no coefficients (blocks 1-5).
void put_flat_blocks(BitWriter& w) {
    for (int b = 1; b < 6; b++) {
        // Size 0 is 100 in the luminance table, for blocks 1-3, and 00 in the chrominance table,
        // for blocks 4 and 5. The 10 after it ends the block.
        w.put(b < 4 ? "100" : "00");
        w.put("10");
    }
}

// Builds the answer with the IPU's own inverse DCT and widening, so the tests pin which
// coefficients the decoder produces, not how the transform rounds. The five other blocks are flat
// 128, as put_flat_blocks codes them.
IpuMacroblock16 expected_intra(s16* block0) {
    IpuMacroblock8 mb8;
    std::memset(&mb8, 128, sizeof mb8);
    IpuStoreIntraBlock(block0, 0, false, mb8);
    IpuMacroblock16 mb16;
    IpuWidenMacroblock(mb8, mb16);
    return mb16;
}

TEST_F(IpuDecode, BdecIntraDcAndASaturatedEscape) {
    // The largest entry, with scale code 31, takes the product far out of range: 2048 x 62 x 255
    // >> 4 is 2023680, where a coefficient stops at -2048.
    set_matrix(false, 255);
    BitWriter w;
    w.put("100");                        // DC size 0: 128, coefficient 1024
    w.put("000001"), w.put(0, 6);        // escape, run 0
    w.put(0x800, 12);                    // level -2048: x 62 x 255 >> 4 saturates
    w.put("10");
    put_flat_blocks(w);
    const std::vector<u8> in = w.quadwords_with_start_code();
    const RunResult r = run_command((2u << 28) | (1u << 27) | (1u << 26) | (31u << 16), in, 0);
    ASSERT_FALSE(r.stuck);
    s16 block[64] = {};
    block[0] = 1024;
    // The escape's run of 0 puts its level right after the DC, at position 1 of the normal scan.
    block[kIpuScan[0][1]] = -2048;
    const IpuMacroblock16 want = expected_intra(block);
    const IpuMacroblock16 got = as_mb16(r.out);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
    // Row 8, column 8 is the first sample of block 3, one of the flat ones. It also shows that the
    // DC prediction was not disturbed by block 0's coefficient.
    EXPECT_EQ(got.y[8 * 16 + 8], 128) << "a DC of 1024 gives 128";
    EXPECT_EQ((IpuRead32(0x10) >> 8) & 0x3F, 63u) << "the reported pattern";
    EXPECT_TRUE(IpuRead32(0x10) & kIpuCtrlScd);
}

// In a non-intra block the first coefficient may use the one-bit code 1 for run 0, level 1. Later
// in a block 10 is the end code, so a decoder on the wrong table would see an empty block here.
TEST_F(IpuDecode, BdecNonIntraFirstCodeIsRunZeroLevelOne) {
    set_matrix(true, 16);
    BitWriter w;
    // Read only because the command leaves the intra bit clear. Block 0 is the top bit of the six,
    // so the pattern is 32.
    w.put("1010"); // pattern: block 0 only
    w.put("1"), w.put("0"), w.put("10");
    const std::vector<u8> in = w.quadwords_with_start_code();
    const RunResult r = run_command((2u << 28) | (1u << 16), in, 0); // quantiser scale 2
    ASSERT_FALSE(r.stuck);
    IpuMacroblock16 want{};
    s16 block[64] = {};
    // The non-intra rule (2 x level + 1) x scale x matrix >> 5: 3 x 2 x 16 = 96, and 96 >> 5 is 3.
    block[0] = (3 * 2 * 16) >> 5;
    IpuStoreNonIntraBlock(block, 0, false, want);
    const IpuMacroblock16 got = as_mb16(r.out);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
    EXPECT_EQ((IpuRead32(0x10) >> 8) & 0x3F, 32u);
}

TEST_F(IpuDecode, AStallBetweenAnEscapeAndItsLevelResumesThroughASavedState) {
    set_matrix(false, 16);
    BitWriter w;
    w.put("100");
    for (int i = 0; i < 34; i++) w.put("110"); // run 0, level 1, positions 1-34
    // 3 bits of DC size and 34 x 3 bits of coefficients. The escape takes 6 + 6 + 12 = 24 more and
    // would end at bit 129, one past the first quadword's 128.
    ASSERT_EQ(w.bits(), 105u);
    w.put("000001"), w.put(0, 6), w.put(5, 12); // its level crosses into the second quadword
    w.put("10");
    put_flat_blocks(w);
    const std::vector<u8> in = w.quadwords_with_start_code();
    IpuWrite32(0x00, 0);
    IpuWrite32(0x00, (2u << 28) | (1u << 27) | (1u << 26) | (1u << 16));
    // Just the first quadword, so the worker has to stop inside the coefficients of block 0.
    IpuInFifoWriteSingle(in.data());
    IpuWorker();
    ASSERT_TRUE(IpuBusy());
    EXPECT_TRUE(IpuStalls().input_wait);
    // An escape is taken whole or not at all. If its first bits were used up here, the resumed
    // command would read the level as a new code.
    EXPECT_EQ(IpuRead32(0x20) & 0x7F, 105u) << "stopped before the escape, nothing of it taken";
    std::vector<u8> saved(kIpuFreezeSize);
    IpuFreeze(saved.data());
    // Wipes the live state, so what resumes can only come from the saved bytes.
    IpuReset();
    ASSERT_TRUE(IpuDefrost(saved.data(), saved.size()));
    const std::vector<u8> rest(in.begin() + 16, in.end());
    RunResult r;
    for (size_t at = 0; at < rest.size(); at += 16) IpuInFifoWriteSingle(rest.data() + at);
    for (int guard = 0; IpuBusy() && guard < 100; guard++) {
        u8 q[16];
        while (IpuOutFifoReadSingle(q)) r.out.insert(r.out.end(), q, q + 16);
        IpuWorker();
    }
    ASSERT_FALSE(IpuBusy());
    s16 block[64] = {};
    block[0] = 1024;
    // Level 1 at scale 2 and matrix 16 is 32 >> 4 = 2. The escape's level 5 gives 10 at position
    // 35, right after the 34 short codes.
    for (int i = 1; i <= 34; i++) block[kIpuScan[0][i]] = (1 * 2 * 16) >> 4;
    block[kIpuScan[0][35]] = (5 * 2 * 16) >> 4;
    const IpuMacroblock16 want = expected_intra(block);
    const IpuMacroblock16 got = as_mb16(r.out);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
}

// All the input is there from the start, so the closed output channel is the one thing that can
// hold IDEC back. No output may appear in the FIFO while it is closed.
TEST_F(IpuDecode, IdecWaitsForAnOpenOutputChannel) {
    BitWriter w;
    // The data begins at the macroblock type, without a slice header or first address increment,
    // so the IDEC word below has an FB of 0.
    w.put("1");   // intra macroblock
    w.put("100"), w.put("10");
    put_flat_blocks(w);
    const std::vector<u8> in = w.quadwords_with_start_code(0x01);
    Channels::output_open = false;
    IpuWrite32(0x00, 0);
    IpuWrite32(0x00, (1u << 28) | (1u << 16));
    for (size_t at = 0; at < in.size(); at += 16) IpuInFifoWriteSingle(in.data() + at);
    IpuWorker();
    EXPECT_TRUE(IpuBusy());
    EXPECT_TRUE(IpuStalls().output_wait);
    EXPECT_EQ(IpuOutFifoCount(), 0u);
    Channels::output_open = true;
    std::vector<u8> out;
    // Opening the flag alone runs nothing. The loop plays the channel and the worker's event until
    // the command ends, and the guard keeps a stuck command from hanging the test.
    for (int guard = 0; IpuBusy() && guard < 100; guard++) {
        u8 q[16];
        while (IpuOutFifoReadSingle(q)) out.insert(out.end(), q, q + 16);
        IpuWorker();
    }
    EXPECT_FALSE(IpuBusy());
    ASSERT_EQ(out.size(), sizeof(IpuRgb32));
    IpuMacroblock8 flat;
    std::memset(&flat, 128, sizeof flat);
    IpuRgb32 want;
    // The expected pixels come from the kernels that IDEC itself uses, so they must match to the
    // byte.
    IpuActiveKernels().yuv_to_rgb32(flat, want);
    EXPECT_EQ(std::memcmp(out.data(), &want, sizeof want), 0);
    EXPECT_TRUE(IpuRead32(0x10) & kIpuCtrlScd);
}

TEST_F(IpuDecode, FdecAfterIdecReadsTheStartCodeAndSurvivesASavedState) {
    BitWriter w;
    w.put("1");
    w.put("100"), w.put("10");
    put_flat_blocks(w);
    // 29 bits of macroblock are padded to 12 bytes and the start code fills the last four, so one
    // quadword holds everything and nothing is left behind the code.
    const std::vector<u8> in = w.quadwords_with_start_code(0x05, true);
    IpuWrite32(0x00, 0);
    const RunResult r = run_command((1u << 28) | (1u << 16), in, 0);
    ASSERT_FALSE(r.stuck);
    EXPECT_EQ(static_cast<u32>(IpuRead64(0x30)), 0x00000105u);
    // FDEC only shows the bits after its skip. With a skip of 0 the start code is still there for
    // the next command.
    IpuWrite32(0x00, 4u << 28); // FDEC, no skip: the start code, left in place
    EXPECT_FALSE(IpuBusy());
    EXPECT_EQ(IpuRead32(0x00), 0x00000105u);
    // Past the start code, with the input run dry: the FDEC waits, is saved and loaded, and answers once
    // its bits arrive.
    IpuWrite32(0x00, (4u << 28) | 32);
    // The skip uses up the quadword and FDEC still needs 32 bits to answer, so it has to wait for
    // input.
    ASSERT_TRUE(IpuBusy());
    EXPECT_TRUE(IpuStalls().input_wait);
    std::vector<u8> saved(kIpuFreezeSize);
    IpuFreeze(saved.data());
    IpuReset();
    ASSERT_TRUE(IpuDefrost(saved.data(), saved.size()));
    std::vector<u8> more(16, 0);
    more[0] = 0xAB, more[1] = 0xCD;
    IpuInFifoWriteSingle(more.data());
    IpuWorker();
    EXPECT_FALSE(IpuBusy());
    EXPECT_EQ(IpuRead32(0x00), 0xABCD0000u);
    EXPECT_EQ(IpuRead32(0x20) & 0x7F, 0u) << "the skip took the start code's quadword, FDEC nothing";
}

// FFmpeg's streams and their decode.
struct Variant {
    const char* name;
    const char* encode; // codec and options
    const char* format;
};

// Each MPEG-2 option sets a different field that parse_stream carries into IPU_CTRL.
// PiecesSavedStatesAndBuildsGiveTheSameBytes picks its stream by index, so entry 5 has to keep its
// place or that index has to change too.
const Variant kVariants[] = {
    {"mpeg2", "-c:v mpeg2video", "mpeg2video"},
    {"mpeg2 intra_vlc", "-c:v mpeg2video -intra_vlc 1", "mpeg2video"},
    {"mpeg2 alternate_scan", "-c:v mpeg2video -alternate_scan 1", "mpeg2video"},
    {"mpeg2 non_linear_quant", "-c:v mpeg2video -non_linear_quant 1 -qmax 28", "mpeg2video"},
    {"mpeg2 dc 9", "-c:v mpeg2video -dc 9", "mpeg2video"},
    {"mpeg2 dc 10 intra_vlc", "-c:v mpeg2video -dc 10 -intra_vlc 1", "mpeg2video"},
    {"mpeg1", "-c:v mpeg1video", "mpeg1video"},
};

struct Made {
    std::string stream;
    std::string yuv; // FFmpeg's decode, planar 4:2:0 frames
};

// Two intra pictures of FFmpeg's test source at a fine quantiser (escapes and long runs); empty when
// the ffmpeg command is missing.
Made make_stream(const qor_test::TempDir& dir, const Variant& v, u32 width, u32 height, const char* qscale) {
    const std::string es = dir.file("v.es"), yuv = dir.file("v.yuv");
    // A group of one picture, -g 1, makes each one intra, which parse_stream insists on.
    const std::string encode = "ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                               std::to_string(height) + ":rate=25 -frames:v 2 " + v.encode +
                               " -g 1 -bf 0 -qscale:v " + qscale + " -f " + v.format + " -y " + es + " > /dev/null 2>&1";
    if (std::system(encode.c_str()) != 0) return {};
    const std::string decode = "ffmpeg -v error -i " + es + " -f rawvideo -pix_fmt yuv420p -y " + yuv + " > /dev/null 2>&1";
    if (std::system(decode.c_str()) != 0) return {};
    return {qor_test::read_file(es), qor_test::read_file(yuv)};
}

bool have_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// FFmpeg's frame as macroblocks of 8-bit samples, Y, Cb, Cr.
std::vector<IpuMacroblock8> frame_macroblocks(const std::string& yuv, size_t frame, u32 width, u32 height) {
    // 4:2:0 has a quarter as many samples in each chroma plane: 160 x 96 is 15360 of luma and
    // 23040 in all. Width and height must be multiples of 16, and `yuv` must hold the frame, as
    // nothing here checks its size.
    const size_t luma = size_t{width} * height, size = luma * 3 / 2;
    const u8* y = reinterpret_cast<const u8*>(yuv.data()) + frame * size;
    const u8* cb = y + luma;
    const u8* cr = cb + luma / 4;
    std::vector<IpuMacroblock8> out;
    for (u32 my = 0; my < height / 16; my++)
        for (u32 mx = 0; mx < width / 16; mx++) {
            IpuMacroblock8 mb;
            // The planes are stored line by line across the picture, so a macroblock is gathered
            // one row at a time, 16 samples of luma and 8 of each chroma.
            for (u32 r = 0; r < 16; r++) std::memcpy(mb.y + 16 * r, y + (16 * my + r) * width + 16 * mx, 16);
            for (u32 r = 0; r < 8; r++) {
                std::memcpy(mb.cb + 8 * r, cb + (8 * my + r) * (width / 2) + 8 * mx, 8);
                std::memcpy(mb.cr + 8 * r, cr + (8 * my + r) * (width / 2) + 8 * mx, 8);
            }
            out.push_back(mb);
        }
    return out;
}

std::vector<u8> frame_samples(const std::string& yuv, size_t frame, u32 width, u32 height) {
    const std::vector<IpuMacroblock8> mbs = frame_macroblocks(yuv, frame, width, height);
    const u8* p = reinterpret_cast<const u8*>(mbs.data());
    return {p, p + mbs.size() * sizeof(IpuMacroblock8)};
}

// Macroblocks of samples through the IPU's conversion to RGB32.
std::vector<u8> convert_samples(const std::vector<u8>& samples) {
    std::vector<u8> out;
    for (size_t at = 0; at + sizeof(IpuMacroblock8) <= samples.size(); at += sizeof(IpuMacroblock8)) {
        IpuMacroblock8 mb;
        std::memcpy(&mb, samples.data() + at, sizeof mb);
        IpuRgb32 rgb;
        // The SSE4.1 kernel is fixed here whatever build IDEC runs on, so comparing with IDEC's
        // output also compares the builds' conversions.
        IpuKernels(IpuIsa::Sse41).yuv_to_rgb32(mb, rgb);
        const u8* p = reinterpret_cast<const u8*>(&rgb);
        out.insert(out.end(), p, p + sizeof rgb);
    }
    return out;
}

struct Difference {
    int max = 0;
    size_t off = 0, total = 0;
};

// Stops at the end of the shorter buffer, so missing samples do not count as differences. Callers
// have to check `total`.
Difference compare(const std::vector<u8>& a, const std::vector<u8>& b) {
    Difference d;
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
        const int diff = std::abs(int{a[i]} - int{b[i]});
        d.max = std::max(d.max, diff);
        d.off += diff != 0;
        d.total++;
    }
    return d;
}

// Decodes each picture twice, since IDEC gives only RGB: the BDEC path's samples are held against
// FFmpeg's, then IDEC's pixels against those same samples converted.
TEST_F(IpuDecode, FfmpegStreamsDecodeAsFfmpegDoes) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg command is not installed";
    constexpr u32 kWidth = 160, kHeight = 96;
    for (const Variant& v : kVariants) {
        for (const char* qscale : {"1", "6"}) {
            SCOPED_TRACE(std::string(v.name) + " qscale " + qscale);
            qor_test::TempDir dir("qor-ipu-decode");
            const Made made = make_stream(dir, v, kWidth, kHeight, qscale);
            ASSERT_FALSE(made.stream.empty()) << "ffmpeg could not make the stream";
            Stream s;
            std::string why;
            ASSERT_TRUE(parse_stream(made.stream, s, why)) << why;
            ASSERT_EQ(s.mpeg1, std::string(v.format) == "mpeg1video");
            IpuReset();
            load_matrices(s);
            for (size_t f = 0; f < s.pictures.size(); f++) {
                std::vector<u8> rgb;
                ASSERT_TRUE(decode_picture(s, s.pictures[f], 0, rgb, why)) << why;
                // Samples within one step of FFmpeg's, where the two inverse DCTs round apart.
                std::vector<u8> samples;
                ASSERT_TRUE(decode_picture_bdec(s, s.pictures[f], samples, why)) << why;
                const Difference d = compare(samples, frame_samples(made.yuv, f, kWidth, kHeight));
                // Catches a short buffer, which compare would pass over.
                ASSERT_EQ(d.total, size_t{kWidth} * kHeight * 3 / 2);
                EXPECT_LE(d.max, 1) << "picture " << f;
                // At most a tenth of the samples may be off: 2304 of the 23040 in a picture.
                EXPECT_LE(d.off * 10, d.total) << "picture " << f << ": " << d.off << " samples differ";
                // IDEC's RGB32 is exactly those samples through the conversion.
                EXPECT_EQ(rgb, convert_samples(samples)) << "picture " << f;
            }
        }
    }
}

TEST_F(IpuDecode, PiecesSavedStatesAndBuildsGiveTheSameBytes) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg command is not installed";
    constexpr u32 kWidth = 96, kHeight = 64;
    qor_test::TempDir dir("qor-ipu-decode");
    const Made made = make_stream(dir, kVariants[5], kWidth, kHeight, "2");
    ASSERT_FALSE(made.stream.empty());
    Stream s;
    std::string why;
    ASSERT_TRUE(parse_stream(made.stream, s, why)) << why;
    // Starts each decode from a reset IPU with the matrices loaded again, so no run can lean on
    // the one before. EXPECT_TRUE is used because a lambda that returns a value cannot hold an
    // ASSERT.
    const auto decode = [&s, &why](u32 seed, const std::function<void()>& between) {
        IpuReset();
        load_matrices(s);
        std::vector<u8> rgb;
        EXPECT_TRUE(decode_picture(s, s.pictures[0], seed, rgb, why, between)) << why;
        return rgb;
    };
    const std::vector<u8> straight = decode(0, {});
    ASSERT_FALSE(straight.empty());
    for (u32 seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(decode(seed, {}), straight) << "in random pieces";
    }
    std::vector<u8> saved(kIpuFreezeSize);
    u32 loads = 0;
    // Seed 3 also varies the pieces, so the saves fall at many different points of the stream.
    const std::vector<u8> thawed = decode(3, [&saved, &loads] {
        IpuFreeze(saved.data());
        IpuReset();
        // Adds 1 for each state that loads, so a refused one shows in the count checked below.
        loads += IpuDefrost(saved.data(), saved.size());
    });
    EXPECT_EQ(thawed, straight) << "saved and loaded before every run of the worker";
    // Without this the comparison could pass on a decode that was hardly ever interrupted.
    EXPECT_GT(loads, 100u);
    for (IpuIsa isa : {IpuIsa::Sse41, IpuIsa::Avx, IpuIsa::Avx2}) {
        // Kernels this processor cannot run are passed over, as calling them would stop the test
        // with an illegal instruction.
        if (isa == IpuIsa::Avx && !__builtin_cpu_supports("avx")) continue;
        if (isa == IpuIsa::Avx2 && !__builtin_cpu_supports("avx2")) continue;
        SCOPED_TRACE(static_cast<int>(isa));
        IpuSelectKernels(isa);
        EXPECT_EQ(decode(0, {}), straight);
    }
}

} // namespace
