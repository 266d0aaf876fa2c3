// stat and fstat answer from the real file inside the game's folders, in the C library's status record;
// exit asks the runtime to stop and returns.
#include "tests/runtime/sdk/support/file_calls_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// The tests put a path in guest memory, run a call by its C library name and read the status
// record back from guest RAM. The record area is filled with 0xEE beforehand where a test must
// show what was left untouched. Descriptors pass freely between the sce names and the plain ones,
// so a file opened by one can be examined or closed by the other.
class PosixStatTest : public FileCallsTest {
protected:
    static constexpr uint32_t kRecord = 0x8000;
    uint16_t half(uint32_t at) const {
        uint16_t v;
        std::memcpy(&v, rdram + at, 2);
        return v;
    }
};

TEST_F(PosixStatTest, StatDescribesTheFileOrFolderItNames) {
    host_file("DATA.BIN", std::string(1500, 'x'));
    std::filesystem::create_directories(dir / "host" / "SAVES");
    // Blocks count 512 bytes and round up: 1500 bytes need 3, since two hold only 1024. A folder
    // reports size and blocks of 0.
    const struct {
        const char* path;
        int64_t v0;
        uint32_t mode, size, blocks;
    } cases[] = {{"host0:DATA.BIN", 0, 0100666, 1500, 3},
                 {"host0:SAVES", 0, 0040777, 0, 0},
                 {"host0:MISSING.BIN", -1, 0, 0, 0},
                 {"host0:../outside.bin", -1, 0, 0, 0}};
    for (const auto& c : cases) {
        // Fills 32 bytes more than the record has, so that a write past its end would show.
        std::memset(rdram + kRecord, 0xEE, 160);
        EXPECT_EQ(run("stat", frame({text(0x7000, c.path), kRecord})), c.v0) << c.path;
        if (c.v0 != 0) {
            EXPECT_EQ(word(kRecord), 0xEEEEEEEEu) << c.path << ": nothing is written";
            continue;
        }
        EXPECT_EQ(word(kRecord + 4), c.mode) << c.path;
        EXPECT_EQ(half(kRecord + 8), 1u) << c.path;
        EXPECT_EQ(word(kRecord + 16), c.size) << c.path;
        EXPECT_NE(word(kRecord + 28), 0u) << c.path << ": the last-write time";
        EXPECT_EQ(word(kRecord + 48), c.blocks) << c.path;
        EXPECT_EQ(word(kRecord + 124), 0u) << c.path;
        EXPECT_EQ(word(kRecord + 128), 0xEEEEEEEEu) << c.path << ": exactly 128 bytes";
    }
}

TEST_F(PosixStatTest, FstatDescribesTheOpenDescriptor) {
    host_file("MOVIE.PSS", std::string(70000, 'm'));
    const int64_t fd = run("sceOpen", frame({text(0x7000, "host0:MOVIE.PSS"), 1}));
    ASSERT_GE(fd, 3);
    EXPECT_EQ(run("fstat", frame({static_cast<uint32_t>(fd), kRecord})), 0);
    EXPECT_EQ(word(kRecord + 4), 0100666u);
    EXPECT_EQ(word(kRecord + 16), 70000u);
    // Only 64 bytes remain between this address and the end of the 32 MiB, too few for a 128-byte
    // record.
    EXPECT_EQ(run("fstat", frame({static_cast<uint32_t>(fd), 0x01FFFFC0})), -1) << "a record past the end of RDRAM";
    EXPECT_EQ(run("close", frame({static_cast<uint32_t>(fd)})), 0);
    // The successful call above wrote here, so the pattern is needed again to show that the
    // failing one does not.
    std::memset(rdram + kRecord, 0xEE, 8);
    EXPECT_EQ(run("fstat", frame({static_cast<uint32_t>(fd), kRecord})), -1) << "a closed descriptor";
    EXPECT_EQ(word(kRecord), 0xEEEEEEEEu);
}

TEST_F(PosixStatTest, TheCLibraryNamesReachTheFioCalls) {
    host_file("TEXT.TXT", "hello");
    const int64_t fd = run("open", frame({text(0x7000, "host0:TEXT.TXT"), 1}));
    ASSERT_GE(fd, 3);
    EXPECT_EQ(run("lseek", frame({static_cast<uint32_t>(fd), 1, 0})), 1);
    // The seek skipped the first of five bytes, so a request for 16 returns the 4 that are left.
    EXPECT_EQ(run("read", frame({static_cast<uint32_t>(fd), 0x9000, 16})), 4);
    EXPECT_EQ(std::memcmp(rdram + 0x9000, "ello", 4), 0);
    EXPECT_EQ(run("sceClose", frame({static_cast<uint32_t>(fd)})), 0);
}

TEST_F(PosixStatTest, ExitAsksTheRuntimeToStopAndReturns) {
    EXPECT_FALSE(runtime->stopRequested());
    // The handler returns like any other call, and the exit code 3 does not come back as its
    // result.
    EXPECT_EQ(run("exit", frame({3})), 0);
    EXPECT_TRUE(runtime->stopRequested());
}

} // namespace
