// Codecs that this chdman cannot write (zstd) checked on hunks made with the library itself.
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/chd/cd_ecc.h"
#include "setup/disc/chd/chd_codec.h"

#include <zstd.h>

#include <gtest/gtest.h>

using namespace qor_chd;

namespace {

// ZSTD_compressBound gives the worst-case size, so the output always has room. The string is then
// cut to the length really written.
std::string zstd(const std::string& bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
    return out;
}

// The pointer is good only while the string lives and is not resized.
const uint8_t* u8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(ChdCodec, ZstdHunk) {
    const std::string hunk = qor_test::fixture_bytes(4096, 3);
    const std::string packed = zstd(hunk);
    auto codec = make_chd_codec(kCodecZstd, 4096);
    ASSERT_TRUE(codec);
    std::string out(4096, '\0');
    ASSERT_TRUE(
        codec->decompress(u8(packed), uint32_t(packed.size()), reinterpret_cast<uint8_t*>(out.data()), 4096));
    EXPECT_EQ(out, hunk);
    // A frame cut in half must be reported as a failure, even though the output buffer has its
    // full size.
    EXPECT_FALSE(codec->decompress(u8(packed), uint32_t(packed.size() / 2),
                                   reinterpret_cast<uint8_t*>(out.data()), 4096));
    // An unknown tag yields a null codec, so callers have to test the result before using it.
    EXPECT_FALSE(make_chd_codec(codec_tag("abcd"), 4096));
}

TEST(ChdCodec, CdZstdHunkRebuildsSyncAndParity) {
    constexpr uint32_t frames = 8;
    std::string sectors;
    std::string subcode(frames * kCdSubcodeBytes, '\x5A');
    std::string expected;
    for (uint32_t f = 0; f < frames; f++) {
        std::string sector(kCdSectorBytes, '\0');
        std::copy(kCdSyncHeader, kCdSyncHeader + 12, sector.begin());
        // Byte 15 is the sector's mode. In mode 1 the 2048 user bytes follow at once, from byte
        // 16.
        sector[15] = 1;
        const std::string user = qor_test::fixture_bytes(2048, f);
        std::copy(user.begin(), user.end(), sector.begin() + 16);
        // Parity is computed over the sector's contents, so the header and user data must be in
        // place first.
        cd_ecc_generate(reinterpret_cast<uint8_t*>(sector.data()));
        expected += sector + subcode.substr(f * kCdSubcodeBytes, kCdSubcodeBytes);
        // The stored form leaves out sync and parity of frames whose bit is set.
        std::fill(sector.begin(), sector.begin() + 12, '\0');
        // Parity fills bytes 2076 to 2351, 276 in all. The bytes between the user data and the
        // parity are stored as they are.
        std::fill(sector.begin() + 2076, sector.end(), '\0');
        sectors += sector;
    }
    const std::string base = zstd(sectors);
    const std::string sub = zstd(subcode);
    std::string hunk;
    hunk += char(0xFF); // every frame's parity left out
    // The packed sectors' length takes two bytes, high byte first: 0x1234 is stored as 12 34.
    // Eight sectors are 18816 bytes before packing, well within 16 bits.
    hunk += char(base.size() >> 8);
    hunk += char(base.size());
    hunk += base + sub;
    auto codec = make_chd_codec(kCodecCdZstd, frames * kCdFrameBytes);
    std::string out(frames * kCdFrameBytes, '\0');
    ASSERT_TRUE(codec->decompress(u8(hunk), uint32_t(hunk.size()), reinterpret_cast<uint8_t*>(out.data()),
                                  uint32_t(out.size())));
    EXPECT_TRUE(out == expected);
    // A base length beyond the hunk is refused.
    hunk[1] = char(0x7F);
    EXPECT_FALSE(codec->decompress(u8(hunk), uint32_t(hunk.size()), reinterpret_cast<uint8_t*>(out.data()),
                                   uint32_t(out.size())));
}

} // namespace
