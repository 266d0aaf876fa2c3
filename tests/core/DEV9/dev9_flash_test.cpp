// The flash through the speed chip's window over "flash.dat" files made by head, and the EEPROM's serial
// protocol over the built-in image and a mapped "eeprom.dat".
#include "core/DEV9/flash/Flash.h"
#include "tests/core/DEV9/dev9_fixture.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dev9_test;

// The flash answers in the same window as the speed chip's registers (kSpeed); the FLASH_R_ values
// are offsets into it.
constexpr u32 kFlash = 0x10000000;
enum : u16 { READ1 = 0x00, PROGRAMPAGE = 0x10, GETSTATUS = 0x70, WRITEDATA = 0x80, READID = 0x90, RESET = 0xFF };

void cmd(u16 c) {
    IopMemWrite16(kFlash + FLASH_R_CMD, c);
}
// What this register gives depends on the last accepted command: the chip's id after READID, its
// status after GETSTATUS.
u32 id() {
    return IopMemRead16(kFlash + FLASH_R_ID);
}
// The page's address bytes after READ1 (column 0).
void select_page(u32 page) {
    // The 0x100 bit is set on each address byte but the last. Page 1 is sent as 0x100, 0x101,
    // 0x000.
    IopMemWrite16(kFlash + FLASH_R_ADDR, 0x100);
    IopMemWrite16(kFlash + FLASH_R_ADDR, static_cast<u16>(0x100 | (page & 0xFF)));
    IopMemWrite16(kFlash + FLASH_R_ADDR, static_cast<u16>((page >> 8) & 0xFF));
}
// Each read moves the chip on by one byte, and after a page's 528 bytes it goes on with the next
// page. Callers that read fewer leave the position inside the page.
std::vector<u8> read_bytes(size_t n) {
    std::vector<u8> v;
    for (size_t i = 0; i < n; ++i) v.push_back(IopMemRead8(kFlash + FLASH_R_DATA));
    return v;
}

// A flash image in a folder of its own, with `bytes` as a copy of the raw file to compare against.
// Page p starts at p * 528: 512 data bytes, then 16 spare bytes.
struct FlashFile {
    qor_test::TempDir dir{"dev9-flash"};
    std::string path = dir.file("flash.dat");
    std::vector<u8> bytes;
    // The command's output becomes the file.
    bool make(const std::string& command) {
        if (!qor_test::run("( { " + command + "; } > " + qor_test::quoted(path) + " )")) return false;
        const std::string read = qor_test::read_file(path);
        bytes.assign(read.begin(), read.end());
        if (!reset_dev9(false, true)) return false;
        FlashInstall();
        FlashReset(path);
        return true;
    }
};

TEST(Dev9Flash, IdAndStatus) {
    ASSERT_TRUE(reset_dev9(true, false));
    FlashInstall();
    FlashReset("");
    cmd(READID);
    EXPECT_EQ(id(), 0xE6u);
    cmd(GETSTATUS);
    EXPECT_EQ(id(), 0xC0u);
}

TEST(Dev9Flash, Read1OfPageOneGivesItsDataAndEccThenContinuesOnPageTwo) {
    FlashFile flash;
    // Page 1 random, page 2 zeros, the rest erased.
    ASSERT_TRUE(flash.make("{ head -c 528 /dev/zero | tr '\\0' '\\377'; head -c 512 /dev/urandom; head -c 544 /dev/zero; "
                           "head -c 8649168 /dev/zero | tr '\\0' '\\377'; }"));
    // The pieces add up to the whole chip: 528 for page 0, 512 + 16 for page 1, 528 for page 2 and
    // 8649168 for the rest make 8650752, or 16384 pages of 528.
    ASSERT_EQ(flash.bytes.size(), kFlashSize);
    cmd(READ1);
    select_page(1);
    const std::vector<u8> page = read_bytes(528);
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 512, flash.bytes.begin() + 528)) << "page 1's data";
    const std::vector<u8> zeros = read_bytes(528);
    EXPECT_EQ(std::count(zeros.begin(), zeros.begin() + 512, 0), 512) << "page 2 follows";
    cmd(READ1);
    select_page(0);
    const std::vector<u8> erased = read_bytes(528);
    EXPECT_EQ(std::count(erased.begin(), erased.begin() + 512, 0xFF), 512);
    // Pages of all ones and of all zeros share the same ECC bytes, yet their spare bytes in the
    // file are 0xFF and 0. Getting 77 7F 7F four times for both shows that the ECC is computed
    // from the data and not read from the file.
    for (const auto* p : {&erased, &zeros}) {
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ((*p)[512 + 3 * q], 0x77);
            EXPECT_EQ((*p)[513 + 3 * q], 0x7F);
            EXPECT_EQ((*p)[514 + 3 * q], 0x7F);
        }
    }
    // Page 1's computed ECC, not the file's zero spare bytes.
    EXPECT_NE(std::count(page.begin() + 512, page.begin() + 524, 0), 12);
}

// 1000 bytes hold page 0 (528) and only part of page 1, so a file smaller than the chip must still
// load as far as it goes.
TEST(Dev9Flash, AShortFileFillsWhatItHolds) {
    FlashFile flash;
    ASSERT_TRUE(flash.make("head -c 1000 /dev/urandom"));
    cmd(READ1);
    select_page(0);
    const std::vector<u8> page = read_bytes(512);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), flash.bytes.begin()));
}

TEST(Dev9Flash, AccessesStayInsideTheChipAndThePageRegister) {
    FlashFile flash;
    ASSERT_TRUE(flash.make("head -c 8650752 /dev/urandom"));
    cmd(READ1);
    // Address bytes far past the chip: the page is taken inside it.
    for (u16 b : {0x1FF, 0x1FF, 0x1FF, 0xFF}) IopMemWrite16(kFlash + FLASH_R_ADDR, b);
    // The last page of the chip: 8650752 / 528 - 1.
    const u32 page = 16383;
    const std::vector<u8> last = read_bytes(512);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), flash.bytes.begin() + page * 528));
    // A word read that reaches the register's end takes its last bytes from this page, the rest from the next.
    for (int i = 0; i < 14; ++i) IopMemRead8(kFlash + FLASH_R_DATA);
    // 512 + 14 = 526 bytes have been read, so this word takes bytes 526 and 527 of the last page
    // and then bytes 0 and 1 of page 0, which land in its upper half.
    const u32 word = IopMemRead32(kFlash + FLASH_R_DATA);
    EXPECT_EQ(word >> 16, static_cast<u32>(flash.bytes[0] | flash.bytes[1] << 8))
        << "the next page wraps to page 0";
    // Writes into the page register wrap inside it.
    cmd(WRITEDATA);
    // 600 writes of 4 bytes are 2400 bytes, more than four times the 528-byte register.
    for (int i = 0; i < 600; ++i) IopMemWrite32(kFlash + FLASH_R_DATA, 0x01020304);
}

TEST(Dev9Flash, OnlyProgramOrResetFollowWriteData) {
    ASSERT_TRUE(reset_dev9(true, false));
    FlashInstall();
    FlashReset("");
    cmd(WRITEDATA);
    cmd(READID);
    cmd(GETSTATUS);
    // Compared with 0xC0 after the reset below, the 0x40 bit is missing: that is the chip's ready
    // bit.
    EXPECT_EQ(id(), 0x80u) << "busy";
    cmd(READID);
    EXPECT_EQ(IopMemRead16(kFlash + FLASH_R_CMD), GETSTATUS) << "refused while busy";
    cmd(RESET);
    cmd(GETSTATUS);
    EXPECT_EQ(id(), 0xC0u);
}

// The EEPROM's serial read of `count` words from `address`.
std::vector<u16> eeprom_read(u8 address, int count) {
    // The upper three lines are driven by the host; bit 4 stays an input and brings the EEPROM's
    // data.
    spd(SPD_R_PIO_DIR, 0xE0);
    spd(SPD_R_PIO_DATA, 0xC0); // start
    spd(SPD_R_PIO_DATA, 0xE0); // read command: 1, 0
    spd(SPD_R_PIO_DATA, 0xC0);
    // Six address bits, highest first, each in bit 5 with 0xC0 held; every write passes one bit.
    // Address 62 (111110) goes out as 0xE0 five times and then 0xC0.
    for (int bit = 5; bit >= 0; --bit) spd(SPD_R_PIO_DATA, static_cast<u16>(0xC0 | (((address >> bit) & 1) << 5)));
    // This read is part of the protocol as well as a check: it uses up the bit before the data,
    // and without it each word would come out shifted by one.
    EXPECT_EQ(spd(SPD_R_PIO_DATA), 0) << "the dummy bit";
    std::vector<u16> words;
    for (int w = 0; w < count; ++w) {
        u16 v = 0;
        // Reading the register also advances the stream, highest bit first. No new address is sent
        // between words, so the EEPROM itself moves on to the next.
        for (int i = 0; i < 16; ++i) v = static_cast<u16>(v << 1 | ((spd(SPD_R_PIO_DATA) >> 4) & 1));
        words.push_back(v);
    }
    return words;
}

TEST(Dev9Eeprom, TheBuiltInImageHoldsTheDefaultMac) {
    ASSERT_TRUE(reset_dev9(true, false));
    FlashInstall();
    qor_test::TempDir dir("dev9-eeprom");
    EepromOpen(dir.file("eeprom.dat"));
    // The fourth word is the 16-bit sum of the three before it: 0x6D76 + 0x6361 + 0x3130 =
    // 0x10207, kept as 0x0207. Changing one of them means changing it too.
    EXPECT_EQ(eeprom_read(0, 4), (std::vector<u16>{0x6D76, 0x6361, 0x3130, 0x0207}));
    // Six address bits reach words 0 to 63, so the third word read from 62 is word 0 again.
    EXPECT_EQ(eeprom_read(62, 3), (std::vector<u16>{0, 0, 0x6D76})) << "past the image, then around to word 0";
}

TEST(Dev9Eeprom, AMappedFileIsReadAndBounded) {
    ASSERT_TRUE(reset_dev9(true, false));
    FlashInstall();
    qor_test::TempDir dir("dev9-eeprom");
    // The octal escapes are the bytes 34 12 78 56, which make two words with the low byte first:
    // 0x1234 and 0x5678. The third word lies past the file and must read as 0.
    ASSERT_TRUE(qor_test::run("( printf '\\064\\022\\170\\126' > " + qor_test::quoted(dir / "eeprom.dat") + " )"));
    EepromOpen(dir.file("eeprom.dat"));
    EXPECT_EQ(EepromWordCount(), 2u);
    EXPECT_EQ(eeprom_read(0, 3), (std::vector<u16>{0x1234, 0x5678, 0}));
    EepromClose();
}

} // namespace
