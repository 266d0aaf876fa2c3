// The upload, download and texture-read kernels of the three instruction-set builds against the per-pixel
// writer and readers: whole calls and calls cut into 16-byte and 1-byte pieces give the same local memory,
// byte for byte, and downloads the same host bytes.
#include "GS/GSLocalMemory/GSClut.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Transfer {
    u32 psm;
    u32 x, y, w, h;
};

u64 blt_of(u32 psm, u32 bw) { return static_cast<u64>(0x40) << 32 | static_cast<u64>(bw) << 48 | static_cast<u64>(psm) << 56; }
u64 pos_of(u32 x, u32 y) { return static_cast<u64>(x) << 32 | static_cast<u64>(y) << 48; }
u64 reg_of(u32 w, u32 h) { return w | static_cast<u64>(h) << 32; }

size_t bytes_of(const Transfer& t) {
    return (static_cast<size_t>(t.w) * t.h * GSLocalMemory::m_psm[t.psm].texelBits + 7) / 8;
}

std::vector<u8> pattern(size_t n, u32 seed) {
    std::vector<u8> v(n);
    u32 s = seed * 2654435761u + 1;
    for (u8& b : v) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<u8>(s >> 24);
    }
    return v;
}

// Feeds the transfer as the GS core does: what a call leaves of a split pixel comes again with the next piece.
void upload(GSLocalMemory& m, const Transfer& t, const std::vector<u8>& src, size_t piece, bool per_pixel) {
    int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
    const u64 blt = blt_of(t.psm, 32), pos = pos_of(t.x, t.y), reg = reg_of(t.w, t.h);
    size_t start = 0, end = 0;
    while (end < src.size()) {
        end = std::min(src.size(), end + piece);
        const size_t used = per_pixel ? GSLocalMemory::UploadPixels(m, x, y, src.data() + start, end - start, blt, pos, reg)
                                      : m.WriteImage(x, y, src.data() + start, end - start, blt, pos, reg);
        start += used;
    }
}

bool same_memory(const GSLocalMemory& a, const GSLocalMemory& b) {
    return std::memcmp(a.vm8(), b.vm8(), GSLocalMemory::kSize) == 0;
}

// Two local memories for the whole suite: 4 MiB each, mapped four times over.
class GSUploadKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_kernels = std::make_unique<GSLocalMemory>();
        s_expect = std::make_unique<GSLocalMemory>();
    }
    static void TearDownTestSuite() {
        s_kernels.reset();
        s_expect.reset();
        GSLocalMemory::InitPsmFunctions(2);
    }
    static std::unique_ptr<GSLocalMemory> s_kernels, s_expect;
};
std::unique_ptr<GSLocalMemory> GSUploadKernels::s_kernels, GSUploadKernels::s_expect;

TEST_F(GSUploadKernels, EveryBuildMatchesThePerPixelWriterWholeAndInPieces) {
    const Transfer transfers[] = {
        {PSMCT32, 3, 5, 70, 37},  {PSMCT32, 0, 0, 64, 32},   {PSMCT24, 8, 8, 16, 16},  {PSMCT24, 4, 8, 16, 16},
        {PSMCT16, 5, 3, 90, 41},  {PSMCT16S, 16, 8, 64, 24}, {PSMT8, 7, 9, 100, 50},   {PSMT4, 9, 17, 130, 40},
        {PSMT4, 0, 0, 3, 2},      {PSMT8H, 8, 16, 32, 24},   {PSMT4HL, 0, 8, 64, 16},  {PSMT4HH, 5, 1, 1, 9},
        {PSMZ32, 1, 2, 77, 19},   {PSMZ24, 16, 0, 32, 32},   {PSMZ16, 0, 3, 48, 33},   {PSMZ16S, 11, 13, 40, 40},
        {PSMCT32, 2000, 0, 40, 9}, {PSMCT16, 3, 4090, 40, 12}, {PSMT8, 0, 0, 128, 64},   {PSMT4, 0, 0, 128, 128},
        {PSMT4, 2, 16, 100, 40},  {PSMT8, 2000, 0, 96, 32},   {PSMCT32, 2000, 8, 96, 16},  {PSMT4, 2040, 0, 32, 16},
        {PSMCT24, 2040, 8, 16, 8},
    };
    GSLocalMemory& kernels = *s_kernels;
    GSLocalMemory& expect = *s_expect;
    for (const Transfer& t : transfers) {
        const std::vector<u8> src = pattern(bytes_of(t), t.psm + t.x);
        // Start from other bytes, so that what a kernel fails to write shows.
        std::memset(expect.vm8(), 0xA5, GSLocalMemory::kSize);
        upload(expect, t, src, src.size(), true);
        for (u32 build = 0; build < 3; ++build) {
            GSLocalMemory::InitPsmFunctions(build);
            for (size_t piece : {src.size(), size_t{16}, size_t{1}}) {
                std::memset(kernels.vm8(), 0xA5, GSLocalMemory::kSize);
                upload(kernels, t, src, piece, false);
                EXPECT_TRUE(same_memory(expect, kernels))
                    << GSPsmName(t.psm) << " at " << t.x << "," << t.y << " " << t.w << "x" << t.h << " build " << build
                    << " pieces of " << piece;
            }
        }
    }
}

// PS24 and the codes of no format are no transfer formats: the per-pixel writer writes nothing of them, leaves
// the position where it was and drops the bytes.
TEST_F(GSUploadKernels, ThePerPixelWriterTakesNothingOfCodesThatAreNoTransferFormat) {
    GSLocalMemory& m = *s_kernels;
    std::vector<u8> before(GSLocalMemory::kSize);
    for (u32 psm : {u32{PSGPU24}, 3u, 17u, 59u, 63u}) {
        std::memset(m.vm8(), 0xA5, GSLocalMemory::kSize);
        const Transfer t{psm, 3, 5, 5, 4};
        const std::vector<u8> src = pattern(64, psm);
        int x = 5, y = 6; // inside the rectangle, as a call that goes on from an open row finds it
        const size_t used = GSLocalMemory::UploadPixels(m, x, y, src.data(), src.size(), blt_of(psm, 1),
                                                        pos_of(t.x, t.y), reg_of(t.w, t.h));
        EXPECT_EQ(used, src.size()) << "code " << psm;
        EXPECT_EQ(x, 5) << "code " << psm;
        EXPECT_EQ(y, 6) << "code " << psm;
        std::memset(before.data(), 0xA5, before.size());
        EXPECT_EQ(std::memcmp(m.vm8(), before.data(), before.size()), 0) << "code " << psm << " wrote local memory";
    }
}

TEST_F(GSUploadKernels, DownloadsGiveBackWhatTheKernelsUploaded) {
    GSLocalMemory& m = *s_kernels;
    GSLocalMemory::InitPsmFunctions(2);
    const Transfer t{PSMCT16, 3, 5, 90, 41};
    const std::vector<u8> src = pattern(bytes_of(t), 3);
    upload(m, t, src, src.size(), false);
    std::vector<u8> back(src.size());
    int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
    const u64 blt = static_cast<u64>(0x40) | 32ull << 16 | static_cast<u64>(t.psm) << 24;
    m.ReadImage(x, y, back.data(), back.size(), blt, static_cast<u64>(t.x) | static_cast<u64>(t.y) << 16, reg_of(t.w, t.h));
    EXPECT_EQ(back, src);
}

// Downloads of every build against the per-pixel reader over random memory: rectangles with edges, part
// bands and whole blocks, widths whose 4-bit rows end inside a byte, reads that start inside a row, and
// rectangles that wrap at x 2048.
TEST_F(GSUploadKernels, DownloadsOfEveryBuildMatchThePerPixelReader) {
    GSLocalMemory& m = *s_kernels;
    const std::vector<u8> bytes = pattern(GSLocalMemory::kSize, 11);
    std::memcpy(m.vm8(), bytes.data(), bytes.size());
    struct Download {
        Transfer t;
        u32 start_x, start_y; // where the read goes on from
    };
    const Download downloads[] = {
        {{PSMCT32, 0, 0, 64, 32}, 0, 0},     {{PSMCT32, 3, 5, 70, 37}, 3, 5},    {{PSMZ32, 8, 8, 64, 64}, 8, 8},
        {{PSMCT24, 0, 0, 64, 32}, 0, 0},     {{PSMZ24, 5, 3, 60, 29}, 5, 3},     {{PSMCT16, 0, 0, 64, 64}, 0, 0},
        {{PSMCT16S, 5, 3, 90, 41}, 5, 3},    {{PSMZ16, 16, 8, 64, 24}, 16, 8},   {{PSMZ16S, 11, 13, 40, 40}, 11, 13},
        {{PSMT8, 0, 0, 128, 64}, 0, 0},      {{PSMT8, 7, 9, 100, 50}, 7, 9},     {{PSMT4, 0, 0, 128, 128}, 0, 0},
        {{PSMT4, 9, 17, 130, 40}, 9, 17},    {{PSMT4, 0, 0, 33, 8}, 0, 0},       {{PSMT8H, 8, 16, 32, 24}, 8, 16},
        {{PSMT4HL, 0, 8, 64, 16}, 0, 8},     {{PSMT4HH, 5, 1, 1, 9}, 5, 1},      {{PSMCT32, 3, 5, 70, 37}, 40, 9},
        {{PSMCT32, 2000, 0, 96, 16}, 2000, 0}, {{PSMCT16, 3, 4090, 40, 12}, 3, 4090},
    };
    for (const Download& d : downloads) {
        const Transfer& t = d.t;
        const u64 blt = static_cast<u64>(0x40) | 32ull << 16 | static_cast<u64>(t.psm) << 24;
        const u64 pos = static_cast<u64>(t.x) | static_cast<u64>(t.y) << 16, reg = reg_of(t.w, t.h);
        const u32 skipped = (d.start_y - t.y) * t.w + (d.start_x - t.x);
        const size_t len = bytes_of(t) - static_cast<size_t>(skipped) * GSLocalMemory::m_psm[t.psm].texelBits / 8;
        std::vector<u8> want(len, 0x5A), got(len);
        int wx = static_cast<int>(d.start_x), wy = static_cast<int>(d.start_y);
        GSLocalMemory::DownloadPixels(m, wx, wy, want.data(), len, blt, pos, reg);
        for (u32 build = 0; build < 3; ++build) {
            GSLocalMemory::InitPsmFunctions(build);
            std::fill(got.begin(), got.end(), 0x5A);
            int x = static_cast<int>(d.start_x), y = static_cast<int>(d.start_y);
            m.ReadImage(x, y, got.data(), len, blt, pos, reg);
            const std::string what = std::string(GSPsmName(t.psm)) + " " + std::to_string(t.x) + "," + std::to_string(t.y) +
                                     " " + std::to_string(t.w) + "x" + std::to_string(t.h) + " from " +
                                     std::to_string(d.start_x) + "," + std::to_string(d.start_y) + " build " +
                                     std::to_string(build);
            EXPECT_EQ(got, want) << what;
            EXPECT_EQ(x, wx) << what;
            EXPECT_EQ(y, wy) << what;
        }
    }
}

// Texture reads of every build against the per-texel reader: whole blocks, and rectangles whose borders
// the reader takes texel by texel around the kernel's interior. (PS24's own kernel widens packed colours,
// which its texel reader does not: it has a test of its own.)
TEST_F(GSUploadKernels, TextureReadsOfEveryBuildMatchTheTexelReader) {
    GSLocalMemory& m = *s_kernels;
    const std::vector<u8> bytes = pattern(GSLocalMemory::kSize, 7);
    std::memcpy(m.vm8(), bytes.data(), bytes.size());
    // Zero words and halfwords, so that TEXA's AEM has something to clear.
    for (size_t i = 0; i < GSLocalMemory::kSize; i += 28) std::memset(m.vm8() + i, 0, 4);
    // A palette of 256 colours from that memory, for the formats that keep an index in the high bits.
    const u64 clut_tex0 = static_cast<u64>(PSMT8) << 20 | 0x2000ull << 37 | 1ull << 61;
    m.clut().Write(clut_tex0, 0);
    m.clut().Read32(clut_tex0, 0x80);
    ASSERT_NE(m.clut().Table32()[200], 0u);
    const struct {
        u32 psm;
        GSVector4i r;
    } reads[] = {
        {PSMCT32, {0, 0, 64, 32}},   {PSMCT32, {3, 5, 77, 41}},  {PSMZ32, {8, 8, 40, 24}},    {PSMCT24, {0, 0, 64, 64}},
        {PSMZ24, {5, 2, 61, 30}},    {PSMCT16, {0, 0, 64, 64}},  {PSMCT16S, {16, 8, 80, 40}}, {PSMZ16, {7, 3, 70, 29}},
        {PSMZ16S, {0, 8, 128, 16}},  {PSMT8, {0, 0, 32, 32}},    {PSMCT32, {1984, 0, 2048, 16}},
        {PSMT8, {16, 16, 80, 48}},   {PSMT8, {4, 3, 76, 45}},    {PSMT4, {0, 0, 64, 32}},     {PSMT4, {4, 5, 100, 37}},
        {PSMT4, {1984, 16, 2048, 48}},
        {PSMT8H, {0, 0, 64, 32}},    {PSMT4HL, {3, 1, 45, 27}},  {PSMT4HH, {8, 8, 16, 16}},
    };
    const u64 texas[] = {0x80ull | 0x40ull << 32, 0x80ull | 1ull << 15 | 0x40ull << 32};
    for (const auto& rd : reads) {
        const int w = rd.r.width(), h = rd.r.height(), pitch = w * 4;
        for (u64 texa : texas) {
            std::vector<u8> want(static_cast<size_t>(pitch) * h), got(want.size());
            GSLocalMemory::UnpackTexels(m, rd.psm, 0x40, 2, rd.r, want.data(), pitch, texa);
            for (u32 build = 0; build < 3; ++build) {
                GSLocalMemory::InitPsmFunctions(build);
                std::fill(got.begin(), got.end(), 0xA5);
                m.ReadTexture(rd.psm, 0x40, 2, rd.r, got.data(), pitch, texa);
                EXPECT_EQ(got, want) << GSPsmName(rd.psm) << " " << rd.r.left << "," << rd.r.top << " " << w << "x" << h
                                     << " build " << build << " texa " << std::hex << texa;
            }
        }
    }
}

} // namespace

