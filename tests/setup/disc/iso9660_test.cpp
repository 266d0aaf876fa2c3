/*
 * Checks the ISO 9660 directory walk, lookup by path, name rules and reads of small root files on
 * images built by hand. TinyIso keeps the image in memory: set_root points the volume descriptor
 * at a directory, add appends records to it, and write saves a file that open_disc_image can take.
 * The builder checks nothing, so a test can write loops, overlaps and short records with the same
 * calls as sound ones.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/iso9660.h"
#include "setup/disc/system_cnf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace qor_setup;
using namespace qor_test;

namespace {

// The smallest ISO 9660 image that shows a case: a volume descriptor and hand-placed directory records.
class TinyIso {
public:
    // The volume descriptor is in sector 16, so an image needs at least 17 sectors. Of the fields
    // that ISO 9660 stores in both byte orders, only the little-endian half is filled in, here and
    // in the records.
    explicit TinyIso(size_t sectors) : bytes_(sectors * 2048, '\0') {
        char* pvd = &bytes_[16 * 2048];
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        put32(16 * 2048 + 80, uint32_t(sectors));
    }
    void set_root(uint32_t lba, uint32_t size) {
        // The root's directory record is embedded at offset 156 of the descriptor; extent and size
        // are at 2 and 10 inside it, as in add.
        put32(16 * 2048 + 156 + 2, lba);
        put32(16 * 2048 + 156 + 10, size);
    }
    // Appends a record to the directory at `lba`; returns its offset.
    size_t add(uint32_t dir_lba, uint32_t lba, uint32_t size, bool directory, const std::string& name,
               int length_override = 0) {
        size_t& used = used_[dir_lba];
        // 33 fixed bytes plus the name, rounded up to an even length: a name of 7 gives 40, one of
        // 12 gives 45 and so 46. Records are laid end to end, across sector boundaries too.
        const size_t length = length_override ? size_t(length_override) : (33 + name.size() + 1) & ~size_t(1);
        const size_t at = dir_lba * 2048 + used;
        bytes_[at] = char(length);
        put32(at + 2, lba);
        put32(at + 10, size);
        bytes_[at + 25] = directory ? 2 : 0;
        bytes_[at + 32] = char(name.size());
        // When length_override leaves no room, the name is left out, though its length byte still
        // claims it. With an override of 20, even the flag and name length bytes lie beyond the
        // record.
        if (33 + name.size() <= length) std::memcpy(&bytes_[at + 33], name.data(), name.size());
        used += length;
        return at;
    }
    // Names of a single 0 or 1 byte stand for the directory itself and its parent. Records are
    // appended, so call this before add to have them in front.
    void add_dots(uint32_t dir_lba, uint32_t parent_lba) {
        add(dir_lba, dir_lba, 2048, true, std::string(1, '\0'));
        add(dir_lba, parent_lba, 2048, true, std::string(1, '\1'));
    }
    void fill(uint32_t lba, const std::string& text) { bytes_.replace(lba * 2048, text.size(), text); }
    fs::path write(const TempDir& dir, const std::string& name) const {
        write_file(dir / name, bytes_);
        return dir / name;
    }

private:
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes_[at + i] = char(v >> (8 * i));
    }
    std::string bytes_;
    std::map<uint32_t, size_t> used_;
};

std::vector<IsoFileEntry> list(const fs::path& path, bool* ok = nullptr) {
    DiscImage image;
    std::string error;
    EXPECT_TRUE(open_disc_image(image, path, error));
    std::vector<IsoFileEntry> files;
    const bool listed = list_iso_files(image, files);
    if (ok) *ok = listed;
    return files;
}

std::vector<std::string> paths(const std::vector<IsoFileEntry>& files) {
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.path);
    return out;
}

TEST(Iso9660, NamesSortingAndSharedExtents) {
    TinyIso iso(40);
    iso.set_root(20, 2048);
    iso.add_dots(20, 20);
    iso.add(20, 30, 10, false, "SYSTEM.CNF;1");
    iso.add(20, 21, 2048, true, "MODULES");
    iso.add(20, 21, 2048, true, "AGAIN"); // the same extent: read once
    iso.add(20, 25, 3, false, "FILE.;1");
    iso.add(20, 26, 3, false, "BAD:NAME;1");
    iso.add_dots(21, 20);
    iso.add(21, 28, 100, false, "1000.FPK;1");
    TempDir dir;
    const auto files = list(iso.write(dir, "a.iso"));
    // The colon makes BAD:NAME invalid, so it is left out. FILE.;1 loses its version and its dot,
    // and the extent shared by MODULES and AGAIN appears under the first name only. SYSTEM.CNF was
    // added first but comes last, as the list is sorted by path.
    EXPECT_EQ(paths(files), (std::vector<std::string>{"FILE", "MODULES/1000.FPK", "SYSTEM.CNF"}));
    const auto found = find_iso_file(files, "modules/1000.fpk");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->lba, 28u);
    EXPECT_EQ(found->size, 100u);
}

// A folder that names itself or one of its ancestors loses the files it should have held: the tree is
// damaged.
TEST(Iso9660, FolderNamingItsAncestorFailsTheWalk) {
    struct Case {
        const char* name;
        uint32_t target; // extent of SUB/BACK
        bool listed;
    };
    const Case cases[] = {
        {"back to the root", 20, false},
        {"back to itself", 21, false},
        {"on to a sibling", 22, true},
    };
    for (const Case& c : cases) {
        TinyIso iso(40);
        iso.set_root(20, 2048);
        iso.add_dots(20, 20);
        iso.add(20, 21, 2048, true, "SUB");
        iso.add(20, 22, 2048, true, "OTHER");
        iso.add(20, 30, 10, false, "SYSTEM.CNF;1");
        iso.add_dots(21, 20);
        // In the sibling case extent 22 is reached twice, through OTHER and through SUB/BACK, but
        // neither path has it as an ancestor, so the walk succeeds.
        iso.add(21, c.target, 2048, true, "BACK");
        iso.add_dots(22, 20);
        iso.add(22, 31, 10, false, "F;1");
        TempDir dir;
        // Starts as the opposite of what is expected, so a result that was never written cannot
        // pass.
        bool ok = !c.listed;
        list(iso.write(dir, "loop.iso"), &ok);
        EXPECT_EQ(ok, c.listed) << c.name;
    }
}

// Lookups by path read the directories along the path only: a damaged folder elsewhere is never met, a
// folder loop ends at the depth limit, and a folder never answers for a file.
TEST(Iso9660, PathLookupReadsOnlyAlongThePath) {
    TinyIso iso(40);
    iso.set_root(20, 2048);
    iso.add_dots(20, 20);
    iso.add(20, 30, 10, false, "SYSTEM.CNF;1");
    iso.add(20, 21, 2048, true, "SUB");
    iso.add(20, 22, 2048, true, "JUNK");
    iso.add_dots(21, 20);
    iso.add(21, 31, 77, false, "ELF.BIN;1");
    iso.add(21, 21, 2048, true, "BACK"); // back to itself
    iso.add_dots(22, 20);
    iso.add(22, 32, 10, false, "X;1", 20); // shorter than any record
    TempDir dir;
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, iso.write(dir, "a.iso"), error)) << error;
    IsoPathLookup lookup(image);
    ASSERT_TRUE(lookup.ok());
    std::string deep;
    // SUB and 17 times BACK make 18 folders, past the depth limit of 16, although each step leads
    // to the same valid directory.
    for (int i = 0; i < 17; i++) deep += "BACK/";
    struct Case {
        std::string path, found;
        uint64_t lba;
    };
    // An empty found means that the lookup must give nothing. The hits show that the returned path
    // has the disc's spelling, not the caller's: sub/elf.bin comes back as SUB/ELF.BIN.
    const Case cases[] = {
        {"SYSTEM.CNF", "SYSTEM.CNF", 30}, {"sub/elf.bin", "SUB/ELF.BIN", 31}, {"SUB/BACK/ELF.BIN", "SUB/BACK/ELF.BIN", 31},
        {"SUB", "", 0},                   {"SUB/ELF.BIN/X", "", 0},           {"JUNK/X", "", 0},
        {"MISSING", "", 0},               {"SUB/" + deep + "ELF.BIN", "", 0}, {"", "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<IsoFileEntry> e = lookup.find(c.path);
        EXPECT_EQ(e.has_value(), !c.found.empty()) << c.path;
        if (!e) continue;
        EXPECT_EQ(e->path, c.found);
        EXPECT_EQ(e->lba, c.lba);
    }
    bool listed = true;
    list(iso.write(dir, "a.iso"), &listed);
    EXPECT_FALSE(listed) << "the whole tree's walk meets the damage";
}

TEST(Iso9660, ShortRecordFailsTheWalk) {
    TinyIso iso(40);
    iso.set_root(20, 2048);
    iso.add_dots(20, 20);
    iso.add(20, 30, 10, false, "X;1", 20);
    TempDir dir;
    bool ok = true;
    list(iso.write(dir, "a.iso"), &ok);
    EXPECT_FALSE(ok);
}

TEST(Iso9660, DirectoriesDeeperThanSixteenAreNotRead) {
    TinyIso iso(60);
    iso.set_root(20, 2048);
    // The root is level 0 and each folder D goes one down, so 18 directories exist and F17 is out
    // of reach. The walk still reports success: too deep does not count as damaged.
    for (uint32_t level = 0; level <= 17; level++) {
        const uint32_t lba = 20 + level;
        iso.add_dots(lba, lba);
        iso.add(lba, 50, 1, false, "F" + std::to_string(level) + ";1");
        if (level < 17) iso.add(lba, lba + 1, 2048, true, "D");
    }
    TempDir dir;
    bool ok = false;
    const auto files = list(iso.write(dir, "deep.iso"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(files.size(), 17u); // levels 0-16
}

// Directories whose extents overlap are each read in full: the walk as a whole has a ceiling of 1,000,000
// records and 256 MiB of directory bytes, whatever the single directories are.
TEST(Iso9660, OverlappingDirectoriesStopAtTheWalkCeiling) {
    // `sectors` sectors of 60 records each; those of a sector name directories that start after it (never an
    // ancestor) and run to the end, the last sector's name files: 30 * sectors * (sectors + 1) records in
    // all.
    auto many_records = [](uint32_t sectors) {
        // A record with a name of one character takes 34 bytes, so 60 take 2040 and fit a sector.
        // Equal extents are read once, so each start sector s counts once, with 60 * (sectors - s)
        // records. For 180 sectors that adds up to 977,400 records but only about 32 MiB, so the
        // record ceiling alone decides.
        TinyIso iso(20 + sectors);
        iso.set_root(20, sectors * 2048);
        for (uint32_t s = 0; s < sectors; s++)
            for (uint32_t k = 0; k < 60; k++) {
                // Apart from ending the chain, this keeps the modulus below from being 0.
                if (s + 1 == sectors) {
                    iso.add(20 + s, 20, 1, false, "F");
                    continue;
                }
                const uint32_t target = s + 1 + k % (sectors - s - 1);
                iso.add(20 + s, 20 + target, (sectors - target) * 2048, true, "D");
            }
        return iso;
    };
    // `count` empty directories of 1 MiB each on the same sectors, behind a root of five sectors.
    auto many_bytes = [](uint32_t count) {
        // The directories start one sector apart, so 255 of them with 1 MiB each need an image of
        // only 797 sectors. The root adds 10,240 bytes: 255 MiB stay under the ceiling with it,
        // 256 MiB go over.
        TinyIso iso(30 + count + 512);
        iso.set_root(20, 5 * 2048);
        for (uint32_t i = 0; i < count; i++)
            iso.add(20, 30 + i, 0x100000, true, "D" + std::to_string(i));
        return iso;
    };
    struct Case {
        const char* name;
        TinyIso iso;
        bool listed;
    };
    const Case cases[] = {
        {"977400 records", many_records(180), true},
        {"1206000 records", many_records(200), false},
        {"255 MiB", many_bytes(255), true},
        {"256 MiB", many_bytes(256), false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        bool ok = !c.listed;
        list(c.iso.write(dir, "walk.iso"), &ok);
        EXPECT_EQ(ok, c.listed) << c.name;
    }
}

TEST(Iso9660, RootFileReadsAndLimits) {
    TinyIso iso(40);
    iso.set_root(20, 2048);
    iso.add_dots(20, 20);
    iso.add(20, 30, 12, false, "SYSTEM.CNF;1");
    iso.add(20, 31, 0, false, "EMPTY.TXT;1");
    iso.add(20, 32, 5000, false, "BIG.TXT;1");
    iso.add(20, 22, 2048, true, "FOLDER");
    iso.fill(30, "BOOT2 = x\r\n!");
    TempDir dir;
    const fs::path path = iso.write(dir, "r.iso");
    // An empty file is refused like a missing one, and BIG.TXT has 5000 bytes against the limit of
    // 4096.
    const std::pair<const char*, bool> cases[] = {
        {"system.cnf", true}, {"EMPTY.TXT", false}, {"BIG.TXT", false}, {"FOLDER", false}, {"NONE", false}};
    for (const auto& [name, expected] : cases) {
        DiscImage image;
        std::string error;
        ASSERT_TRUE(open_disc_image(image, path, error));
        std::string text;
        EXPECT_EQ(read_iso_root_file(image, name, 4096, text), expected) << name;
        if (expected) {
            EXPECT_EQ(text, "BOOT2 = x\r\n!");
        }
    }
    // A size that is not known at open is bounded by the volume size instead.
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, path, error));
    // Puts the image in the state of a stream whose length is not known yet. The bound then comes
    // from the 40 sectors in the volume descriptor, 81,920 bytes.
    image.size = 0;
    image.size_known = false;
    std::string text;
    EXPECT_TRUE(read_iso_root_file(image, "SYSTEM.CNF", 4096, text));
    EXPECT_EQ(image.size, 40u * 2048);
}

TEST(Iso9660, SystemCnfOfMoreThan4096BytesIsNotRead) {
    for (const uint32_t size : {4096u, 4097u}) {
        TinyIso iso(40);
        iso.set_root(20, 2048);
        iso.add_dots(20, 20);
        iso.add(20, 30, size, false, "SYSTEM.CNF;1");
        iso.fill(30, "BOOT2 = cdrom0:\\qrvx_318.04;1\r\n");
        TempDir dir;
        const fs::path path = iso.write(dir, "cnf.iso");
        // image_boots_game opens the path itself, while read_boot_serial works on an open image
        // and its listing; both must keep the same limit.
        EXPECT_EQ(image_boots_game(path), size == 4096u) << size;
        DiscImage image;
        std::string error;
        ASSERT_TRUE(open_disc_image(image, path, error));
        std::vector<IsoFileEntry> files;
        ASSERT_TRUE(list_iso_files(image, files));
        EXPECT_EQ(read_boot_serial(image, files), size == 4096u ? "qrvx-31804" : "") << size;
    }
}

TEST(Iso9660, NameRules) {
    const std::pair<const char*, const char*> names[] = {
        {"FILE.;1", "FILE"}, {"DATA.AFS;1", "DATA.AFS"}, {"A.B", "A.B"}};
    for (const auto& [stored, expected] : names)
        EXPECT_EQ(iso_name_from_record(reinterpret_cast<const uint8_t*>(stored), std::strlen(stored)),
                  expected);
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:d"})
        EXPECT_FALSE(is_valid_iso_name(bad)) << bad;
    EXPECT_TRUE(equals_ignore_case("Modules/1000.fpk", "MODULES/1000.FPK"));
    EXPECT_FALSE(equals_ignore_case("MODULES", "MODULE"));
}

} // namespace
