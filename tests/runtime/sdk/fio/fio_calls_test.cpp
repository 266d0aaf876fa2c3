// fio device calls on a runtime whose game folders are private folders.
#include "tests/runtime/sdk/support/file_calls_fixture.h"

#include "runtime/sound/vag_sample_cache.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace {

// These tests run fio handlers by name against a host folder that stands for the game's own, then
// check return values, captured stderr, guest memory and the host files. Paths are first written
// into guest memory at 0x100000, and the call gets that address. The two VAG tests follow the
// bytes of a file from fioRead to the sound side, so they open, read in pieces and close before
// looking at what was collected. The last test covers sizes that do not fit the guest's 32-bit
// values.
TEST_F(FileCallsTest, FioRmdirRemovesFoldersOnly) {
    host_file("keep.bin", "x");
    fs::create_directories(dir / "host" / "empty");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:keep.bin")}), -1);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), 0);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), -1) << "a missing folder";
    // The path climbs out of the folder, so it fails at translation, before any file could be
    // removed; that is why its message differs from the fioRmdir one.
    EXPECT_EQ(call("fioRemove", {text(0x100000, "host0:../keep.bin")}), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(dir / "host" / "keep.bin"));
    EXPECT_FALSE(fs::exists(dir / "host" / "empty"));
    EXPECT_NE(err.find("fioRmdir error: remove failed for '"), std::string::npos) << err;
    EXPECT_NE(err.find("fioRemove error: Path translate fail\n"), std::string::npos) << err;
}

TEST_F(FileCallsTest, FioReadsCaptureVagFilesForTheSoundBank) {
    // 48 header bytes and 32 data bytes, 80 in all.
    std::string vag = "VAGp" + std::string(44, '\0') + std::string(32, 'd');
    host_file("voice.vag", vag);
    // The magic stands at offset 4 here, so this file must not be taken for a sample.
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
        // Asks for more than is left: voice.vag has 32 bytes after the first 48, other.bin 36. The
        // exact count differs, so only a positive one is required.
        EXPECT_GT(call("fioRead", {fd, 0x200100, 64}), 0);
        EXPECT_EQ(call("fioRead", {fd, 0x200100, 0}), 0);
        EXPECT_EQ(call("fioClose", {fd}), 0);
        EXPECT_EQ(call("fioClose", {fd}), -1);
    }
    ASSERT_EQ(handed.size(), 1u);
    // Both reads were joined, 48 + 32 = 80 bytes, and arrive as one sample.
    EXPECT_EQ(handed[0].first, vag.size());
    EXPECT_EQ(handed[0].second, 0x200000u) << "the guest buffer of the first read";
}

TEST_F(FileCallsTest, AVagFileReadThroughFioLandsInTheRuntimesSampleBank) {
    // One ADPCM block, filter 0 and shift 12: the nibbles are the samples themselves.
    std::string vag = "VAGp" + std::string(44, '\0');
    vag[15] = 16;                     // data size, big-endian
    // Bytes 0x56 and 0x22 form the big-endian value 0x5622, which is 22050.
    vag[18] = char(0x56), vag[19] = char(0x22); // 22050 Hz
    std::string block(16, '\0');
    block[0] = 12;
    // The low nibble comes first, so 0x21 gives 1 and then 2.
    block[2] = 0x21;                  // samples 1, 2
    block[3] = char(0xF7);           // 7, -1
    vag += block;
    host_file("voice.vag", vag);
    const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, "host0:voice.vag"), 1}));
    ASSERT_GE(static_cast<int32_t>(fd), 3);
    // Stops inside the 48-byte header, so the header itself has to be put together from two reads.
    // The file has 64 bytes, which leaves 24 for the next call.
    EXPECT_EQ(call("fioRead", {fd, 0x200040, 40}), 40);
    EXPECT_EQ(call("fioRead", {fd, 0x200080, 100}), 24);
    EXPECT_EQ(call("fioClose", {fd}), 0);
    qor_runtime::VagSampleCache& bank = runtime->vagSamples();
    // The fields of the bank are read directly below, so its lock is held until the test ends.
    std::lock_guard lock(bank.lock);
    EXPECT_EQ(bank.last_key, 0x200040u) << "keyed by the first read's buffer";
    ASSERT_EQ(bank.samples.count(0x200040), 1u);
    const qor_runtime::VagSample& sample = bank.samples.at(0x200040);
    EXPECT_EQ(sample.rate, 22050u);
    // A 16-byte block has 2 leading bytes and 14 data bytes, each with two nibbles: 28 samples.
    ASSERT_EQ(sample.pcm.size(), 28u);
    EXPECT_EQ(sample.pcm[0], 1);
    EXPECT_EQ(sample.pcm[1], 2);
    EXPECT_EQ(sample.pcm[2], 7);
    EXPECT_EQ(sample.pcm[3], -1);
}

TEST_F(FileCallsTest, FioGetstatAndSeeksOfALargeReadOnlyFile) {
    {
        std::ofstream(dir / "host" / "large.bin");
    }
    fs::resize_file(dir / "host" / "large.bin", 5ull << 30); // sparse
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(call("fioGetstat", {text(0x100000, "host0:large.bin"), 0x200000}), 0);
    EXPECT_EQ(word(0x200000), 0x15u);
    // 5 GiB is 0x140000000: the low word goes here and the remaining 1 into the word at offset
    // 0x24.
    EXPECT_EQ(word(0x200008), 0x40000000u);
    EXPECT_EQ(word(0x200024), 1u);
    EXPECT_EQ(rdram[0x200000 + 12], 0);
    EXPECT_GE(rdram[0x200000 + 17], 1) << "a month";
    const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, "host0:large.bin"), 1}));
    ASSERT_GE(static_cast<int32_t>(fd), 3);
    testing::internal::CaptureStderr();
    // The end lies at 5 GiB, which the 32-bit result cannot hold.
    EXPECT_EQ(call("fioLseek", {fd, 0, 2}), -1);
    EXPECT_EQ(call("fioLseek", {fd, 0, 3}), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fioLseek warning: New position exceeds 32-bit for fd " + std::to_string(fd)), std::string::npos);
    EXPECT_NE(err.find("fioLseek error: Invalid whence value 3 for fd " + std::to_string(fd)), std::string::npos);
    // The descriptor still works after both refused seeks.
    EXPECT_EQ(call("fioLseek", {fd, 16, 0}), 16);
    call("fioClose", {fd});
    // Write access is given back because some hosts refuse to delete a read-only file.
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_all);
}

} // namespace
