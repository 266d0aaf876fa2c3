#pragma once
// The GS's 4 MiB local memory: the per-format table, the swizzled pixel addressing of every format,
// pixel reads and writes, block addressing and the host-local transfer kernels.

#include "GS/GSLocalMemory/GSClut.h"
#include "common/Types.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

struct GSVector4i {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const GSVector4i&) const = default;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return left >= right || top >= bottom; }
    // The smallest rectangle holding both.
    GSVector4i runion(const GSVector4i& o) const {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    // The two share at least one pixel.
    bool rintersects(const GSVector4i& o) const {
        return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
    }
};

// Pixel storage mode codes of the GS.
enum GSPsmCode : u32 {
    PSMCT32 = 0, PSMCT24 = 1, PSMCT16 = 2, PSMCT16S = 10, PSGPU24 = 18, PSMT8 = 19, PSMT4 = 20,
    PSMT8H = 27, PSMT4HL = 36, PSMT4HH = 44, PSMZ32 = 48, PSMZ24 = 49, PSMZ16 = 50, PSMZ16S = 58,
};

// Software-renderer addressing of a frame/depth pair, in 16-bit units (32-bit addresses doubled).
struct GSFrameDepthOffsets {
    s32 row[2048][2];
    s32 col[512][2]; // for x = 0, 4, 8, ...
    u32 key, fbp, zbp, fpsm, zpsm, fbw;
};

// Which texture blocks lie in which page: per page, entries of (block group, inverted 32-bit mask).
using GSTexturePages = std::array<std::vector<u64>, 512>;

class GSLocalMemory {
public:
    static constexpr u32 kSize = 0x400000;
    static constexpr u32 kMirrors = 4;

    using ReadPixel = u32 (*)(const GSLocalMemory&, int x, int y, u32 bp, u32 bw);
    using ReadPixelAt = u32 (*)(const GSLocalMemory&, u32 addr);
    using WritePixel = void (*)(GSLocalMemory&, int x, int y, u32 value, u32 bp, u32 bw);
    using WritePixelAt = void (*)(GSLocalMemory&, u32 addr, u32 value);
    using ReadTexel = u32 (*)(const GSLocalMemory&, int x, int y, u64 tex0, u64 texa);
    using ReadTexelAt = u32 (*)(const GSLocalMemory&, u32 addr, u64 texa);
    // Host-to-local upload from (x, y) on; the bytes consumed (whole pixels).
    using UploadImage = size_t (*)(GSLocalMemory&, int& x, int& y, const u8* src, size_t len, u64 bitbltbuf, u64 trxpos,
                                   u64 trxreg);
    // Local-to-host read of len bytes from (x, y) on, rows packed at the format's texel width.
    using DownloadImage = void (*)(const GSLocalMemory&, int& x, int& y, u8* dst, size_t len, u64 bitbltbuf, u64 trxpos,
                                   u64 trxreg);
    // RGBA texels of a rectangle whose edges lie on the format's blocks; texel (x, y) at
    // dst + (y - top) * pitch + (x - left) * 4.
    using UnpackTexture = void (*)(const GSLocalMemory&, u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch,
                                   u64 texa);
    // The texels of one block (number taken modulo 16384, any depth XOR already in it) from dst's first row on.
    using UnpackTextureBlock = void (*)(const GSLocalMemory&, u32 block, u8* dst, int pitch, u64 texa);

    struct psm_t {
        const u8 (*blockOrder)[8];
        const u32* rowOffsets;
        const s32* const* columnOffsets;
        u32 pageSizeMask[2];
        u32 blockSizeMask[2];
        u32 columnTableMask;
        u8 pageShiftX, pageShiftY, blockShiftX, blockShiftY;
        u32 blockXor;
        u32 unitXor;
        ReadPixel readPixel;
        ReadPixelAt readPixelAt;
        WritePixel writePixel;
        WritePixelAt writePixelAt;
        ReadTexel readTexel;
        ReadTexelAt readTexelAt;
        WritePixelAt writeFramePixelAt;
        u16 bitsPerPixel, texelBits, paletteSize, formatClass;
        u32 columnSize[2], blockSize[2], pageSize[2];
        u8 nibbleMask, isDepth;
        u32 storedBitsMask;
        u8 unitBits; // width of the addressing unit: 32, 16, 8 or 4
        u32 unitsPerBlock;
        UploadImage uploadImage;
        DownloadImage downloadImage;
        // RGBA texels; the index slots give the palette formats' raw indices, one byte a texel, and equal
        // the colour slots for the other formats.
        UnpackTexture unpackTexture;
        UnpackTexture unpackTextureIndices;
        UnpackTextureBlock unpackTextureBlock;
        UnpackTextureBlock unpackTextureBlockIndices;
    };
    static psm_t m_psm[64];
    // A download of any format, the per-pixel reader.
    static DownloadImage downloadImageAny;

    // Installs the kernels of the given instruction-set build (0 SSE4.1, 1 AVX, 2 AVX2); the owner that
    // knows the processor passes its choice, others keep the build installed last.
    explicit GSLocalMemory(u32 kernel_build = KernelBuild(), bool slow_gather = KernelSlowGather());
    ~GSLocalMemory();

    // Installs the upload, download and texture kernels of one build into the shared table; the AVX2 build
    // takes its palette formats' gather-free forms when the processor's gathers are slow.
    static void InitPsmFunctions(u32 build, bool slow_gather = false);
    static u32 KernelBuild();
    static bool KernelSlowGather();
    // The per-pixel writer every upload uses for what its block path does not cover; other codes write nothing
    // and drop their bytes.
    static size_t UploadPixels(GSLocalMemory& m, int& x, int& y, const u8* src, size_t len, u64 bitbltbuf, u64 trxpos,
                               u64 trxreg);
    // The 13 formats that transfers move (PS24 and the codes of no format are not among them).
    static bool IsTransferFormat(u32 psm);
    // The per-pixel reader every download uses for what its block path does not cover; other codes read nothing.
    static void DownloadPixels(const GSLocalMemory& m, int& x, int& y, u8* dst, size_t len, u64 bitbltbuf, u64 trxpos,
                               u64 trxreg);
    // The per-texel reader the texture kernels keep for the formats and blocks they do not take whole.
    static void UnpackTexels(const GSLocalMemory& m, u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch,
                             u64 texa);
    GSLocalMemory(const GSLocalMemory&) = delete;
    GSLocalMemory& operator=(const GSLocalMemory&) = delete;

    u8* vm8() { return m_vm8; }
    const u8* vm8() const { return m_vm8; }
    u16* vm16() { return reinterpret_cast<u16*>(m_vm8); }
    const u16* vm16() const { return reinterpret_cast<const u16*>(m_vm8); }
    u32* vm32() { return reinterpret_cast<u32*>(m_vm8); }
    const u32* vm32() const { return reinterpret_cast<const u32*>(m_vm8); }
    GSClut& clut() { return *m_clut; }
    const GSClut& clut() const { return *m_clut; }

    // Unit address (word, halfword, byte or nibble by format) of a pixel, wrapped to the store.
    static u32 PixelAddress(u32 psm, int x, int y, u32 bp, u32 bw);

    u32 ReadPixelOf(u32 psm, int x, int y, u32 bp, u32 bw) const { return m_psm[psm & 63].readPixel(*this, x, y, bp, bw); }
    void WritePixelOf(u32 psm, int x, int y, u32 v, u32 bp, u32 bw) { m_psm[psm & 63].writePixel(*this, x, y, v, bp, bw); }

    static u32 GetStartBlockAddress(u32 bp, u32 bw, u32 psm, const GSVector4i& r);
    static u32 GetEndBlockAddress(u32 bp, u32 bw, u32 psm, const GSVector4i& r);
    static u32 GetEndBlockAddressPageRounded(u32 bp, u32 bw, u32 psm, const GSVector4i& r);
    static u32 IsPageAlignedMask(u32 psm, const GSVector4i& r);
    static bool IsPageAligned(u32 psm, const GSVector4i& r);
    static GSVector4i GetPageRect(u32 bp_a, u32 bp_b, u32 width_in_pages, u32 psm);
    static bool PageRangesOverlap(u32 bp1, u32 bw1, u32 psm1, const GSVector4i& r1, u32 bp2, u32 bw2, u32 psm2,
                                  const GSVector4i& r2);

    // Host-to-local upload from (x, y) on; returns the bytes consumed (whole pixels only, so a pixel
    // split between two calls is taken whole by the second).
    size_t WriteImage(int& x, int& y, const u8* src, size_t len, u64 bitbltbuf, u64 trxpos, u64 trxreg);
    // Local-to-host read from (x, y) on, len bytes in the source format.
    void ReadImage(int& x, int& y, u8* dst, size_t len, u64 bitbltbuf, u64 trxpos, u64 trxreg) const;

    const GSFrameDepthOffsets& GetFrameDepthOffsets(u64 frame, u64 zbuf);
    const GSTexturePages& GetTexturePages(u64 tex0);

    // A rectangle of any format as 32-bit colours, rows of pitch bytes.
    void ReadTexture(u32 psm, u32 bp, u32 bw, const GSVector4i& r, u8* dst, int pitch, u64 texa) const;

private:
    u8* m_vm8 = nullptr;
    std::unique_ptr<GSClut> m_clut;
    std::unordered_map<u32, std::unique_ptr<GSFrameDepthOffsets>> m_fzb_cache;
    std::unordered_map<u64, std::unique_ptr<GSTexturePages>> m_pages_cache;
};

const char* GSPsmName(u32 psm);
