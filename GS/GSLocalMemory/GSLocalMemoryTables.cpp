// The per-format table and the row/column offset tables of the five swizzle layouts.
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <array>
#include <cstring>

namespace {

// The values index both kGeometry and g_tables, so the order here must match the order of the rows
// in kGeometry.
enum class Layout { L32, L16, L16S, L8, L4 };

// Sizes are in pixels and the four shifts are their base-2 logarithms. A page is 32 blocks in
// every layout, so unitsPerBlock * 32 is the size of a page in addressing units.
struct Geometry {
    u32 unitsPerBlock;
    u32 blockW, blockH, pageW, pageH;
    u8 psx, psy, bsx, bsy;
    u8 order[8][8];
};

// Pages are 8 by 4 or 4 by 8 blocks. The order is repeated to fill 8 by 8, so that a lookup can
// mask both block coordinates with 7 whatever the layout.
constexpr Geometry kGeometry[5] = {
    {64, 8, 8, 64, 32, 6, 5, 3, 3,
     {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29},
      {10, 11, 14, 15, 26, 27, 30, 31}, {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
      {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}}},
    {128, 16, 8, 64, 64, 6, 6, 4, 3,
     {{0, 2, 8, 10, 0, 2, 8, 10}, {1, 3, 9, 11, 1, 3, 9, 11}, {4, 6, 12, 14, 4, 6, 12, 14},
      {5, 7, 13, 15, 5, 7, 13, 15}, {16, 18, 24, 26, 16, 18, 24, 26}, {17, 19, 25, 27, 17, 19, 25, 27},
      {20, 22, 28, 30, 20, 22, 28, 30}, {21, 23, 29, 31, 21, 23, 29, 31}}},
    {128, 16, 8, 64, 64, 6, 6, 4, 3,
     {{0, 2, 16, 18, 0, 2, 16, 18}, {1, 3, 17, 19, 1, 3, 17, 19}, {8, 10, 24, 26, 8, 10, 24, 26},
      {9, 11, 25, 27, 9, 11, 25, 27}, {4, 6, 20, 22, 4, 6, 20, 22}, {5, 7, 21, 23, 5, 7, 21, 23},
      {12, 14, 28, 30, 12, 14, 28, 30}, {13, 15, 29, 31, 13, 15, 29, 31}}},
    {256, 16, 16, 128, 64, 7, 6, 4, 4,
     {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29},
      {10, 11, 14, 15, 26, 27, 30, 31}, {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
      {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}}},
    {512, 32, 16, 128, 128, 7, 7, 5, 4,
     {{0, 2, 8, 10, 0, 2, 8, 10}, {1, 3, 9, 11, 1, 3, 9, 11}, {4, 6, 12, 14, 4, 6, 12, 14},
      {5, 7, 13, 15, 5, 7, 13, 15}, {16, 18, 24, 26, 16, 18, 24, 26}, {17, 19, 25, 27, 17, 19, 25, 27},
      {20, 22, 28, 30, 20, 22, 28, 30}, {21, 23, 29, 31, 21, 23, 29, 31}}},
};

inline u32 bit(u32 v, int n) { return (v >> n) & 1; }

// Offset of a pixel inside its block, bit by bit from bit 0 upward.
u32 in_block(Layout l, u32 x, u32 y) {
    switch (l) {
    case Layout::L32:
        // x = 5, y = 3 sets bits 0, 1, 3 and 4, giving word 27.
        return bit(x, 0) | bit(y, 0) << 1 | bit(x, 1) << 2 | bit(x, 2) << 3 | bit(y, 1) << 4 | bit(y, 2) << 5;
    case Layout::L16:
    case Layout::L16S:
        // Bit 3 of x comes lowest, so the two 8-pixel halves of a block interleave: x = 0, 8, 1 on
        // row 0 give halfwords 0, 1, 2.
        return bit(x, 3) | bit(x, 0) << 1 | bit(y, 0) << 2 | bit(x, 1) << 3 | bit(x, 2) << 4 | bit(y, 1) << 5 |
               bit(y, 2) << 6;
    case Layout::L8:
        // Bit 5 mixes x with y, which swaps neighbouring groups of four pixels on some rows: on
        // row 2, x = 0 gives 33 and x = 4 gives 1. A single column table therefore cannot serve
        // all rows.
        return bit(y, 1) | bit(x, 3) << 1 | bit(x, 0) << 2 | bit(y, 0) << 3 | bit(x, 1) << 4 |
               (bit(x, 2) ^ bit(y, 1) ^ bit(y, 2)) << 5 | bit(y, 2) << 6 | bit(y, 3) << 7;
    case Layout::L4:
        return bit(y, 1) | bit(x, 3) << 1 | bit(x, 4) << 2 | bit(x, 0) << 3 | bit(y, 0) << 4 | bit(x, 1) << 5 |
               (bit(x, 2) ^ bit(y, 1) ^ bit(y, 2)) << 6 | bit(y, 2) << 7 | bit(y, 3) << 8;
    }
    return 0;
}

// The block's place in the page plus the place in the block. For L8 at x = 20, y = 18 the block is
// order[1][1] = 3, so the result is 3 * 256 + 1 = 769.
u32 in_page(Layout l, u32 x, u32 y) {
    const Geometry& g = kGeometry[static_cast<int>(l)];
    return g.order[(y >> g.bsy) & 7][(x >> g.bsx) & 7] * g.unitsPerBlock + in_block(l, x % g.blockW, y % g.blockH);
}

// Splits an address into a row part, taken at x = 0, and a signed column part that is added to it.
// columns points into the same object, so a copy would still refer to the arrays of its source.
struct LayoutTables {
    std::array<u32, 128> rows{};
    std::array<s32, 4096> columnA{};
    std::array<s32, 4096> columnB{};
    const s32* columns[8]{};
};

// Column offsets are relative to row y0, so t.rows must be filled before this runs.
void build_columns(Layout l, const LayoutTables& t, std::array<s32, 4096>& col, u32 y0) {
    const Geometry& g = kGeometry[static_cast<int>(l)];
    const u32 upp = g.unitsPerBlock * 32;
    for (u32 x = 0; x < 2048; ++x) {
        // The unsigned difference may wrap, and the cast restores its sign: L8 with y0 = 2 and x =
        // 4 gives 1 - 33 = -32.
        col[x] = static_cast<s32>((x / g.pageW) * upp + in_page(l, x % g.pageW, y0) - t.rows[y0]);
        // x repeats after 2048 pixels, so 2048 to 4095 read the same offsets as 0 to 2047.
        col[x + 2048] = col[x];
    }
}

// The format table keeps pointers into these, so they must stay in place for as long as it is
// used.
LayoutTables g_tables[5];

void build_layout(Layout l) {
    const Geometry& g = kGeometry[static_cast<int>(l)];
    LayoutTables& t = g_tables[static_cast<int>(l)];
    for (u32 y = 0; y < g.pageH; ++y) t.rows[y] = in_page(l, 0, y);
    build_columns(l, t, t.columnA, 0);
    const bool split = l == Layout::L8 || l == Layout::L4;
    if (split) build_columns(l, t, t.columnB, 2);
    // Indexed by y & 7. Table B serves the rows where bits 1 and 2 of y differ, 2 to 5, and row 2
    // stands for them all; on rows 0, 1, 6 and 7 the two bits cancel out and table A holds.
    static constexpr int kUsesB[8] = {0, 0, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 8; ++i) t.columns[i] = split && kUsesB[i] ? t.columnB.data() : t.columnA.data();
}

// Pixel operations by the width of the addressing unit.
inline u32 nib_read(const u8* vm, u32 a) { return (vm[a >> 1] >> ((a & 1) * 4)) & 15; }
// An even address is the low nibble of its byte; the other nibble is kept. The address is not
// wrapped here, so the caller masks it first.
inline void nib_write(u8* vm, u32 a, u32 v) {
    const int s = (a & 1) * 4;
    vm[a >> 1] = static_cast<u8>((vm[a >> 1] & ~(15 << s)) | ((v & 15) << s));
}

// Each specialisation masks the address to 4 MiB in its own unit, so one past the end wraps to the
// start: 0xFFFFF words, 0x1FFFFF halfwords, 0x3FFFFF bytes or 0x7FFFFF nibbles. Values are passed
// right-aligned.
template <int Kind> u32 read_at(const GSLocalMemory& m, u32 a);
template <int Kind> void write_at(GSLocalMemory& m, u32 a, u32 v);

// The last three live in the top byte of a 32-bit word and so take word addresses, unlike K8 and
// K4.
enum { K32, K24, K16, K8, K4, K8H, K4HL, K4HH };

template <> u32 read_at<K32>(const GSLocalMemory& m, u32 a) { return m.vm32()[a & 0xFFFFF]; }
template <> u32 read_at<K24>(const GSLocalMemory& m, u32 a) { return m.vm32()[a & 0xFFFFF] & 0xFFFFFF; }
template <> u32 read_at<K16>(const GSLocalMemory& m, u32 a) { return m.vm16()[a & 0x1FFFFF]; }
template <> u32 read_at<K8>(const GSLocalMemory& m, u32 a) { return m.vm8()[a & 0x3FFFFF]; }
template <> u32 read_at<K4>(const GSLocalMemory& m, u32 a) { return nib_read(m.vm8(), a & 0x7FFFFF); }
template <> u32 read_at<K8H>(const GSLocalMemory& m, u32 a) { return m.vm32()[a & 0xFFFFF] >> 24; }
template <> u32 read_at<K4HL>(const GSLocalMemory& m, u32 a) { return (m.vm32()[a & 0xFFFFF] >> 24) & 15; }
template <> u32 read_at<K4HH>(const GSLocalMemory& m, u32 a) { return m.vm32()[a & 0xFFFFF] >> 28; }

template <> void write_at<K32>(GSLocalMemory& m, u32 a, u32 v) { m.vm32()[a & 0xFFFFF] = v; }
// The top byte is kept, since PSMT8H, PSMT4HL and PSMT4HH store their indices there.
template <> void write_at<K24>(GSLocalMemory& m, u32 a, u32 v) {
    u32& w = m.vm32()[a & 0xFFFFF];
    w = (w & 0xFF000000) | (v & 0xFFFFFF);
}
template <> void write_at<K16>(GSLocalMemory& m, u32 a, u32 v) { m.vm16()[a & 0x1FFFFF] = static_cast<u16>(v); }
template <> void write_at<K8>(GSLocalMemory& m, u32 a, u32 v) { m.vm8()[a & 0x3FFFFF] = static_cast<u8>(v); }
template <> void write_at<K4>(GSLocalMemory& m, u32 a, u32 v) { nib_write(m.vm8(), a & 0x7FFFFF, v); }
template <> void write_at<K8H>(GSLocalMemory& m, u32 a, u32 v) {
    u32& w = m.vm32()[a & 0xFFFFF];
    // The shift drops all but the low eight bits of v, so no mask is needed.
    w = (w & 0x00FFFFFF) | (v << 24);
}
template <> void write_at<K4HL>(GSLocalMemory& m, u32 a, u32 v) {
    u32& w = m.vm32()[a & 0xFFFFF];
    w = (w & 0xF0FFFFFF) | ((v & 15) << 24);
}
template <> void write_at<K4HH>(GSLocalMemory& m, u32 a, u32 v) {
    u32& w = m.vm32()[a & 0xFFFFF];
    w = (w & 0x0FFFFFFF) | ((v & 15) << 28);
}

template <int Kind, u32 Psm> u32 read_pixel(const GSLocalMemory& m, int x, int y, u32 bp, u32 bw) {
    return read_at<Kind>(m, GSLocalMemory::PixelAddress(Psm, x, y, bp, bw));
}
template <int Kind, u32 Psm> void write_pixel(GSLocalMemory& m, int x, int y, u32 v, u32 bp, u32 bw) {
    write_at<Kind>(m, GSLocalMemory::PixelAddress(Psm, x, y, bp, bw), v);
}

// Five-bit channels move to the top of each byte and the low three bits stay zero: 0xFFFF with TA1
// = 0x80 becomes 0x80F8F8F8.
u32 expand16(u32 c, u64 texa) {
    const u32 ta0 = texa & 0xFF, ta1 = (texa >> 32) & 0xFF;
    const bool aem = (texa >> 15) & 1;
    const u32 rgb = ((c & 0x1F) << 3) | ((c & 0x3E0) << 6) | ((c & 0x7C00) << 9);
    // AEM clears the alpha of black only where the alpha bit is clear: 0x8000 keeps TA1.
    if (aem && (c & 0xFFFF) == 0) return rgb;
    return rgb | ((c & 0x8000) ? ta1 : ta0) << 24;
}

// Turns a raw value into a 32-bit colour. The palette kinds look it up in the CLUT's current
// 32-bit table, so the result depends on what that table holds at the time of the call.
template <int Kind> u32 texel_from(const GSLocalMemory& m, u32 raw, u64 texa) {
    if constexpr (Kind == K32) return raw;
    else if constexpr (Kind == K24) {
        const bool aem = (texa >> 15) & 1;
        // TA0 supplies the missing alpha, except that AEM makes a black texel fully transparent.
        return (aem && raw == 0) ? 0 : raw | static_cast<u32>(texa & 0xFF) << 24;
    } else if constexpr (Kind == K16) return expand16(raw, texa);
    else return m.clut().Table32()[raw & 0xFF];
}

template <int Kind> u32 read_texel_at(const GSLocalMemory& m, u32 a, u64 texa) {
    return texel_from<Kind>(m, read_at<Kind>(m, a), texa);
}
template <int Kind, u32 Psm> u32 read_texel(const GSLocalMemory& m, int x, int y, u64 tex0, u64 texa) {
    const u32 addr = GSLocalMemory::PixelAddress(Psm, x, y, tex0 & 0x3FFF, (tex0 >> 14) & 0x3F);
    return texel_from<Kind>(m, read_at<Kind>(m, addr), texa);
}

// Takes a 32-bit colour, whatever the frame format. For 16 bits each channel is cut, not rounded,
// to its top five bits and alpha to its top bit, so 0x80F8F8F8 becomes 0xFFFF.
template <int Kind> void write_frame_at(GSLocalMemory& m, u32 a, u32 c) {
    if constexpr (Kind == K24) write_at<K24>(m, a, c);
    else if constexpr (Kind == K16)
        write_at<K16>(m, a, ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000));
    else write_at<K32>(m, a, c);
}

struct Row {
    u32 code;
    Layout layout;
    int kind;
    u16 bpp, texel, palette, cls;
    u32 column[2];
    u8 nibbleMask;
    bool depth;
    u32 stored;
};

// Psm selects the address layout and Kind the bits moved at that address, so the two must agree.
// The kernel slots are left alone.
template <u32 Psm, int Kind> void set_ops(GSLocalMemory::psm_t& e) {
    e.readPixel = read_pixel<Kind, Psm>;
    e.readPixelAt = read_at<Kind>;
    e.writePixel = write_pixel<Kind, Psm>;
    e.writePixelAt = write_at<Kind>;
    e.readTexel = read_texel<Kind, Psm>;
    e.readTexelAt = read_texel_at<Kind>;
    e.writeFramePixelAt = write_frame_at<Kind>;
}

void set_geometry(GSLocalMemory::psm_t& e, Layout l, u8 unitBits) {
    const Geometry& g = kGeometry[static_cast<int>(l)];
    const LayoutTables& t = g_tables[static_cast<int>(l)];
    e.blockOrder = g.order;
    e.rowOffsets = t.rows.data();
    e.columnOffsets = t.columns;
    e.pageSizeMask[0] = g.pageW - 1;
    e.pageSizeMask[1] = g.pageH - 1;
    e.blockSizeMask[0] = g.blockW - 1;
    e.blockSizeMask[1] = g.blockH - 1;
    // Only these two layouts choose a column table by row; a mask of 0 makes the others use entry
    // 0.
    e.columnTableMask = (l == Layout::L8 || l == Layout::L4) ? 7 : 0;
    e.pageShiftX = g.psx;
    e.pageShiftY = g.psy;
    e.blockShiftX = g.bsx;
    e.blockShiftY = g.bsy;
    e.blockSize[0] = g.blockW;
    e.blockSize[1] = g.blockH;
    e.pageSize[0] = g.pageW;
    e.pageSize[1] = g.pageH;
    e.unitBits = unitBits;
    e.unitsPerBlock = g.unitsPerBlock;
}

} // namespace

// Static storage starts out zeroed, so the function pointers are null until fill_psm_table has
// run.
GSLocalMemory::psm_t GSLocalMemory::m_psm[64];

// Fills the table; the same values on every call, so construction may repeat it.
void fill_psm_table() {
    // The offset tables are built once, before the entries below take pointers to them; the
    // entries themselves are refilled on each call.
    static const bool built = [] {
        for (Layout l : {Layout::L32, Layout::L16, Layout::L16S, Layout::L8, Layout::L4}) build_layout(l);
        return true;
    }();
    (void)built;
    auto& t = GSLocalMemory::m_psm;
    // All 64 codes start as PSMCT32, so a code that names no format still finds working pixel
    // functions.
    for (auto& e : t) {
        // This also clears the upload, download and texture slots, so kernels have to be installed
        // after the fill, not before.
        e = {};
        set_geometry(e, Layout::L32, 32);
        set_ops<PSMCT32, K32>(e);
        e.bitsPerPixel = e.texelBits = 32;
        e.formatClass = 3;
        e.columnSize[0] = 8;
        e.columnSize[1] = 2;
        e.nibbleMask = 0xFF;
        e.storedBitsMask = 0xFFFFFFFF;
    }
    auto def = [&](u32 code, Layout l, u8 unitBits, u16 bpp, u16 texel, u16 pal, u16 cls, u32 cw, u8 nib,
                   u8 depth, u32 stored) {
        auto& e = t[code];
        set_geometry(e, l, unitBits);
        e.bitsPerPixel = bpp;
        e.texelBits = texel;
        e.paletteSize = pal;
        e.formatClass = cls;
        e.columnSize[0] = cw;
        e.columnSize[1] = l == Layout::L8 || l == Layout::L4 ? 4 : 2;
        e.nibbleMask = nib;
        e.isDepth = depth;
        e.storedBitsMask = stored;
        if (depth) {
            // Depth formats flip bits 3 and 4 of the block number. unitXor is the same flip in
            // units: 24 blocks of 64 words are 0x600, and 24 of 128 halfwords are 0xC00.
            e.blockXor = 0x18;
            e.unitXor = unitBits == 32 ? 0x600 : 0xC00;
        }
    };
    def(PSMCT32, Layout::L32, 32, 32, 32, 0, 0, 8, 0xFF, 0, 0xFFFFFFFF);
    // Bit n of the nibble mask stands for nibble n of a word. 0x3F here and 0xC0 for PSMT8H share
    // no bit, so the two formats can occupy the same words without touching each other's data.
    def(PSMCT24, Layout::L32, 32, 32, 24, 0, 1, 8, 0x3F, 0, 0x00FFFFFF);
    // The stored bits are given as they appear in an expanded 32-bit colour: five per channel and
    // one of alpha.
    def(PSMCT16, Layout::L16, 16, 16, 16, 0, 2, 16, 0xFF, 0, 0x80F8F8F8);
    def(PSMCT16S, Layout::L16S, 16, 16, 16, 0, 2, 8, 0xFF, 0, 0x80F8F8F8);
    def(PSGPU24, Layout::L16, 32, 16, 16, 0, 3, 16, 0xFF, 0, 0x00FFFFFF);
    def(PSMT8, Layout::L8, 8, 8, 8, 256, 3, 16, 0xFF, 0, 0xFFFFFFFF);
    def(PSMT4, Layout::L4, 4, 4, 4, 16, 3, 32, 0xFF, 0, 0xFFFFFFFF);
    def(PSMT8H, Layout::L32, 32, 32, 8, 256, 3, 8, 0xC0, 0, 0xFF000000);
    def(PSMT4HL, Layout::L32, 32, 32, 4, 16, 3, 8, 0x40, 0, 0x0F000000);
    def(PSMT4HH, Layout::L32, 32, 32, 4, 16, 3, 8, 0x80, 0, 0xF0000000);
    def(PSMZ32, Layout::L32, 32, 32, 32, 0, 0, 8, 0xFF, 1, 0xFFFFFFFF);
    def(PSMZ24, Layout::L32, 32, 32, 24, 0, 1, 8, 0x3F, 1, 0x00FFFFFF);
    def(PSMZ16, Layout::L16, 16, 16, 16, 0, 2, 16, 0xFF, 1, 0x80F8F8F8);
    def(PSMZ16S, Layout::L16S, 16, 16, 16, 0, 2, 8, 0xFF, 1, 0x80F8F8F8);
    // PS24 keeps the 32-bit addressing unit of the default row with the 16-bit page geometry.
    t[PSGPU24].unitBits = 32;
    set_ops<PSGPU24, K32>(t[PSGPU24]);
    set_ops<PSMCT24, K24>(t[PSMCT24]);
    set_ops<PSMCT16, K16>(t[PSMCT16]);
    set_ops<PSMCT16S, K16>(t[PSMCT16S]);
    set_ops<PSMT8, K8>(t[PSMT8]);
    set_ops<PSMT4, K4>(t[PSMT4]);
    set_ops<PSMT8H, K8H>(t[PSMT8H]);
    set_ops<PSMT4HL, K4HL>(t[PSMT4HL]);
    set_ops<PSMT4HH, K4HH>(t[PSMT4HH]);
    // Depth formats reuse the colour kinds, because only their addresses differ.
    set_ops<PSMZ32, K32>(t[PSMZ32]);
    set_ops<PSMZ24, K24>(t[PSMZ24]);
    set_ops<PSMZ16, K16>(t[PSMZ16]);
    set_ops<PSMZ16S, K16>(t[PSMZ16S]);
}

// Takes the code unmasked, so a value above 63 gives BAD_PSM, although the pixel accessors would
// wrap it. The result is a literal and is never null.
const char* GSPsmName(u32 psm) {
    switch (psm) {
    case PSMCT32: return "C_32";
    case PSMCT24: return "C_24";
    case PSMCT16: return "C_16";
    case PSMCT16S: return "C_16S";
    case PSGPU24: return "PS24";
    case PSMT8: return "P_8";
    case PSMT4: return "P_4";
    case PSMT8H: return "P_8H";
    case PSMT4HL: return "P_4HL";
    case PSMT4HH: return "P_4HH";
    case PSMZ32: return "Z_32";
    case PSMZ24: return "Z_24";
    case PSMZ16: return "Z_16";
    case PSMZ16S: return "Z_16S";
    default: return "BAD_PSM";
    }
}
