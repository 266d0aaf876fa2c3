// CHD images made by chdman: CD and DVD images, children with their parents, the precache; chdman's own
// extraction is the outside reference for the raw sectors.
#include "core/cdvd/images/ChdFileReader.h"
#include "core/cdvd/images/InputIsoFile.h"
#include "core/cdvd/images/ThreadedFileReader.h"

#include "common/Error.h"
#include "common/ProgressCallback.h"
#include "setup/disc/chd_image.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace cdvd_test;
using qor_test::read_file;
using qor_test::run;
using qor_test::write_file;


// A CD CHD of the ISO's sectors as one MODE2/2352 track, made from a cue sheet.
bool make_cd(const std::filesystem::path& dir, const std::string& iso, const std::string& name,
             const std::string& parent = "") {
    // The raw track file is written first because the cue sheet names it by its bare file name,
    // which chdman looks up beside the cue. Both therefore have to stand in the same folder with
    // the same stem.
    const std::filesystem::path bin = dir / (name + ".bin");
    write_file(bin, relayout(iso, 2352, 0));
    write_file(dir / (name + ".cue"), "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    // An empty parent leaves out -op and gives a standalone image. Otherwise the parent's path is
    // handed over, and chdman needs that file to be present at this moment, so a parent has to be
    // made before its children and keep its name until they are done.
    const bool ok = run("chdman createcd -f -i " + qor_test::quoted(dir / (name + ".cue")) + " -o " + qor_test::quoted(dir / (name + ".chd")) +
                        (parent.empty() ? std::string() : " -op " + qor_test::quoted(parent)));
    // The track file goes whether or not chdman succeeded, since the CHD holds the sectors from
    // here on. The small cue sheet stays behind.
    std::filesystem::remove(bin);
    return ok;
}

// The image is built once for the whole suite and its folder is shared by all the tests, so each
// test works in a subfolder of its own. Two tests using the same subfolder name would overwrite
// each other's images.
class CdvdChd : public IsoSuite {
protected:
    static void SetUpTestSuite() { make("qor-cdvd-chd"); }
    static std::filesystem::path path(const std::string& name) { return dir_->path() / name; }
};

TEST_F(CdvdChd, ACdChdReadsAsChdmanExtractsIt) {
    const std::filesystem::path dir = path("cd");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(make_cd(dir, iso(), "game"));
    ASSERT_TRUE(run("chdman extractcd -f -i " + qor_test::quoted(dir / "game.chd") + " -o " + qor_test::quoted(dir / "out.cue") + " -ob " +
                    qor_test::quoted(dir / "out.bin")));
    const std::string extracted = read_file(dir / "out.bin");

    InputIsoFile file;
    Error error;
    ASSERT_TRUE(file.Open((dir / "game.chd").string(), &error)) << error.GetDescription();
    EXPECT_EQ(file.GetBlockSize(), 2352u);
    // A raw image stores each sector from its first byte, so nothing has to be skipped. The DVD
    // case below gives 24, the place of the 2048 user bytes inside a 2352-byte mode 2 sector (12
    // sync, 4 header, 8 subheader).
    EXPECT_EQ(file.GetBlockOffset(), 0);
    EXPECT_EQ(file.GetType(), IsoImageType::Cd);
    expect_sectors_equal(file, iso(), "cd chd");
    // The size check keeps the memcmp below inside the extracted string. With 1000 blocks, the
    // string needs at least 2,352,000 bytes.
    ASSERT_GE(extracted.size(), size_t(file.GetBlockCount()) * 2352);
    u8 sector[2448];
    // One sector in seven is compared (0, 7, 14 and so on) in mode 0, which returns the full 2352
    // bytes, so sync, headers and error codes are checked as well as user data.
    for (u32 lsn = 0; lsn < file.GetBlockCount(); lsn += 7) {
        file.StartRead(lsn);
        ASSERT_EQ(file.FinishRead(sector, 0), 0);
        ASSERT_EQ(std::memcmp(sector, extracted.data() + size_t(lsn) * 2352, 2352), 0) << lsn;
    }
}

TEST_F(CdvdChd, ADvdChdWithoutTrackMetadataTakesTheHeadersUnitCount) {
    const std::filesystem::path dir = path("dvd");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(qor_test::make_dvd_chd(path("game.iso"), dir / "game.chd"));
    // The capture has to exist before Open, because the message is logged while the image is being
    // opened.
    LogCapture log;
    InputIsoFile file;
    Error error;
    ASSERT_TRUE(file.Open((dir / "game.chd").string(), &error)) << error.GetDescription();
    EXPECT_TRUE(log.has("Failed to parse CHD TOC, file size may be incorrect.")) << log.text();
    EXPECT_EQ(file.GetBlockSize(), 2048u);
    EXPECT_EQ(file.GetBlockOffset(), 24);
    expect_sectors_equal(file, iso(), "dvd chd");
}

TEST_F(CdvdChd, AChildFindsItsParentInItsFolderAndThenInTheCache) {
    const std::filesystem::path dir = path("family");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(make_cd(dir, iso(), "parent"));
    // The children differ from the parent in the data file's sectors.
    std::string changed = iso();
    // Sectors 300 to 339 change. XOR with a nonzero value alters every byte, so a sector wrongly
    // taken from the parent cannot compare equal by chance. The second child changes sectors 500
    // to 519 in the same way.
    for (size_t i = 300 * 2048; i < 340 * 2048; i++) changed[i] = char(changed[i] ^ 0x5A);
    std::string other = iso();
    for (size_t i = 500 * 2048; i < 520 * 2048; i++) other[i] = char(other[i] ^ 0x33);
    ASSERT_TRUE(make_cd(dir, changed, "child", (dir / "parent.chd").string()));
    ASSERT_TRUE(make_cd(dir, other, "second", (dir / "parent.chd").string()));
    // The rename waits until both children exist, since chdman was given the old path. It also
    // shows that the search does not depend on the name the parent had when the child was made.
    std::filesystem::rename(dir / "parent.chd", dir / "base disc.chd");
    {
        LogCapture log;
        InputIsoFile file;
        Error error;
        ASSERT_TRUE(file.Open((dir / "child.chd").string(), &error)) << error.GetDescription();
        EXPECT_TRUE(log.has("Using parent CHD 'base disc.chd' for 'child.chd'.")) << log.text();
        expect_sectors_equal(file, changed, "child");
    }
    {
        LogCapture log;
        InputIsoFile file;
        // This open has to come after the first child's, which found the parent by searching the
        // folder and left it in the cache. The first image has gone out of scope by now, so the
        // cache entry outlives the reader that made it.
        ASSERT_TRUE(file.Open((dir / "second.chd").string(), nullptr));
        EXPECT_TRUE(log.has("Using parent CHD 'base disc.chd' from cache for 'second.chd'.")) << log.text();
        expect_sectors_equal(file, other, "second");
    }

    // A parent in another folder is not looked for.
    const std::filesystem::path away = path("away");
    std::filesystem::create_directories(away);
    // Only the child moves. The parent stays where it was, and having been found there before does
    // not help a child that now lies in another folder.
    std::filesystem::rename(dir / "child.chd", away / "child.chd");
    InputIsoFile file;
    Error error;
    EXPECT_FALSE(file.Open((away / "child.chd").string(), &error));
    EXPECT_EQ(error.GetDescription(), "Failed to find parent CHD, it must be in the same directory.");
}

TEST_F(CdvdChd, APrecachedChainReadsWithItsFilesGone) {
    const std::filesystem::path dir = path("precache");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(make_cd(dir, iso(), "parent"));
    std::string changed = iso();
    for (size_t i = 200 * 2048; i < 230 * 2048; i++) changed[i] = char(~changed[i]);
    ASSERT_TRUE(make_cd(dir, changed, "child", (dir / "parent.chd").string()));
    InputIsoFile file;
    Error error;
    ASSERT_TRUE(file.Open((dir / "child.chd").string(), &error)) << error.GetDescription();
    // The check asks for room for two images, the child and its parent, because precaching a child
    // covers its whole chain.
    if (!ThreadedFileReader::CheckMemoryForPrecache(2 * iso().size(), nullptr))
        GTEST_SKIP() << "less than 2 GiB of physical memory is free for a precache";
    // Precache needs the image already open, and the files may be removed only once it has
    // returned.
    ASSERT_TRUE(file.Precache(NullProgressCallbacks::Instance(), &error)) << error.GetDescription();
    std::filesystem::remove(dir / "child.chd");
    std::filesystem::remove(dir / "parent.chd");
    expect_sectors_equal(file, changed, "precached child");
}

// Sectors read in order come from the decoder's own memory: a damaged hunk fails its sectors alone, as the
// setup's reader finds them, with nothing written, and the sectors after it read on.
TEST_F(CdvdChd, ADamagedHunkFailsOnlyItsOwnSectorsInAnInOrderRead) {
    const std::filesystem::path dir = path("damaged");
    std::filesystem::create_directories(dir);
    const std::filesystem::path chd = dir / "game.chd";
    ASSERT_TRUE(qor_test::make_dvd_chd(path("game.iso"), dir / "plain.chd", "zlib"));
    std::string bytes = read_file(dir / "plain.chd");
    // Two runs of 48 bytes are flipped, one a third of the way in and one at the middle. For a
    // file of 3,000,000 bytes these start at 1,000,000 and 1,500,000, inside the compressed data.
    for (size_t at : {bytes.size() / 3, bytes.size() / 2})
        for (size_t i = at; i < at + 48; i++) bytes[i] = char(bytes[i] ^ 0x5A);
    write_file(chd, bytes);

    // Which sectors a damaged stretch hits depends on how the hunks were compressed, so it is not
    // computed. The setup's reader is asked sector by sector, and its answers become the expected
    // result for the reader under test.
    auto setup = qor_setup::make_chd_image();
    std::string message;
    ASSERT_TRUE(qor_setup::open_chd_image(*setup, chd, message)) << message;
    const u32 count = u32(iso().size() / 2048);
    std::vector<bool> good(count);
    u32 bad = 0;
    for (u32 lsn = 0; lsn < count; lsn++) {
        u8 user[2048];
        bool out = false;
        good[lsn] = qor_setup::read_chd_bytes(*setup, u64(lsn) * 2048, user, 2048, out);
        bad += !good[lsn];
    }
    // Without at least one bad sector the loop below would never take its failure branch. Sector
    // 16, where ISO 9660 puts its first volume descriptor, must on the other hand have survived.
    ASSERT_GT(bad, 0u);
    ASSERT_TRUE(good[16]);

    InputIsoFile file;
    Error error;
    ASSERT_TRUE(file.Open(chd.string(), &error)) << error.GetDescription();
    u8 sector[2448];
    for (u32 lsn = 0; lsn < count; lsn++) {
        // The whole buffer is filled with a marker before each read, so a failed read that writes
        // even one other byte, past the 2048 user bytes included, is noticed.
        std::memset(sector, 0xEE, sizeof sector);
        file.StartRead(lsn);
        if (!good[lsn]) {
            ASSERT_EQ(file.FinishRead(sector, 3), -1) << lsn;
            ASSERT_TRUE(std::all_of(sector, sector + sizeof sector, [](u8 b) { return b == 0xEE; })) << lsn;
            continue;
        }
        ASSERT_EQ(file.FinishRead(sector, 3), 0) << lsn;
        ASSERT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
}

// A sector asked for holds its bytes when other reads of the image come between asking and taking it,
// for every reader that keeps its chunks in memory.
TEST_F(CdvdChd, InOrderSectorsSurviveBlockReadsBetweenTheirTwoHalves) {
    const std::filesystem::path dir = path("between");
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(make_cd(dir, iso(), "cd"));
    ASSERT_TRUE(qor_test::make_dvd_chd(path("game.iso"), dir / "dvd.chd"));
    write_file(dir / "flat.iso", iso());
    const u32 count = u32(iso().size() / 2048);
    for (const char* name : {"cd.chd", "dvd.chd", "flat.iso"}) {
        SCOPED_TRACE(name);
        InputIsoFile file;
        Error error;
        ASSERT_TRUE(file.Open((dir / name).string(), &error)) << error.GetDescription();
        // The flat image gets a precache to keep its chunks in memory as well. It stands last in
        // the list because a skip leaves the whole test, and by then both CHD images have been
        // checked.
        if (std::string(name) == "flat.iso") {
            if (!ThreadedFileReader::CheckMemoryForPrecache(iso().size(), nullptr))
                GTEST_SKIP() << "less than 2 GiB of physical memory is free for a precache";
            ASSERT_TRUE(file.Precache(NullProgressCallbacks::Instance(), &error)) << error.GetDescription();
        }
        u8 sector[2448];
        u8 block[2448];
        for (u32 lsn = 0; lsn < count; lsn++) {
            file.StartRead(lsn);
            // Sectors 3, 8, 13 and so on get two reads in between. With 1000 sectors, lsn 3 reads
            // 23757 % 1000 = 757 and then 4; the last sector wraps to 0. The 64-bit factor keeps
            // the product from overflowing.
            if (lsn % 5 == 3) {
                // Far away, then the very next sector: each a read of its own.
                for (const u32 other : {u32((lsn * 7919ull) % count), lsn + 1 < count ? lsn + 1 : 0}) {
                    // ReadBlock reports success by a positive result, where FinishRead gives 0. It
                    // fills the raw layout for all three images, so the user bytes are compared
                    // from offset 24.
                    ASSERT_GT(file.ReadBlock(block, other), 0) << other;
                    ASSERT_EQ(std::memcmp(block + 24, iso().data() + size_t(other) * 2048, 2048), 0) << other;
                }
            }
            ASSERT_EQ(file.FinishRead(sector, 3), 0) << lsn;
            ASSERT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
        }
    }
}

TEST_F(CdvdChd, AChainOpensToItsDepthLimitAndNoFurther) {
    const std::filesystem::path dir = path("chain");
    std::filesystem::create_directories(dir);
    // Each disc changes four more sectors of the one before it and names it as its parent; chdman cannot
    // read a parent's own parent, so every other disc takes no hunk from the parent it names.
    std::vector<std::string> discs{iso().substr(0, 400 * 2048)};
    // Counting from 100 keeps every file name at three digits. Disc i has exactly i ancestors.
    auto name = [&](size_t i) { return (dir / ("disc" + std::to_string(100 + i) + ".chd")).string(); };
    ASSERT_TRUE(make_cd(dir, discs[0], "disc100"));
    // Two more than the limit gives one disc exactly at it and one just past it. With a limit of 8
    // there would be ten discs: disc108 has eight ancestors and opens, disc109 has nine and does
    // not.
    const size_t levels = ChdFileReader::kMaxParentDepth + 2;
    for (size_t i = 1; i < levels; i++) {
        std::string next = discs.back();
        // Disc 1 changes sectors 18 to 21, disc 2 sectors 26 to 29, so no two discs touch the same
        // ones and the volume descriptors from sector 16 stay as they are. The last range must end
        // within the 400 sectors, which holds up to i = 48; a much larger depth limit needs a
        // longer base image.
        for (size_t b = (10 + 8 * i) * 2048; b < (14 + 8 * i) * 2048; b++) next[b] = char(next[b] ^ (i + 1));
        discs.push_back(next);
        ASSERT_TRUE(make_cd(dir, next, "disc" + std::to_string(100 + i), name(i - 1))) << i;
    }
    {
        // The deepest disc that opens has as many ancestors as the limit.
        InputIsoFile file;
        Error error;
        ASSERT_TRUE(file.Open(name(levels - 2), &error)) << error.GetDescription();
        expect_sectors_equal(file, discs[levels - 2], "deepest", 0, 0);
    }
    // One more and the oldest parent lies past the limit.
    LogCapture log;
    InputIsoFile file;
    EXPECT_FALSE(file.Open(name(levels - 1), nullptr));
    EXPECT_TRUE(log.has("Too many parent files")) << log.text();
}

} // namespace
