// The CD module through the emulator's import dispatch: reads from a configured image of any container or
// from the folder's volume, file searches of the volume that is read, status codes and completions.
#include "iop/emulator/iop_emulator_impl.h"

#include "tests/iop/cdvd/cd_test_host.h"
#include "tests/setup/disc_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiro::iop::testing {
namespace {

namespace fs = std::filesystem;
using qor_test::quoted;
using qor_test::run;
using qor_test::write_file;

// The guest areas do not overlap: the file record has 256 bytes before the path, and the buffer
// runs from 0x110000 to the end of the 2 MB IOP RAM, which is room for 480 sectors.
constexpr uint32_t kRecord = 0x100000, kPath = 0x100100, kBuffer = 0x110000;

std::string pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + seed) >> 3);
    return bytes;
}

// The tests set folder and image after the emulator is created and expect it to notice, so it
// works on this very host object. The host is declared first and therefore outlives the emulator.
struct CdFixture : ::testing::Test {
    qor_test::TempDir dir{"qor-cdvd"};
    DiscTestHost host;
    std::unique_ptr<detail::IopEmulator> emulator = detail::IopEmulator::create(host);
    detail::IopEmulator::Impl& impl() { return emulator->impl(); }
    IopMemory& memory() { return emulator->memory(); }

    void SetUp() override {
        fs::create_directories(dir / "folder");
        host.folder = dir / "folder";
    }
    // One cdvdman import through the dispatch, as an IRX's stub makes it; -1 when not handled.
    int64_t call(uint16_t number, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t gp = 0) {
        // Registers start at zero for each call, so whatever lasts from one call to the next is
        // held by the emulator.
        IopContext ctx{};
        ctx.gpr[reg::a0] = a0;
        ctx.gpr[reg::a1] = a1;
        ctx.gpr[reg::a2] = a2;
        ctx.gpr[reg::gp] = gp;
        IopImportRef import{"cdvdman", number, 0x101, true};
        if (impl().dispatchImport(import, ctx) != kImportHandled) return -1;
        return int64_t(int32_t(ctx.gpr[reg::v0]));
    }
    int64_t search(const std::string& path) {
        // The extra byte copies the terminating zero, which ends the path in guest memory.
        memory().writeBlock(kPath, path.c_str(), path.size() + 1);
        return call(10, kRecord, kPath);
    }
    uint32_t word(uint32_t address) { return memory().read32(address); }
    std::string read_back(uint32_t count) {
        std::string out(size_t(count) * 2048, '\0');
        memory().readBlock(kBuffer, out.data(), out.size());
        return out;
    }
    // A file found by search reads back its own bytes.
    void expect_file(const std::string& guest, const std::string& bytes) {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(search(guest), 1) << guest;
        EXPECT_EQ(word(kRecord + 4), bytes.size());
        // Rounds up to whole sectors: 9000 bytes give (9000 + 2047) / 2048 = 5. The bytes read
        // beyond the file's size are cut off before the comparison.
        const uint32_t sectors = uint32_t((bytes.size() + 2047) / 2048);
        ASSERT_EQ(call(6, word(kRecord), sectors, kBuffer), 1) << guest;
        EXPECT_EQ(read_back(sectors).substr(0, bytes.size()), bytes) << guest;
    }
    void expect_cd001() {
        // Sector 16 holds the ISO 9660 primary volume descriptor: a type byte, then the identifier
        // in bytes 1 to 5.
        ASSERT_EQ(call(6, 16, 1, kBuffer), 1);
        EXPECT_EQ(read_back(1).substr(1, 5), "CD001");
    }
};

TEST_F(CdFixture, TheFoldersVolumeServesReadsAndSearches) {
    const std::string big = pattern(9000, 1);
    write_file(host.folder / "DATA" / "BIG.BIN", big);
    expect_cd001();
    expect_file("cdrom0:\\DATA\\BIG.BIN;1", big);
    ASSERT_EQ(search("cdrom0:\\DATA"), 1);
    // A directory can be searched for as well; the record then has 2 at offset 24, and its name
    // starts at offset 8.
    EXPECT_EQ(memory().read8(kRecord + 24), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory().ram() + kRecord + 8), 4), "DATA");
}

TEST_F(CdFixture, EveryImageContainerGivesTheSameSectors) {
    const fs::path tree = dir / "tree";
    const std::string big = pattern(70000, 2), small = "a few bytes\n";
    write_file(tree / "DATA" / "BIG.BIN", big);
    write_file(tree / "SMALL.TXT", small);
    const fs::path iso = dir / "game.iso";
    ASSERT_TRUE(run("xorriso -as mkisofs -quiet -o " + quoted(iso) + " " + quoted(tree)));
    const fs::path dvd = dir / "game.chd", cd = dir / "cd.chd";
    ASSERT_TRUE(qor_test::make_dvd_chd(iso, dvd));
    ASSERT_TRUE(qor_test::make_cd_chd(iso, cd));
    // The -k option keeps game.iso, which is still needed as a container of its own and for the
    // sector count below.
    ASSERT_TRUE(run("cd " + quoted(dir.path()) + " && zip -q game.zip game.iso && gzip -k game.iso"));
    // The folder holds other files, so a search answered from it would give other sectors.
    write_file(host.folder / "SMALL.TXT", "not the disc's file");
    for (const fs::path& image : {iso, dvd, cd, dir / "game.zip", dir / "game.iso.gz"}) {
        SCOPED_TRACE(image.filename().string());
        // The reset comes before the new path, so that each container is tried without state from
        // the one before.
        emulator->reset();
        host.image = image;
        expect_cd001();
        expect_file("cdrom0:\\DATA\\BIG.BIN;1", big);
        expect_file("cdrom0:/small.txt", small);
        EXPECT_EQ(search("cdrom0:/MISSING.BIN"), 0);
        // Past the image's end is a read error, not the folder's sectors.
        const uint32_t sectors = uint32_t(fs::file_size(iso) / 2048);
        // The range starts on the last sector and asks for one more, so a read that is only half
        // inside the image fails as a whole.
        EXPECT_EQ(call(6, sectors - 1, 2, kBuffer), 0);
        EXPECT_EQ(call(8), 0x30);
    }
}

TEST_F(CdFixture, AnImageThatCannotBeOpenedFallsBackToTheFolder) {
    write_file(host.folder / "ONE.BIN", "folder");
    // The path is set but nothing exists there, unlike the other folder tests, where it stays
    // empty.
    host.image = dir / "missing.iso";
    expect_file("cdrom0:/ONE.BIN", "folder");
}

TEST_F(CdFixture, ReadLimitsAndErrors) {
    // A read of no sectors succeeds and leaves no error.
    EXPECT_EQ(call(6, 0, 0, kBuffer), 1);
    EXPECT_EQ(call(8), 0);
    // 1025 sectors are 2,099,200 bytes, more than the whole IOP RAM holds.
    EXPECT_EQ(call(6, 16, 1025, kBuffer), 0);
    EXPECT_EQ(call(8), 0x30);
    // One sector from here ends at 0x1FFC00 + 0x800 = 0x200400, past the last RAM address
    // 0x1FFFFF.
    EXPECT_EQ(call(6, 16, 1, 0x1FFC00), 0); // the buffer runs past IOP RAM
    // A good read sets the error back to 0, so the 0x30 checked further down can only come from
    // the read of sector 40.
    EXPECT_EQ(call(6, 16, 1, kBuffer), 1);
    EXPECT_EQ(call(8), 0);
    EXPECT_EQ(call(6, 40, 1, kBuffer), 0); // past the folder's 32-sector volume
    // Function -1 of export 50 stores the last error at the address in a1 and returns 0.
    EXPECT_EQ(call(50, uint32_t(-1), kRecord), 0);
    EXPECT_EQ(word(kRecord), 0x30u);
}

TEST_F(CdFixture, StatusCallsAnswerTheirTables) {
    // Export 50 takes its function number in a0, where negative numbers wrap: -9 is passed as
    // 0xFFFFFFF7. An expected -1 is what call() gives for an import that is not handled.
    const struct {
        uint16_t number;
        uint32_t a0;
        int64_t v0;
    } cases[] = {{5, 0, 1}, {11, 0, 0}, {12, 0, 0x14}, {13, 0, 2}, {28, 0, 0x0A}, {75, 2, 1},
                 {50, uint32_t(-9), 550}, {50, uint32_t(-15), 15000}, {50, uint32_t(-17), 5000},
                 {50, uint32_t(-18), 0}, {50, uint32_t(-99), 0}, {9, 0, -1}, {76, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(call(c.number, c.a0), c.v0) << c.number << " " << int32_t(c.a0);
    EXPECT_EQ(call(50, 1, 0), 1);
    // Without an address to store to, function -1 returns 1 instead of 0.
    EXPECT_EQ(call(50, uint32_t(-1), 0), 1);
    memory().write8(kRecord, 0x13);
    // Function -2 takes the byte at the address as the new error, so export 8 reports the same
    // value afterwards.
    EXPECT_EQ(call(50, uint32_t(-2), kRecord), 0x13);
    EXPECT_EQ(call(8), 0x13);
    memory().write32(kRecord, 0xCAFE);
    EXPECT_EQ(call(50, uint32_t(-23), kRecord), 0xCAFE);
    const int64_t flag = call(50, uint32_t(-11));
    EXPECT_GT(flag, 0);
    // Asking again gives the same event flag id; no second flag is made.
    EXPECT_EQ(call(50, uint32_t(-11)), flag);
}

TEST_F(CdFixture, CompletionsReachTheCallbackOnce) {
    EXPECT_EQ(call(37, 0x1000, 0, 0, 0x8000), 0);
    // Setting a callback returns the one it replaces. The caller's gp is stored with it, and both
    // values must belong to the second call below.
    EXPECT_EQ(call(37, 0x2000, 0, 0, 0x9000), 0x1000);
    ASSERT_EQ(call(6, 16, 1, kBuffer), 1);
    ASSERT_EQ(impl().callbacks.size(), 1u);
    // These names refer into the container, so they are used only before it is cleared.
    const auto& [due, cb] = *impl().callbacks.begin();
    EXPECT_EQ(due, impl().cycles + 128);
    EXPECT_EQ(cb.function, 0x2000u);
    EXPECT_EQ(cb.gp, 0x9000u);
    EXPECT_EQ(cb.argument, 1u);
    // The dispatch has already taken the completion and scheduled it, so nothing is left to
    // deliver a second time.
    EXPECT_FALSE(impl().cdvd.takePendingCompletion().isPending);
    // Mode 5 keeps the callback, any other mode removes it.
    EXPECT_EQ(call(4, 5), 1);
    // Emptied so that the one entry counted next is the seek's, with reason 4 where the read had
    // 1.
    impl().callbacks.clear();
    EXPECT_EQ(call(7, 100), 1);
    ASSERT_EQ(impl().callbacks.size(), 1u);
    EXPECT_EQ(impl().callbacks.begin()->second.argument, 4u);
    EXPECT_EQ(call(4, 0), 1);
    impl().callbacks.clear();
    EXPECT_EQ(call(7, 100), 1);
    EXPECT_TRUE(impl().callbacks.empty());
}

// Exports are called on the module itself, past the dispatch that would take each completion at
// once. A read and then a seek therefore meet in the single pending slot.
TEST_F(CdFixture, TwoReadsLeaveOnlyTheSecondCompletion) {
    IopCdvdState& cd = impl().cdvd;
    IopContext ctx{};
    ctx.gpr[reg::a0] = 0x3000;
    ASSERT_TRUE(cd.handleExport(37, ctx));
    ctx.gpr[reg::a0] = 16;
    ctx.gpr[reg::a1] = 1;
    ctx.gpr[reg::a2] = kBuffer;
    ASSERT_TRUE(cd.handleExport(6, ctx));
    ctx.gpr[reg::a0] = 0;
    ASSERT_TRUE(cd.handleExport(7, ctx));
    // Reason 4 is the seek's; the read's 1 was overwritten. Taking the completion also empties the
    // slot.
    const IopCdvdCompletion done = cd.takePendingCompletion();
    EXPECT_TRUE(done.isPending);
    EXPECT_EQ(done.reason, 4u);
    EXPECT_FALSE(cd.takePendingCompletion().isPending);
}

TEST_F(CdFixture, ASeekWithoutCallbackSetsTheFlag) {
    const int64_t flag = call(50, uint32_t(-11));
    ASSERT_GT(flag, 0);
    // Calls an event flag export on the module's own flag, with a fresh register set each time.
    auto flag_call = [&](uint32_t number, uint32_t a1, uint32_t a2 = 0, uint32_t a3 = 0) {
        IopContext ctx{};
        ctx.gpr[reg::a0] = uint32_t(flag);
        ctx.gpr[reg::a1] = a1;
        ctx.gpr[reg::a2] = a2;
        ctx.gpr[reg::a3] = a3;
        EXPECT_TRUE(impl().threads.handleEventFlagExport(number, ctx));
        return int32_t(ctx.gpr[reg::v0]);
    };
    flag_call(8, 0);                              // ClearEventFlag: bits &= 0
    EXPECT_NE(flag_call(11, 0x29, 0, kRecord), 0); // PollEventFlag: not set yet
    EXPECT_EQ(call(7, 3), 1);
    EXPECT_TRUE(impl().callbacks.empty());
    // The poll succeeds only when every bit of 0x29 is set; the word checked next shows that no
    // other bit was set with them.
    EXPECT_EQ(flag_call(11, 0x29, 0, kRecord), 0);
    EXPECT_EQ(word(kRecord), 0x29u);
}

TEST_F(CdFixture, AFailedSearchWritesNothing) {
    // A marker value, so that any write to the record's first word shows.
    memory().write32(kRecord, 0x55555555);
    EXPECT_EQ(search("cdrom0:/NOPE.BIN"), 0);
    EXPECT_EQ(word(kRecord), 0x55555555u);
    EXPECT_EQ(call(10, 0, kPath), 0);
    EXPECT_EQ(call(10, kRecord, 0), 0);
}

} // namespace
} // namespace kiro::iop::testing
