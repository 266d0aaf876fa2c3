// The CDVD drive through the IOP's register routines: N-commands written byte by byte, the IOP's event test
// run until the state a test checks, sectors delivered by DMA channel 3 into IOP RAM, and the S-commands,
// over images that genisoimage makes in the test's own folder.
#include "core/SaveState/SaveState.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDrive.h"
#include "core/cdvd/CdvdNvram.h"
#include "core/cdvd/images/ThreadedFileReader.h"
#include "core/cdvd/ps1/CdromController.h"

#include "common/Config.h"
#include "common/Error.h"
#include "common/ProgressCallback.h"
#include "tests/support/command.h"
#include "tests/core/cdvd/cdvd_drive_script.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace cdvd_test;
using namespace cdvd_drive_script;
using qor_test::TempDir;

// The hook that SetUp installs reads this each time it is called, so a test that wants the slow
// start must clear it before game() resets the machine. SetUp puts it back to true, so one test's
// choice doesn't reach the next.
bool fast_boot = true;

class CdvdDriveTest : public ::testing::Test {
protected:
    // EmuConfig and the hooks outlive a test, so the flags that tests here change are put back
    // first. The hooks stand before the hardware reset and the install. A failed ASSERT in SetUp
    // makes gtest skip the test body.
    void SetUp() override {
        EmuConfig.CdvdDumpBlocks = false;
        EmuConfig.CdvdVerboseReads = false;
        EmuConfig.Speedhacks.fastCDVD = false;
        fast_boot = true;
        CdvdDriveHooks hooks;
        hooks.fast_boot_pending = [] { return fast_boot; };
        hooks.disc_serial = [] { return std::string("SLUS-21234"); };
        CdvdSetDriveHooks(hooks);
        ASSERT_TRUE(iop_test::reset_iop_hw());
        CdvdDriveInstall();
    }
    // The disc is closed while its source type is still set, and the hooks and memory devices are
    // emptied, so the next fixture doesn't start with this drive's state.
    void TearDown() override {
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::NoDisc);
        CdvdSetDriveHooks({});
        iopMemoryDevices = {};
    }
    // The image in the tray and the machine reset over it; the ISO's bytes.
    std::string boot(const std::vector<std::pair<std::string, std::string>>& files, bool dvd = false) {
        const fs::path tree = dir_ / (dvd ? "dvd.tree" : "cd.tree");
        fs::create_directories(tree);
        for (const auto& [path, bytes] : files)
            qor_test::write_file(tree / path, bytes);
        // Apart from the file names, this extra file is all that the dvd flag changes in the tree.
        // ADvdReadWritesTheSectorHeader relies on the result being detected as CdvdPs2Dvd.
        if (dvd) qor_test::write_file(tree / "P2L_0100.02", "x");
        const std::string iso = dir_.file(dvd ? "dvd.iso" : "cd.iso");
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so can't stand
        // in a function that returns a string.
        EXPECT_TRUE(qor_test::make_iso(tree, iso));
        insert(iso);
        return qor_test::read_file(iso);
    }
    // Closes the old disc, points the source at the new image, opens it and then resets. An ASSERT
    // here leaves just this function, so callers go on after a failed open with the failure
    // recorded.
    void insert(const std::string& iso) {
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::Iso);
        CdvdSetSourcePath(CdvdSourceType::Iso, iso);
        Error error;
        ASSERT_TRUE(CdvdOpenDisc(&error)) << error.GetDescription();
        // The reset must follow the open, since it is what settles the drive over the disc: with
        // fast_boot true the tests find it ready at 0x4C, with false at 0x8C and still detecting.
        IopCpuReset();
    }
    std::string game() {
        return boot({{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"},
                     {"ABCD_123.45", qor_test::fixture_bytes(40000, 3)}});
    }
    // Copies the bytes, so the result stays as it was when later transfers overwrite the same RAM.
    // The range from at to at + size must lie inside IOP RAM.
    std::string ram(u32 at, u32 size) {
        return std::string(reinterpret_cast<const char*>(IopRam() + at), size);
    }

    TempDir dir_{"qor-cdvd-drive"};
};

// The whole path of one read: the channel is armed, the command written, and the drive's status
// sampled while events run, so that the order of states can be checked after the data has arrived.
TEST_F(CdvdDriveTest, ACdReadDeliversItsSectorsByDmaAndRaisesTheInterrupt) {
    const std::string iso = game();
    ASSERT_EQ(reg(0x0F), CdvdPs2Cd);
    ASSERT_EQ(reg(0x05), 0x4C);
    // Arming before the command means the drive finds the channel ready;
    // AReadWaitsForTheChannelAndGoesOnWhenItStarts covers the other order.
    arm_dma(2048, 4);
    // Reads four sectors from 16, where an ISO 9660 image keeps its volume descriptors, so the
    // bytes compared are real data even on a small disc. The last two arguments are the speed code
    // and the sector format.
    ncmd(0x06, read_params(16, 4, 0, 0, 0));
    std::vector<u8> statuses{reg(0x0A)};
    // Bit 0 of register 0x08 marks the command's end. The second callback runs along the way and
    // notes a status only when it differs from the last one noted.
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; },
                          [&] {
                              if (reg(0x0A) != statuses.back()) statuses.push_back(reg(0x0A));
                          }));
    EXPECT_EQ(ram(kDest, 4 * 2048), iso.substr(16 * 2048, 4 * 2048));
    EXPECT_TRUE(IopMemRead32(kIStat) & (1u << 2));
    EXPECT_FALSE(IopMemRead32(kChcr3) & (1u << 24)) << "the channel ends with its last block";
    EXPECT_EQ(reg(0x05), 0x4C);
    EXPECT_EQ(reg(0x06), 0) << "no error";
    // The end of the command doesn't prove that the status has settled, so 0x0A is waited for
    // separately.
    ASSERT_TRUE(run_until([] { return reg(0x0A) == 0x0A; }));
    statuses.push_back(reg(0x0A));
    // At least three and not exactly three: the final status is pushed without a comparison, so
    // 0x0A stands twice if the sampler has already seen it.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front(), 0x12);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), 0x06), statuses.end());
    EXPECT_EQ(statuses.back(), 0x0A);
    // The mask is the union of the three states seen: 0x12 | 0x06 | 0x0A = 0x1E.
    EXPECT_EQ(reg(0x0B) & 0x1E, 0x1E) << "every status is kept in the sticky register";
    // The head stands after the last sector read.
    EXPECT_EQ(reg(0x0E), CdvdToBcd(20 % 75));
}

// A raw sector of 2352 bytes has 12 of sync, 4 of header and 8 of sub-header before its data, so
// data starts at 24. In the table, skip plus the data's place in the block comes to 24 for each
// format: 24 + 0, 24 + 0 and 12 + 12.
TEST_F(CdvdDriveTest, TheReadFormatsDeliverTheirBlockSizes) {
    const std::string iso = game();
    struct Case {
        u8 format;
        u32 block;
        u32 skip; // bytes of the raw sector before the format's window
    };
    const std::string raw = relayout(iso, 2352, 0);
    for (const Case& c : {Case{0, 2048, 24}, Case{1, 2328, 24}, Case{2, 2340, 12}}) {
        // Clears the interrupt bits left by the previous format. With bit 0 still set, the wait
        // below would return at once and the RAM would be compared before the new read had run.
        put(0x08, 0xFF);
        arm_dma(c.block, 2);
        ncmd(0x06, read_params(20, 2, 0, 0, c.format));
        ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; })) << int(c.format);
        for (u32 s = 0; s < 2; s++) {
            // For format 2 and the first sector the window starts at 20 * 2352 + 12 = 47052 and
            // runs for 2340 bytes.
            const std::string want = raw.substr((20 + s) * 2352 + c.skip, c.block);
            const std::string got = ram(kDest + s * c.block, c.block);
            // The synthesised header and sub-header of an image without them; the data must match.
            const u32 data_at = c.block == 2048 ? 0 : c.block == 2328 ? 0 : 12;
            EXPECT_EQ(got.substr(data_at, 2048), want.substr(data_at, 2048))
                << int(c.format) << " sector " << s;
        }
    }
}

TEST_F(CdvdDriveTest, ADvdReadWritesTheSectorHeader) {
    const std::string iso = boot({{"DATA.BIN", qor_test::fixture_bytes(8000, 5)}}, true);
    ASSERT_EQ(reg(0x0F), CdvdPs2Dvd);
    // A DVD block is 2064 bytes: 12 before the data, 2048 of data and 4 after it. The second
    // sector therefore lands at kDest + 2064.
    arm_dma(2064, 2);
    ncmd(0x08, read_params(17, 2, 0, 0, 0));
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
    for (u32 s = 0; s < 2; s++) {
        const u32 at = kDest + s * 2064;
        // The header holds the sector number plus 0x30000, high byte first. Sector 17 gives
        // 0x30011, so the block begins 20 03 00 11.
        const u32 number = 17 + s + 0x30000;
        EXPECT_EQ(IopRam()[at], 0x20);
        EXPECT_EQ(IopRam()[at + 1], u8(number >> 16));
        EXPECT_EQ(IopRam()[at + 2], u8(number >> 8));
        EXPECT_EQ(IopRam()[at + 3], u8(number));
        EXPECT_EQ(ram(at + 12, 2048), iso.substr((17 + s) * 2048, 2048));
        EXPECT_EQ(ram(at + 2060, 4), std::string(4, '\0'));
    }
    // A CD read on this disc at CD-only speeds is a bad parameter; a DVD read of a CD the wrong kind.
    put(0x08, 0xFF);
    ncmd(0x06, read_params(17, 1, 0, 4, 0));
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
    EXPECT_EQ(reg(0x06), 0x22);
}

TEST_F(CdvdDriveTest, CommandsFailWithTheDrivesErrors) {
    game();
    // maxSector is the first sector that a read refuses: asking for max itself fails, while max -
    // 1 is still delivered in AReadRunningPastTheDiscEndsWithItsError.
    const u32 max = cdvd.maxSector;
    struct Case {
        const char* what;
        // Left empty by the cases that fail on their command or parameters alone; the others use
        // it to put the drive into the state to be refused.
        std::function<void()> prepare;
        u8 command;
        std::vector<u8> params;
        u8 error;
    };
    const Case cases[] = {
        {"read past the end", {}, 0x06, read_params(max, 1, 0, 0, 0), 0x30},
        {"no sectors", {}, 0x06, read_params(16, 0, 0, 0, 0), 0x21},
        {"bad format", {}, 0x06, read_params(16, 1, 0, 0, 3), 0x22},
        {"bad speed", {}, 0x06, read_params(16, 1, 0, 6, 0), 0x22},
        {"dvd read of a cd", {}, 0x08, read_params(16, 1, 0, 0, 0), 0x14},
        {"short parameters", {}, 0x06, {1, 2, 3}, 0x22},
        {"invalid command", {}, 0x10, {}, 0x10},
        {"tray open", [] { cdvd.status = 0x01; }, 0x06, read_params(16, 1, 0, 0, 0), 0x11},
        {"no disc", [] { cdvd.discType = CdvdNoDisc; }, 0x06, read_params(16, 1, 0, 0, 0), 0x12},
        {"not ready", [] { cdvd.driveState = 0x8C; }, 0x05, {0, 0, 0, 0}, 0x13},
    };
    for (const Case& c : cases) {
        // The reset comes before prepare, which it would undo otherwise, and it also clears what
        // the last case set. If the open tray of one case remained, the next would answer 0x11 in
        // place of 0x12.
        IopCpuReset();
        if (c.prepare) c.prepare();
        // No case arms DMA channel 3: these commands are refused before a sector has to be
        // delivered, yet they still end by raising bit 0 of register 0x08.
        ncmd(c.command, c.params);
        ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; })) << c.what;
        EXPECT_EQ(reg(0x06), c.error) << c.what;
        EXPECT_EQ(reg(0x06), 0) << c.what << ": reading the error clears it";
    }
    // Command 0 is accepted with the tray open.
    IopCpuReset();
    cdvd.status = 0x01;
    // There is no run_until here: command 0 must have finished by the time ncmd returns, without
    // an event having to run.
    ncmd(0x00, {});
    EXPECT_EQ(reg(0x08) & 1, 1);
    EXPECT_EQ(reg(0x06), 0);
}

// The start is valid but the run isn't: of sectors max - 1, max and max + 1 the first is delivered
// and the second stops the read. The error is then 0x32, where a start already past the end gives
// 0x30.
TEST_F(CdvdDriveTest, AReadRunningPastTheDiscEndsWithItsError) {
    const std::string iso = game();
    const u32 max = cdvd.maxSector;
    // Must exist before the command runs, since the message is written during the read.
    LogCapture log;
    arm_dma(2048, 3);
    ncmd(0x06, read_params(max - 1, 3, 0, 0, 0));
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
    EXPECT_EQ(reg(0x06), 0x32);
    // 0x4D is the ready value 0x4C with its lowest bit set, which is how a command that ended in
    // an error shows in this register.
    EXPECT_EQ(reg(0x05), 0x4D);
    EXPECT_EQ(ram(kDest, 2048), iso.substr(size_t(max - 1) * 2048, 2048));
    EXPECT_TRUE(
        log.has("Read past end of disc Sector " + std::to_string(max) + " Max Sector " + std::to_string(max)))
        << log.text();
}

TEST_F(CdvdDriveTest, AReadWaitsForTheChannelAndGoesOnWhenItStarts) {
    const std::string iso = game();
    // The channel is left unarmed on purpose. The drive gets as far as having the sector, sets
    // waitingForDma and holds back the interrupt; arming the channel is then enough, with no
    // second command.
    ncmd(0x06, read_params(18, 1, 0, 0, 0));
    ASSERT_TRUE(run_until([] { return cdvd.waitingForDma != 0; }));
    EXPECT_EQ(reg(0x08) & 1, 0);
    arm_dma(2048, 1);
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
    EXPECT_EQ(ram(kDest, 2048), iso.substr(18 * 2048, 2048));
}

// Sectors go into memory straight from where each kind of image holds them (a run, a CHD hunk, a
// precache), or through the drive's buffer when the channel is not yet armed or a block dump is written.
TEST_F(CdvdDriveTest, EveryKindOfImageDeliversTheSameSectors) {
    // 300000 bytes fill 147 sectors, enough to cover sectors 40 to 80 and leave some beyond them
    // for the read-ahead that the test waits for.
    const std::string iso = boot({{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"},
                                  {"ABCD_123.45", qor_test::fixture_bytes(300000, 7)}});
    const fs::path cue = dir_ / "cd.cue";
    // The raw layout has to agree with the cue sheet's MODE2/2352 track, as chdman takes the
    // sector size from the sheet. This step needs chdman on the machine that runs the tests.
    qor_test::write_file(dir_ / "cd.bin", relayout(iso, 2352, 0));
    qor_test::write_file(cue, "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(qor_test::run("chdman createcd -f -i " + qor_test::quoted(cue) + " -o " +
                              qor_test::quoted(dir_ / "cd.chd")));
    ASSERT_TRUE(qor_test::make_dvd_chd(dir_.file("cd.iso"), dir_ / "dvd.chd"));
    struct Case {
        const char* name;
        std::string path;
        bool precache;
        bool dump;
    };
    const Case cases[] = {{"flat", dir_.file("cd.iso"), false, false},
                          {"precached", dir_.file("cd.iso"), true, false},
                          {"dvd chd", dir_.file("dvd.chd"), false, false},
                          {"cd chd", dir_.file("cd.chd"), false, false},
                          {"cd chd dumped", dir_.file("cd.chd"), false, true}};
    // The main read takes sectors 40 to 79 and the follow-up read takes 80, which is why the loops
    // over the sectors run up to and including first + count.
    const u32 first = 40, count = 40;
    // Every sector read holds data, so a stale buffer shows.
    for (u32 lsn = first; lsn <= first + count; lsn++)
        ASSERT_NE(iso.substr(lsn * 2048, 2048), std::string(2048, '\0')) << lsn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case, so the dump found later can only be the one this case
        // wrote.
        const fs::path dumps = dir_ / (std::string("dumps ") + c.name);
        // The dump settings are in place before insert opens the disc, and are switched off again
        // after it is closed.
        EmuConfig.CdvdDumpBlocks = c.dump;
        if (c.dump) {
            fs::create_directories(dumps);
            EmuConfig.BlockDumpSaveDirectory = dumps.string();
        }
        insert(c.path);
        if (c.precache) {
            Error error;
            // Too little free memory skips the precached case and doesn't fail it. Leaving the
            // loop body early is harmless here, because the next insert closes the disc first.
            if (!ThreadedFileReader::CheckMemoryForPrecache(iso.size(), nullptr)) continue;
            ASSERT_TRUE(CdvdIsoFile().Precache(NullProgressCallbacks::Instance(), &error)) << error.GetDescription();
        }
        // Fills the target with 0xEE, so a sector that was not delivered can't pass on bytes left
        // by the case before, which read the same sectors.
        std::memset(IopRam() + kDest, 0xEE, count * 2048);
        arm_dma(2048, count);
        ncmd(0x06, read_params(first, count, 0, 0, 0));
        ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
        EXPECT_EQ(ram(kDest, count * 2048), iso.substr(first * 2048, count * 2048));
        // The next sector asked, with sectors read ahead, before the channel starts: it waits in the
        // drive's buffer.
        ASSERT_TRUE(run_until([] { return cdvd.sectorsBuffered >= 2; }));
        put(0x08, 0xFF);
        ncmd(0x06, read_params(first + count, 1, 0, 0, 0));
        // The channel has stopped with the previous read's last block, so this command finds it
        // idle and the sector has to stay in the drive's buffer until arm_dma is called again.
        ASSERT_TRUE(run_until([] { return cdvd.waitingForDma != 0; }));
        std::memset(IopRam() + kDest, 0xEE, 2048);
        arm_dma(2048, 1);
        ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
        EXPECT_EQ(ram(kDest, 2048), iso.substr((first + count) * 2048, 2048));
        // The disc is closed before the folder is listed and the dump is opened as an image
        // itself.
        CdvdCloseDisc();
        EmuConfig.CdvdDumpBlocks = false;
        if (!c.dump) continue;
        std::vector<fs::path> written;
        for (const auto& entry : fs::directory_iterator(dumps)) written.push_back(entry.path());
        ASSERT_EQ(written.size(), 1u);
        InputIsoFile dump;
        Error error;
        ASSERT_TRUE(dump.Open(written[0].string(), &error)) << error.GetDescription();
        u8 sector[2448];
        // Checks 41 sectors, so the dump must also hold sector 80, which went through the drive's
        // buffer, and not just the 40 of the long read.
        for (u32 lsn = first; lsn <= first + count; lsn++) {
            dump.StartRead(lsn);
            ASSERT_EQ(dump.FinishRead(sector, CDVD_MODE_2048), 0) << lsn;
            ASSERT_EQ(std::memcmp(sector, iso.data() + size_t(lsn) * 2048, 2048), 0) << lsn;
        }
    }
}

// Sets the drive's fields by hand and asks for the delay alone, without running a read. The pairs
// of sectors sit on the edges of the model: on a CD a distance of 5370 - 1000 = 4370 still costs
// 0x10E000 cycles, and one sector more costs 0x384000.
TEST_F(CdvdDriveTest, TheSeekModelChargesItsBoundaries) {
    game();
    const s32 clock = s32(iopClockHz);
    struct Case {
        const char* what;
        bool dvd, spinning;
        u32 from, to;
        u8 buffered;
        // A nonzero value must match exactly. With 0 the delay has to reach at_least and stay
        // under below, as for 7 sectors, where it is positive but less than the 0x10E000 charged
        // for 8.
        s32 expect; // 0: only the bounds below
        s32 at_least, below;
    };
    const Case cases[] = {
        {"cd 8 sectors", false, true, 1000, 1008, 0, 0x10E000, 0, 0},
        {"cd 4370 sectors", false, true, 1000, 5370, 0, 0x10E000, 0, 0},
        {"cd 4371 sectors", false, true, 1000, 5371, 0, 0x384000, 0, 0},
        {"dvd 16 sectors", true, true, 1000, 1016, 0, 0x10E000, 0, 0},
        {"dvd 14764 sectors", true, true, 1000, 15764, 0, 0x384000, 0, 0},
        {"cd 7 sectors", false, true, 1000, 1007, 0, 0, 1, 0x10E000},
        {"dvd 15 sectors", true, true, 1000, 1015, 0, 0, 1, 0x10E000},
        {"spin-up", false, false, 1000, 1001, 0, 0, clock / 3, clock},
        {"buffered sector", false, true, 1000, 1000, 16, 2048 / 4 * 12, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset drive, and the fields come after it. The CD image stays in
        // the tray throughout; the DVD cases just override the disc type, block size and speed.
        IopCpuReset();
        cdvd.discType = c.dvd ? CdvdPs2Dvd : CdvdPs2Cd;
        cdvd.blockSize = c.dvd ? 2064 : 2048;
        cdvd.spinning = c.spinning;
        cdvd.sector = c.from;
        cdvd.sectorsBuffered = c.buffered;
        cdvd.speed = c.dvd ? 4 : 24;
        // The distance is taken from cdvd.sector, set above, to the target given here. For the
        // buffered sector the two are equal and the cost is per word: 2048 / 4 * 12 = 6144 cycles.
        const s32 d = CdvdBeginSeek(c.to, c.dvd, false);
        if (c.expect) {
            EXPECT_EQ(d, c.expect) << c.what;
        } else {
            EXPECT_TRUE(d >= c.at_least && d < c.below) << c.what << ": " << d;
        }
    }
    // Half a revolution of a CLV disc at its inner edge, at the CD's speed limit.
    IopCpuReset();
    cdvd.spindleControl = 5;
    cdvd.speed = 24;
    // About 7167 turns a minute, or 119.4 a second, so 1000 / 119.4 is some 8.37 ms, which is then
    // multiplied by the clock cycles in a millisecond. The result is compared exactly after
    // truncation, so the float steps must keep their order and type.
    const float rpm = 10.3f * 497.0f * 1.4f;
    EXPECT_EQ(CdvdRevolutionTime(false), s32((1000.0f / (rpm / 60.0f)) * (float(iopClockHz) / 1000.0f)));
}

// Halving is an integer division with a floor of 1: 3 becomes 1, and 1 stays 1 where plain
// division would give 0. The delay of 3686399 is still halved, while 4000000 passes through
// unchanged.
TEST_F(CdvdDriveTest, FastCdvdHalvesOnlyTheDelaysInItsRange) {
    game();
    EmuConfig.Speedhacks.fastCDVD = true;
    for (auto [asked, got] :
         {std::pair{1, 1}, {2, 1}, {3, 1}, {1000, 500}, {3686399, 1843199}, {4000000, 4000000}}) {
        // The delay is read from the scheduled event itself, so no event has to run.
        CdvdScheduleRead(asked);
        EXPECT_EQ(iopRegs.eventDelta[IopEventCdvdRead], got) << asked;
    }
}

TEST_F(CdvdDriveTest, TheRegistersAnswerAsTheDriveDoes) {
    game();
    cdvd.sector = 0;
    // The seconds register counts from two seconds on, in BCD: sector 0 gives 02. Sector 4499 is
    // second 59 of minute 0, and 59 + 2 gives 61 with no carry into the minute, which stays 00.
    EXPECT_EQ(reg(0x0D), 0x02);
    cdvd.sector = 4499;
    EXPECT_EQ(reg(0x0D), 0x61);
    EXPECT_EQ(reg(0x0C), 0x00);
    // Built as minute 12, second 3, frame 7, at 4500 sectors to a minute and 75 to a second.
    cdvd.sector = 4500 * 12 + 75 * 3 + 7;
    EXPECT_EQ(reg(0x0C), 0x12);
    EXPECT_EQ(reg(0x0E), 0x07);
    EXPECT_EQ(reg(0x07), 0);
    EXPECT_EQ(reg(0x3F), 0xFF);
    // Seventeen parameters keep the last one, counted as one.
    for (int i = 0; i < 17; i++)
        put(0x05, u8(i));
    // Sixteen parameters fit. The seventeenth, whose value is 16, starts the list again, so it is
    // found at index 0 with a count of 1.
    EXPECT_EQ(cdvd.nParamCount, 1);
    EXPECT_EQ(cdvd.nParams[0], 16);
    // A break while the drive is ready is ignored; a busy drive takes it and the action ends in an abort.
    put(0x07, 1);
    EXPECT_FALSE(cdvd.abortRequested);
    // Takes back the parameter left by the loop above, which would otherwise be counted together
    // with the four of the next command.
    cdvd.nParamCount = cdvd.nParamPos = 0;
    put(0x08, 0xFF);
    ncmd(0x05, {0x00, 0x10, 0, 0});
    // Bit 0x80 shows that the drive is busy, which the break needs: the same write was ignored a
    // few lines up while the drive was ready.
    EXPECT_EQ(reg(0x05) & 0x80, 0x80);
    put(0x07, 1);
    ASSERT_TRUE(run_until([] { return (reg(0x08) & 1) != 0; }));
    EXPECT_EQ(reg(0x06), 0x01);
    EXPECT_EQ(reg(0x05), 0x4D);
    // The spindle register: a CD at speed code 5 answers 4.
    cdvd.spinning = true;
    cdvd.spindleControl = 0;
    EXPECT_EQ(reg(0x13), 4);
}

TEST_F(CdvdDriveTest, TheTrayClosesDetectsSeeksAndSpinsUp) {
    fast_boot = false;
    game();
    EXPECT_EQ(reg(0x05), 0x8C);
    EXPECT_EQ(reg(0x0A), 0x00);
    EXPECT_EQ(reg(0x0F), CdvdDetecting);
    std::vector<u8> statuses{reg(0x0A)};
    int fields = 0;
    // CdvdVsync alone moves the tray along here; no IOP events are run. The limit of 600 fields
    // stops a drive that doesn't become ready from hanging the test, and the check after the loop
    // then fails.
    while (reg(0x05) != 0x4C && fields < 60 * 10) {
        CdvdVsync();
        fields++;
        if (reg(0x0A) != statuses.back()) statuses.push_back(reg(0x0A));
        if (cdvd.trayTimer.trayState == 2) {
            EXPECT_EQ(reg(0x0F), CdvdDetectingCd);
        }
    }
    EXPECT_EQ(reg(0x05), 0x4C);
    EXPECT_EQ(statuses, (std::vector<u8>{0x00, 0x12, 0x0A}));
    EXPECT_EQ(reg(0x0F), CdvdPs2Cd);
    // The S-command opens the tray: the media-removed interrupt, then a second open answers 0x80.
    EXPECT_EQ(scmd(0x06, {0}), std::vector<u8>{0});
    EXPECT_EQ(reg(0x0A), 0x01);
    EXPECT_EQ(reg(0x08) & 0x08, 0x08);
    EXPECT_EQ(scmd(0x06, {0}), std::vector<u8>{0x80});
    EXPECT_EQ(scmd(0x06, {1}), std::vector<u8>{0});
}

// What the memory cards' step saw of the drive each time it ran: the field, the tray's count and the clock.
struct CardStep {
    int field;
    s32 trayBefore, trayAt;
    u8 secondBefore, secondAt;
    bool operator==(const CardStep&) const = default;
};
// These two stand outside the test because the hook has no captures. The loop fills field_state
// before a field, and the hook copies it and adds what it sees during that field.
std::vector<CardStep> card_steps;
CardStep field_state;

TEST_F(CdvdDriveTest, TheMemoryCardsStepOncePerSecondBetweenTheTrayAndTheClock) {
    fast_boot = false;
    // Starts from the hooks already installed, so the fast_boot and serial hooks from SetUp stay
    // in force when the set is replaced.
    CdvdDriveHooks hooks = CdvdDriveNeighbours();
    // With 50 fields to a second, the 150 fields run below must give three steps, at fields 50,
    // 100 and 150.
    hooks.video_frequency = [] { return 50.0; };
    hooks.memcard_second = [] {
        CardStep step = field_state;
        step.trayAt = cdvd.trayTimer.secondsLeft;
        step.secondAt = g_cdvdClock.second;
        card_steps.push_back(step);
    };
    CdvdSetDriveHooks(hooks);
    card_steps.clear();
    game();
    for (int field = 1; field <= 50 * 3; field++) {
        // Taken just before CdvdVsync, so a difference between a before and an at value can only
        // come from work done inside that one call ahead of the cards' step.
        field_state = {field, cdvd.trayTimer.secondsLeft, 0, g_cdvdClock.second, 0};
        CdvdVsync();
    }
    ASSERT_EQ(card_steps.size(), 3u);
    for (size_t i = 0; i < card_steps.size(); i++) {
        const CardStep& step = card_steps[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(step.field, 50 * static_cast<int>(i + 1));
        // The tray has taken its second already, the clock not yet.
        EXPECT_NE(step.trayAt, step.trayBefore);
        EXPECT_EQ(step.secondAt, step.secondBefore);
    }
    EXPECT_NE(g_cdvdClock.second, card_steps.back().secondAt) << "the clock steps after the cards";
}

TEST_F(CdvdDriveTest, SCommandsAnswerTheirResults) {
    game();
    // The fields stand in the order in which command 0x08 answers them, after a leading 0, and are
    // turned into BCD: 5 is answered as 0x05 and 30 as 0x30.
    g_cdvdClock = {5, 30, 20, 0, 31, 12, 24, 0};
    EXPECT_EQ(scmd(0x08, {}), (std::vector<u8>{0, 0x05, 0x30, 0x20, 0, 0x31, 0x12, 0x24}));
    // The clock's values are the seven bytes before the write position, however many were written.
    scmd(0x09, {0xAA, 0xBB, 0x59, 0x58, 0x23, 0, 0x29, 0x82, 0x28});
    // Of the nine bytes written the first two are dropped. The sixth of the seven that remain
    // loses its top bit on the way: 0x82 comes back as 0x02.
    EXPECT_EQ(scmd(0x08, {}), (std::vector<u8>{0, 0x59, 0x58, 0x23, 0, 0x29, 0x02, 0x28}));
    // Missing parameters count as 0.
    scmd(0x09, {0x12, 0x15});
    EXPECT_EQ(scmd(0x08, {}), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0x12, 0x15}));

    // The address counts 16-bit words, high byte first: 0x01FF is word 511, at bytes 1022 and
    // 1023. The data's high byte 0xAB is stored at the higher address, and 0x0200 is the first
    // address refused.
    EXPECT_EQ(scmd(0x0B, {0x01, 0xFF, 0xAB, 0xCD}), std::vector<u8>{0});
    EXPECT_EQ(scmd(0x0A, {0x01, 0xFF}), (std::vector<u8>{0, 0xAB, 0xCD}));
    EXPECT_EQ(s_nvram[1022], 0xCD);
    EXPECT_EQ(s_nvram[1023], 0xAB);
    EXPECT_EQ(scmd(0x0A, {0x02, 0x00}), std::vector<u8>{0xFF});
    EXPECT_EQ(scmd(0x0B, {0x02, 0x00, 1, 2}), std::vector<u8>{0xFF});

    struct Case {
        u8 command;
        std::vector<u8> params, answer;
    };
    const Case cases[] = {
        {0x15, {}, {5}},
        {0x1A, {}, {1}},
        {0x1E, {}, {0, 0x14, 0, 0, 0}},
        {0x20, {}, {0, 1, 0}},
        {0x22, {}, std::vector<u8>(10, 0)},
        {0x03, {0xEF}, {0, 0x0F, 5}},
        {0x03, {0xFD}, {0, 4, 0x12, 0x10, 1, 0x30}},
        {0x03, {0x77}, {0x81}},
        {0x03, {0x00}, {u8(mecVersion), u8(mecVersion >> 8), u8(mecVersion >> 16), u8(mecVersion >> 24)}},
        {0x27, {}, {0, 'S', 'L', 'U', 'S', '-', '2', '1', '2', '4', 0, 0, 0}},
        {0x99, {}, {0x80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scmd(c.command, c.params), c.answer) << std::hex << int(c.command);

    // Past the last byte the result register gives 0 and the status keeps its done bit.
    scmd(0x15, {});
    // scmd has already taken the one byte that command 0x15 answers, so this read is the first
    // past the end.
    EXPECT_EQ(reg(0x18), 0);
    EXPECT_EQ(reg(0x17) & 0x40, 0x40);
    // Power off sets up no result.
    put(0x16, 0x0F);
    EXPECT_EQ(reg(0x17) & 0x40, 0x40);
    EXPECT_EQ(reg(0x16), 0x0F);
}

// Runs the second half of a read twice, once straight on and once from a saved state, and compares
// both the RAM and the clock cycle at which each sector moved on.
TEST_F(CdvdDriveTest, ASavedReadGoesOnAsTheUninterruptedOne) {
    game();
    // The root counters are not part of what is saved here: only the drive's events run.
    iopNeighbours.counters_next_start = nullptr;
    iopNeighbours.counters_next_delta = nullptr;
    arm_dma(2048, 8);
    ncmd(0x06, read_params(16, 8, 0, 0, 0));
    // Stops with two of the eight sectors done. The steps left take the sector from 18 to 24,
    // which is the count of six checked at the end.
    ASSERT_TRUE(run_until([] { return cdvd.sector >= 18; }));

    std::vector<u8> saved;
    memSavingState save(saved);
    ASSERT_TRUE(CdvdFreeze(save));
    // CdvdFreeze covers the drive, so the IOP's registers, its hardware area and the first 128 KiB
    // of RAM are kept by hand.
    const IopRegisters regs = iopRegs;
    std::vector<u8> hw(iopHw, iopHw + sizeof iopHw);
    const std::string before = ram(0, 0x20000);

    struct Step {
        u64 cycle;
        u32 sector;
        bool operator==(const Step&) const = default;
    };
    auto record = [](std::vector<Step>& steps) {
        u32 last = cdvd.sector;
        return run_until([] { return (reg(0x08) & 1) != 0; },
                         [&] {
                             // The assignment inside the braces records the new sector and updates
                             // last at once, so a sector gives one step however often the callback
                             // runs.
                             if (cdvd.sector != last) steps.push_back({iopRegs.cycle, last = cdvd.sector});
                         });
    };
    std::vector<Step> straight;
    ASSERT_TRUE(record(straight));
    const std::string straight_ram = ram(0, 0x20000);

    // Wipes the drive, so the resumed run can depend only on what the load brings back. The copies
    // are restored after it, overwriting what the reset may have changed, and the old RAM removes
    // the sectors that the first run delivered.
    CdvdDriveReset();
    std::memcpy(IopRam(), before.data(), before.size());
    std::memcpy(iopHw, hw.data(), hw.size());
    iopRegs = regs;
    memLoadingState load(saved);
    ASSERT_TRUE(CdvdFreeze(load));
    std::vector<Step> resumed;
    ASSERT_TRUE(record(resumed));
    EXPECT_EQ(resumed, straight);
    EXPECT_EQ(ram(0, 0x20000), straight_ram);
    ASSERT_EQ(straight.size(), 6u);
}

// Leaves out the terminating zero, which the controller's text answers don't carry.
std::vector<u8> text(const char* s) {
    return std::vector<u8>(s, s + std::strlen(s));
}

// Adds nothing to the fixture; it gives the CD-ROM controller's tests a suite name of their own.
class CdromTest : public CdvdDriveTest {};

TEST_F(CdromTest, CommandsAnswerWithTheirResponses) {
    game();
    cd_command(0x19, {0x22});
    EXPECT_EQ(cd_response(), std::pair(u8(3), text("for Euro")));
    cd_command(0x19, {0x20});
    EXPECT_EQ(cd_response(), std::pair(u8(3), std::vector<u8>{0x98, 0x06, 0x10, 0xC3}));
    cd_command(0x19, {0x23});
    EXPECT_EQ(cd_response(), std::pair(u8(3), text("CXD2940Q")));
    // An unknown test leaves the last result and acknowledges.
    cd_command(0x19, {0x21});
    EXPECT_EQ(cd_response().first, 3);
    // Compared with the text of the 0x23 test before it, which shows that the unknown test wrote
    // nothing over the results.
    EXPECT_EQ(std::memcmp(cdrom.results, "CXD2940Q", 8), 0);
    // The image's one track, then its start at 00:02:00.
    cd_command(0x13, {});
    EXPECT_EQ(cd_response(), std::pair(u8(3), std::vector<u8>{0x02, 0x01, 0x01}));
    cd_command(0x14, {0x01});
    EXPECT_EQ(cd_response(), std::pair(u8(3), std::vector<u8>{0x02, 0x00, 0x02, 0x00}));
    // A second response follows the acknowledgement of the first.
    cd_command(0x1A, {});
    EXPECT_EQ(cd_response().first, 3);
    const auto id = cd_response();
    EXPECT_EQ(id.first, 2);
    ASSERT_EQ(id.second.size(), 8u);
    EXPECT_EQ(id.second[1], 0x80);
    // A response waits while an earlier one (here a sector's) is not acknowledged.
    cd_command(0x0B, {});
    // Set by hand before any event runs, so the response to 0x0B finds an interrupt outstanding
    // and is put off.
    cdrom.interruptType = 1;
    for (int i = 0; i < 3; i++) {
        // A new start time of the controller's event shows that it has fired and been scheduled
        // again, 0x800 cycles on. Three rounds show that the wait repeats.
        const u64 start = iopRegs.eventStart[IopEventCdrom];
        ASSERT_TRUE(run_until([&] { return iopRegs.eventStart[IopEventCdrom] != start; }));
        EXPECT_EQ(iopRegs.eventDelta[IopEventCdrom], 0x800);
        EXPECT_EQ(cdrom.pendingIrq, 0x0B) << "still waiting";
    }
    cd_put(3, 1, 7);
    EXPECT_EQ(cd_response().first, 3);
    // Nine parameters keep the first eight.
    cd_command(0x19, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(cdrom.paramCount, 8);
    EXPECT_EQ(cdrom.params[7], 8);
}

TEST_F(CdromTest, AReadDeliversSectorsThroughTheDataRegisterAndDma) {
    const std::string iso = game();
    const std::string raw = relayout(iso, 2352, 0);
    // The position is BCD and includes the two-second lead: 2 * 75 + 16 - 150 = 16.
    cd_command(0x02, {0x00, 0x02, 0x16}); // 00:02:16, sector 16
    EXPECT_EQ(cd_response().first, 3);
    cd_command(0x15, {});
    EXPECT_EQ(cd_response().first, 3);
    EXPECT_EQ(cd_response().first, 2);
    cd_command(0x06, {});
    EXPECT_EQ(cd_response().first, 3);
    // The first sector through the data register, from its data on.
    ASSERT_TRUE(run_until([] { return cd_get(3, 1) == (0xE0 | 1); }));
    EXPECT_TRUE(IopMemRead32(kIStat) & (1u << 2));
    // Asks for the sector's data, which sets the buffer up for reading through register 2. It is
    // done again for the next sector before the DMA.
    cd_put(3, 0, 0x80);
    std::string data;
    for (int i = 0; i < 2048; i++)
        data.push_back(char(cd_get(2, 0)));
    EXPECT_EQ(data, iso.substr(16 * 2048, 2048));
    // The controller's buffer starts after the 12 sync bytes, so its first four bytes equal those
    // of the raw sector at 16 * 2352 + 12 = 37644.
    EXPECT_EQ(std::memcmp(cdrom.sectorBuffer, raw.data() + 16 * 2352 + 12, 4), 0) << "the header";
    cd_put(3, 1, 7);
    // The next one by DMA: more than the sector asked for gives zeros past its end, and nothing more moves.
    ASSERT_TRUE(run_until([] { return cd_get(3, 1) == (0xE0 | 1); }));
    cd_put(3, 0, 0x80);
    std::memset(IopRam() + kDest, 0xEE, 4096);
    IopMemWrite32(kDpcr, IopMemRead32(kDpcr) | 0x8000);
    IopMemWrite32(kMadr3, kDest);
    // One block of 1024 words, 4096 bytes, which is more than a sector holds. The 0xEE fill
    // beforehand makes the zeros past the end visible as writes.
    IopMemWrite32(kBcr3, (1u << 16) | (4096 / 4));
    IopMemWrite32(kChcr3, 0x11000000);
    // Checked straight after the write to the channel's control register, with no events run: the
    // whole transfer takes place within that write.
    EXPECT_EQ(ram(kDest, 2048), iso.substr(17 * 2048, 2048));
    EXPECT_EQ(ram(kDest + 2340, 4096 - 2340), std::string(4096 - 2340, '\0'));
    EXPECT_EQ(cdrom.transferPointer, kCdromSectorSize);
    EXPECT_FALSE(IopMemRead32(kChcr3) & (1u << 24));
    EXPECT_EQ(cd_get(2, 0), 0) << "the data register stops at the buffer's end";
    EXPECT_EQ(cdrom.transferPointer, kCdromSectorSize);
    // Pause ends the read.
    cd_put(3, 1, 7);
    // The sector's interrupt is acknowledged just before, since the response to this command would
    // otherwise be held back.
    cd_command(0x09, {});
    EXPECT_EQ(cd_response().first, 3);
    EXPECT_EQ(cdrom.readingMode, 0u);
}

TEST_F(CdromTest, TheControllerRecordSurvivesASavestate) {
    game();
    cd_command(0x19, {0x22});
    // Waits until a response is raised but doesn't take it, so the saved record holds an
    // outstanding interrupt and not just idle values.
    ASSERT_TRUE(run_until([] { return cd_get(3, 1) != 0; }));
    cdrom.transferPointer = 100;
    std::vector<u8> saved;
    memSavingState save(saved);
    ASSERT_TRUE(CdromFreeze(save));
    const CdromController kept = cdrom;
    CdromReset();
    memLoadingState load(saved);
    ASSERT_TRUE(CdromFreeze(load));
    // Compares the record byte for byte, so a field that the freeze leaves out shows up unless its
    // value equals the one after a reset.
    EXPECT_EQ(std::memcmp(&cdrom, &kept, sizeof cdrom), 0);
    // A stored offset past the buffer is brought back to its end.
    cdrom.transferPointer = 0x7FFFFFFF;
    std::vector<u8> hostile;
    memSavingState bad(hostile);
    ASSERT_TRUE(CdromFreeze(bad));
    memLoadingState reload(hostile);
    ASSERT_TRUE(CdromFreeze(reload));
    EXPECT_EQ(cdrom.transferPointer, kCdromSectorSize);
}

} // namespace
