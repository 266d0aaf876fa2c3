// The virtual disc: path normalisation, sector numbers in lookup order, host files found in any letter case
// or by a looser name, and sectors read from mapped files or from the configured image.
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "tests/runtime/sdk/cdvd/cd_disc_paths.h"
#include "tests/setup/disc_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fs = std::filesystem;
using namespace ps2_stubs;

namespace {

// The version goes only when everything after the first semicolon is digits, so "A.BIN;1;2" stays
// whole. In "  /X.BIN  " the slash survives because the spaces still hide it when leading slashes
// are removed; PathsThatLeaveTheDiscFolderAreRefused relies on such a path being refused later.
TEST(CdPaths, NormalisationKeepsCaseAndCutsOnlyANumericVersion) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"cdrom0:\\DATA\\MAP.BIN;1", "DATA/MAP.BIN"},
        {"CDROM0:/data/map.bin", "data/map.bin"},
        {"\\DATA\\MAP.BIN", "DATA/MAP.BIN"},
        {"cdrom:FILE.DAT;12", "FILE.DAT"},
        {"FILE.DAT;", "FILE.DAT;"},
        {"FILE.DAT;1a", "FILE.DAT;1a"},
        {"A.BIN;1;2", "A.BIN;1;2"},
        {"  /X.BIN  ", "/X.BIN"},
        {";1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeCdPath(c.in), c.out) << c.in;
}

// The key is lower case, and only the last path component loses its leading zeros: "DIR007/A01"
// keeps its folder and becomes "dir007/a1". A run of nothing but zeros keeps one, so "a000" gives
// "a0".
TEST(CdPaths, LooseKeysDropLeadingZerosOfTheNamesDigitRuns) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A/B/FILE0010.BIN;1", "a/b/file10.bin"},
        {"X/0", "x/0"},
        {"DATA/BGM/TRACK007.PSS", "data/bgm/track7.pss"},
        {"a000", "a0"},
        {"x100", "x100"},
        {"DIR007/A01", "dir007/a1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cdLoosePathKeyFromRelative(c.in), c.out) << c.in;
    // A path that normalises to nothing has no key, and this is signalled by an exception, not by
    // an empty string.
    EXPECT_THROW(cdLoosePathKeyFromRelative(";1"), std::runtime_error);
}

// Each test has its own disc, so sector numbers start again at 0x100000 and can be checked as
// constants. The folder and image paths are still global, which is why each test that resolves or
// reads makes a CdDiscPaths.
class CdFileTableTest : public ::testing::Test {
protected:
    qor_test::TempDir dir{"qor-cd-table"};
    fs::path root = dir / "disc";
    CdVirtualDisc disc;
};

TEST_F(CdFileTableTest, FilesTakeSectorRangesInLookupOrderWithOneFreeSectorBetween) {
    qor_test::write_file(root / "A.BIN", std::string(5000, 'a'));
    qor_test::write_file(root / "EMPTY.BIN", "");
    qor_test::write_file(root / "C.BIN", std::string(2048, 'c'));
    CdDiscPaths paths(root, "");
    CdMappedFile a, e, c, again;
    ASSERT_TRUE(disc.resolveCdFile("cdrom0:\\A.BIN;1", a));
    ASSERT_TRUE(disc.resolveCdFile("EMPTY.BIN", e));
    ASSERT_TRUE(disc.resolveCdFile("c.bin", c));
    // A.BIN takes 0x100000 to 0x100002, since 5000 bytes need three sectors; 0x100003 stays free.
    // The empty file still gets one sector at 0x100004, and after another free one C.BIN starts at
    // 0x100006.
    EXPECT_EQ(a.lbn, 0x100000u);
    EXPECT_EQ(a.sectors, 3u);
    EXPECT_EQ(a.size, 5000u);
    EXPECT_EQ(e.lbn, 0x100004u);
    EXPECT_EQ(e.sectors, 1u);
    EXPECT_EQ(c.lbn, 0x100006u);
    // Another spelling of a known file must give its existing range, not a new one.
    ASSERT_TRUE(disc.resolveCdFile("CDROM0:/a.bin", again));
    EXPECT_EQ(again.lbn, a.lbn);
    EXPECT_FALSE(disc.errorFlag());
    EXPECT_EQ(disc.findMappedFileAt(0x100002)->lbn, a.lbn);
    EXPECT_FALSE(disc.findMappedFileAt(0x100003)); // the gap
}

TEST_F(CdFileTableTest, HostFilesAreFoundInAnyCaseByLooseKeyOrByNameAnywhere) {
    // One row for each way to find a file: by letter case alone, by the loose key (both spellings
    // give "data/se/track7.pss"), and by file name in a different folder.
    const struct {
        const char* host;
        const char* guest;
    } cases[] = {
        {"data/bgm/track07.pss", "DATA/BGM/TRACK07.PSS"},
        {"data/se/Track7.pss", "DATA/SE/TRACK007.PSS"},
        {"other/MOVED.PSS", "MOVIE/MOVED.PSS"},
    };
    for (const auto& c : cases)
        qor_test::write_file(root / c.host, c.host);
    CdDiscPaths paths(root, "");
    for (const auto& c : cases) {
        CdMappedFile f;
        ASSERT_TRUE(disc.resolveCdFile(c.guest, f)) << c.guest;
        EXPECT_EQ(f.hostPath, root / c.host) << c.guest;
    }
    CdMappedFile missing;
    EXPECT_FALSE(disc.resolveCdFile("NOWHERE.BIN", missing));
    EXPECT_TRUE(disc.errorFlag());
}

TEST_F(CdFileTableTest, PathsThatLeaveTheDiscFolderAreRefused) {
    qor_test::write_file(dir / "SECRET.BIN", "outside");
    qor_test::write_file(root / "DATA" / "IN.BIN", "inside");
    CdDiscPaths paths(root, "");
    // SECRET.BIN does exist one level above the root, so the ".." paths are refused for leaving
    // the folder and not for a missing file. The third path keeps its leading slash through
    // normalisation.
    for (const char* guest : {"..\\SECRET.BIN", "cdrom0:\\DATA\\..\\..\\SECRET.BIN", "  /SECRET.BIN"}) {
        CdMappedFile f;
        EXPECT_FALSE(disc.resolveCdFile(guest, f)) << guest;
        EXPECT_TRUE(disc.errorFlag()) << guest;
    }
}

TEST_F(CdFileTableTest, ReadsPastAFilesEndGiveZerosAndSucceed) {
    const std::string bytes = qor_test::fixture_bytes(3000, 5);
    qor_test::write_file(root / "SHORT.BIN", bytes);
    CdDiscPaths paths(root, "");
    CdMappedFile f;
    ASSERT_TRUE(disc.resolveCdFile("SHORT.BIN", f));
    std::vector<uint8_t> out(4096, 0xEE);
    // The file has 3000 bytes in two sectors. Reading two from the second one gives the remaining
    // 952 bytes, then zeros to the end of that sector and through the free sector after it. The
    // 0xEE fill proves the zeros were written.
    ASSERT_TRUE(disc.readCdSectors(f.lbn + 1, 2, out.data(), out.size()));
    EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 2048, 952), 0);
    EXPECT_TRUE(std::all_of(out.begin() + 952, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(CdFileTableTest, AnUnmappedSectorWithoutAnImageFailsWithOneLine) {
    qor_test::write_file(root / "ONE.BIN", "x");
    CdDiscPaths paths(root, "");
    CdMappedFile f;
    ASSERT_TRUE(disc.resolveCdFile("ONE.BIN", f));
    std::vector<uint8_t> out(2048);
    testing::internal::CaptureStderr();
    // ONE.BIN fills only 0x100000, so the next sector is the free one and belongs to no file.
    EXPECT_FALSE(disc.readCdSectors(f.lbn + 1, 1, out.data(), out.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sceCdRead unresolved LBN 0x100001 sectors=1 (no mapped file and no configured CD image)\n");
    EXPECT_TRUE(disc.errorFlag());
}

TEST_F(CdFileTableTest, ImageReadsStayInsideTheImage) {
    std::string image = qor_test::fixture_bytes(1000 * 2048, 9);
    qor_test::write_file(dir / "plain.iso", image);
    CdDiscPaths paths(root, dir / "plain.iso");
    uint64_t count = 0;
    ASSERT_TRUE(disc.cdImageSectorCount(count));
    EXPECT_EQ(count, 1000u);
    std::vector<uint8_t> out(4 * 2048);
    testing::internal::CaptureStderr();
    // Sectors 998 to 1001 run past the 1000 in the image, so the whole read fails, without the
    // unresolved-LBN line that is written when no image is set. The read below ends exactly on the
    // last sector and succeeds.
    EXPECT_FALSE(disc.readCdSectors(998, 4, out.data(), out.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(disc.readCdSectors(996, 4, out.data(), out.size()));
    EXPECT_EQ(std::memcmp(out.data(), image.data() + 996 * 2048, out.size()), 0);
}

TEST_F(CdFileTableTest, IsoChdGzipAndZipImagesGiveTheSameSectors) {
    const qor_test::SharedImages& images = qor_test::shared_images();
    const std::string iso = qor_test::read_file(images.iso);
    // Keeps the fixed reads at 16 and 17, which end before sector 19, inside the image.
    ASSERT_GE(iso.size(), 20u * 2048);
    for (const fs::path& image : {images.iso, images.dvd_chd, images.gzip, images.zip_deflated}) {
        // The same disc object serves all four images, so it has to notice that the configured
        // path changed and not go on reading the one before.
        CdDiscPaths paths(root, image);
        // The last value reads the final two sectors, where a compressed image could come up
        // short.
        for (uint32_t lbn : {16u, 17u, static_cast<uint32_t>(iso.size() / 2048 - 2)}) {
            std::vector<uint8_t> out(2 * 2048);
            ASSERT_TRUE(disc.readCdSectors(lbn, 2, out.data(), out.size())) << image << " " << lbn;
            EXPECT_EQ(std::memcmp(out.data(), iso.data() + uint64_t{lbn} * 2048, out.size()), 0)
                << image << " " << lbn;
        }
    }
}

} // namespace
