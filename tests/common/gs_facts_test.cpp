// The GIF tag's fields and the size of the data that follows it, which every reader of GIF packets takes
// from this one record.
#include "common/GsFacts.h"

#include <gtest/gtest.h>

namespace {

// Packs the low half of a tag. The values are shifted in without masking, so each must fit its
// field: 15 bits for nloop, 11 for prim, 2 for flg and 4 for nreg. A larger nloop would set the
// eop bit, for example.
uint64_t tag_lo(uint64_t nloop, bool eop, bool pre, uint64_t prim, uint64_t flg, uint64_t nreg) {
    return nloop | uint64_t(eop) << 15 | uint64_t(pre) << 46 | prim << 47 | flg << 58 | nreg << 60;
}

TEST(GifTag, FieldsAndDataBytes) {
    const struct {
        uint64_t lo;
        uint32_t nloop, nreg;
        GifFlag flg;
        uint64_t bytes;
    } cases[] = {
        {tag_lo(4, true, false, 0, 0, 1), 4, 1, GifFlag::Packed, 64},
        {tag_lo(2, false, false, 0, 0, 0), 2, 16, GifFlag::Packed, 2 * 16 * 16}, // NREG 0 is 16
        {tag_lo(3, false, false, 0, 1, 1), 3, 1, GifFlag::RegList, 32},          // an odd list padded
        {tag_lo(2, false, false, 0, 1, 3), 2, 3, GifFlag::RegList, 48},
        {tag_lo(0, true, false, 0, 1, 1), 0, 1, GifFlag::RegList, 0},
        {tag_lo(0x7FFF, false, false, 0, 2, 5), 0x7FFF, 5, GifFlag::Image, 0x7FFF * 16},
        {tag_lo(7, false, false, 0, 3, 2), 7, 2, GifFlag::Disabled, 7 * 16}, // moves as IMAGE
    };
    for (const auto& c : cases) {
        const GifTag t{c.lo, 0};
        EXPECT_EQ(t.nloop(), c.nloop);
        EXPECT_EQ(t.nreg(), c.nreg);
        EXPECT_EQ(t.flg(), c.flg);
        // PACKED takes 16 bytes per register. REGLIST takes 8, rounded up to a whole 16: 3 * 1 * 8
        // = 24 becomes 32, while 2 * 3 * 8 = 48 stays. IMAGE takes 16 per loop whatever nreg says.
        EXPECT_EQ(t.data_bytes(), c.bytes) << std::hex << c.lo;
    }
}

TEST(GifTag, PrimAndDescriptorsComeFromTheirOwnBits) {
    uint8_t qw[16];
    const uint64_t lo = tag_lo(1, true, true, 0x7FF, 0, 2), hi = 0xFEDCBA987654321Eull;
    std::memcpy(qw, &lo, 8);
    std::memcpy(qw + 8, &hi, 8);
    const GifTag t = GifTag::at(qw);
    EXPECT_TRUE(t.eop());
    EXPECT_TRUE(t.pre());
    EXPECT_EQ(t.prim(), 0x7FFu);
    EXPECT_EQ(t.nloop(), 1u);
    // The descriptors are the hex digits of the high half, lowest first: E, then 1, up to F as
    // number 15.
    EXPECT_EQ(t.reg(0), kGifRegAd);
    EXPECT_EQ(t.reg(1), 0x1u);
    EXPECT_EQ(t.reg(15), 0xFu);
    // prim begins at bit 47, directly above pre at 46, so its ones must not be read as pre.
    const GifTag no_prim{tag_lo(1, false, false, 0x7FF, 0, 2), 0};
    EXPECT_FALSE(no_prim.pre());
}

} // namespace
