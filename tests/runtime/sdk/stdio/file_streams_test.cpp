// FILE streams on a runtime whose game folders are private folders.
#include "tests/runtime/sdk/support/file_calls_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace {

// Each path is opened for writing, so a wrongly accepted one would leave a file behind, which the
// checks after the loop look for.
TEST_F(FileCallsTest, FopenStaysInsideTheGamesFolders) {
    const uint32_t w = text(0x100100, "w");
    struct Case {
        const char* path;
        bool opens;
    } cases[] = {
        {"host0:notes.txt", true},
        {"notes.txt", true}, // a disc path
        {"host0:../outside.txt", false},
        {"../outside.txt", false},
        {"/etc/qor-sdk-test", true}, // the disc folder's etc/, which does not exist
        {"C:/outside.txt", false},
    };
    // Opening with "w" creates a file but not its folder, so etc must be there first. The absolute
    // guest path then lands below the disc folder and not in the host's /etc.
    fs::create_directories(dir / "disc" / "etc");
    for (const Case& c : cases) {
        // Both streams are captured to keep the log quiet; the error text is shown only if the
        // expectation fails.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int64_t handle = call("fopen", {text(0x100000, c.path), w});
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle != 0, c.opens) << c.path << "\n" << err;
        if (handle) EXPECT_EQ(call("fclose", {static_cast<uint32_t>(handle)}), 0);
    }
    // The handle alone does not tell where a file went, so the folders are checked as well: host0:
    // maps to host and a bare path to disc. One step up from either would be outside.txt in dir.
    EXPECT_TRUE(fs::exists(dir / "host" / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "disc" / "etc" / "qor-sdk-test"));
    EXPECT_FALSE(fs::exists(dir / "outside.txt"));
}

TEST_F(FileCallsTest, HandlesCountUpAndAreNotReusedAfterClose) {
    host_file("a.bin", "abc");
    const uint32_t path = text(0x100000, "host0:a.bin"), mode = text(0x100100, "rb");
    testing::internal::CaptureStdout();
    const auto h1 = static_cast<uint32_t>(call("fopen", {path, mode}));
    const auto h2 = static_cast<uint32_t>(call("fopen", {path, mode}));
    EXPECT_EQ(call("fclose", {h1}), 0);
    // Opened after h1 was closed: a table that reused free handles would give h1 again, not h2 +
    // 1.
    const auto h3 = static_cast<uint32_t>(call("fopen", {path, mode}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h2, h1 + 1);
    EXPECT_EQ(h3, h2 + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("fclose", {h1}), -1);
    // Closing handle 0 succeeds silently. The captured text must therefore hold just the one line
    // about h1, which was closed before.
    EXPECT_EQ(call("fclose", {0}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ps2_stub fclose error: Invalid file handle 0x" + (std::stringstream() << std::hex << h1).str() + "\n");
    call("fclose", {h2});
    call("fclose", {h3});
}

TEST_F(FileCallsTest, FreadIsCutAtTheEndOfRdram) {
    host_file("big.bin", std::string(64, 'z'));
    testing::internal::CaptureStdout();
    const auto h = static_cast<uint32_t>(call("fopen", {text(0x100000, "host0:big.bin"), text(0x100100, "rb")}));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(h, 0u);
    // A marker at the start of RDRAM, which would be overwritten if the read wrapped round at the
    // end of the 32 MiB.
    rdram[0] = 0x11;
    // 8 elements of 4 bytes asked for at 8 bytes before the end of RDRAM: two whole elements fit.
    EXPECT_EQ(call("fread", {0x1FFFFF8, 4, 8, h}), 2);
    EXPECT_EQ(rdram[0x1FFFFFF], 'z');
    EXPECT_EQ(rdram[0], 0x11) << "nothing lands past the region";
    testing::internal::CaptureStderr();
    // An element size of 0 reads nothing and reports invalid arguments, although the handle is
    // good.
    EXPECT_EQ(call("fread", {0x200000, 0, 8, h}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fread error: Invalid arguments."), std::string::npos);
    // Whence 2 counts from the end, so the position becomes the file's 64 bytes, wherever the read
    // before it stopped.
    EXPECT_EQ(call("fseek", {h, 0, 2}), 0);
    EXPECT_EQ(call("ftell", {h}), 64);
    testing::internal::CaptureStderr();
    // The register's 0xFFFFFFFF is taken as a signed whence, hence the -1 in the message.
    EXPECT_EQ(call("fseek", {h, 0, 0xFFFFFFFF}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fseek error: Invalid whence value: -1\n");
    call("fclose", {h});
}

class VfprintfTest : public FileCallsTest {};

TEST_F(VfprintfTest, FormatsTheVaListIntoTheStream) {
    testing::internal::CaptureStdout();
    const auto h = static_cast<uint32_t>(call("fopen", {text(0x100000, "host0:log.txt"), text(0x100100, "w")}));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(h, 0u);
    set_word(0x6000, 42); // one 8-byte slot per argument
    set_word(0x6008, 0x100200);
    text(0x100200, "ok");
    // The result is the number of characters written, 5 for "42-ok".
    EXPECT_EQ(call("vfprintf", {h, text(0x100300, "%d-%s"), 0x6000}), 5);
    // Closing comes before the file is read back, because text may stay in the stream's buffer
    // until then.
    EXPECT_EQ(call("fclose", {h}), 0);
    std::ifstream in(dir / "host" / "log.txt");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "42-ok");
    testing::internal::CaptureStderr();
    // The handle is closed now while the format address is still good; the message reports both,
    // so it shows which one failed.
    EXPECT_EQ(call("vfprintf", {h, 0x100300, 0x6000}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vfprintf error: Invalid file handle or format address. Handle: 0x" +
                  (std::stringstream() << std::hex << h).str() + " (file valid: 0), Format: 0x100300\n");
}

} // namespace
