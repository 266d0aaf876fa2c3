/*
 * Maps pixel coordinates to places in the GS local memory and reads or writes pixels there in each
 * supported format. Lookup tables, built once, hold the swizzled position of each pixel within a
 * page for each starting block; locate combines an entry with the page number, and the index
 * helpers wrap the result to 4 MB. Callers either fetch a function for a format, which also builds
 * the tables, or use read_cached, which reads through a copy of one page and relies on the tables
 * being there already. The memory itself belongs to the caller, and its size is not checked here.
 */
#include "runtime/gscpu/gs_local_memory.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace qor_runtime {
namespace {

// Block numbers within a page, row by row, as the GS lays them out.
constexpr uint8_t kBlocks32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                     {2, 3, 6, 7, 18, 19, 22, 23},
                                     {8, 9, 12, 13, 24, 25, 28, 29},
                                     {10, 11, 14, 15, 26, 27, 30, 31}};
// The depth layouts are the matching colour layouts with each block number XORed with 24: block 0
// becomes 24 and block 16 becomes 8. The same relation holds for the two 16-bit depth tables
// below.
constexpr uint8_t kBlocks32Z[4][8] = {{24, 25, 28, 29, 8, 9, 12, 13},
                                      {26, 27, 30, 31, 10, 11, 14, 15},
                                      {16, 17, 20, 21, 0, 1, 4, 5},
                                      {18, 19, 22, 23, 2, 3, 6, 7}};
constexpr uint8_t kBlocks16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                     {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
// The S layout holds the same 32 blocks as kBlocks16 in another order, so a buffer has to be read
// with the variant it was written with.
constexpr uint8_t kBlocks16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                                      {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};
constexpr uint8_t kBlocks16Z[8][4] = {{24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
                                      {8, 10, 0, 2},    {9, 11, 1, 3},    {12, 14, 4, 6},   {13, 15, 5, 7}};
constexpr uint8_t kBlocks16SZ[8][4] = {{24, 26, 8, 10},  {25, 27, 9, 11},  {16, 18, 0, 2}, {17, 19, 1, 3},
                                       {28, 30, 12, 14}, {29, 31, 13, 15}, {20, 22, 4, 6}, {21, 23, 5, 7}};

// Word of a 32-bit column (8 x 2 pixels).
constexpr uint32_t column_word(uint32_t x, uint32_t row) {
    // Pixels go in pairs, two from the upper row and then two from the lower: row 0 is 0, 1, 4, 5
    // and row 1 is 2, 3, 6, 7 for the first four pixels.
    return (x / 2) * 4 + row * 2 + (x % 2);
}

// A block is four columns of 16 words, each two rows high. Pixel (3, 5) lies in column 2, row 1: 2
// * 16 + 7 = 39.
constexpr uint32_t column32(uint32_t x, uint32_t y) {
    return (y / 2) * 16 + column_word(x, y % 2);
}
// Counts halfwords, 32 to a column. The left 8 pixels take the low half of each word and the right
// 8 the high half, so pixel (9, 0) shares word 1 with pixel (1, 0) and gets index 3.
constexpr uint32_t column16(uint32_t x, uint32_t y) {
    return (y / 2) * 32 + column_word(x % 8, y % 2) * 2 + x / 8;
}

// 8- and 4-bit columns are 4 rows high; rows 2-3 of even columns (and 0-1 of odd ones) swap the
// two halves of each 8-pixel group and take the next byte or nibble of the word.
constexpr uint32_t column_small_word(uint32_t x, uint32_t y) {
    uint32_t c = y / 4, r = y % 4;
    // True when exactly one of these holds: the lower row pair, or an odd column. Pixel (0, 2) is
    // in the lower pair of column 0, so x becomes 4 and its word is 8.
    uint32_t swap = (r / 2) ^ (c & 1);
    return column_word((x % 8) ^ (swap ? 4 : 0), r % 2);
}
// Counts bytes, 64 to a column. Pixel (8, 2) gets word 8, then byte 2 for the right half plus 1
// for the lower row pair: 32 + 3 = 35.
constexpr uint32_t column8(uint32_t x, uint32_t y) {
    return (y / 4) * 64 + column_small_word(x, y) * 4 + (x / 8) * 2 + (y % 4) / 2;
}
// Counts nibbles, 128 to a column. A block is 32 pixels wide, so x / 8 runs from 0 to 3 and, with
// the row pair, selects one of the 8 nibbles in a word.
constexpr uint32_t column4(uint32_t x, uint32_t y) {
    return (y / 4) * 128 + column_small_word(x, y) * 8 + (x / 8) * 2 + (y % 4) / 2;
}

// The order must match the rows of kGeometry, and the values also index the table arrays. Formats
// of 24 bits and those in the high bits of a word have no entry, since they use the 32-bit
// arrangements.
enum Arrangement { kCT32, kZ32, kCT16, kCT16S, kZ16, kZ16S, kT8, kT4, kArrangements };

// Sizes are in pixels. shift is the base-2 logarithm of the units in a block, where a unit is a
// word, halfword, byte or nibble: 8 x 8 words give 6 and 32 x 16 nibbles give 9.
struct Geometry {
    uint32_t page_w, page_h, block_w, block_h, shift;
    uint32_t (*column)(uint32_t, uint32_t);
    const uint8_t* blocks; // rows of page_w / block_w entries
};

const Geometry kGeometry[kArrangements] = {
    {64, 32, 8, 8, 6, column32, &kBlocks32[0][0]},   {64, 32, 8, 8, 6, column32, &kBlocks32Z[0][0]},
    {64, 64, 16, 8, 7, column16, &kBlocks16[0][0]},  {64, 64, 16, 8, 7, column16, &kBlocks16S[0][0]},
    {64, 64, 16, 8, 7, column16, &kBlocks16Z[0][0]}, {64, 64, 16, 8, 7, column16, &kBlocks16SZ[0][0]},
    {128, 64, 16, 16, 8, column8, &kBlocks32[0][0]}, {128, 128, 32, 16, 9, column4, &kBlocks16[0][0]},
};

// Filled once by build_swizzle_tables; read without a guard on the pixel paths afterwards.
std::unique_ptr<uint16_t[]> g_tables[kArrangements];
// Plain pointers to the arrays owned by g_tables, so a lookup does not go through the unique_ptr.
// They are null until the tables are built.
const uint16_t* g_table_ptr[kArrangements] = {};
std::once_flag g_tables_once;

// Builds one table for each arrangement, with a full page of entries for each of the 32 blocks a
// buffer can start at. That leaves a single lookup for each pixel at run time.
void build_tables_now() {
    for (int a = 0; a < kArrangements; ++a) {
        const Geometry& g = kGeometry[a];
        const uint32_t per_offset = g.page_w * g.page_h;
        auto t = std::make_unique<uint16_t[]>(32 * per_offset);
        const uint32_t blocks_per_row = g.page_w / g.block_w;
        for (uint32_t o = 0; o < 32; ++o)
            for (uint32_t y = 0; y < g.page_h; ++y)
                for (uint32_t x = 0; x < g.page_w; ++x) {
                    uint32_t block = g.blocks[(y / g.block_h) * blocks_per_row + x / g.block_w];
                    // The sum of block and offset is deliberately not wrapped at 32: block 31 with
                    // offset 1 gives 32, and locate reads that overflow as a step into the next
                    // page.
                    uint32_t entry = ((block + o) << g.shift) + g.column(x % g.block_w, y % g.block_h);
                    // The largest value is in the 4-bit table, (31 + 31) * 512 + 511 = 32255, so
                    // 16 bits are enough.
                    t[o * per_offset + y * g.page_w + x] = static_cast<uint16_t>(entry);
                }
        // The pointer must be taken before the move, which leaves t empty; the array itself stays
        // where it is.
        g_table_ptr[a] = t.get();
        g_tables[a] = std::move(t);
    }
}

inline const uint16_t* table_of(Arrangement a) {
    return g_table_ptr[a];
}

// Unit address within local memory before wrapping, and the unit index within the page (with carry).
struct UnitPos {
    uint32_t page;  // page number including the entry's carry, not yet wrapped
    uint32_t entry; // unit within that page
};

// Finds the page and the unit within it for a pixel. bp counts blocks and bw counts 64 pixels.
// With kCT32, bp 33, bw 10 and pixel (70, 40), the page is 1 + 1 + 10 = 12; the table entry for
// offset 1 at (6, 8) is block 3, word 12, which makes 204.
template <Arrangement A>
inline UnitPos locate(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    // Repeats the sizes from kGeometry as constants so that the divisions can be resolved at
    // compile time. A change in one place must be made in the other, or the table is indexed
    // wrongly.
    constexpr Geometry g = A == kCT32 || A == kZ32 ? Geometry{64, 32, 8, 8, 6, nullptr, nullptr}
                           : A == kT8              ? Geometry{128, 64, 16, 16, 8, nullptr, nullptr}
                           : A == kT4              ? Geometry{128, 128, 32, 16, 9, nullptr, nullptr}
                                                   : Geometry{64, 64, 16, 8, 7, nullptr, nullptr};
    bp &= 0xFFFF;
    bw &= 0xFFFF;
    x &= 0xFFFF;
    y &= 0xFFFF;
    constexpr uint32_t unit_bits = g.shift + 5; // 32 blocks per page
    // The 8- and 4-bit pages are 128 pixels wide, twice the unit of bw, so a row of the buffer
    // spans bw / 2 pages.
    const uint32_t row_pages = (A == kT8 || A == kT4) ? bw / 2 : bw;
    uint32_t page = bp / 32 + x / g.page_w + (y / g.page_h) * row_pages;
    uint32_t e = table_of(A)[(bp % 32) * g.page_w * g.page_h + (y % g.page_h) * g.page_w + (x % g.page_w)];
    // The bits above the page size are the carry. For kCT32 with bp 31 and pixel (8, 0), block 1 +
    // 31 gives entry 2048, which is page + 1 and word 0.
    return {page + (e >> unit_bits), e & ((1u << unit_bits) - 1)};
}

// A page has 2048 words, and the mask wraps at 1M words, so page 512 lands on page 0 again. The
// halfword, byte and nibble versions wrap at the same 4 MB in their own units.
template <Arrangement A>
inline uint32_t word_index(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    UnitPos p = locate<A>(bp, bw, x, y);
    return (p.page * 2048 + p.entry) & 0xFFFFF;
}
template <Arrangement A>
inline uint32_t half_index(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    UnitPos p = locate<A>(bp, bw, x, y);
    return (p.page * 4096 + p.entry) & 0x1FFFFF;
}
inline uint32_t byte_index8(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    UnitPos p = locate<kT8>(bp, bw, x, y);
    return (p.page * 8192 + p.entry) & 0x3FFFFF;
}
inline uint32_t nibble_index4(uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    UnitPos p = locate<kT4>(bp, bw, x, y);
    return (p.page * 16384 + p.entry) & 0x7FFFFF;
}

// Takes a word index, not a byte address. The copy avoids any demand on the alignment of m.
inline uint32_t load32(const uint8_t* m, uint32_t word) {
    uint32_t v;
    std::memcpy(&v, m + word * 4, 4);
    return v;
}
inline void store32(uint8_t* m, uint32_t word, uint32_t v) {
    std::memcpy(m + word * 4, &v, 4);
}
inline uint32_t load16(const uint8_t* m, uint32_t half) {
    uint16_t v;
    std::memcpy(&v, m + half * 2, 2);
    return v;
}
inline void store16(uint8_t* m, uint32_t half, uint32_t v) {
    uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(m + half * 2, &h, 2);
}

// Format functions.
template <Arrangement A>
uint32_t read32(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return load32(m, word_index<A>(bp, bw, x, y));
}
template <Arrangement A>
uint32_t write32(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    store32(m, word_index<A>(bp, bw, x, y), v);
    return v;
}
template <Arrangement A>
uint32_t read24(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return load32(m, word_index<A>(bp, bw, x, y)) & 0xFFFFFF;
}
template <Arrangement A>
uint32_t write24(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    uint32_t w = word_index<A>(bp, bw, x, y);
    // The top byte of the word is kept, because PSMT8H, PSMT4HL and PSMT4HH pixels may be stored
    // there beside the 24-bit colour.
    store32(m, w, (load32(m, w) & 0xFF000000) | (v & 0xFFFFFF));
    // Returns the value as passed in, including bits that were not stored; the other write
    // functions do the same.
    return v;
}
template <Arrangement A>
uint32_t read16(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return load16(m, half_index<A>(bp, bw, x, y));
}
template <Arrangement A>
uint32_t write16(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    store16(m, half_index<A>(bp, bw, x, y), v);
    return v;
}
uint32_t read8(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return m[byte_index8(bp, bw, x, y)];
}
uint32_t write8(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    m[byte_index8(bp, bw, x, y)] = static_cast<uint8_t>(v);
    return v;
}
uint32_t read4(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    uint32_t n = nibble_index4(bp, bw, x, y);
    // Even nibble indices are the low half of a byte and odd ones the high half: index 5 is the
    // upper nibble of byte 2.
    return (m[(n / 2) & 0x3FFFFF] >> ((n & 1) * 4)) & 0xF;
}
uint32_t write4(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    uint32_t n = nibble_index4(bp, bw, x, y);
    uint8_t& b = m[(n / 2) & 0x3FFFFF];
    // Two pixels share the byte, so the neighbour's nibble is read and put back. Two threads
    // writing neighbouring pixels would therefore race.
    b = (n & 1) ? static_cast<uint8_t>((b & 0x0F) | ((v & 0xF) << 4))
                : static_cast<uint8_t>((b & 0xF0) | (v & 0xF));
    return v;
}
// Formats that live in the top bits of CT32-arranged words.
template <uint32_t Shift, uint32_t Mask>
uint32_t read_high(const uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    return (load32(m, word_index<kCT32>(bp, bw, x, y)) >> Shift) & Mask;
}
template <uint32_t Shift, uint32_t Mask>
uint32_t write_high(uint8_t* m, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y, uint32_t v) {
    uint32_t w = word_index<kCT32>(bp, bw, x, y);
    // Replaces just the bits of this format. For PSMT4HH the cleared part is 0xF0000000, so both
    // the 24-bit colour and the PSMT4HL nibble survive.
    store32(m, w, (load32(m, w) & ~(Mask << Shift)) | ((v & Mask) << Shift));
    return v;
}
// Stands in for unknown formats, so a caller always gets a function it can call: reads give 0 and
// writes touch no memory.
uint32_t read_none(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}
uint32_t write_none(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t v) {
    return v;
}

} // namespace

// The list agrees with the formats that have real read and write functions below; a new format has
// to be added in each of the switches.
bool gs_psm_supported(uint32_t psm) {
    switch (psm) {
    case PSMCT32:
    case PSMCT24:
    case PSMCT16:
    case PSMCT16S:
    case PSMT8:
    case PSMT4:
    case PSMT8H:
    case PSMT4HL:
    case PSMT4HH:
    case PSMZ32:
    case PSMZ24:
    case PSMZ16:
    case PSMZ16S:
        return true;
    default:
        return false;
    }
}

// Gives the bits of pixel data, not the space taken in memory: PSMCT24 reports 24 and PSMT8H
// reports 8, though each pixel occupies a word position.
uint32_t gs_psm_bits(uint32_t psm) {
    switch (psm) {
    case PSMCT24:
    case PSMZ24:
        return 24;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S:
        return 16;
    case PSMT8:
    case PSMT8H:
        return 8;
    case PSMT4:
    case PSMT4HL:
    case PSMT4HH:
        return 4;
    // Covers PSMCT32 and PSMZ32, but an unknown format reports 32 too, so support has to be
    // checked separately.
    default:
        return 32;
    }
}

bool gs_psm_is_16bit(uint32_t psm) {
    return psm == PSMCT16 || psm == PSMCT16S || psm == PSMZ16 || psm == PSMZ16S;
}

bool gs_psm_is_indexed(uint32_t psm) {
    return psm == PSMT8 || psm == PSMT8H || psm == PSMT4 || psm == PSMT4HL || psm == PSMT4HH;
}

// Cheap to call again. If several threads arrive first together, one builds and the rest wait
// until the tables are complete.
void build_swizzle_tables() {
    std::call_once(g_tables_once, build_tables_now);
}

// Choosing the function once spares the format switch on each pixel. Fetching it also guarantees
// the tables exist before the function can be called.
GSReadFn gs_read_function(uint32_t psm) {
    build_swizzle_tables();
    switch (psm) {
    case PSMCT32:
        return read32<kCT32>;
    case PSMZ32:
        return read32<kZ32>;
    case PSMCT24:
        return read24<kCT32>;
    case PSMZ24:
        return read24<kZ32>;
    case PSMCT16:
        return read16<kCT16>;
    case PSMCT16S:
        return read16<kCT16S>;
    case PSMZ16:
        return read16<kZ16>;
    case PSMZ16S:
        return read16<kZ16S>;
    case PSMT8:
        return read8;
    case PSMT4:
        return read4;
    case PSMT8H:
        // The high formats share the 32-bit colour arrangement and differ only in shift and mask:
        // 8 bits from 24, 4 bits from 24, or 4 bits from 28.
        return read_high<24, 0xFF>;
    case PSMT4HL:
        return read_high<24, 0xF>;
    case PSMT4HH:
        return read_high<28, 0xF>;
    default:
        return read_none;
    }
}

GSWriteFn gs_write_function(uint32_t psm) {
    build_swizzle_tables();
    switch (psm) {
    case PSMCT32:
        return write32<kCT32>;
    case PSMZ32:
        return write32<kZ32>;
    case PSMCT24:
        return write24<kCT32>;
    case PSMZ24:
        return write24<kZ32>;
    case PSMCT16:
        return write16<kCT16>;
    case PSMCT16S:
        return write16<kCT16S>;
    case PSMZ16:
        return write16<kZ16>;
    case PSMZ16S:
        return write16<kZ16S>;
    case PSMT8:
        return write8;
    case PSMT4:
        return write4;
    case PSMT8H:
        return write_high<24, 0xFF>;
    case PSMT4HL:
        return write_high<24, 0xF>;
    case PSMT4HH:
        return write_high<28, 0xF>;
    default:
        return write_none;
    }
}

// The unit of the result depends on the format: words for 32- and 24-bit and the high formats,
// halfwords for 16-bit, bytes for PSMT8 and nibbles for PSMT4. Results compare directly only
// between formats with the same unit.
uint32_t gs_pixel_unit_address(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y) {
    build_swizzle_tables();
    switch (psm) {
    case PSMCT32:
    case PSMCT24:
    case PSMT8H:
    case PSMT4HL:
    case PSMT4HH:
        return word_index<kCT32>(bp, bw, x, y);
    case PSMZ32:
    case PSMZ24:
        return word_index<kZ32>(bp, bw, x, y);
    case PSMCT16:
        return half_index<kCT16>(bp, bw, x, y);
    case PSMCT16S:
        return half_index<kCT16S>(bp, bw, x, y);
    case PSMZ16:
        return half_index<kZ16>(bp, bw, x, y);
    case PSMZ16S:
        return half_index<kZ16S>(bp, bw, x, y);
    case PSMT8:
        return byte_index8(bp, bw, x, y);
    case PSMT4:
        return nibble_index4(bp, bw, x, y);
    default:
        // 0 is also the address of a real pixel, so it cannot be used to detect an unknown format.
        return 0;
    }
}

namespace {
// Returns a copy of the page, reloading it only when a different page is asked for. Later writes
// to mem do not show in the copy, so whoever needs them must invalidate the tag. The tag has to
// start as a value that is no page address, or the first read would take an unfilled page.
inline const uint8_t* cache_page(GSPageCache& c, const uint8_t* mem, uint32_t page) {
    // The carry can push the page number past the end of memory, so it is wrapped here, as the
    // index helpers do with their masks.
    uint32_t addr = (page % kGsPages) * kGsPageBytes;
    if (addr != c.tag) {
        std::memcpy(c.page, mem + addr, kGsPageBytes);
        c.tag = addr;
    }
    return c.page;
}
template <Arrangement A>
inline uint32_t cached_word(GSPageCache& c, const uint8_t* mem, uint32_t bp, uint32_t bw, uint32_t x,
                            uint32_t y) {
    UnitPos p = locate<A>(bp, bw, x, y);
    // p.entry is already relative to the page, so it indexes the copy directly.
    return load32(cache_page(c, mem, p.page), p.entry);
}
template <Arrangement A>
inline uint32_t cached_half(GSPageCache& c, const uint8_t* mem, uint32_t bp, uint32_t bw, uint32_t x,
                            uint32_t y) {
    UnitPos p = locate<A>(bp, bw, x, y);
    return load16(cache_page(c, mem, p.page), p.entry);
}
} // namespace

// Reads a pixel like the functions from gs_read_function, but through the page copy. It does not
// build the tables itself, so build_swizzle_tables must have run before. Reads that alternate
// between two pages copy a whole page each time.
uint32_t read_cached(GSPageCache& c, const uint8_t* mem, uint32_t psm, uint32_t bp, uint32_t bw, uint32_t x,
                     uint32_t y) {
    switch (psm) {
    case PSMCT32:
        return cached_word<kCT32>(c, mem, bp, bw, x, y);
    case PSMZ32:
        return cached_word<kZ32>(c, mem, bp, bw, x, y);
    case PSMCT24:
        return cached_word<kCT32>(c, mem, bp, bw, x, y) & 0xFFFFFF;
    case PSMZ24:
        return cached_word<kZ32>(c, mem, bp, bw, x, y) & 0xFFFFFF;
    case PSMCT16:
        return cached_half<kCT16>(c, mem, bp, bw, x, y);
    case PSMCT16S:
        return cached_half<kCT16S>(c, mem, bp, bw, x, y);
    case PSMZ16:
        return cached_half<kZ16>(c, mem, bp, bw, x, y);
    case PSMZ16S:
        return cached_half<kZ16S>(c, mem, bp, bw, x, y);
    case PSMT8H:
        // The shift leaves just the 8 wanted bits, so no mask is needed; PSMT4HL below does need
        // one, to drop the PSMT4HH nibble above it.
        return cached_word<kCT32>(c, mem, bp, bw, x, y) >> 24;
    case PSMT4HL:
        return (cached_word<kCT32>(c, mem, bp, bw, x, y) >> 24) & 0xF;
    case PSMT4HH:
        return cached_word<kCT32>(c, mem, bp, bw, x, y) >> 28;
    case PSMT8: {
        UnitPos p = locate<kT8>(bp, bw, x, y);
        return cache_page(c, mem, p.page)[p.entry];
    }
    case PSMT4: {
        UnitPos p = locate<kT4>(bp, bw, x, y);
        // The entry counts nibbles within the page, so it is halved for the byte and its lowest
        // bit picks the half.
        return (cache_page(c, mem, p.page)[p.entry / 2] >> ((p.entry & 1) * 4)) & 0xF;
    }
    default:
        return 0;
    }
}

} // namespace qor_runtime
