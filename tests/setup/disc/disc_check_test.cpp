/*
 * Follows the disc check from the outside in: telling a file's kind by its signature, finding the
 * boot program's name in SYSTEM.CNF, and judging a whole image or folder against a catalogue of
 * known digests. The DiscCheck fixture builds small game trees, turns them into ISOs and compares
 * outcome, error code and detail text, since a user is shown different advice for each. The last
 * tests hold the installed catalogue to the built-in one and the digest functions to known values.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/disc_catalogue.h"
#include "setup/disc/disc_identify.h"
#include "setup/disc/disc_path_check.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/disc/system_cnf.h"

#include "tests/support/files.h"

#include <gtest/gtest.h>

using namespace qor_setup;
using namespace qor_test;

namespace {

// bytes becomes the whole content of a file called name. The name matters as well as the content,
// because a download suffix changes the message.
struct KindCase {
    const char* name;
    std::string bytes;
    uint32_t kind;
    const char* message;
};

std::string with_iso_signature_at(size_t offset) {
    // The 100 bytes after the signature keep the file from ending right at it.
    std::string bytes(offset + 5 + 100, '\0');
    bytes.replace(offset, 5, "CD001");
    return bytes;
}

TEST(DiscPathCheck, KindsBySignature) {
    // The length is given because the pattern starts with a zero byte; a plain literal would end
    // there and give an empty string.
    const std::string sync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
    // A byte order mark, leading spaces and a lower-case keyword must not keep a cue sheet from
    // being recognised.
    const std::string cue =
        "\xEF\xBB\xBF  file \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    std::string gamecube(40000, '\0');
    gamecube.replace(28, 4, "\xC2\x33\x9F\x3D");
    std::string nero(40000, '\0');
    // Nero's mark is looked for near the end of the file, here 12 bytes before it, at 39988.
    nero.replace(nero.size() - 12, 4, "NERO");
    // The volume descriptor is in sector 16 and its signature one byte in: 16 * 2048 + 1 = 32769
    // for plain sectors, and 16 * 2352 + 16 + 1 = 37649 for raw ones, whose data follows 16 bytes
    // of sync and header. Very short files such as the 3-byte xdelta show that a known signature
    // counts before the size. A download suffix replaces the size message, and for n.part it adds
    // a message while the kind stays the same.
    const KindCase cases[] = {
        {"empty.iso", "", kKindTooSmall, "smaller than a disc image can be"},
        {"empty.iso.crdownload", "", kKindTooSmall, "still downloading"},
        {"zeros40k.iso", std::string(40000, '\0'), kKindUnknown, "no known signature"},
        {"zeros30k.iso", std::string(30000, '\0'), kKindTooSmall, "smaller than a disc image can be"},
        {"plain.bin", with_iso_signature_at(32769), kKindIso9660, ""},
        {"raw.bin", sync + with_iso_signature_at(37649).substr(12), kKindIso9660, ""},
        {"rawnofs.bin", sync + std::string(40000, '\0'), kKindMdfOrRawCd, ""},
        {"game.cue", cue, kKindCueSheet, ""},
        {"zip.iso", "PK\x03\x04 rest", kKindZip, ""},
        {"xdelta", "\xD6\xC3\xC4", kKindXdelta, ""},
        {"g.gz", "\x1F\x8B", kKindGzip, ""},
        {"c.chd", "MComprHD....", kKindChd, ""},
        {"c.cso", "CISO....", kKindCso, ""},
        {"z.zso", "ZISO....", kKindZso, ""},
        {"a.7z", "\x37\x7A\xBC\xAF\x27\x1C..", kKind7z, ""},
        {"a.rar", "Rar!\x1A\x07\x00", kKindRar, ""},
        {"a.ecm", std::string("ECM\0....", 8), kKindEcm, ""},
        {"a.mdf", "MEDIA DESCRIPTOR.......", kKindMdfOrRawCd, ""},
        {"a.ppf", "PPF30", kKindPpf, ""},
        {"a.ips", "PATCH..", kKindIps, ""},
        {"a.bps", "BPS1..", kKindBps, ""},
        {"a.rvz", "RVZ\x01....", kKindGameCube, ""},
        {"gc.iso", gamecube, kKindGameCube, ""},
        {"n.nrg", nero, kKindNero, ""},
        {"n.part", nero, kKindNero, "still downloading"},
    };
    TempDir dir;
    for (const KindCase& c : cases) {
        write_file(dir / c.name, c.bytes);
        const DiscPathCheck check = check_game_folder(dir / c.name);
        EXPECT_EQ(check.kind, c.kind) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
    const DiscPathCheck missing = check_game_folder(dir / "missing.iso");
    EXPECT_EQ(missing.kind, kKindUnknown);
    EXPECT_EQ(missing.message, "cannot be read");
    fs::create_directories(dir / "game");
    EXPECT_EQ(check_game_folder(dir / "game").kind, kKindFolderWithoutCnf);
    // The content is not a valid SYSTEM.CNF: at this stage its presence alone decides the kind.
    write_file(dir / "game" / "SYSTEM.CNF", "x");
    EXPECT_EQ(check_game_folder(dir / "game").kind, kKindFolderWithCnf);
}

TEST(DiscPathCheck, NetworkPaths) {
    EXPECT_TRUE(is_network_path("//server/share/game.iso"));
    EXPECT_FALSE(is_network_path(fs::temp_directory_path()));
    EXPECT_FALSE(is_network_path("relative/game.iso"));
}

TEST(SystemCnf, BootNames) {
    // The name starts after the first backslash that follows the first BOOT2, and ends at a
    // semicolon, white space or the end of the text. BOOT2 must be in capitals but need not begin
    // a line, so the REM line wins over the real one below it. A folder in front of the program
    // stays in the name, and letters keep their case.
    const std::pair<std::string, std::string> cases[] = {
        {"BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\n", "QRVX_318.04"},
        {"BOOT2=cdrom0:\\qrvx_318.04", "qrvx_318.04"},
        {"BOOT", ""},
        {"boot2 = cdrom0:\\QRVX_318.04;1", ""},
        {"REM old BOOT2 \\OTHER.ELF\r\nBOOT2 = cdrom0:\\QRVX_318.04;1", "OTHER.ELF"},
        {"BOOT2 = cdrom0:\\", ""},
        {"BOOT2 = cdrom0:\\DIR\\QRVX_318.04;1", "DIR\\QRVX_318.04"},
        {"BOOT2 = cdrom0:\\SLUS_123.45\tVER", "SLUS_123.45"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(parse_boot2_name(text), name) << text;
}

// A new object is made for each test, so the temporary folder and the catalogue are private to it,
// while the shared images are reused and must not be changed. s is declared first because the
// catalogue is built from its tree.
class DiscCheck : public ::testing::Test {
protected:
    const SharedImages& s = shared_images();
    KnownDiscCatalogue catalogue = fixture_catalogue(s.tree);
    TempDir dir;

    DiscCheckResult check(const fs::path& path) { return check_disc_image_with(path, catalogue, {}); }
    // Builds a game tree, takes the dropped files out and makes an ISO of the rest. data_seed
    // decides the content of DATA.AFS and with it the variant. Names must differ within a test,
    // because folder and ISO are named after them. EXPECT is used since ASSERT can't return from a
    // function that has a result.
    fs::path iso_of(const std::string& name, uint32_t data_seed,
                    const std::string& boot = "BOOT2 = cdrom0:\\QRVX_318.04;1\r\n",
                    const std::vector<std::string>& drop = {}) {
        const fs::path folder = dir / (name + ".d");
        make_game_tree(folder, data_seed, boot);
        for (const std::string& file : drop)
            fs::remove(folder / file);
        const fs::path iso = dir / (name + ".iso");
        EXPECT_TRUE(make_iso(folder, iso));
        return iso;
    }
    void expect(const DiscCheckResult& r, int32_t outcome, uint16_t code, const std::string& detail) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.outcome, outcome);
        EXPECT_EQ(r.error_code, code);
        EXPECT_EQ(r.detail, detail);
    }
};

TEST_F(DiscCheck, EveryContainerOfTheGameIsTheJapaneseRelease) {
    // The containers hold the same game, so the verdict must not depend on how the bytes are
    // packed.
    for (const fs::path& path :
         {s.iso, s.gzip, s.zip_stored, s.zip_deflated, s.zip64, s.dvd_chd, s.cd_chd, s.folder}) {
        std::vector<std::pair<double, std::string>> reports;
        const DiscCheckResult r =
            check_disc_image_with(path, catalogue, [&](double f, const std::string& name) {
                reports.push_back({f, name});
            });
        EXPECT_TRUE(r.ok) << path << " " << r.error_code << " " << r.detail;
        EXPECT_EQ(r.variant_id, "jp");
        EXPECT_EQ(r.variant_label, "Japanese (original)");
        // Guards front() and back() below, which need at least one report.
        ASSERT_FALSE(reports.empty());
        EXPECT_DOUBLE_EQ(reports.back().first, 1.0);
        // Images are read in disc order (DATA.AFS lies first on these discs); a folder program first.
        const bool folder = path == s.folder;
        EXPECT_EQ(reports.front().second, folder ? "QRVX_318.04" : "DATA.AFS");
        EXPECT_EQ(reports.back().second, folder ? "DATA.AFS" : "QRVX_318.04");
    }
    EXPECT_TRUE(check(s.iso).ok); // with an empty progress too
}

TEST_F(DiscCheck, VariantsAndCustomData) {
    // Seeds 8 and 9 must give the data that the test's catalogue lists for the two translations;
    // seed 99 gives data it doesn't list.
    EXPECT_EQ(check(iso_of("en1", 8)).variant_id, "en-jpvoice");
    EXPECT_EQ(check(iso_of("en2", 9)).variant_id, "en-envoice");
    const DiscCheckResult custom = check(iso_of("custom", 99));
    // Makes the same 1500000 bytes again to get the digest of the custom DATA.AFS. Such data is
    // refused with ok false, yet the result still carries a variant, whose id uses the first 8 hex
    // digits so that different data gets different ids.
    const std::string digest = sha1_of(fixture_bytes(1500000, 99));
    expect(custom, kOutcomeUnknownData, 17, digest);
    EXPECT_EQ(custom.variant_id, "custom-" + digest.substr(0, 8));
    EXPECT_EQ(custom.variant_label, "Custom game data");
}

// The code separates another game (13), a missing file (15) and a missing or different program
// (16). Program names appear in the details as serials: SLPM_654.32 becomes SLPM-65432.
TEST_F(DiscCheck, RefusalsOfImages) {
    // Another game: its SYSTEM.CNF boots another program and ours is not there.
    expect(check(iso_of("other", 7, "BOOT2 = cdrom0:\\SLPM_654.32;1\r\n", {"QRVX_318.04"})), kOutcomeNotGame,
           13, "SLPM-65432");
    expect(check(iso_of("nodata", 7, "BOOT2 = cdrom0:\\QRVX_318.04;1\r\n", {"DATA.AFS"})), kOutcomeNotGame,
           15, "no DATA.AFS");
    // With both files gone, the missing SYSTEM.CNF is the one reported.
    expect(check(iso_of("nocnf", 7, "", {"DATA.AFS", "SYSTEM.CNF"})), kOutcomeNotGame, 15, "no SYSTEM.CNF");
    expect(check(iso_of("noprog", 7, "BOOT2 = cdrom0:\\QRVX_318.04;1\r\n", {"QRVX_318.04"})),
           kOutcomeOtherProgram, 16, "QRVX-31804");
    // SYSTEM.CNF alone may be missing: the program is then found by its own name and its digest
    // decides.
    EXPECT_TRUE(check(iso_of("nocnf-ok", 7, "", {"SYSTEM.CNF"})).ok);

    // A copy, so that the fixture's catalogue keeps the right digest. The program is present here
    // but doesn't match, which gives the same result as no program at all.
    KnownDiscCatalogue other = catalogue;
    other.program_sha256 = std::string(64, 'f');
    expect(check_disc_image_with(s.iso, other, {}), kOutcomeOtherProgram, 16, "QRVX-31804");

    write_file(dir / "empty.bin", "");
    // An empty file has a code of its own; the 5-byte file below counts as too small instead.
    expect(check(dir / "empty.bin"), kOutcomeNotUsable, 7, "0 bytes");
    write_file(dir / "small.txt", "hello");
    expect(check(dir / "small.txt"), kOutcomeNotUsable, 15, "smaller than a disc image can be");
    expect(check(dir / "missing.iso"), kOutcomeNotUsable, 6, "No such file or directory");
    write_file(dir / "game.cso", "CISO" + std::string(100, '\0'));
    // Disc containers that can't be read are called not usable (10), while a patch (12) or an
    // image for another console (14) is not the game.
    expect(check(dir / "game.cso"), kOutcomeNotUsable, 10, "CSO");
    write_file(dir / "game.cue", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    expect(check(dir / "game.cue"), kOutcomeNotUsable, 10, "CUE");
    write_file(dir / "fix.ppf", "PPF30");
    expect(check(dir / "fix.ppf"), kOutcomeNotGame, 12, "PPF");
    write_file(dir / "game.rvz", "RVZ\x01" + std::string(100, '\0'));
    expect(check(dir / "game.rvz"), kOutcomeNotGame, 14, "");
}

TEST_F(DiscCheck, TruncatedAndDownloadingImages) {
    const std::string iso = read_file(s.iso);
    const uint64_t volume = iso.size();
    // 0x9000 is 36864 bytes, or 18 sectors, so the volume descriptor in sector 16 survives. It
    // tells the full size, which is how the detail can say how much is there out of how much.
    write_file(dir / "cut.iso", iso.substr(0, 0x9000));
    expect(check(dir / "cut.iso"), kOutcomeNotUsable, 8, "36864 of " + std::to_string(volume));
    // The same bytes under a download suffix give code 9 instead of 8, since waiting may be all
    // that is needed.
    write_file(dir / "cut.iso.part", iso.substr(0, 0x9000));
    expect(check(dir / "cut.iso.part"), kOutcomeNotUsable, 9, "36864 of " + std::to_string(volume));

    // A zip that is not usable: the reader's text.
    ASSERT_TRUE(run("cd " + quoted(dir.path()) + " && echo x > a.txt && zip -q nothing.zip a.txt"));
    expect(check(dir / "nothing.zip"), kOutcomeNotUsable, 15, "zip: no-iso");
    // 40001 bytes are past the size limit, so the missing signature is reported and not the size.
    write_file(dir / "notiso.iso", std::string(40000, '\0') + "x");
    expect(check(dir / "notiso.iso"), kOutcomeNotUsable, 15, "no known signature");
}

// The directory record of a file on a plain ISO: its extent's first sector and its size, both byte orders.
void set_directory_record(std::string& iso, const std::string& name, uint32_t lba, uint32_t size) {
    // A directory record has 33 fixed bytes before the file's name. If the name isn't found, the
    // ASSERT leaves only this helper, and the caller goes on with an unchanged image.
    const size_t at = iso.find(name + ";1");
    ASSERT_NE(at, std::string::npos) << name;
    const size_t record = at - 33;
    // The first sector is stored at 2 to 5 low byte first and again at 6 to 9 high byte first; the
    // size follows in the same way at 10 to 17. For i = 0 the low byte goes to both ends, 2 and 9.
    // Both copies are changed so that they agree whichever one is read.
    for (int i = 0; i < 4; ++i) {
        iso[record + 2 + i] = char(lba >> (8 * i));
        iso[record + 9 - i] = char(lba >> (8 * i));
        iso[record + 10 + i] = char(size >> (8 * i));
        iso[record + 17 - i] = char(size >> (8 * i));
    }
}

TEST_F(DiscCheck, DamagedImagesSayWhatIsDamaged) {
    const std::string iso = read_file(s.iso);
    const std::string gz = read_file(s.gzip);
    const std::string chd = read_file(s.dvd_chd);
    std::vector<IsoFileEntry> files;
    {
        DiscImage image;
        std::string error;
        ASSERT_TRUE(open_disc_image(image, s.iso, error));
        ASSERT_TRUE(list_iso_files(image, files));
    }
    const auto data = find_iso_file(files, "DATA.AFS");
    ASSERT_TRUE(data);

    std::string past_end = iso;
    // The file now starts 10 sectors beyond the end of the image, with its size unchanged.
    set_directory_record(past_end, "DATA.AFS", uint32_t(iso.size() / 2048 + 10), uint32_t(data->size));
    std::string huge_size = iso;
    // The start is right, but the size is the largest a 32-bit field can hold, 4294967295, so only
    // the end lies outside.
    set_directory_record(huge_size, "DATA.AFS", uint32_t(data->lba), 0xFFFFFFFFu);
    // A block from the middle of the CHD's hunks, flipped: the hunk no longer decodes or fails its check.
    std::string bad_hunk = chd;
    for (size_t i = chd.size() / 2; i < chd.size() / 2 + 64; ++i) bad_hunk[i] = char(~bad_hunk[i]);

    struct Case {
        const char* name;
        std::string bytes;
        const char* phrase;
    };
    const Case cases[] = {
        {"cut.gz", gz.substr(0, gz.size() * 2 / 3), ": the compressed data ends early; the image was cut short"},
        {"hunk.chd", bad_hunk, ": a block of the CHD image is damaged"},
        {"past.iso", past_end, "past the image's end"},
        {"huge.iso", huge_size, "DATA.AFS: the directory puts its 4294967295 bytes at sector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / c.name, c.bytes);
        const DiscCheckResult r = check(dir / c.name);
        EXPECT_EQ(r.outcome, kOutcomeNotUsable);
        EXPECT_EQ(r.error_code, kErrorDamagedFiles) << r.detail;
        // Only a part of the detail is compared, because the rest names files and positions that
        // depend on the image.
        EXPECT_NE(r.detail.find(c.phrase), std::string::npos) << r.detail;
        fs::remove(dir / c.name);
    }
}

TEST_F(DiscCheck, Folders) {
    const fs::path lower = dir / "lower";
    fs::create_directories(lower);
    // Only files at the top of the tree are copied, under lower-case names, so finding them needs
    // a search that ignores case.
    for (const auto& [path, bytes] : s.tree.files)
        if (path.find('/') == std::string::npos) write_file(lower / ascii_lower(path), bytes);
    EXPECT_EQ(check(lower).variant_id, "jp");
    fs::remove(lower / "data.afs");
    expect(check(lower), kOutcomeNotGame, 15, "no DATA.AFS");
    // DATA.AFS is already gone. With the program missing too, the folder gets code 3 and no
    // detail, instead of being told which file it lacks.
    fs::remove(lower / "qrvx_318.04");
    expect(check(lower), kOutcomeNotGame, 3, "");
}

// The install's catalogue and the built-in one name the same variants in the same words.
TEST(DiscCatalogue, TheInstallsFileAgreesWithTheBuiltInOne) {
    KnownDiscCatalogue installed;
    std::string error;
    ASSERT_TRUE(parse_disc_catalogue(read_file(QOR_INSTALL_DISC_CATALOGUE), installed, error)) << error;
    const KnownDiscCatalogue& built_in = known_disc_catalogue();
    EXPECT_EQ(installed.program_sha256, built_in.program_sha256);
    // The counts are asserted because the loop below indexes both lists; the variants must also
    // stand in the same order.
    ASSERT_EQ(installed.variants.size(), 3u);
    ASSERT_EQ(built_in.variants.size(), 3u);
    const char* const labels[] = {"Japanese (original)",
                                  "English, Japanese voices (fan translation, 2023-09-07)",
                                  "English, English voices (fan translation, 2023-09-07)"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(installed.variants[i].id, built_in.variants[i].id);
        EXPECT_EQ(installed.variants[i].label, labels[i]);
        EXPECT_EQ(built_in.variants[i].label, labels[i]);
        EXPECT_EQ(installed.variants[i].data_sha1, built_in.variants[i].data_sha1);
    }
}

TEST(Digests, KnownValues) {
    EXPECT_EQ(Sha256Digest::Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // A million bytes run through many 64-byte blocks, so state carried over from block to block
    // is tested.
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha256_of(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // 56 bytes plus the padding mark and the 8-byte length make 65, one more than a block, so the
    // padding spills into a second block.
    const std::string fifty_six = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha1_of(fifty_six), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

} // namespace
