// The FPK archive: its directory in both byte orders and its limits, and entries stored or LZ-compressed,
// an entry that does not come out at its listed size refused.
#include "setup/archive/fpk_archive.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qor_setup;

namespace {

// Writes in place, so the four bytes at the offset must already exist. Big-endian order takes the
// top byte first: 0x00000810 becomes 00 00 08 10, or 10 08 00 00 otherwise.
void put32(std::vector<uint8_t>& a, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i)
        a[at + size_t(i)] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// One archive with the given entries' data laid out after the directory.
std::vector<uint8_t> archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                const std::vector<uint32_t>& sizes, bool big = false) {
    // A 16-byte header and 48 bytes for each entry: two files give 112, which is where the first
    // file's data starts.
    const size_t directory = 16 + 48 * files.size();
    std::vector<uint8_t> a(directory, 0);
    put32(a, 4, uint32_t(files.size()), big);
    put32(a, 8, 16, big);
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t e = 16 + 48 * i;
        // The name field is 32 bytes wide and already zeroed; a longer name is cut, and one of
        // exactly 32 leaves no terminating zero.
        std::memcpy(a.data() + e, files[i].first.data(), std::min<size_t>(32, files[i].first.size()));
        // The offset is the archive's length before this entry's data is appended, so it must be
        // written ahead of the insert.
        put32(a, e + 36, uint32_t(a.size()), big);
        put32(a, e + 40, uint32_t(files[i].second.size()), big);
        // The size after unpacking comes from the caller, since it differs from the stored size
        // for a compressed entry; sizes needs one value per file.
        put32(a, e + 44, sizes[i], big);
        a.insert(a.end(), files[i].second.begin(), files[i].second.end());
    }
    put32(a, 12, uint32_t(a.size()), big);
    return a;
}

TEST(FpkArchive, DirectoryInBothByteOrders) {
    const std::string long_name(32, 'N');
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"MODULES/CRI_ADXI.IRX", {1, 2, 3}}, {long_name, {9}}};
    for (const bool big : {false, true}) {
        FpkArchive dir;
        ASSERT_TRUE(parse_fpk_directory(archive_of(files, {3, 1}, big), dir));
        EXPECT_EQ(dir.big_endian, big);
        ASSERT_EQ(dir.entries.size(), 2u);
        EXPECT_EQ(dir.entries[0].name, "MODULES/CRI_ADXI.IRX");
        EXPECT_EQ(dir.entries[1].name, long_name);
        EXPECT_EQ(dir.entries[0].offset, 16u + 96u);
    }
}

TEST(FpkArchive, HeaderLimits) {
    std::vector<uint8_t> a = archive_of({{"a", {}}}, {0});
    // One entry needs 16 + 48 = 64 bytes, so 63 cuts the directory short by one.
    a.resize(63);
    FpkArchive dir;
    EXPECT_FALSE(parse_fpk_directory(a, dir));
    a.resize(64);
    // The archive holds 64 bytes, so its declared length may exceed what is there by up to 2048
    // bytes, and no more.
    put32(a, 12, 64 + 2048, false);
    EXPECT_TRUE(parse_fpk_directory(a, dir));
    put32(a, 12, 64 + 2049, false);
    EXPECT_FALSE(parse_fpk_directory(a, dir));
    put32(a, 12, 64, false);
    // A directory of 4096 entries would take 16 + 48 * 4096 = 196624 bytes, far past the 64
    // present.
    put32(a, 4, 4096, false);
    EXPECT_FALSE(parse_fpk_directory(a, dir));
}

TEST(FpkArchive, LzElements) {
    struct Case {
        std::vector<uint8_t> input;
        uint32_t expected;
        bool ok;
        std::vector<uint8_t> output;
    };
    // Flag bits are read from the top, and a set first bit means a literal: 0xFF announces eight.
    // In {0x80, 0x41, 0xFF}, the literal 0x41 is followed by a two-byte copy from one byte back,
    // giving three bytes. Input that runs out between elements is still a success, even with 3 of
    // 10 bytes made.
    const Case cases[] = {
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 8, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{0x80, 0x41, 0xFF}, 3, true, {0x41, 0x41, 0x41}},
        {{0x80, 0x41, 0xFF}, 10, true, {0x41, 0x41, 0x41}},
        {{0xA0, 0x41, 0xFF, 0xF8, 0x00}, 2, true, {0x41, 0x41}},
        {{0x80, 0x41, 0xFE}, 3, false, {}},           // a copy from before the output's start
        {{0x80, 0x41, 0xFF}, 2, true, {0x41, 0x41}},  // a copy past the expected size is cut
        {{0x80}, 5, false, {}},                       // a literal with no byte left
        {{0xFF}, 0, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(fpk_lz_decompress(c.input.data(), c.input.size(), c.expected, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.output);
        }
    }
}

TEST(FpkArchive, AnEntryMustComeOutWhole) {
    std::vector<uint8_t> a =
        archive_of({{"packed", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}}, {"stored", {1, 2, 3, 4}}}, {8, 4});
    FpkArchive dir;
    ASSERT_TRUE(parse_fpk_directory(a, dir));
    std::vector<uint8_t> out;
    ASSERT_TRUE(fpk_extract_entry(a, dir.entries[0], out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(fpk_extract_entry(a, dir.entries[1], out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4}));
    // A stream that ends early, and a stored entry cut off by the archive's end.
    FpkEntry early = dir.entries[0];
    // The stream yields 8 bytes. Decompression alone accepts a short result, so the extraction has
    // to compare it with the listed 10.
    early.size = 10;
    EXPECT_FALSE(fpk_extract_entry(a, early, out));
    // The stored entry lies last, so only one of its four bytes remains; the directory parsed
    // earlier still lists four.
    a.resize(a.size() - 3);
    EXPECT_FALSE(fpk_extract_entry(a, dir.entries[1], out));
    FpkEntry beyond = dir.entries[1];
    // An entry with no data is accepted even when its offset lies past the end, and the output
    // must not keep bytes from an earlier extraction.
    beyond.offset = uint32_t(a.size() + 100);
    beyond.size = beyond.stored_size = 0;
    EXPECT_TRUE(fpk_extract_entry(a, beyond, out));
    EXPECT_TRUE(out.empty());
}

} // namespace
