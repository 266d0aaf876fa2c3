// The game list over real files: a disc image made by genisoimage whose SYSTEM.CNF boots a known serial, a
// MIPS executable from the cross compiler whose CRC Python computes on its own, rescans, excluded paths,
// custom properties written with SimpleIni, the cache file's and the play-time file's byte layouts, the
// time texts, and cover downloads from a loopback HTTP server.
#include "core/GameList/GameList.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "common/ProgressCallback.h"
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/support/temp_dir.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The settings object is a function-local static, so it outlives every test, and values one test
// stores are still there for the next. It is installed only when the host has no base layer yet,
// which lets tests call this as often as they like.
MemorySettingsInterface& base_settings() {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    return base;
}

using game_list_test::run;

// Runs a shell command and returns what it printed, with the newlines and spaces at its end cut
// off so that a printed number compares equal to std::to_string. The exit status is not looked at:
// a command that cannot start or prints nothing gives an empty string, and the comparison in the
// test then fails.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A missing file gives an empty vector, because an iterator over a stream that did not open equals
// the end iterator at once. Callers check the size before they index into the result.
std::vector<u8> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The game list is global state, so the fixture gives each test its own folders, an empty list and
// a closed cache file. SetUp and TearDown both reset it, so a test does not depend on which one
// ran before.
class GameListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings object survives from test to test, and some tests exclude their own
        // folders, so the list of excluded paths is emptied first.
        base_settings().SetStringList("GameList", "ExcludedPaths", {});
        game_list_test::use_game_folders(dir);
        GameList::ClearEntries();
        GameList::CloseCacheFile();
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the cache file is closed
        // while the temporary folder object still exists.
        GameList::CloseCacheFile();
        GameList::ClearEntries();
    }
    std::string make_elf(const std::string& name) { return game_list_test::make_elf(dir, name); }
    std::string make_disc(const std::string& name, const std::string& boot_key, const std::string& boot_file) {
        return game_list_test::make_disc(dir, name, boot_key, boot_file);
    }
    // Members are initialised in the order they are declared, and dir takes its value from tmp, so
    // tmp has to stay above it.
    qor_test::TempDir tmp{"qor-game-list"};
    fs::path dir = tmp.path();
};

// Several region names begin with another one: PAL-A (8) starts both PAL-AF (9) and PAL-AU (10),
// and PAL-SW (27) starts PAL-SWI (28). A prefix search that stopped at the first hit in index
// order would answer 8 for "PAL-AF", so the longer names are checked as well. Lower-case and empty
// text both end at index 7, "Other".
TEST(GameListTables, RegionsParseByPrefixAndFlags) {
    struct Case {
        const char* text;
        u32 index;
        const char* flag;
    } cases[] = {{"PAL-AF", 9, "za"}, {"PAL-AU", 10, "at"}, {"PAL-A", 8, "au"}, {"NTSC-U/C", 6, "us"},
                 {"PAL-SWI", 28, "ch"}, {"PAL-SW", 27, "se"}, {"PAL-M5", 19, "eu"}, {"ntsc-u", 7, "Other"}, {"", 7, "Other"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameList::ParseRegion(c.text), c.index) << c.text;
        EXPECT_STREQ(GameList::RegionToFlagName(GameList::ParseRegion(c.text)), c.flag) << c.text;
    }
    // EXPECT_STREQ tells a null pointer from an empty string, so the value 7 has to give real,
    // empty text.
    EXPECT_STREQ(GameList::CompatibilityRatingToString(static_cast<GameList::CompatibilityRating>(7), false), "");
    EXPECT_STREQ(GameList::CompatibilityRatingToString(GameList::CompatibilityRating::InGame, false), "In-Game");
    EXPECT_STREQ(GameList::EntryTypeToString(GameList::EntryType::PS1Disc, false), "PS1 Disc");
}

// Seconds are shown up to "1h 1m 1s" for 3661, but at a hundred hours they are dropped: 100 * 3600
// + 59 gives "100h 0m" and the 59 seconds disappear. The long form names one unit, so 7200 becomes
// "2 hours".
TEST(GameListTexts, Timespans) {
    struct Case {
        s64 seconds;
        const char* text;
    } cases[] = {{0, "None"}, {59, "59s"}, {61, "1m 1s"}, {3661, "1h 1m 1s"}, {100 * 3600 + 59, "100h 0m"}};
    for (const Case& c : cases) EXPECT_EQ(GameList::FormatTimespan(c.seconds, false), c.text);
    EXPECT_EQ(GameList::FormatTimespan(7200, true), "2 hours");
    EXPECT_EQ(GameList::FormatTimespan(59, true), "59 seconds");
    EXPECT_EQ(GameList::EscapeSectionName("/games/a.iso"), "/games/a.iso");
    // Square brackets delimit section headers in an INI file, so each one in a path is written as
    // a pair of braces. A path without brackets stays as it is.
    EXPECT_EQ(GameList::EscapeSectionName("/games/[EU] a.iso"), "/games/{{EU}} a.iso");
}

TEST(GameListTexts, TimestampsAcrossTheYearsEnd) {
    const char* old = std::getenv("TZ");
    // The value is copied because a later setenv may invalidate the pointer getenv returned. After
    // that, old only tells whether TZ was set at all. The checks below are all EXPECT, which do
    // not leave the test early, so the zone is put back even when one fails.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2027-01-01 00:30 UTC.
    const s64 now = 1798763400;
    EXPECT_EQ(GameList::FormatTimestampAt(0, now), "Never");
    EXPECT_EQ(GameList::FormatTimestampAt(now - 600, now), "Today");
    // One hour before 00:30 on 1 January is 23:30 on 31 December. The day of the year jumps from
    // its last value to its first between the two, so comparing day numbers without the year would
    // miss "Yesterday". A further 86400 seconds back is 30 December, which is neither day.
    EXPECT_EQ(GameList::FormatTimestampAt(now - 3600, now), "Yesterday");
    EXPECT_NE(GameList::FormatTimestampAt(now - 86400 - 3600, now), "Yesterday");
    EXPECT_NE(GameList::FormatTimestampAt(now - 86400 - 3600, now), "Today");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(GameListFiles, ElfEntryWithItsCrcComputedApart) {
    const std::string elf = make_elf("demo.elf");
    if (elf.empty()) GTEST_SKIP() << "mipsel-linux-gnu-gcc is not installed";
    // The expected value is the XOR of the file's little-endian 32-bit words. The script first
    // pads with zero bytes to a multiple of four, so a file of 10 bytes would get 2 more and its
    // last partial word would count. The disc tests below cut that partial word off instead.
    const std::string crc = output_of("python3 -c \"import struct,sys;d=open(sys.argv[1],'rb').read();d+=bytes(-len(d)%4);"
                                      "x=0\nfor (w,) in struct.iter_unpack('<I',d): x^=w\nprint(x)\" " + elf);
    GameList::RescanPath(elf);
    // The lock is held for as long as the entry pointer is used, since the pointer leads into the
    // shared list. It is taken after the rescan, and the tests let go of it before they rescan
    // again.
    auto lock = GameList::GetLock();
    ASSERT_EQ(GameList::GetEntryCount(), 1u);
    const GameList::Entry* e = GameList::GetEntryByIndex(0);
    EXPECT_EQ(e->type, GameList::EntryType::ELF);
    EXPECT_EQ(e->title, "demo");
    EXPECT_TRUE(e->serial.empty());
    EXPECT_EQ(e->region, GameList::kRegionOther);
    EXPECT_EQ(std::to_string(e->crc), crc);
    EXPECT_EQ(e->total_size, fs::file_size(elf));
}

// A disc's executable is summed as it is read: sizes around the read pieces, a trailing partial word, and one
// too short to be an ELF (no CRC).
TEST_F(GameListFiles, DiscCrcOfExecutablesOfManySizes) {
    if (!run("genisoimage -version")) GTEST_SKIP() << "genisoimage is not installed";
    // 52 bytes is the size of a 32-bit ELF header, and a file of that size is still expected to
    // have CRC 0. 53 bytes give 13 whole words and one byte that is left out; 65539 give 16384
    // words and three left out. The sizes near 65536 and 131072 put the end of the file just
    // before, on or after a 64 KiB boundary.
    const size_t sizes[] = {52, 53, 4096, 65535, 65536, 65539, 131072, 200003};
    for (const size_t size : sizes) {
        const fs::path root = dir / ("root" + std::to_string(size));
        fs::create_directories(root);
        std::ofstream(root / "SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLUS_209.46;1\r\nVER = 1.00\r\n";
        std::string bytes(size, '\0');
        // The bytes follow a fixed but uneven pattern, so a piece that is skipped or summed twice
        // should change the XOR, which a file of zeros would not show. The first byte is 0, not
        // the start of an ELF signature, so the CRC is expected without one.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream(root / "SLUS_209.46", std::ios::binary) << bytes;
        const std::string iso = (dir / ("d" + std::to_string(size) + ".iso")).string();
        ASSERT_TRUE(run("genisoimage -quiet -iso-level 1 -o " + iso + " " + root.string()));
        const std::string crc =
            size <= 52 ? "0"
                       : output_of("python3 -c \"import struct,sys;d=open(sys.argv[1],'rb').read();d=d[:len(d)//4*4];"
                                   "x=0\nfor (w,) in struct.iter_unpack('<I',d): x^=w\nprint(x)\" " +
                                   (root / "SLUS_209.46").string());
        GameList::RescanPath(iso);
        auto lock = GameList::GetLock();
        const GameList::Entry* e = GameList::GetEntryForPath(iso.c_str());
        ASSERT_NE(e, nullptr) << size;
        // The serial comes from the boot file's name: the underscore turns into a dash and the dot
        // is dropped, so SLUS_209.46 is listed as SLUS-20946.
        EXPECT_EQ(e->serial, "SLUS-20946") << size;
        EXPECT_EQ(std::to_string(e->crc), crc) << size;
    }
}

// The boot executable in a folder of its own, beside a folder whose directory is damaged: the scan reads
// only the directories on the two paths it needs, so it finds the executable and never meets the damage,
// which a walk of the whole tree stops at.
TEST_F(GameListFiles, TheBootFileIsFoundAlongItsPathAlone) {
    const std::string elf = make_elf("boot.elf");
    if (elf.empty() || !run("genisoimage -version")) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    const fs::path root = dir / "root_nested";
    fs::create_directories(root / "BIN");
    fs::create_directories(root / "JUNK");
    std::ofstream(root / "SYSTEM.CNF") << "BOOT2 = cdrom0:\\BIN\\SLUS_209.46;1\r\nVER = 1.00\r\n";
    fs::copy_file(elf, root / "BIN" / "SLUS_209.46");
    // The patch below finds this file's directory record by its name, which must therefore occur
    // exactly once in the image. In an ISO 9660 record the name starts at offset 33 and the length
    // is the first byte, so the patch writes to the byte 33 before the name. A record with even a
    // one-character name needs 34 bytes, and 20 is too few.
    std::ofstream(root / "JUNK" / "MARKER.TXT") << "junk";
    const std::string iso = (dir / "nested.iso").string();
    ASSERT_TRUE(run("genisoimage -quiet -iso-level 1 -o " + iso + " " + root.string()));
    // The marker's record gets a length below the smallest record: its directory is malformed.
    ASSERT_TRUE(run("python3 -c \"import sys;p=sys.argv[1];d=bytearray(open(p,'rb').read());i=d.find(b'MARKER.TXT;1');"
                    "assert i>33 and d.find(b'MARKER.TXT;1',i+1)<0;d[i-33]=20;open(p,'wb').write(d)\" " + iso));
    {
        qor_setup::DiscImage image;
        std::string error;
        std::vector<qor_setup::IsoFileEntry> files;
        ASSERT_TRUE(qor_setup::open_disc_image(image, iso, error)) << error;
        // Walking the whole tree has to fail here. Otherwise the rescan below could succeed simply
        // because the patch had changed nothing that matters, and the test would prove nothing
        // about which directories are read.
        EXPECT_FALSE(qor_setup::list_iso_files(image, files)) << "the damage is real";
    }
    const std::string crc = output_of("python3 -c \"import struct,sys;d=open(sys.argv[1],'rb').read();d=d[:len(d)//4*4];"
                                      "x=0\nfor (w,) in struct.iter_unpack('<I',d): x^=w\nprint(x)\" " + elf);
    GameList::RescanPath(iso);
    auto lock = GameList::GetLock();
    const GameList::Entry* e = GameList::GetEntryForPath(iso.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->serial, "SLUS-20946");
    EXPECT_EQ(e->type, GameList::EntryType::PS2Disc);
    EXPECT_EQ(std::to_string(e->crc), crc);
}

TEST_F(GameListFiles, DiscListedOnceAfterTwoRescansAndTwiceInOtherCase) {
    const std::string iso = make_disc("game.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    GameList::RescanPath(iso);
    // The second rescan of the same path has to replace the record, not add another, so the count
    // below stays at one.
    GameList::RescanPath(iso);
    {
        auto lock = GameList::GetLock();
        ASSERT_EQ(GameList::GetEntryCount(), 1u);
        const GameList::Entry* e = GameList::GetEntryByIndex(0);
        EXPECT_EQ(e->serial, "SLUS-20946");
        EXPECT_EQ(e->type, GameList::EntryType::PS2Disc);
        EXPECT_EQ(e->total_size, fs::file_size(iso));
        EXPECT_NE(e->crc, 0u);
    }
    // Another letter case is another file here: the file system says the two differ.
    const std::string upper = (dir / "GAME.ISO").string();
    // copy_file without options throws when the target exists, so on a file system that ignores
    // letter case the test stops here instead of comparing one file with itself.
    fs::copy_file(iso, upper);
    GameList::RescanPath(upper);
    auto lock = GameList::GetLock();
    EXPECT_EQ(GameList::GetEntryCount(), 2u);
    EXPECT_EQ(GameList::GetEntryForPath(upper.c_str())->path, upper);
    EXPECT_EQ(GameList::GetEntryForPath(iso.c_str())->path, iso);
    EXPECT_TRUE(GameList::PathsEqual(iso, iso));
    EXPECT_FALSE(GameList::PathsEqual(iso, upper));
}

TEST_F(GameListFiles, ExcludedPathsCompareWholeComponents) {
    // The empty string stands in the list to show that it excludes nothing; taken as a prefix it
    // would match every path. "/games/ps2" is also a textual prefix of "/games/ps2-extra/a.iso",
    // but the match has to end at a path separator or at the end of the path.
    const std::vector<std::string> excluded = {"/games/ps2", ""};
    EXPECT_TRUE(GameList::IsPathExcluded("/games/ps2/a.iso", excluded));
    EXPECT_TRUE(GameList::IsPathExcluded("/games/ps2", excluded));
    EXPECT_FALSE(GameList::IsPathExcluded("/games/ps2-extra/a.iso", excluded));
    EXPECT_FALSE(GameList::IsPathExcluded("/games/PS2/a.iso", excluded));
    EXPECT_FALSE(GameList::IsPathExcluded("/other/a.iso", {""}));
    const std::string iso = make_disc("x.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    base_settings().SetStringList("GameList", "ExcludedPaths", {dir.string()});
    GameList::RescanPath(iso);
    EXPECT_EQ(GameList::GetEntryCount(), 0u);
    // An excluded path is turned away before the cache is touched, so not even a file with only a
    // header is left behind.
    EXPECT_FALSE(fs::exists(GameList::GetCachePath()));
}

TEST_F(GameListFiles, CustomTitleAndRegionFromSimpleIni) {
    const std::string iso = make_disc("c.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    CSimpleIniA ini;
    ini.SetValue(GameList::EscapeSectionName(iso).c_str(), "Title", "My Game");
    // 30 is expected to end as kRegionOther, while 29 further down is taken as it stands, so the
    // two values test both sides of the limit for a custom region.
    ini.SetValue(GameList::EscapeSectionName(iso).c_str(), "Region", "30");
    ASSERT_EQ(ini.SaveFile((dir / "inis" / "custom_properties.ini").c_str()), SI_OK);
    GameList::RescanPath(iso);
    {
        auto lock = GameList::GetLock();
        ASSERT_EQ(GameList::GetEntryCount(), 1u);
        EXPECT_EQ(GameList::GetEntryByIndex(0)->title, "My Game");
        EXPECT_EQ(GameList::GetEntryByIndex(0)->region, GameList::kRegionOther);
    }
    ini.SetValue(GameList::EscapeSectionName(iso).c_str(), "Region", "29");
    // A Title key with an empty value still counts as a custom title and blanks the listed one.
    // That differs from a missing key, which leaves the title taken from the file name.
    ini.SetValue(GameList::EscapeSectionName(iso).c_str(), "Title", "");
    ASSERT_EQ(ini.SaveFile((dir / "inis" / "custom_properties.ini").c_str()), SI_OK);
    GameList::RescanPath(iso);
    auto lock = GameList::GetLock();
    EXPECT_EQ(GameList::GetEntryByIndex(0)->title, "");
    EXPECT_EQ(GameList::GetEntryByIndex(0)->region, 29u);
    // Read back as the file holds it.
    CSimpleIniA back;
    ASSERT_EQ(back.LoadFile((dir / "inis" / "custom_properties.ini").c_str()), SI_OK);
    // The rescans only read the custom properties, so the value saved above must still be in the
    // file.
    EXPECT_STREQ(back.GetValue(GameList::EscapeSectionName(iso).c_str(), "Region"), "29");
}

TEST_F(GameListFiles, CacheFileLayout) {
    // A version 33 cache is replaced.
    {
        std::ofstream old(GameList::GetCachePath(), std::ios::binary);
        // The length is given explicitly because the header contains zero bytes, at which a C
        // string would end. 0x21 is 33; the rewritten file must start with the same four letters
        // and 0x22, which is 34, as a little-endian 32-bit number.
        old.write("GLCE\x21\0\0\0", 8);
    }
    const std::string iso = make_disc("layout.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    GameList::RescanPath(iso);
    const std::vector<u8> bytes = read_file(GameList::GetCachePath());
    ASSERT_GE(bytes.size(), 8u);
    const std::string hex = output_of("xxd -p -l 8 " + GameList::GetCachePath());
    EXPECT_EQ(hex, "474c434522000000");
    auto lock = GameList::GetLock();
    const GameList::Entry& e = *GameList::GetEntryByIndex(0);
    // The 43 bytes are five 4-byte length fields, one before each string, and 23 bytes of
    // fixed-size fields. The check on the file's size then shows that it holds the header and this
    // one record, with nothing left from the old cache.
    const size_t record = 43 + e.path.size() + e.serial.size() + e.title.size() + e.title_sort.size() + e.title_en.size();
    EXPECT_EQ(bytes.size(), 8 + record);
    // The path's length and bytes open the record.
    u32 len = 0;
    std::memcpy(&len, bytes.data() + 8, 4);
    EXPECT_EQ(len, e.path.size());
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + len), e.path);
}

// The paths of the cache file's records, in file order.
std::vector<std::string> cached_paths(const std::vector<u8>& bytes) {
    std::vector<std::string> paths;
    size_t at = 8;
    // Reads one string, a 4-byte length and then its bytes, and moves the position past it. It
    // returns false before it would read beyond the end; a null argument skips the string without
    // copying it.
    const auto text = [&](std::string* out) {
        u32 n = 0;
        if (at + 4 > bytes.size()) return false;
        std::memcpy(&n, bytes.data() + at, 4);
        at += 4;
        if (at + n > bytes.size()) return false;
        if (out) out->assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return true;
    };
    while (at < bytes.size()) {
        std::string path;
        // Each record is read as the path, four more strings and 23 fixed bytes, and the || chain
        // keeps that order and stops at the first string that does not fit. A record that is cut
        // short replaces the whole result with a marker, so the comparison fails visibly. A file
        // of eight bytes or fewer gives an empty list.
        if (!text(&path) || !text(nullptr) || !text(nullptr) || !text(nullptr) || !text(nullptr) || at + 23 > bytes.size())
            return {"<cut short>"};
        at += 23;
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> listed_paths() {
    // One lock covers the count and all the reads, so the list cannot change halfway through the
    // loop.
    auto lock = GameList::GetLock();
    std::vector<std::string> paths;
    for (u32 i = 0; i < GameList::GetEntryCount(); ++i) paths.push_back(GameList::GetEntryByIndex(i)->path);
    return paths;
}

// New files, a rescan that replaces, a disc of no known type and a stale file from an earlier run: after
// each rescan the file holds the listed records, in list order, and nothing else.
TEST_F(GameListFiles, TheCacheHoldsTheListAfterEveryRescan) {
    const std::string a = make_disc("a.iso", "BOOT2", "SLUS_209.46");
    if (a.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    std::vector<std::string> discs = {a};
    for (const char* name : {"b.iso", "c.iso", "d.iso"}) {
        discs.push_back((dir / name).string());
        fs::copy_file(a, discs.back());
    }
    const fs::path data_root = dir / "data_root";
    fs::create_directories(data_root);
    std::ofstream(data_root / "README.TXT") << "not a game";
    const std::string data = (dir / "data.iso").string();
    ASSERT_TRUE(run("genisoimage -quiet -o " + data + " " + data_root.string()));
    // A cache of an earlier run with a record of its own.
    GameList::RescanPath(discs[3]);
    // Closing the cache and emptying the list imitates a new run of the program: the file with the
    // record for d.iso stays on disk while the list in memory starts empty. The first rescan in
    // the loop must remove that record.
    GameList::CloseCacheFile();
    GameList::ClearEntries();
    for (const std::string& p : {discs[0], discs[1], discs[2], discs[1], data, discs[3], discs[0]}) {
        GameList::RescanPath(p);
        // The file is read back straight after each rescan, without closing the cache, so the
        // rescan has to have written its bytes out by the time it returns.
        EXPECT_EQ(cached_paths(read_file(GameList::GetCachePath())), listed_paths()) << "after " << p;
    }
    // A rescanned disc moves to the end of the list. With the discs numbered 0 to 3, the list goes
    // 0; 0 1; 0 1 2; then 0 2 1 when disc 1 comes again; the data disc adds nothing; then 0 2 1 3,
    // and at last 2 1 3 0.
    EXPECT_EQ(listed_paths(), (std::vector<std::string>{discs[2], discs[1], discs[3], discs[0]}));
}

// A scan of many files reads the play-time file, the custom properties and the excluded paths once, yet
// lists, titles, times and caches exactly as rescanning the same paths one at a time.
TEST_F(GameListFiles, AScanOfManyFilesEndsAsRescansOneAtATime) {
    const std::string a = make_disc("a.iso", "BOOT2", "SLUS_209.46");
    if (a.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    const std::string b = (dir / "b.iso").string();
    fs::copy_file(a, b);
    fs::create_directories(dir / "skip");
    const std::string skipped = (dir / "skip" / "s.iso").string();
    fs::copy_file(a, skipped);
    const fs::path data_root = dir / "data_root";
    fs::create_directories(data_root);
    std::ofstream(data_root / "README.TXT") << "not a game";
    const std::string data = (dir / "data.iso").string();
    ASSERT_TRUE(run("genisoimage -quiet -o " + data + " " + data_root.string()));
    base_settings().SetStringList("GameList", "ExcludedPaths", {(dir / "skip").string()});
    CSimpleIniA ini;
    ini.SetValue(GameList::EscapeSectionName(b).c_str(), "Title", "Custom B");
    ASSERT_EQ(ini.SaveFile((dir / "inis" / "custom_properties.ini").c_str()), SI_OK);
    GameList::UpdatePlayedTimeFile((dir / "inis" / "playtime.dat").string(), "SLUS-20946", 1700000000, 77);
    // The paths mix the cases a scan has to sort out: two discs that share a serial, one in an
    // excluded folder, one that does not exist, one of no known type, and the first disc again.
    // The repeat moves a.iso behind b.iso, so the list ends as b, a.
    const std::vector<std::string> paths = {a, b, skipped, (dir / "missing.iso").string(), data, a};

    struct Listed {
        std::vector<std::string> paths, titles;
        std::vector<s64> times;
        std::vector<u8> cache;
    };
    // Copies everything out under the lock, so the snapshot stays valid after the list is cleared
    // for the second round.
    const auto listed = [] {
        Listed l;
        auto lock = GameList::GetLock();
        for (u32 i = 0; i < GameList::GetEntryCount(); ++i) {
            const GameList::Entry* e = GameList::GetEntryByIndex(i);
            l.paths.push_back(e->path);
            l.titles.push_back(e->title);
            l.times.push_back(e->total_played_time);
        }
        l.cache = read_file(GameList::GetCachePath());
        return l;
    };
    GameList::RescanPaths(paths);
    const Listed many = listed();
    EXPECT_EQ(many.paths, (std::vector<std::string>{b, a}));
    EXPECT_EQ(many.titles, (std::vector<std::string>{"Custom B", "a"}));
    EXPECT_EQ(many.times, (std::vector<s64>{77, 77}));
    EXPECT_EQ(cached_paths(many.cache), many.paths);

    GameList::CloseCacheFile();
    GameList::ClearEntries();
    // The cache file is deleted too, so that both rounds start from nothing and the two caches can
    // be compared byte for byte. The play times and custom properties stay, because both rounds
    // need the same input.
    GameList::DeleteCacheFile();
    for (const std::string& p : paths) GameList::RescanPath(p);
    const Listed one = listed();
    EXPECT_EQ(one.paths, many.paths);
    EXPECT_EQ(one.titles, many.titles);
    EXPECT_EQ(one.times, many.times);
    EXPECT_EQ(one.cache, many.cache);
}

TEST_F(GameListFiles, UnknownDiscIsCachedByItsScanButNotListed) {
    const fs::path root = dir / "data_root";
    fs::create_directories(root);
    std::ofstream(root / "README.TXT") << "not a game";
    const std::string iso = (dir / "data.iso").string();
    if (!run("genisoimage -quiet -o " + iso + " " + root.string())) GTEST_SKIP() << "genisoimage is not installed";
    GameList::RescanPath(iso);
    EXPECT_EQ(GameList::GetEntryCount(), 0u);
    // Eight bytes is the header alone: the scan created the cache file but left no record in it
    // for a disc of no known type.
    EXPECT_EQ(fs::file_size(GameList::GetCachePath()), 8u);
}

TEST_F(GameListFiles, PlayTimeLines) {
    const std::string path = (dir / "inis" / "playtime.dat").string();
    GameList::UpdatePlayedTimeFile(path, "SLUS-20946", 1700000000, 300);
    std::string text = output_of("xxd -p -c 256 " + path);
    std::vector<u8> bytes = read_file(path);
    // A line has fixed columns: 32 for the serial, a space, 20 for the total, a space, 20 for the
    // last time, and the newline, 75 bytes in all. Here the serial takes 10 and is padded by 22,
    // and 300 takes 3 and is padded by 17.
    ASSERT_EQ(bytes.size(), 75u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string("SLUS-20946") + std::string(22, ' ') + " 300" + std::string(17, ' ') + " 1700000000" +
                  std::string(10, ' ') + "\n");
    EXPECT_EQ(text.substr(text.size() - 2), "0a");
    // The new 60 seconds are added to the stored 300. The line keeps its length, so it can be
    // replaced where it stands, and the file is still 75 bytes.
    const GameList::PlayedTimeEntry again = GameList::UpdatePlayedTimeFile(path, "SLUS-20946", 1700000100, 60);
    EXPECT_EQ(again.total_played_time, 360);
    EXPECT_EQ(fs::file_size(path), 75u);
    // A last time and an added time of zero together reset the total for a serial that is already
    // in the file.
    GameList::UpdatePlayedTimeFile(path, "SLUS-20946", 0, 0);
    EXPECT_EQ(GameList::LoadPlayedTimeMap(path).at("SLUS-20946").total_played_time, 0);
    // Last time 0 for an unknown serial writes nothing.
    GameList::UpdatePlayedTimeFile(path, "SLES-00001", 0, 50);
    EXPECT_EQ(fs::file_size(path), 75u);
    // A serial that cannot fit its column is refused on write, so no line every read would reject appears.
    GameList::UpdatePlayedTimeFile(path, std::string(33, 'X'), 1700000000, 10);
    EXPECT_EQ(fs::file_size(path), 75u);
    // Lines of the wrong length are malformed.
    std::string serial;
    GameList::PlayedTimeEntry entry;
    const std::string good(bytes.begin(), bytes.end());
    EXPECT_TRUE(GameList::ParsePlayedTimeLine(good, &serial, &entry));
    // 74 characters is the line without its newline, and with "\r\n" it is 76. Only the exact 75
    // passes.
    EXPECT_FALSE(GameList::ParsePlayedTimeLine(good.substr(0, 74), &serial, &entry));
    EXPECT_FALSE(GameList::ParsePlayedTimeLine(good.substr(0, 74) + "\r\n", &serial, &entry));
}

TEST_F(GameListFiles, PlayTimeReachesListedRecords) {
    const std::string iso = make_disc("p.iso", "BOOT2", "SLUS_209.46");
    if (iso.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    // The disc is not listed yet, so this time can only be kept in the play-time file, and the
    // rescan has to pick it up from there. The second call adds 5 while the record is listed, and
    // the total must follow to 130 without a rescan.
    GameList::AddPlayedTimeForSerial("SLUS-20946", 1700000000, 125);
    GameList::RescanPath(iso);
    EXPECT_EQ(GameList::GetPlayedTimeForSerial("SLUS-20946"), 125);
    GameList::AddPlayedTimeForSerial("SLUS-20946", 1700000100, 5);
    EXPECT_EQ(GameList::GetPlayedTimeForSerial("SLUS-20946"), 130);
    GameList::ClearPlayedTimeForSerial("SLUS-20946");
    EXPECT_EQ(GameList::GetPlayedTimeForSerial("SLUS-20946"), 0);
}

using game_list_test::HttpServer;

// Records what the downloader reports and can ask it to stop. Cancelling depends on the reported
// progress: with cancel_after at 1, the request turns true once a progress value of 1 or more has
// been set, and the default of -1 turns it off.
class CountingProgress final : public ProgressCallback {
public:
    void PushState() override {}
    void PopState() override {}
    bool IsCancelRequested() const override { return cancel_after >= 0 && values >= cancel_after; }
    bool IsCancellable() const override { return true; }
    void SetCancelAllowed(bool) override {}
    void SetTitle(std::string_view) override {}
    void SetStatusText(std::string_view) override {}
    void SetStepCount(u32) override {}
    void SetProgressValue(u32 v) override { values = static_cast<int>(v); }
    void AdvanceStep() override {}
    void SetProgressRange(u32 r) override { range = r; }
    // The text is copied, since a string_view may point to storage that is gone once the call
    // returns.
    void DisplayError(std::string_view m) override { errors.emplace_back(m); }
    void DisplayWarning(std::string_view) override {}
    void DisplayInformation(std::string_view) override {}
    void DisplayDebugMessage(std::string_view) override {}
    void ModalError(std::string_view) override {}
    bool ModalConfirmation(std::string_view) override { return false; }
    void ModalInformation(std::string_view) override {}
    int values = 0;
    int cancel_after = -1;
    u32 range = 0;
    std::vector<std::string> errors;
};

TEST_F(GameListFiles, CoversFromALoopbackServer) {
    const std::string a = make_disc("a.iso", "BOOT2", "SLUS_209.46");
    if (a.empty()) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    const std::string b = make_disc("b.iso", "BOOT2", "SLES_123.45");
    GameList::RescanPath(a);
    GameList::RescanPath(b);
    const fs::path www = dir / "www";
    fs::create_directories(www / "covers");
    ASSERT_TRUE(run("convert -size 8x8 xc:red PNG32:" + (www / "covers" / "SLUS-20946.png").string()));
    HttpServer server(www);
    // The constructor waits until the server prints its port, so requests can follow at once. A
    // port of 0 means that no number was read.
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    CountingProgress refused;
    // A template without any of the placeholders would give every game the same address, so the
    // call has to fail with this one message.
    EXPECT_FALSE(GameList::DownloadCovers({base + "/covers/fixed.png"}, true, &refused));
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0], "URL template must contain at least one of ${title}, ${filetitle}, or ${serial}.");

    // One record's cover exists on the server, the other's is a 404: one saved, one failure counted.
    CountingProgress progress;
    std::vector<std::string> saved;
    // The call succeeds as long as one cover was saved, even though the other download failed. The
    // saved file is named by serial and has to match the served image byte for byte.
    EXPECT_TRUE(GameList::DownloadCovers({base + "/covers/${serial}.png"}, true, &progress,
                                         [&](const GameList::Entry*, std::string p) { saved.push_back(p); }));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (fs::path(EmuFolders::Covers) / "SLUS-20946.png").string());
    EXPECT_EQ(read_file(saved[0]), read_file(www / "covers" / "SLUS-20946.png"));
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_EQ(progress.errors[0], "1 of 2 cover downloads failed.");
    {
        auto lock = GameList::GetLock();
        EXPECT_EQ(GameList::FindCoverImagePath(*GameList::GetEntryForPath(a.c_str())), saved[0]);
    }

    // Empty bodies save nothing; every download failing is not a success.
    CountingProgress empty;
    EXPECT_FALSE(GameList::DownloadCovers({base + "/empty/${serial}"}, true, &empty));
    // This serial is the one still without a cover, so an empty file saved by mistake would show
    // up here.
    EXPECT_FALSE(fs::exists(fs::path(EmuFolders::Covers) / "SLES-12345.png"));

    // Cancelling between downloads stops before the next request.
    GameList::RescanPath(make_disc("c.iso", "BOOT2", "SCUS_971.13"));
    CountingProgress cancel;
    // Two templates leave several downloads to do. The progress reaches 1 after the first, the
    // request to cancel turns true, and a value still at 1 afterwards shows that no further step
    // was counted.
    cancel.cancel_after = 1;
    EXPECT_FALSE(GameList::DownloadCovers({base + "/none/${serial}.png", base + "/none2/${serial}.png"}, true, &cancel));
    EXPECT_EQ(cancel.values, 1);
}

TEST_F(GameListFiles, CoverNamesStayInsideTheCoversFolder) {
    GameList::Entry e;
    e.path = "/games/x.iso";
    // The serial comes from a disc's own data, and its slashes would lead out of the covers folder
    // if it were used as it is. The resulting file has to lie directly in that folder.
    e.serial = "../../etc/passwd";
    e.title = "A: Game?";
    const std::string by_serial = GameList::MakeNewCoverImagePath(e, "cover.png", true);
    EXPECT_EQ(fs::path(by_serial).parent_path(), fs::path(EmuFolders::Covers));
    const std::string by_title = GameList::MakeNewCoverImagePath(e, "cover.png", false);
    // The colon and the question mark each become an underscore, and the extension is taken from
    // the second argument. Without an extension there, as in the last check, the result is an
    // empty path.
    EXPECT_EQ(fs::path(by_title).filename(), "A_ Game_.png");
    EXPECT_EQ(GameList::MakeNewCoverImagePath(e, "cover", false), "");
}

} // namespace
