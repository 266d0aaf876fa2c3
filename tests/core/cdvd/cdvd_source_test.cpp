// The disc sources, their selection, the disc's media code and the ISO 9660 reader, over images made by
// genisoimage in the test's own folder.
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/IsoReader.h"
#include "core/cdvd/OpticalDrive.h"
#include "core/cdvd/images/InputIsoFile.h"
#include "core/cdvd/images/OutputIsoFile.h"

#include "common/Config.h"
#include "common/Error.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace cdvd_test;
using qor_test::read_file;
using qor_test::TempDir;
using qor_test::write_file;
namespace fs = std::filesystem;

// The image in the drive as the image-file source.
bool insert(const std::string& image, Error* error = nullptr) {
    // The old disc is closed before the type and path change, so a test may call this again and
    // again with new images, and the open that follows sees only the new path.
    CdvdCloseDisc();
    CdvdSetSourceType(CdvdSourceType::Iso);
    CdvdSetSourcePath(CdvdSourceType::Iso, image);
    return CdvdOpenDisc(error);
}

// The selected source, the open disc and EmuConfig belong to the whole process, so each test
// starts with block dumps off and leaves no disc behind for the next one.
class CdvdSources : public ::testing::Test {
protected:
    void SetUp() override { EmuConfig.CdvdDumpBlocks = false; }
    void TearDown() override {
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::NoDisc);
    }
    // An ISO of the given files; its path.
    std::string image(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // The folder and the image take the same name: "ps2" gives ps2.tree and ps2.iso, so one
        // test can build several images side by side as long as their names differ.
        const fs::path tree = dir_ / (name + ".tree");
        fs::create_directories(tree);
        for (const auto& [path, bytes] : files) write_file(tree / path, bytes);
        const std::string iso = dir_.file(name + ".iso");
        EXPECT_TRUE(qor_test::make_iso(tree, iso));
        return iso;
    }

    // gtest builds a new fixture for each test, so image names may repeat between tests. The
    // member is destroyed after TearDown, which has closed the disc by then.
    TempDir dir_{"qor-cdvd-sources"};
};

TEST_F(CdvdSources, TheIsoReaderFindsAndReadsEveryFile) {
    const fs::path tree = dir_ / "tree";
    const qor_test::GameTree game = qor_test::make_game_tree(tree);
    // The empty file is not part of game.files, so the loop below does not cover it and it gets
    // its own check.
    write_file(tree / "EMPTY.BIN", "");
    const std::string iso = dir_.file("game.iso");
    ASSERT_TRUE(qor_test::make_iso(tree, iso));
    ASSERT_TRUE(insert(iso));

    IsoReader reader;
    Error error;
    ASSERT_TRUE(reader.Open(&error)) << error.GetDescription();
    for (const auto& [path, bytes] : game.files) {
        // Each file is looked up in four spellings. MODULES/SOUND/SE.BD is also asked for as
        // modules/sound/se.bd, /MODULES/SOUND/SE.BD and \MODULES\SOUND\SE.BD, so case, a leading
        // separator and the kind of separator must not matter.
        std::string lower = path;
        for (char& c : lower) c = char(std::tolower(c));
        std::string backslashed = "\\" + path;
        for (char& c : backslashed) c = c == '/' ? '\\' : c;
        for (const std::string& form : {path, lower, "/" + path, backslashed}) {
            std::vector<u8> data;
            ASSERT_TRUE(reader.ReadFile(form, &data, &error)) << form << ": " << error.GetDescription();
            EXPECT_EQ(std::string(data.begin(), data.end()), bytes) << form;
        }
    }
    // The vector starts with three bytes, so an empty result shows that ReadFile replaced the old
    // contents and did not just add nothing to them.
    std::vector<u8> data{1, 2, 3};
    ASSERT_TRUE(reader.ReadFile("EMPTY.BIN", &data, &error));
    EXPECT_TRUE(data.empty());
    // A doubled separator inside a path is accepted, and a directory, the root included, does not
    // count as a file.
    EXPECT_TRUE(reader.FileExists("MODULES//SOUND/SE.BD"));
    EXPECT_FALSE(reader.FileExists("MODULES"));
    EXPECT_FALSE(reader.FileExists("/"));

    struct Case {
        const char* path;
        const char* message;
    };
    // The messages name the component that failed and not the whole path: MODULES/SOUND/NOPE.BD
    // reports only NOPE.BD. A separator at the end is an error, unlike the doubled one above.
    const Case cases[] = {
        {"MODULES/", "Empty path component in "},
        {"DATA.AFS/X.BIN", "Looking for directory 'DATA.AFS' but got file"},
        {"NOPE.BIN", "Path component 'NOPE.BIN' not found"},
        {"MODULES/SOUND/NOPE.BD", "Path component 'NOPE.BD' not found"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(reader.ReadFile(c.path, &data, &error)) << c.path;
        EXPECT_EQ(error.GetDescription(), c.message) << c.path;
    }
    // Here the lookup succeeds but ends on a directory, which is reported differently from a
    // missing component.
    EXPECT_FALSE(reader.ReadFile("MODULES", &data, &error));
    EXPECT_EQ(error.GetDescription(), "File is a directory");

    EXPECT_EQ(IsoStripVersion("SYSTEM.CNF;1"), "SYSTEM.CNF");
    EXPECT_EQ(IsoStripVersion("SYSTEM.CNF"), "SYSTEM.CNF");
}

// One decoder: the files that the setup's `qor-disc copy` takes out of a CHD are the files the core reads
// from the same CHD in the drive.
TEST_F(CdvdSources, TheCoreReadsTheFilesTheSetupCopiesFromOneChd) {
    const fs::path tree = dir_ / "chd.tree";
    const qor_test::GameTree game = qor_test::make_game_tree(tree);
    const std::string iso = dir_.file("chd.iso"), chd = dir_.file("game.chd");
    ASSERT_TRUE(qor_test::make_iso(tree, iso));
    ASSERT_TRUE(qor_test::make_dvd_chd(iso, chd));
    // Starting at -1 makes the assertion below fail unless the run stores an exit code of 0.
    int rc = -1;
    const std::string out = qor_test::run_output(
        qor_test::quoted(qor_test::qor_disc_tool()) + " copy " + qor_test::quoted(chd) + " " + qor_test::quoted(dir_ / "copy"), &rc);
    ASSERT_EQ(rc, 0) << out;
    Error error;
    ASSERT_TRUE(insert(chd, &error)) << error.GetDescription();
    IsoReader reader;
    ASSERT_TRUE(reader.Open(&error)) << error.GetDescription();
    for (const auto& [path, bytes] : game.files) {
        std::vector<u8> data;
        ASSERT_TRUE(reader.ReadFile(path, &data, &error)) << path << ": " << error.GetDescription();
        // The two reads are compared with each other and then with the bytes the tree was made
        // from, so an error shared by both would still show. Comparing inside EXPECT_TRUE keeps a
        // mismatch from printing whole files.
        EXPECT_TRUE(std::string(data.begin(), data.end()) == read_file(dir_ / "copy" / path)) << path;
        EXPECT_TRUE(std::string(data.begin(), data.end()) == bytes) << path;
    }
}

TEST_F(CdvdSources, ARecordLongerThanTheDiscIsRefused) {
    std::string bytes = read_file(image("long", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}}));
    const size_t name = bytes.find("SYSTEM.CNF;1");
    ASSERT_NE(name, std::string::npos);
    const u32 huge = 0x7FFFF000;
    // In an ISO 9660 directory record the name starts at byte 33 and the little-endian data length
    // at byte 10, so name - 33 is the start of the record. Only that copy of the length changes;
    // the big-endian copy at byte 14 keeps the real size.
    std::memcpy(&bytes[name - 33 + 10], &huge, 4);
    const std::string patched = dir_.file("patched.iso");
    write_file(patched, bytes);
    ASSERT_TRUE(insert(patched));
    IsoReader reader;
    // The volume descriptor and the directory are intact, so opening still works and only the read
    // of the file can fail.
    ASSERT_TRUE(reader.Open());
    std::vector<u8> data;
    Error error;
    EXPECT_FALSE(reader.ReadFile("SYSTEM.CNF", &data, &error));
    EXPECT_EQ(error.GetDescription(), "File data lies past the end of the disc.");
    EXPECT_TRUE(data.empty());
}

TEST_F(CdvdSources, TheMediaCodeFollowsTheDiscsFiles) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
        s32 code;
    };
    // BOOT2 in SYSTEM.CNF gives 0x12 and BOOT gives 0x10. A SYSTEM.CNF with neither ends at 0xFF,
    // the same code as a disc with no file the detection knows.
    const Case cases[] = {
        {"ps2", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}, {"ABCD_123.45", "elf"}}, 0x12},
        {"ps1cnf", {{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"}}, 0x10},
        {"ps1", {{"PSX.EXE", "exe"}}, 0x10},
        {"p2l", {{"P2L_0100.02", "x"}}, 0x14},
        {"video", {{"VIDEO_TS/VIDEO_TS.IFO", "ifo"}}, 0xFE},
        {"other", {{"README.TXT", "text"}}, 0xFF},
        {"badcnf", {{"SYSTEM.CNF", "VMODE = NTSC\r\n"}}, 0xFF},
    };
    for (const Case& c : cases) {
        Error error;
        // Each pass replaces the disc of the previous one. An image that does not open ends the
        // test, while a wrong code lets the remaining cases run.
        ASSERT_TRUE(insert(image(c.name, c.files), &error)) << c.name << ": " << error.GetDescription();
        EXPECT_EQ(CdvdDetectDiscType(), c.code) << c.name;
    }
}

TEST_F(CdvdSources, ADvdSizedImageIsADvdAndTwoImagesMakeTwoLayers) {
    // A root directory longer than one sector types the image as a DVD, whose TOC has the DVD layout.
    std::vector<std::pair<std::string, std::string>> files = {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}};
    // A directory record takes 33 bytes plus the name, so FILE0.BIN;1 needs 44. Eighty such
    // records come to at least 3520 bytes, more than one 2048-byte sector.
    for (int i = 0; i < 80; i++) files.emplace_back("FILE" + std::to_string(i) + ".BIN", "x");
    const std::string first = read_file(image("layer0", files));
    const std::string dvd = dir_.file("dvd.iso");
    write_file(dvd, first);
    // The file grows to 452850 sectors without any data being written; the added part reads as
    // zeros.
    fs::resize_file(dvd, u64(452850) * 2048);
    ASSERT_TRUE(insert(dvd));
    EXPECT_EQ(CdvdDetectDiscType(), 0x14);
    s32 kind = -1;
    u32 layer1 = 0;
    ASSERT_EQ(CdvdCurrentSource().getDualInfo(&kind, &layer1), 0);
    EXPECT_EQ(kind, 0);
    // With a single layer the second value is the sector count of the whole image.
    EXPECT_EQ(layer1, 452850u);

    // Layer 1 starts with its volume descriptor right after layer 0's volume.
    const std::string second = read_file(image("layer1", {{"DATA.BIN", std::string(5000, 'd')}})).substr(16 * 2048);
    const std::string dual = dir_.file("dual.iso");
    write_file(dual, first + second);
    fs::resize_file(dual, u64(452850) * 2048);
    // The capture has to exist before the insert, because the line it looks for is logged while
    // the disc opens.
    LogCapture log;
    ASSERT_TRUE(insert(dual));
    EXPECT_EQ(CdvdDetectDiscType(), 0x14);
    EXPECT_TRUE(log.has(" * CDVD Disk Open: DVD, Double layer:")) << log.text();
    ASSERT_EQ(CdvdCurrentSource().getDualInfo(&kind, &layer1), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(layer1, u32(first.size() / 2048));
    u8 toc[2048];
    ASSERT_EQ(CdvdCurrentSource().getTOC(toc), 0);
    // Layer 0 ends at sector layer1 - 1, and physical sector numbers on a DVD start at 0x30000,
    // which together give layer1 + 0x2FFFF. The TOC stores the number with its high byte first.
    const u32 end = layer1 + 0x2FFFF;
    const u8 expected[4] = {u8(end >> 24), u8(end >> 16), u8(end >> 8), u8(end)};
    EXPECT_EQ(std::memcmp(toc + 20, expected, 4), 0);
    EXPECT_EQ(toc[0], 0x24);
}

TEST_F(CdvdSources, TheImageSourcesAnswers) {
    const std::string iso = image("answers", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}});
    const std::string bytes = read_file(iso);
    // The source is called directly and not through CdvdOpenDisc, so the test has to open and
    // close it itself.
    const CdvdSource& src = IsoSource;
    Error error;
    EXPECT_FALSE(src.open("", &error));
    EXPECT_EQ(error.GetDescription(), "No filename specified.");
    EXPECT_FALSE(CdvdIsoFile().IsOpened());

    ASSERT_TRUE(src.open(iso, &error));
    EXPECT_EQ(src.getDiskType(), 0x12);
    // Sector -1 is the last one.
    u8 sector[2448];
    ASSERT_EQ(src.readSector(sector, u32(-1), CDVD_MODE_2048), 0);
    EXPECT_EQ(std::memcmp(sector, bytes.data() + bytes.size() - 2048, 2048), 0);
    // readTrack followed by getBuffer is the two-step way to read; it must deliver the same bytes
    // as readSector did for the same sector.
    ASSERT_EQ(src.readTrack(u32(-1), CDVD_MODE_2048), 0);
    ASSERT_EQ(src.getBuffer(sector), 0);
    EXPECT_EQ(std::memcmp(sector, bytes.data() + bytes.size() - 2048, 2048), 0);
    // Sectors count from 0, so the block count is the first number past the end.
    EXPECT_EQ(src.readSector(sector, CdvdIsoFile().GetBlockCount(), CDVD_MODE_2048), -1);

    CdvdSubQ subq{};
    ASSERT_EQ(src.readSubQ(0, &subq), 0);
    const u8 expected[10] = {0x14, 1, 1, 0x00, 0x02, 0x00, 0, 0x00, 0x04, 0x00};
    EXPECT_EQ(std::memcmp(&subq, expected, 10), 0);

    u8 toc[1024];
    ASSERT_EQ(src.getTOC(toc), 0);
    // This image has type 0x12 and its TOC starts with 0x41, where the 0x14 image above starts
    // with 0x24.
    EXPECT_EQ(toc[0], 0x41);
    EXPECT_EQ(toc[2], 0xA0);
    EXPECT_EQ(toc[40], 0x41);
    EXPECT_EQ(toc[42], 0x01);
    EXPECT_EQ(toc[48], 0x02);
    src.close();

    EXPECT_EQ(NullSource.getDiskType(), 0);
    EXPECT_EQ(NullSource.readSector(sector, 16, CDVD_MODE_2048), -1);
    EXPECT_EQ(NullSource.readTrack(16, CDVD_MODE_2048), -1);
    EXPECT_EQ(NullSource.getBuffer(sector), -1);
    // No drive: the host lists none.
    CdvdSetOpticalDriveHost({[] { return std::vector<std::string>{}; }, nullptr});
    EXPECT_FALSE(DiscSource.open("/dev/sr7", &error));
    // The host is shared by the whole process, so the real functions go back before the message is
    // checked.
    CdvdSetOpticalDriveHost({ListOpticalDrives, MakeHostOpticalDrive});
    EXPECT_EQ(error.GetDescription(), "Failed to get drive for /dev/sr7");
}

TEST_F(CdvdSources, ABlockDumpRecordsWhatTheDriveRead) {
    const std::string iso = image("dumped", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}});
    const std::string bytes = read_file(iso);
    // Both settings must be in place before the insert, since the dump is opened along with the
    // disc.
    EmuConfig.CdvdDumpBlocks = true;
    EmuConfig.BlockDumpSaveDirectory = dir_.file("dumps");
    fs::create_directories(EmuConfig.BlockDumpSaveDirectory);
    ASSERT_TRUE(insert(iso));
    EXPECT_TRUE(CdvdBlockDump().IsOpened());
    // The dump keeps 2448-byte blocks even though the image holds only 2048 bytes per sector.
    EXPECT_EQ(CdvdBlockDump().GetBlockSize(), 2448u);
    u8 sector[2448];
    // The detection's reads come before the dump opens: only the drive's reads after it are in the dump.
    ASSERT_EQ(CdvdReadSectorDumped(sector, 16, CDVD_MODE_2048), 0);
    // Sector 16 went through the direct read and sector 20 goes through the two-step read, so both
    // ways into the dump are covered.
    ASSERT_EQ(CdvdReadTrack(20, CDVD_MODE_2048), 0);
    ASSERT_EQ(CdvdGetBuffer(sector), 0);
    // Closing the disc also finishes the dump, which must happen before the file is opened for
    // reading below.
    CdvdCloseDisc();
    EmuConfig.CdvdDumpBlocks = false;

    std::vector<fs::path> dumps;
    for (const auto& entry : fs::directory_iterator(EmuConfig.BlockDumpSaveDirectory)) dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the name begins with that of the image.
    EXPECT_EQ(name.rfind("dumped (", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".dump") << name;

    InputIsoFile dump;
    Error error;
    ASSERT_TRUE(dump.Open(dumps[0].string(), &error)) << error.GetDescription();
    EXPECT_EQ(dump.GetBlockSize(), 2448u);
    for (u32 lsn : {16u, 20u}) {
        // The dump is addressed by the disc's own sector numbers: sector 16 must match the image
        // at byte 32768, although it was the first block recorded.
        dump.StartRead(lsn);
        ASSERT_EQ(dump.FinishRead(sector, CDVD_MODE_2048), 0) << lsn;
        EXPECT_EQ(std::memcmp(sector, bytes.data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
    // Sector 0 was not read while the dump was open, so it has to fail and not come back as zeros.
    dump.StartRead(0);
    EXPECT_EQ(dump.FinishRead(sector, CDVD_MODE_2048), -1);
}

} // namespace
