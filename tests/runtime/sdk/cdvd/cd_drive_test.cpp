// The CD drive calls and the file search as the game calls them, on the process-wide virtual disc.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/cdvd/cd_drive_state.h"
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "runtime/sdk/cdvd/cd_handlers.h"
#include "runtime/sdk/handler_names.h"
#include "tests/runtime/sdk/cdvd/cd_disc_paths.h"
#include "tests/runtime/sdk/support/sdk_call.h"
#include "tests/setup/disc_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;
using namespace ee_ctx;
using namespace ps2_stubs;

namespace {

// The runtime gets only its 32 MiB of guest memory, without a full initialize. The drive state and
// the virtual disc belong to the process, so sector numbers depend on the files searched before;
// tests therefore compare with the LBN that search returns and not with fixed numbers.
class CdDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
    }
    // Calls a handler by its SDK name and gives its signed result. ctx is replaced each time, so
    // no register carries over. The default stack pointer lies high in RDRAM, clear of the buffers
    // used here; the swapped-argument test lowers it.
    int64_t call(const char* name, std::initializer_list<uint32_t> args, uint32_t sp = 0x01F00000) {
        ctx = sdk_call(rdram, runtime.get(), name, args, sp);
        return sdk_result(ctx);
    }
    void put_path(uint32_t at, const char* text) { std::memcpy(rdram + at, text, std::strlen(text) + 1); }
    // Searches a file of the disc folder and answers its record.
    CdMappedFile search(const char* guest, uint32_t record = 0x8000) {
        put_path(0x9000, guest);
        EXPECT_EQ(call("sceCdSearchFile", {record, 0x9000}), 1) << guest;
        CdMappedFile f;
        std::memcpy(&f.lbn, rdram + record, 4);
        std::memcpy(&f.size, rdram + record + 4, 4);
        // The guest record holds no sector count, so it is rounded up from the size: 10000 bytes
        // give 12047 / 2048 = 5. An empty file would give 0 here, though the virtual disc counts
        // one sector for it.
        f.sectors = (f.size + 2047) / 2048;
        return f;
    }

    qor_test::TempDir dir{"qor-cd-drive"};
    // Declared after dir because it is built from it; destruction runs in reverse, so the old
    // paths are back before the folder object goes. The empty second argument means no disc image.
    CdDiscPaths paths{dir / "disc", ""};
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
    R5900Context ctx{};
};

TEST_F(CdDriveTest, FixedAnswersOfTheDrive) {
    const struct {
        const char* name;
        int64_t v0;
    } cases[] = {
        {"sceCdGetDiskType", 0x14}, {"sceCdDiskReady", 2}, {"sceCdNcmdDiskReady", 2}, {"sceCdMmode", 1},
        {"sceCdSync", 0},           {"sceCdSyncS", 0},     {"sceCdStandby", 1},       {"sceCdInit", 1},
        {"sceCdStatus", 6},         {"sceCdGetError", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.name, {}), c.v0) << c.name;
}

// Positions are minute, second and frame in BCD, 75 frames to the second, with a lead-in of 150
// frames added. LBN 4350 becomes frame 4500, which is 60 seconds or 01:00:00; LBN 449849 becomes
// 449999, which is 99:59:74.
TEST_F(CdDriveTest, PositionsConvertWithTheLeadIn) {
    const struct {
        uint32_t lbn;
        uint8_t pos[4];
    } cases[] = {
        {0, {0x00, 0x02, 0x00, 0}},
        {4350, {0x01, 0x00, 0x00, 0}},
        {74, {0x00, 0x02, 0x74, 0}},
        {449849, {0x99, 0x59, 0x74, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("sceCdIntToPos", {c.lbn, 0x7000}), 1);
        EXPECT_EQ(std::memcmp(rdram + 0x7000, c.pos, 4), 0) << c.lbn;
        EXPECT_EQ(call("sceCdPosToInt", {0x7000}), c.lbn);
    }
    // Position 00:00:00 lies before the lead-in, so the result is negative and has to keep its
    // sign.
    const uint8_t start[4] = {0, 0, 0, 0};
    std::memcpy(rdram + 0x7000, start, 4);
    EXPECT_EQ(call("sceCdPosToInt", {0x7000}), -150);
}

TEST_F(CdDriveTest, TheClockFollowsTheSessionEpochInBcd) {
    ::setenv("QOR_SESSION_EPOCH", "1735689598", 1); // 2024-12-31 23:59:58 UTC
    // The constructor picks up the epoch, so the variable must be set before this line and can be
    // cleared right after it, before it reaches other tests.
    auto clocked = std::make_unique<PS2Runtime>();
    ::unsetenv("QOR_SESSION_EPOCH");
    ASSERT_TRUE(clocked->hasSessionEpoch());
    set_gpr_u64(ctx, kA0, 0x7100);
    // Called directly because call() would pass the fixture's own runtime, which was built without
    // the epoch.
    sceCdReadClock(rdram, &ctx, clocked.get());
    // Second, minute and hour sit in bytes 1 to 3, day, month and two-digit year in bytes 5 to 7,
    // each in BCD. The time stays in UTC.
    const uint8_t expected[8] = {0x00, 0x58, 0x59, 0x23, 0x00, 0x31, 0x12, 0x24};
    EXPECT_EQ(std::memcmp(rdram + 0x7100, expected, 8), 0);
    EXPECT_EQ(gpr_u64(ctx, kV0), 1u);
}

TEST_F(CdDriveTest, SearchFillsTheRecordAndPlacesTheDriveOnTheFile) {
    qor_test::write_file(dir / "disc" / "MOVIE" / "OP.PSS", std::string(10000, 'm'));
    qor_test::write_file(dir / "disc" / "VERYLONGFILENAME.BIN", "long");
    // Fills the record with a pattern, so the zeros expected in bytes 24 to 31 must have been
    // written by the search.
    std::memset(rdram + 0x8000, 0xAA, 32);
    const CdMappedFile op = search("cdrom0:\\MOVIE\\OP.PSS;1");
    EXPECT_EQ(op.size, 10000u);
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x8008), "OP.PSS");
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(rdram[0x8000 + i], 0) << i;
    EXPECT_EQ(cd_drive_state().readPosition, op.lbn);
    // The end is exclusive: 10000 bytes take five sectors, op.lbn to op.lbn + 4.
    EXPECT_EQ(cd_drive_state().windowEnd, op.lbn + 5);
    EXPECT_EQ(call("sceCdGetReadPos", {}), op.lbn);
    search("VERYLONGFILENAME.BIN");
    // The name field is 16 bytes with its terminator, so a longer name is cut to 15 characters.
    // The explicit length keeps the NUL in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rdram + 0x8008), 16), std::string("VERYLONGFILENAM\0", 16));
}

TEST_F(CdDriveTest, FailedSearchesReportThinnedAndSetTheError) {
    put_path(0x9000, "MISSING.BIN");
    testing::internal::CaptureStderr();
    // Twenty failures of one path may write only 16 lines. The search for ";1" afterwards must
    // still be reported, so a limit used up by one path may not silence the next.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(call("sceCdSearchFile", {0x8000, 0x9000}), 0);
    put_path(0x9000, ";1");
    EXPECT_EQ(call("sceCdSearchFile", {0x8000, 0x9000}), 0);
    EXPECT_EQ(call("sceCdSearchFile", {0x8000, 0}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("sceCdSearchFile failed: MISSING.BIN"); at != std::string::npos;
         at = err.find("sceCdSearchFile failed: MISSING.BIN", at + 1))
        ++lines;
    EXPECT_EQ(lines, 16u);
    EXPECT_NE(err.find("repeat=16)"), std::string::npos);
    EXPECT_NE(err.find("sceCdSearchFile failed: ;1 (normalized path is empty, root: "), std::string::npos);
    EXPECT_NE(err.find("[sceCdSearchFile] empty path at 0x0 preview="), std::string::npos);
    EXPECT_EQ(call("sceCdGetError", {}), -1);
}

TEST_F(CdDriveTest, ReadsServeTheSearchedFileAndCutAtTheEndOfRdram) {
    const std::string bytes = qor_test::fixture_bytes(5 * 2048, 4);
    qor_test::write_file(dir / "disc" / "DATA.BIN", bytes);
    const CdMappedFile f = search("DATA.BIN");
    EXPECT_EQ(call("sceCdRead", {f.lbn, 5, 0x00200000, 0}), 1);
    EXPECT_EQ(std::memcmp(rdram + 0x200000, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(cd_drive_state().readPosition, f.lbn + 5);
    // A read of zero sectors succeeds and still moves the drive, here from f.lbn + 5 back to f.lbn
    // + 1.
    EXPECT_EQ(call("sceCdRead", {f.lbn + 1, 0, 0x00200000, 0}), 1);
    EXPECT_EQ(cd_drive_state().readPosition, f.lbn + 1);
    std::memset(rdram + 0x2000000 - 4096, 0x11, 4096);
    // The buffer starts 2048 bytes below the end of RDRAM, so only the first of the four sectors
    // fits. The call still succeeds and the position advances by all four; the 0x11 just below the
    // buffer shows that nothing was written before it.
    EXPECT_EQ(call("sceCdRead", {f.lbn, 4, 0x01FFF800, 0}), 1);
    EXPECT_EQ(std::memcmp(rdram + 0x1FFF800, bytes.data(), 2048), 0);
    EXPECT_EQ(rdram[0x1FFF7FF], 0x11);
    EXPECT_EQ(cd_drive_state().readPosition, f.lbn + 4);
}

// The normal order is LBN, count, buffer; these calls pass buffer, count, LBN. Only the first row
// meets every condition for recovery, and each other row breaks one. In the stack row, eight
// sectors from 0x00400000 end at 0x00404000, above the stack pointer 0x00402000.
TEST_F(CdDriveTest, SwappedArgumentsAreRecoveredOnlyIntoTheGamesOwnMemory) {
    const std::string bytes = qor_test::fixture_bytes(8 * 2048, 6);
    qor_test::write_file(dir / "disc" / "SWAP.BIN", bytes);
    const CdMappedFile f = search("SWAP.BIN");
    const struct {
        const char* what;
        uint32_t a0, a1, a2, sp;
        int64_t v0;
    } cases[] = {
        {"buffer, count, LBN", 0x00400000, 8, f.lbn, 0x01F00000, 1},
        {"buffer not 16-byte aligned", 0x00400004, 8, f.lbn, 0x01F00000, 0},
        {"read would reach the stack", 0x00400000, 8, f.lbn, 0x00402000, 0},
        {"buffer outside RDRAM", 0x10000000, 8, f.lbn, 0x01F00000, 0},
        {"LBN names no file", 0x00400000, 8, f.lbn + 100, 0x01F00000, 0},
    };
    for (const auto& c : cases) {
        // Refilled for each row, so a match can't come from bytes that an earlier row read.
        std::memset(rdram + 0x400000, 0x77, bytes.size());
        testing::internal::CaptureStderr();
        EXPECT_EQ(call("sceCdRead", {c.a0, c.a1, c.a2, 0}, c.sp), c.v0) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.v0 == 1) {
            EXPECT_EQ(std::memcmp(rdram + 0x400000, bytes.data(), bytes.size()), 0) << c.what;
            EXPECT_EQ(cd_drive_state().readPosition, f.lbn + 8) << c.what;
        } else {
            EXPECT_NE(err.find("[sceCdRead] unresolved request pc=0x"), std::string::npos) << c.what;
        }
    }
    // The recovery line is written at most 16 times in a run.
    testing::internal::CaptureStdout();
    // The limit counts for the whole process: the table used one line, these 17 calls write 15 and
    // the last two are silent. Another recovered row in the table, or a recovery in another test
    // of the same run, changes the expected 15.
    for (int i = 0; i < 17; ++i)
        call("sceCdRead", {0x00400000, 8, f.lbn, 0});
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("recovered with alternate args a2/a1/a0"); at != std::string::npos;
         at = out.find("recovered with alternate args a2/a1/a0", at + 1))
        ++lines;
    EXPECT_EQ(lines, 15u); // the first of the 16 was written by the table above
}

TEST_F(CdDriveTest, ChainsEndAtTheMarkerOrAfterSixtyFourEntries) {
    const std::string bytes = qor_test::fixture_bytes(64 * 2048, 8);
    qor_test::write_file(dir / "disc" / "CHAIN.BIN", bytes);
    const CdMappedFile f = search("CHAIN.BIN");
    // A chain entry is 16 bytes: LBN, sector count, buffer and a fourth word left at zero here.
    auto entry = [&](uint32_t i, uint32_t lbn, uint32_t count, uint32_t buffer) {
        const uint32_t words[4] = {lbn, count, buffer, 0};
        std::memcpy(rdram + 0x10000 + 16 * i, words, 16);
    };
    // An LBN of 0xFFFFFFFF ends the chain even with a valid count and buffer beside it; the byte
    // 0x42 must survive.
    entry(0, 0xFFFFFFFFu, 1, 0x300000);
    rdram[0x300000] = 0x42;
    EXPECT_EQ(call("sceCdReadChain", {0x10000, 0}), 1);
    EXPECT_EQ(rdram[0x300000], 0x42);
    for (uint32_t i = 0; i < 64; ++i)
        entry(i, f.lbn + i, 1, 0x300000 + 2048 * i);
    // No marker follows the 64 full entries, so only the length limit can stop the chain. Going on
    // to this zero entry and moving the drive to LBN 0 would fail the position check below.
    entry(64, 0, 0, 0);
    EXPECT_EQ(call("sceCdReadChain", {0x10000, 0}), 1);
    EXPECT_EQ(std::memcmp(rdram + 0x300000, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(cd_drive_state().readPosition, f.lbn + 64);
}

} // namespace
