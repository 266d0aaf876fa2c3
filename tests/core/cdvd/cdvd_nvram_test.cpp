// NVRAM and the MEC file beside a BIOS image in the test's own ROM folder, the configuration areas and the
// console clock.
#include "core/cdvd/CdvdNvram.h"
#include "core/iop/bios/BiosTools.h"

#include "common/Config.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using cdvd_test::LogCapture;

// Gives each test a BIOS image in a new folder, so no NVRAM or MEC file exists at the start. The
// code under test works on globals, which SetUp puts into a known state. s_nvram is not among
// them: a test that depends on its contents loads or fills it first.
class CdvdNvram : public ::testing::Test {
protected:
    void SetUp() override {
        // The NVRAM and MEC file names are derived from this path: scph10000.bin leads to
        // scph10000.nvm and scph10000.mec.
        BiosPath = dir_.file("scph10000.bin");
        qor_test::write_file(BiosPath, std::string(4096, '\0'));
        // Version and region choose the NVRAM layout and the defaults. With these values the
        // default block lies at 0x2C0, an offset the tests below use directly.
        BiosVersion = 0x146;
        BiosRegion = 1;
        g_cdvdConfig = {};
        EmuConfig.ManuallySetRealTimeClock = false;
        CdvdInputRecordingActive = nullptr;
        // The clock works in the console's own zone whatever the host's is.
        setenv("TZ", "America/New_York", 1);
        // Changing the variable alone is not enough; tzset makes the C library take up the new
        // zone.
        tzset();
    }
    void TearDown() override {
        BiosPath.clear();
        unsetenv("TZ");
        tzset();
    }
    qor_test::TempDir dir_{"qor-cdvd-nvram"};
};

TEST_F(CdvdNvram, TheFilesLiveBesideTheBiosAndAnUnchangedImageIsNotWritten) {
    {
        // The scope ends this capture before the next begins. If it lived longer, its destructor
        // would remove the newer one's callback.
        LogCapture log;
        NvramLoad();
        EXPECT_TRUE(log.has("Failed to open or read NVRAM at scph10000.nvm")) << log.text();
        EXPECT_TRUE(log.has("Failed to open or read MEC file at scph10000.mec")) << log.text();
    }
    EXPECT_EQ(mecVersion, kDefaultMecVersion);
    // The explicit length keeps the final zero byte, which would otherwise end the string after
    // three bytes.
    EXPECT_EQ(qor_test::read_file(dir_ / "scph10000.mec"), std::string("\x03\x06\x02\x00", 4));
    {
        LogCapture log;
        NvramSave();
        EXPECT_TRUE(log.has("NVRAM saved to scph10000.nvm.")) << log.text();
    }
    EXPECT_EQ(qor_test::read_file(dir_ / "scph10000.nvm"), std::string(reinterpret_cast<char*>(s_nvram), kNvramSize));
    LogCapture log;
    NvramSave();
    EXPECT_TRUE(log.has("NVRAM has not changed, not writing to disk.")) << log.text();

    // A changed byte reaches the file, and the next load reads the file back.
    const u8 byte = 0x5A;
    NvramWrite(&byte, 0x10, 1);
    NvramSave();
    // Wiped in memory, so the 0x5A found after the load can only have come from the file.
    std::memset(s_nvram, 0, kNvramSize);
    NvramLoad();
    EXPECT_EQ(s_nvram[0x10], 0x5A);
}

TEST_F(CdvdNvram, DefaultsFollowTheLayoutAndRegion) {
    struct Case {
        u32 version, region;
        u32 ilink, defaults;
        const char* params; // at 0x180; empty for a BIOS before 2.00
    };
    const Case cases[] = {
        {0x145, 0, 0x1C0, 0x310, ""},
        {0x146, 1, 0x1E0, 0x2C0, ""},
        {0x220, 0, 0x1E0, 0x2C0, "JJjpnJJ"},
        {0x220, 6, 0x1E0, 0x2C0, "CCschJC"},
    };
    for (const Case& c : cases) {
        BiosVersion = c.version;
        BiosRegion = c.region;
        // Without a file the load has to fill in defaults, so each case sees those of its own
        // version and region and not the ones of the case before.
        std::filesystem::remove(dir_ / "scph10000.nvm");
        NvramLoad();
        const u8 ilink[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};
        EXPECT_EQ(CdvdNvmLayout().ilinkId, c.ilink) << c.version;
        EXPECT_EQ(std::memcmp(s_nvram + c.ilink, ilink, 8), 0) << c.version;
        EXPECT_EQ(s_nvram[c.defaults + 15], c.region == 0 ? 0x30 : c.region == 6 ? 0x4B : 0x41) << c.version;
        // The string built here stops at the first zero byte, so the seven letters must also be
        // followed by a zero at 0x187.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s_nvram + 0x180)), c.params) << c.version;
    }
}

TEST_F(CdvdNvram, AFileWithoutItsDefaultBlockIsReplacedWhole) {
    std::string image(kNvramSize, '\x77');
    // Clears only the 16 bytes of the default block. The rest stays 0x77, so any byte kept from
    // the file would show.
    std::memset(image.data() + 0x2C0, 0, 16);
    qor_test::write_file(dir_ / "scph10000.nvm", image);
    LogCapture log;
    NvramLoad();
    EXPECT_TRUE(log.has("Language or Region Parameters missing, filling in defaults")) << log.text();
    EXPECT_EQ(s_nvram[0x1F0], 0); // the console ID went with the rest
    EXPECT_EQ(s_nvram[0x2C0 + 15], 0x41);
}

TEST_F(CdvdNvram, AccessIsClippedToTheImage) {
    // The pattern repeats every 256 bytes, so offset 1020 (0x3FC) holds 0xFC.
    for (u32 i = 0; i < kNvramSize; i++) s_nvram[i] = u8(i);
    u8 out[8];
    std::memset(out, 0xEE, sizeof out);
    LogCapture log;
    // Only four of the eight bytes lie inside the image. The other four must come back as zero,
    // not keep the 0xEE set above.
    NvramRead(out, 1020, 8);
    const u8 expected[8] = {0xFC, 0xFD, 0xFE, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_TRUE(log.has("CDVD: Out of bounds NVRAM read: offset=1020, bytes=8")) << log.text();
    const u8 in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two bytes fit, at 1022 and 1023; the other six are dropped.
    NvramWrite(in, 1022, 8);
    EXPECT_EQ(s_nvram[1022], 1);
    EXPECT_EQ(s_nvram[1023], 2);
    NvramWrite(in, 4000, 8); // nothing inside the image

    g_cdvdConfig = {0, 0, 5, 4};
    u8 block[16];
    std::memset(block, 0xEE, sizeof block);
    EXPECT_EQ(CdvdConfigRead(block), 0);
    EXPECT_TRUE(std::all_of(block, block + 16, [](u8 b) { return b == 0; }));
    EXPECT_EQ(g_cdvdConfig.configBlockIndex, 4);
    // This read reports 1 and sets 0x80 in the first byte. The write after it still lands at the
    // very start of config0, and only then does the block index stand at 1.
    g_cdvdConfig = {1, 0, 4, 0};
    EXPECT_EQ(CdvdConfigRead(block), 1);
    EXPECT_EQ(block[0], 0x80);
    // A configuration block is 16 bytes.
    const u8 written[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(CdvdConfigWrite(written), 0);
    EXPECT_EQ(std::memcmp(s_nvram + CdvdNvmLayout().config0, written, 16), 0);
    EXPECT_EQ(g_cdvdConfig.configBlockIndex, 1);
}

TEST_F(CdvdNvram, TheClockStepsThroughDaysMonthsAndLeapYears) {
    struct Case {
        CdvdClock from, to;
    };
    // The fields run second, minute, hour, one left at zero, day, month, year, and another zero.
    // 28 February goes to the 29th in year 24 but to 1 March in year 23, and year 99 wraps to 0.
    // The last case carries into the minute alone.
    const Case cases[] = {
        {{59, 59, 23, 0, 28, 2, 24, 0}, {0, 0, 0, 0, 29, 2, 24, 0}},
        {{59, 59, 23, 0, 28, 2, 23, 0}, {0, 0, 0, 0, 1, 3, 23, 0}},
        {{59, 59, 23, 0, 31, 12, 99, 0}, {0, 0, 0, 0, 1, 1, 0, 0}},
        {{59, 59, 23, 0, 30, 4, 10, 0}, {0, 0, 0, 0, 1, 5, 10, 0}},
        {{59, 10, 5, 0, 3, 3, 10, 0}, {0, 11, 5, 0, 3, 3, 10, 0}},
    };
    for (const Case& c : cases) {
        g_cdvdClock = c.from;
        CdvdClockTick();
        // Comparing the whole struct also catches a tick that disturbs a field meant to stay as it
        // was.
        EXPECT_EQ(std::memcmp(&g_cdvdClock, &c.to, sizeof(CdvdClock)), 0)
            << int(c.from.year) << "-" << int(c.from.month) << "-" << int(c.from.day);
    }
}

TEST_F(CdvdNvram, TheClockStartsAtUtcPlusNine) {
    // Loads the defaults first, because the clock's start depends on the settings held in NVRAM.
    NvramLoad();
    EmuConfig.ManuallySetRealTimeClock = true;
    EmuConfig.RtcYear = 24;
    EmuConfig.RtcMonth = 12;
    EmuConfig.RtcDay = 31;
    EmuConfig.RtcHour = 20;
    EmuConfig.RtcMinute = 30;
    EmuConfig.RtcSecond = 5;
    // 20:30:05 on 31 December 24 plus nine hours is 05:30:05 on 1 January 25, so the addition has
    // to carry through day, month and year.
    CdvdClockInit();
    // The OSD block of the defaults names no time zone: the configured time is UTC, nine hours behind.
    const CdvdClock manual = {5, 30, 5, 0, 1, 1, 25, 0};
    EXPECT_EQ(std::memcmp(&g_cdvdClock, &manual, sizeof(CdvdClock)), 0);

    EmuConfig.ManuallySetRealTimeClock = false;
    // While a recording is active the clock starts at a fixed moment, midnight on 4 March of year
    // 20, whatever the host's time is.
    CdvdInputRecordingActive = [] { return true; };
    CdvdClockInit();
    const CdvdClock recording = {0, 0, 0, 0, 4, 3, 20, 0};
    EXPECT_EQ(std::memcmp(&g_cdvdClock, &recording, sizeof(CdvdClock)), 0);
}

} // namespace
