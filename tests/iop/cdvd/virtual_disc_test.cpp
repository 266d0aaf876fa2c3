// The virtual disc made of a folder: its layout, its names and its lookups, and outside ISO readers agreeing.
#include "iop/cdvd/virtual_disc.h"

#include "tests/iop/cdvd/cd_test_host.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace kiro::iop::testing {
namespace {

namespace fs = std::filesystem;
using qor_test::quoted;
using qor_test::run_output;
using qor_test::write_file;

// Bytes step by 7 from the seed and wrap at 256, so seed 1 gives 1, 8, 15 and so on.
std::string bytes_of(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(seed + i * 7);
    return bytes;
}

// Each byte is widened before its shift: as a plain int, a top byte of 128 or more would be
// shifted into the sign bit.
uint32_t le32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// SetUp builds no volume: a test first fills the folder and then calls build_virtual_disc, which
// fixes the layout. The disc follows later changes to host.folder, so host is declared before it
// and outlives it.
struct DiscFixture : ::testing::Test {
    qor_test::TempDir dir{"qor-vdisc"};
    DiscTestHost host;
    VirtualDisc disc{host};
    fs::path folder() const { return dir / "disc"; }
    void SetUp() override {
        fs::create_directories(folder());
        host.folder = folder();
    }
    std::vector<uint8_t> sector(uint32_t number, bool* ok = nullptr) {
        // The 0xEE fill makes untouched bytes visible; a sector that comes back all zero was
        // really written by the call, even when the read failed.
        std::vector<uint8_t> out(kDiscSectorSize, 0xEE);
        const bool read = disc.read_virtual_disc_sector(number, out.data());
        if (ok) *ok = read;
        return out;
    }
    // The volume written out sector by sector, as a disc image file.
    fs::path dump() {
        // The image lies beside the disc folder, not in it, so it never becomes part of the
        // volume. The stream closes on return, which puts all bytes in the file before a tool
        // opens it.
        const fs::path image = dir / "volume.iso";
        std::ofstream out(image, std::ios::binary);
        for (uint32_t s = 0; s < disc.total_sectors(); ++s) {
            bool ok = false;
            const std::vector<uint8_t> data = sector(s, &ok);
            EXPECT_TRUE(ok) << "sector " << s;
            out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
        return image;
    }
};

TEST_F(DiscFixture, AnEmptyFolderIsAThirtyTwoSectorVolume) {
    ASSERT_TRUE(disc.build_virtual_disc());
    // Sectors 0 to 20 are in use here, yet the volume still counts 32.
    EXPECT_EQ(disc.total_sectors(), 32u);
    const auto pvd = sector(16);
    EXPECT_EQ(pvd[0], 1);
    EXPECT_EQ(std::memcmp(&pvd[1], "CD001", 5), 0);
    // Identifier fields have a fixed width and are filled up with spaces: 10 characters and 22
    // spaces make 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pvd[8]), 32), "KIRORECOMP" + std::string(22, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pvd[40]), 32), "KIRO VIRTUAL DISC" + std::string(15, ' '));
    EXPECT_EQ(le32(&pvd[80]), 32u);
    // The root directory's own record is embedded at byte 156, with its first sector at offset 2
    // and its length in bytes at offset 10.
    EXPECT_EQ(le32(&pvd[156 + 2]), 20u);
    EXPECT_EQ(le32(&pvd[156 + 10]), 2048u);
    EXPECT_EQ(pvd[881], 1);
    EXPECT_EQ(le32(&pvd[140]), 18u); // the path tables sit in the two sectors before the first extent
    const auto terminator = sector(17);
    EXPECT_EQ(terminator[0], 255);
    EXPECT_EQ(std::memcmp(&terminator[1], "CD001", 5), 0);
    // A directory opens with two 34-byte records, one for itself and one for its parent, whose
    // one-byte names are 0 and 1. Entries would follow from byte 68.
    const auto root = sector(20);
    EXPECT_EQ(root[0], 34);
    EXPECT_EQ(root[33], 0);
    EXPECT_EQ(root[34], 34);
    EXPECT_EQ(root[34 + 33], 1);
    EXPECT_TRUE(std::all_of(root.begin() + 68, root.end(), [](uint8_t b) { return b == 0; }));
    bool ok = false;
    const auto zero = sector(0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](uint8_t b) { return b == 0; }));
    // Sectors count from 0, so 32 is the first one outside; its read fails but still clears the
    // buffer.
    const auto past = sector(32, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::all_of(past.begin(), past.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(DiscFixture, NoFolderNoVolume) {
    host.folder = dir / "missing";
    EXPECT_FALSE(disc.build_virtual_disc());
    EXPECT_EQ(disc.find_virtual_disc_entry("cdrom0:/"), nullptr);
    // The folder now exists, so the second failure comes from the remembered result and not from
    // the disk.
    host.folder = folder(); // a failed build is not tried again before a reset
    EXPECT_FALSE(disc.build_virtual_disc());
    disc.clear();
    EXPECT_TRUE(disc.build_virtual_disc());
}

TEST_F(DiscFixture, FilesTakeWholeSectorsAfterTheDirectories) {
    write_file(folder() / "a.bin", bytes_of(2048, 1));
    write_file(folder() / "b.bin", bytes_of(2049, 2));
    write_file(folder() / "c.bin", "");
    write_file(folder() / "d.bin", "tail");
    ASSERT_TRUE(disc.build_virtual_disc());
    const auto& e = disc.entries();
    ASSERT_EQ(e.size(), 5u);
    // Root at 20, then A (1 sector), B (2), C (none), D (1).
    EXPECT_EQ(e[1].iso_name, "A.BIN;1");
    EXPECT_EQ(e[1].first_sector, 21u);
    EXPECT_EQ(e[2].first_sector, 22u);
    EXPECT_EQ(e[2].sector_count, 2u);
    // An empty file gets the next free sector number but takes no space, so the file after it
    // starts at the same sector.
    EXPECT_EQ(e[3].first_sector, 24u);
    EXPECT_EQ(e[3].sector_count, 0u);
    EXPECT_EQ(e[4].first_sector, 24u);
    EXPECT_EQ(disc.total_sectors(), 32u);
    const auto second = sector(23);
    // The file's last byte is alone in its second sector: 2 + 2048 * 7 = 14338, whose low byte is
    // 2. The rest of the sector is zero padding.
    EXPECT_EQ(second[0], uint8_t(bytes_of(2049, 2)[2048]));
    EXPECT_TRUE(std::all_of(second.begin() + 1, second.end(), [](uint8_t b) { return b == 0; }));
    const auto d = sector(24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), 4), "tail");
}

TEST_F(DiscFixture, AFileThatShrankAfterTheBuildFailsItsRead) {
    write_file(folder() / "a.bin", bytes_of(4096, 1));
    ASSERT_TRUE(disc.build_virtual_disc());
    // The layout still counts 4096 bytes, while contents are fetched from the host file at read
    // time. Sector 21 needs 2048 bytes and finds one.
    write_file(folder() / "a.bin", "x");
    bool ok = true;
    sector(21, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(DiscFixture, NamesFollowTheRecordRules) {
    // A record stores its length in one byte: 33 + 252 for this name with its version would not
    // fit. Cut to 200 characters it needs 33 + 202, padded to 236.
    write_file(folder() / std::string(250, 'n'), "1");
    // The accented letter is two bytes in UTF-8, and each becomes an underscore.
    write_file(folder() / "caf\xc3\xa9.txt", "2");
    // A name that already carries a version keeps it and gets no second one.
    write_file(folder() / "v.dat;3", "3");
    fs::create_directories(folder() / "sub.dir");
    fs::create_symlink(folder() / "v.dat;3", folder() / "link.txt");
    ASSERT_TRUE(disc.build_virtual_disc());
    std::vector<std::string> names;
    // Entry 0 is the root, which has no name. The rest come in sorted order; the directory has no
    // version and the symbolic link is left out.
    for (size_t i = 1; i < disc.entries().size(); ++i) names.push_back(disc.entries()[i].iso_name);
    EXPECT_EQ(names, (std::vector<std::string>{"CAF__.TXT;1", std::string(200, 'N') + ";1", "SUB.DIR", "V.DAT;3"}));
}

TEST_F(DiscFixture, LookupsNormaliseTheGuestPath) {
    write_file(folder() / "DATA" / "FILE.BIN", "payload");
    write_file(folder() / "FILE.BIN", "top");
    ASSERT_TRUE(disc.build_virtual_disc());
    const struct {
        const char* path;
        const char* found; // iso name, or null for none
    } cases[] = {
        {"cdrom0:\\DATA\\FILE.BIN;1", "FILE.BIN;1"},
        {"cdrom0:/data/file.bin", "FILE.BIN;1"},
        {"DATA/FILE.BIN", "FILE.BIN;1"},
        {"cdrom:/DATA/./FILE.BIN", "FILE.BIN;1"},
        {"cdrom0:/DATA", "DATA"},
        {"cdrom0:", ""},
        {"cdrom0:/DATA/../FILE.BIN", nullptr},
        {"cdrom0:/DATA/NONE.BIN", nullptr},
        {"cdrom0:/FILE.BIN/X", nullptr},
        {"host0:DATA/FILE.BIN", nullptr},
        {"C:\\DATA\\FILE.BIN", nullptr},
    };
    // A null expectation covers parent steps, missing names, a file used as a directory, and other
    // devices. The bare device name finds the root, whose name is empty.
    for (const auto& c : cases) {
        const VirtualDiscEntry* entry = disc.find_virtual_disc_entry(c.path);
        if (!c.found) {
            EXPECT_EQ(entry, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.path;
        EXPECT_EQ(entry->iso_name, c.found) << c.path;
        // Both files have the same name, so only the parent index tells them apart: DATA is entry
        // 1 and the root is entry 0. The check applies to rows that spell FILE in upper case.
        if (std::string(c.path).find("FILE") != std::string::npos) {
            EXPECT_EQ(entry->parent, 1u) << c.path; // the one in DATA, not the top one
        }
    }
}

TEST_F(DiscFixture, ADirectoryThatFillsASectorGrowsByOne) {
    // Each record of a 30-byte name ("...BIN;1") is 64 bytes; 31 of them end past the first sector.
    for (int i = 0; i < 31; ++i) {
        char name[32];
        // Zero padding gives every name the same length, and so every record the same size.
        std::snprintf(name, sizeof name, "%024d.BIN", i);
        write_file(folder() / name, "x");
    }
    ASSERT_TRUE(disc.build_virtual_disc());
    // The records need 68 + 31 * 64 = 2052 bytes, but a directory's size is counted in whole
    // sectors, and the first file moves on to sector 22.
    EXPECT_EQ(disc.entries()[0].size, 4096u);
    EXPECT_EQ(disc.entries()[0].sector_count, 2u);
    EXPECT_EQ(disc.entries()[1].first_sector, 22u);
    const auto first = sector(20);
    // 68 + 30 * 64 = 1988: the 31st record would cross the boundary, so it opens the next sector.
    EXPECT_EQ(first[1988], 0);
    // The first byte of a record is its length, so 64 shows a whole record starting here.
    EXPECT_EQ(sector(21)[0], 64);
}

// Regular files of a long listing (isoinfo -l, xorriso lsdl, bsdtar tv all put the size fifth): upper-case
// name without folder or version, and size.
std::map<std::string, uint64_t> listed_files(const std::string& text) {
    std::map<std::string, uint64_t> out;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        std::istringstream fields(row);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Headings, directories and blank rows are dropped: a regular file's row starts with a
        // dash and has at least six fields.
        if (f.size() < 6 || f[0][0] != '-') continue;
        // The name is taken as the last field, so it must not contain spaces. A quoted
        // '/DATA/BIG.BIN;1' is reduced to BIG.BIN in the next steps.
        std::string name = f.back();
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        // Without a slash the search gives npos, and npos + 1 wraps to 0, which keeps the whole
        // name.
        name = name.substr(name.find_last_of('/') + 1);
        name = name.substr(0, name.find(';'));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        // Folders are gone from the key, so files in different folders need different names, or
        // the later row replaces the earlier.
        out[name] = std::stoull(f[4]);
    }
    return out;
}

TEST_F(DiscFixture, OutsideReadersSeeTheSameNamesAndSizes) {
    write_file(folder() / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_000.00;1\r\n");
    write_file(folder() / "DATA" / "BIG.BIN", bytes_of(5000, 3));
    write_file(folder() / "DATA" / "EMPTY.BIN", "");
    write_file(folder() / "DATA" / "SUB" / "ONE.BIN", bytes_of(2048, 4));
    ASSERT_TRUE(disc.build_virtual_disc());
    const fs::path image = dump();
    // The sizes are those of the host files, without sector padding; SYSTEM.CNF has 31 bytes
    // including its line break.
    const std::map<std::string, uint64_t> want{
        {"SYSTEM.CNF", 31}, {"BIG.BIN", 5000}, {"EMPTY.BIN", 0}, {"ONE.BIN", 2048}};

    const std::string tools[] = {
        "isoinfo -l -i " + quoted(image),
        "xorriso -indev " + quoted(image) + " -find / -type f -exec lsdl 2>/dev/null",
        "bsdtar tvf " + quoted(image),
    };
    for (const std::string& command : tools) {
        int code = -1;
        const std::string listing = run_output(command, &code);
        ASSERT_EQ(code, 0) << command << "\n" << listing;
        // Comparing whole maps also catches a file that a tool lists in excess or leaves out.
        EXPECT_EQ(listed_files(listing), want) << command << "\n" << listing;
    }
}

} // namespace
} // namespace kiro::iop::testing
