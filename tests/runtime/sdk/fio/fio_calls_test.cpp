// fio device calls on a runtime whose game folders are private folders.
#include "tests/runtime/sdk/support/file_calls_fixture.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace {

TEST_F(FileCallsTest, FioRmdirRemovesFoldersOnly) {
    host_file("keep.bin", "x");
    fs::create_directories(dir / "host" / "empty");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:keep.bin")}), -1);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), 0);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), -1) << "a missing folder";
    EXPECT_EQ(call("fioRemove", {text(0x100000, "host0:../keep.bin")}), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(dir / "host" / "keep.bin"));
    EXPECT_FALSE(fs::exists(dir / "host" / "empty"));
    EXPECT_NE(err.find("fioRmdir error: remove failed for '"), std::string::npos) << err;
    EXPECT_NE(err.find("fioRemove error: Path translate fail\n"), std::string::npos) << err;
}

TEST_F(FileCallsTest, FioReadsCaptureVagFilesForTheSoundBank) {
    std::string vag = "VAGp" + std::string(44, '\0') + std::string(32, 'd');
    host_file("voice.vag", vag);
    host_file("other.bin", "RIFF" + vag);
    std::vector<std::pair<size_t, uint32_t>> handed;
    set_vag_sample_sink([&](const uint8_t* data, size_t n, uint32_t guest) {
        EXPECT_EQ(std::memcmp(data, "VAGp", 4), 0);
        handed.emplace_back(n, guest);
    });
    for (const char* name : {"host0:voice.vag", "host0:other.bin"}) {
        const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, name), 1}));
        ASSERT_GE(static_cast<int32_t>(fd), 3);
        EXPECT_EQ(call("fioRead", {fd, 0x200000, 48}), 48);
        EXPECT_GT(call("fioRead", {fd, 0x200100, 64}), 0);
        EXPECT_EQ(call("fioRead", {fd, 0x200100, 0}), 0);
        EXPECT_EQ(call("fioClose", {fd}), 0);
        EXPECT_EQ(call("fioClose", {fd}), -1);
    }
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, vag.size());
    EXPECT_EQ(handed[0].second, 0x200000u) << "the guest buffer of the first read";
}

TEST_F(FileCallsTest, FioGetstatAndSeeksOfALargeReadOnlyFile) {
    {
        std::ofstream(dir / "host" / "large.bin");
    }
    fs::resize_file(dir / "host" / "large.bin", 5ull << 30); // sparse
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(call("fioGetstat", {text(0x100000, "host0:large.bin"), 0x200000}), 0);
    EXPECT_EQ(word(0x200000), 0x15u);
    EXPECT_EQ(word(0x200008), 0x40000000u);
    EXPECT_EQ(word(0x200024), 1u);
    EXPECT_EQ(rdram[0x200000 + 12], 0);
    EXPECT_GE(rdram[0x200000 + 17], 1) << "a month";
    const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, "host0:large.bin"), 1}));
    ASSERT_GE(static_cast<int32_t>(fd), 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("fioLseek", {fd, 0, 2}), -1);
    EXPECT_EQ(call("fioLseek", {fd, 0, 3}), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fioLseek warning: New position exceeds 32-bit for fd " + std::to_string(fd)), std::string::npos);
    EXPECT_NE(err.find("fioLseek error: Invalid whence value 3 for fd " + std::to_string(fd)), std::string::npos);
    EXPECT_EQ(call("fioLseek", {fd, 16, 0}), 16);
    call("fioClose", {fd});
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_all);
}

} // namespace
