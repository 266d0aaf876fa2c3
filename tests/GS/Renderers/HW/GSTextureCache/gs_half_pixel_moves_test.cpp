// The rectangles of a 16-bit move 8 pixels along over a 32-bit target, applied to the target's pixels as the
// renderer draws them, against the same move done in local memory.
#include "GS/Renderers/HW/GSTextureCache/GSHalfPixelMoves.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Both tests call HalfPixelMoves, which returns a list of rectangles or nothing. The first fills
// memory with random words and reads the target's pixels out of it. It applies the rectangles to
// that copy, then performs the 16-bit move in the memory itself and reads the target again to
// compare. The copy has to be taken before the memory is written, or both sides would start from
// different pixels. The second test feeds it moves that must give no rectangles at all.
struct Move {
    const char* name;
    u32 bp, bw;
    int sx, dx, y, w, h;
    u32 tbp, tbw;
    GSVector4i within;
};

// The target's pixels after the rectangles: every one reads what the target held before the first.
std::vector<u32> apply(const std::vector<u32>& before, int width, const std::vector<GSChannelMove>& moves) {
    std::vector<u32> after = before;
    for (const GSChannelMove& m : moves)
        for (int y = m.rect.top; y < m.rect.bottom; ++y)
            for (int x = m.rect.left; x < m.rect.right; ++x) {
                // The rectangle's top left corner reads from_x, from_y, and the other pixels keep
                // the same distance from it.
                const u32 src = before[(m.from_y + y - m.rect.top) * width + m.from_x + x - m.rect.left];
                u32& d = after[y * width + x];
                // One half of the pixel is replaced and the other kept. With d 0x11112222 and src
                // 0xAAAABBBB, to_red_green gives 0x1111AAAA (upper half moved down), otherwise
                // 0xBBBB2222 (lower half moved up).
                d = m.to_red_green ? (d & 0xFFFF0000u) | (src >> 16) : (d & 0xFFFFu) | (src << 16);
            }
    return after;
}

TEST(GSHalfPixelMoves, DrawnInTheTargetTheyLeaveWhatTheMoveLeavesInMemory) {
    const Move cases[] = {
        {"the whole view 8 to the left over two pages", 0, 1, 8, 0, 0, 56, 128, 0, 1, {0, 0, 64, 64}},
        {"a rectangle on no block edge 8 to the right", 0, 10, 3, 11, 5, 300, 70, 0, 10, {0, 0, 640, 448}},
        {"a buffer a page into its target", 0x20, 10, 16, 8, 60, 200, 40, 0, 10, {0, 0, 640, 448}},
        {"a buffer of another width than its target's", 0, 4, 0, 8, 0, 120, 100, 0, 10, {0, 0, 640, 448}},
        {"one half of one block", 0, 1, 8, 0, 0, 8, 4, 0, 1, {0, 0, 64, 64}},
    };
    const GSLocalMemory layouts; // fills the format tables
    for (const Move& c : cases) {
        SCOPED_TRACE(c.name);
        auto mem = std::make_unique<GSLocalMemory>();
        std::mt19937 rng(11);
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem->vm32()[i] = rng();
        // Each case's rectangle starts at 0,0, so its right and bottom are also the width and
        // height of the copy.
        const int width = c.within.right, height = c.within.bottom;
        std::vector<u32> target(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) target[y * width + x] = mem->ReadPixelOf(PSMCT32, x, y, c.tbp, c.tbw);

        const std::optional<std::vector<GSChannelMove>> moves =
            HalfPixelMoves(c.bp, c.bw, c.sx, c.dx, c.y, c.w, c.h, c.tbp, c.tbw, c.within);
        ASSERT_TRUE(moves.has_value());
        const std::vector<u32> drawn = apply(target, width, *moves);

        // The whole source is read before the first write because source and destination overlap:
        // in the first case columns 8 to 63 go to 0 to 55, and writing straight away could change
        // pixels still to be read.
        std::vector<u32> moved;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) moved.push_back(mem->ReadPixelOf(PSMCT16, c.sx + x, c.y + y, c.bp, c.bw));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                mem->WritePixelOf(PSMCT16, c.dx + x, c.y + y, moved[y * c.w + x], c.bp, c.bw);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const u32 want = mem->ReadPixelOf(PSMCT32, x, y, c.tbp, c.tbw);
                // wrong goes up only on a mismatch, and the first four are printed, so a broken
                // move does not flood the log.
                if (drawn[y * width + x] != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << drawn[y * width + x]
                                  << " against " << want;
            }
    }
}

TEST(GSHalfPixelMoves, AreRefusedForOtherMovesAndOutsideTheTarget) {
    const GSLocalMemory layouts;
    // Some cases miss by little: a 16-bit page has 64 rows, so 129 rows from row 0 read one row
    // beyond the two pages that a 64x64 32-bit target covers.
    const Move cases[] = {
        {"7 pixels along", 0, 1, 7, 0, 0, 16, 8, 0, 1, {0, 0, 64, 64}},
        {"16 pixels along", 0, 1, 16, 0, 0, 16, 8, 0, 1, {0, 0, 64, 64}},
        {"no pixels", 0, 1, 8, 0, 0, 0, 8, 0, 1, {0, 0, 64, 64}},
        {"reading the page after the target", 0, 1, 8, 0, 0, 56, 129, 0, 1, {0, 0, 64, 64}},
        {"writing past the target's right edge", 0, 2, 64, 72, 0, 56, 8, 0, 2, {0, 0, 64, 64}},
        {"a target of width 0", 0, 1, 8, 0, 0, 8, 8, 0, 0, {0, 0, 64, 64}},
    };
    for (const Move& c : cases)
        EXPECT_FALSE(HalfPixelMoves(c.bp, c.bw, c.sx, c.dx, c.y, c.w, c.h, c.tbp, c.tbw, c.within)) << c.name;
}

} // namespace
