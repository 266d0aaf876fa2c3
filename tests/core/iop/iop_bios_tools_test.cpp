/*
 * Checks how BIOS images are recognised, described and loaded, using synthetic ROM files in a
 * temporary directory. make_rom builds a directory and the few entries that are read, and the
 * tests vary sizes, version strings and missing entries. IsBiosImage reports through its output
 * arguments, while LoadBIOS takes its input from the global biosLocation and leaves its result in
 * globals, so a loading test sets biosLocation before the call.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/bios/BiosTools.h"

namespace {

struct Entry {
    const char* name;
    u32 size;
};

// A synthetic ROM: a directory inside RESET's data at 0x20, then each entry's data in turn.
std::string make_rom(const std::vector<Entry>& entries, const std::string& romver, const std::string& serial,
                     size_t file_size) {
    // The zero fill pads the names, which are copied without a terminator, and leaves an empty
    // entry after the last one.
    std::string rom(file_size, '\0');
    size_t at = 0x20;
    for (const Entry& e : entries) {
        std::memcpy(&rom[at], e.name, std::strlen(e.name));
        std::memcpy(&rom[at + 12], &e.size, 4);
        at += 16;
    }
    u32 offset = 0;
    for (const Entry& e : entries) {
        if (std::string(e.name) == "ROMVER") std::memcpy(&rom[offset], romver.data(), romver.size());
        if (std::string(e.name) == "EXTINFO") std::memcpy(&rom[offset + 16], serial.data(), serial.size());
        // Data starts on 16-byte boundaries. With kDirectory, RESET takes 0 to 0x100, ROMVER's 14
        // bytes round up to 0x110, and EXTINFO ends at 0x130. The offset may run past the file, as
        // only ROMVER and EXTINFO are written.
        offset += (e.size + 15) & ~15u;
    }
    return rom;
}

const std::vector<Entry> kDirectory = {{"RESET", 0x100}, {"ROMVER", 14}, {"EXTINFO", 32}};

TEST(BiosTools, RomVersionRegionAndDescription) {
    qor_test::TempDir dir("iop-bios");
    qor_test::write_file(dir / "bios.bin", make_rom(kDirectory, "0160EC20000116", "SCPH-39004", 0x400000));
    u32 version = 0, region = 99;
    std::string description, zone;
    ASSERT_TRUE(BiosTools::IsBiosImage(dir.file("bios.bin"), version, description, region, zone));
    // The two version fields are decimal numbers put in separate bytes: 01 and 60 give 0x100 +
    // 0x3C. The letter after them chooses the region: E gives 2, A gives 1 and J gives 0.
    EXPECT_EQ(version, 0x13Cu);
    EXPECT_EQ(region, 2u);
    EXPECT_EQ(zone, "Europe");
    EXPECT_EQ(description, "Europe  v01.60(16/01/2000)  Console SCPH-39004");
    qor_test::write_file(dir / "v09.bin", make_rom(kDirectory, "0209AC20000116", "", 0x400000));
    ASSERT_TRUE(BiosTools::IsBiosImage(dir.file("v09.bin"), version, description, region, zone));
    EXPECT_EQ(version, 0x209u) << "decimal fields: 09 is nine";
    EXPECT_EQ(region, 1u);
}

TEST(BiosTools, ShortImageGetsItsPercentage) {
    qor_test::TempDir dir("iop-bios");
    std::vector<Entry> entries = kDirectory;
    // The entry starts at 0x130, so the directory describes 0x480010 bytes while the file holds
    // 0x400000. That is 88.9 percent, shown as 88 because the fraction is cut.
    entries.push_back({"BIG", 0x480010 - 0x130});
    qor_test::write_file(dir / "short.bin", make_rom(entries, "0160EC20000116", "S", 0x400000));
    u32 version, region;
    std::string description, zone;
    ASSERT_TRUE(BiosTools::IsBiosImage(dir.file("short.bin"), version, description, region, zone));
    EXPECT_EQ(description.substr(description.size() - 4), " 88%");
}

TEST(BiosTools, WithoutRomverItIsNoImageButLoadsWhenConfigured) {
    qor_test::TempDir dir("iop-bios");
    qor_test::write_file(dir / "plain.bin", make_rom({{"RESET", 0x100}, {"OTHER", 16}}, "", "", 0x200000));
    u32 version, region;
    std::string description, zone;
    EXPECT_FALSE(BiosTools::IsBiosImage(dir.file("plain.bin"), version, description, region, zone));
    biosLocation = {dir.path().string(), "plain.bin"};
    ASSERT_TRUE(LoadBIOS());
    EXPECT_TRUE(biosLacksOsd) << "2 MiB lacks the OSD";
    // The ROM image keeps its full 4 MiB size though the file has only 2 MiB.
    EXPECT_EQ(BiosRomImage.size(), 0x400000u);
}

TEST(BiosTools, FindSkipsOutOfRangeSizesAndStagesRom2) {
    qor_test::TempDir dir("iop-bios");
    // This image has a valid ROMVER but only 2 MiB, a size the search passes over although a file
    // configured by name may have it.
    qor_test::write_file(dir / "a_small.bin", make_rom(kDirectory, "0160EC20000116", "", 0x200000));
    qor_test::write_file(dir / "b_good.bin", make_rom(kDirectory, "0200JC20000116", "", 0x400000));
    qor_test::write_file(dir / "b_good.bin.rom2", std::string(0x1000, '\x5A'));
    // A large file beside them is measured with its 64-bit size and skipped.
    {
        std::ofstream big(dir / "c_big.bin", std::ios::binary);
        // Seeking and writing one byte makes a file of 0x100400001 bytes without writing its
        // contents. Cut to 32 bits, the size would be 0x400001, close to that of a real image.
        big.seekp(0x100000000ll + 0x400000);
        big.put('\0');
    }
    // The configured file does not exist, so LoadBIOS has to search the directory.
    biosLocation = {dir.path().string(), "missing.bin"};
    ASSERT_TRUE(LoadBIOS());
    EXPECT_EQ(BiosPath, dir.file("b_good.bin"));
    EXPECT_EQ(BiosVersion, 0x200u);
    EXPECT_EQ(BiosRegion, 0u);
    // A ROM2 file extends the image to three areas of 4 MiB, with ROM2 at 0x800000. The size is
    // asserted first because the next checks index that far.
    ASSERT_EQ(BiosRomImage.size(), 0xC00000u);
    EXPECT_EQ(BiosRomImage[0x400000], 0) << "ROM1 is absent";
    EXPECT_EQ(BiosRomImage[0x800000], 0x5A);
}

} // namespace
