/*
 * Reads named files from a ROM image and selects which registered profile supplies them.
 * Registered profiles live outside the image and outlast it, so the fixture clears them after each
 * test.
 */
#include "iop/host_files/rom_image.h"

#include <gtest/gtest.h>

using namespace kiro::iop;

namespace {
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class RomProfiles : public testing::Test {
protected:
    void TearDown() override { clear_rom_profiles(); }
    RomImage image;
};
} // namespace

TEST_F(RomProfiles, DefaultVersionUnderEveryNameForm) {
    rom_image_init(image);
    for (const char* name : {"ROMVER", "rom0:ROMVER", "/ROMVER", "\\romver", "ROM0:/RomVer"}) {
        // Starts with other bytes to show that a read replaces the content and does not append.
        std::vector<uint8_t> out{1, 2};
        ASSERT_TRUE(rom_file_read(image, name, out)) << name;
        EXPECT_EQ(out, bytes("0200AC20040614")) << name;
    }
    std::vector<uint8_t> out{1};
    // A failed lookup must overwrite this with 0.
    uint64_t size = 7;
    EXPECT_FALSE(rom_file_read(image, "OSDSYS", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(rom_file_size(image, "OSDSYS", size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(normalize_rom_name("rom0:"), "");
}

TEST_F(RomProfiles, ScoredSelection) {
    const RomProfileRequest request{"SLUS_123.45", 0x100008, 0xCAFEF00D};
    EXPECT_TRUE(select_rom_profile(image, request)) << "an empty table keeps the default";

    // Both match on the game id, whose case is ignored, and neither gives more than that. The
    // equal scores make the selection fail, and the image still serves the default version.
    register_rom_profile({"a", "g1", "slus_123.45", 0, 0, {{"ROMVER", bytes("A")}}});
    register_rom_profile({"b", "g2", "SLUS_123.45", 0, 0, {{"ROMVER", bytes("B")}}});
    std::string error;
    EXPECT_FALSE(select_rom_profile(image, request, &error));
    EXPECT_EQ(error, "ambiguous ROM profiles 'g1:a' and 'g2:b'");
    std::vector<uint8_t> out;
    ASSERT_TRUE(rom_file_read(image, "ROMVER", out));
    EXPECT_EQ(out, bytes("0200AC20040614"));

    // The entry point match lifts this one above the first two. A CRC of 0 does not rule a profile
    // out, whereas the next one's 0x12345678 differs from the request and does.
    register_rom_profile({"c", "g3", "SLUS_123.45", 0x100008, 0, {{"ROMVER", bytes("C")}, {"EXTRA", bytes("x")}}});
    register_rom_profile({"d", "g4", "SLUS_123.45", 0x100008, 0x12345678, {{"ROMVER", bytes("D")}}});
    ASSERT_TRUE(select_rom_profile(image, request, &error));
    ASSERT_TRUE(rom_file_read(image, "romver", out));
    EXPECT_EQ(out, bytes("C")) << "the wrong CRC-32 is never chosen, the entry point match wins";
    EXPECT_TRUE(rom_file_read(image, "rom0:extra", out));

    // The image still holds the third profile's files here; the next selection has to remove
    // EXTRA.
    clear_rom_profiles();
    ASSERT_TRUE(select_rom_profile(image, request));
    EXPECT_FALSE(rom_file_read(image, "EXTRA", out)) << "each selection starts from the default image";
}
