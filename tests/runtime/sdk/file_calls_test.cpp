// FILE streams and fio calls on a runtime whose host0:, cdrom0: and mc0: folders are private folders.
#include "sdk_handler_fixture.h"

#include "runtime/core/runtime_paths.h"
#include "runtime/sdk/fio/vag_capture.h"
#include "runtime/sound/vag_sample_cache.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace {

// Runs stdio-style and fio calls against private host, disc and memory card folders inside a
// temporary directory. SetUp saves the process-wide paths before replacing them, and TearDown puts
// them back, so that later tests do not inherit these folders. Tests place strings in guest memory
// with text(), create input with host_file(), and pass guest addresses to call(). They then
// compare return values, captured error text, guest memory and the files on disk. The VAG tests
// also follow a file from its reads to a sample sink or the runtime's sample bank.
class FileCallsTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        saved = runtime_paths();
        RuntimePaths paths = saved;
        fs::create_directories(dir / "host");
        fs::create_directories(dir / "disc");
        paths.hostRoot = (dir / "host").wstring();
        paths.cdRoot = (dir / "disc").wstring();
        paths.memoryCardRoot = (dir / "mc").wstring();
        runtime_apply_string6(paths);
    }
    void TearDown() override {
        // The sink is global and a test's lambda may hold references to its locals, so it must not
        // outlive the test.
        set_vag_sample_sink(nullptr);
        runtime_apply_string6(saved);
    }
    // Copies the string with its terminator and returns the address, so it can stand inside an
    // argument list. Strings that are in use together need separate addresses: 0x100000 and
    // 0x100100 leave room for 255 characters in the first.
    uint32_t text(uint32_t at, const std::string& s) {
        std::memcpy(rdram + at, s.c_str(), s.size() + 1);
        return at;
    }
    void host_file(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before a guest call opens the file.
        std::ofstream(dir / "host" / name, std::ios::binary) << bytes;
    }

    qor_test::TempDir dir{"qor-sdk-files"};
    RuntimePaths saved;
};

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
    // Mode "w" creates a file but not its folder, so this folder has to exist for the "/etc/" case
    // to open inside the disc folder.
    fs::create_directories(dir / "disc" / "etc");
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int64_t handle = call("fopen", {text(0x100000, c.path), w});
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Handle 0 means the open was refused; any other value counts as opened and is closed
        // below.
        EXPECT_EQ(handle != 0, c.opens) << c.path << "\n" << err;
        if (handle) EXPECT_EQ(call("fclose", {static_cast<uint32_t>(handle)}), 0);
    }
    EXPECT_TRUE(fs::exists(dir / "host" / "notes.txt"));
    EXPECT_TRUE(fs::exists(dir / "disc" / "etc" / "qor-sdk-test"));
    // This is where "../outside.txt" would land from either the host or the disc folder.
    EXPECT_FALSE(fs::exists(dir / "outside.txt"));
}

TEST_F(FileCallsTest, HandlesCountUpAndAreNotReusedAfterClose) {
    host_file("a.bin", "abc");
    const uint32_t path = text(0x100000, "host0:a.bin"), mode = text(0x100100, "rb");
    testing::internal::CaptureStdout();
    const auto h1 = static_cast<uint32_t>(call("fopen", {path, mode}));
    const auto h2 = static_cast<uint32_t>(call("fopen", {path, mode}));
    EXPECT_EQ(call("fclose", {h1}), 0);
    const auto h3 = static_cast<uint32_t>(call("fopen", {path, mode}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h2, h1 + 1);
    // h1 is already closed here, yet h3 takes a new number, so a stale handle cannot reach a file
    // opened later.
    EXPECT_EQ(h3, h2 + 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call("fclose", {h1}), -1);
    EXPECT_EQ(call("fclose", {0}), 0);
    // The whole error text is compared, which also shows that closing handle 0 printed nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ps2_stub fclose error: Invalid file handle 0x" + (std::stringstream() << std::hex << h1).str() + "\n");
    call("fclose", {h2});
    call("fclose", {h3});
}

TEST_F(FileCallsTest, FreadIsCutAtTheEndOfRdram) {
    // 64 bytes are more than the 32 asked for below, so the short read comes from the end of RDRAM
    // and not from the end of the file.
    host_file("big.bin", std::string(64, 'z'));
    testing::internal::CaptureStdout();
    const auto h = static_cast<uint32_t>(call("fopen", {text(0x100000, "host0:big.bin"), text(0x100100, "rb")}));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(h, 0u);
    // A marker at address 0, where a write that wrapped round the 32 MiB would land.
    rdram[0] = 0x11;
    // 8 elements of 4 bytes asked for at 8 bytes before the end of RDRAM: two whole elements fit.
    EXPECT_EQ(call("fread", {0x1FFFFF8, 4, 8, h}), 2);
    EXPECT_EQ(rdram[0x1FFFFFF], 'z');
    EXPECT_EQ(rdram[0], 0x11) << "nothing lands past the region";
    testing::internal::CaptureStderr();
    // A zero element size is refused with a message, and the result is 0, the same as for a read
    // that got nothing.
    EXPECT_EQ(call("fread", {0x200000, 0, 8, h}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fread error: Invalid arguments."), std::string::npos);
    EXPECT_EQ(call("fseek", {h, 0, 2}), 0);
    EXPECT_EQ(call("ftell", {h}), 64);
    testing::internal::CaptureStderr();
    // The whence word is taken as signed, so 0xFFFFFFFF is reported as -1.
    EXPECT_EQ(call("fseek", {h, 0, 0xFFFFFFFF}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fseek error: Invalid whence value: -1\n");
    call("fclose", {h});
}

TEST_F(FileCallsTest, FioRmdirRemovesFoldersOnly) {
    host_file("keep.bin", "x");
    fs::create_directories(dir / "host" / "empty");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // A plain file must survive a folder removal, which is checked on disk below.
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:keep.bin")}), -1);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), 0);
    EXPECT_EQ(call("fioRmdir", {text(0x100000, "host0:empty")}), -1) << "a missing folder";
    // The path leaves the host folder, so it fails in translation before any removal; the message
    // checked at the end tells the two failures apart.
    EXPECT_EQ(call("fioRemove", {text(0x100000, "host0:../keep.bin")}), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(dir / "host" / "keep.bin"));
    EXPECT_FALSE(fs::exists(dir / "host" / "empty"));
    EXPECT_NE(err.find("fioRmdir error: remove failed for '"), std::string::npos) << err;
    EXPECT_NE(err.find("fioRemove error: Path translate fail\n"), std::string::npos) << err;
}

TEST_F(FileCallsTest, FioReadsCaptureVagFilesForTheSoundBank) {
    // 4 + 44 + 32 = 80 bytes: a 48-byte header and 32 bytes of data.
    std::string vag = "VAGp" + std::string(44, '\0') + std::string(32, 'd');
    host_file("voice.vag", vag);
    // Here the VAG mark sits at byte 4 instead of 0, so this file must not reach the sink.
    host_file("other.bin", "RIFF" + vag);
    std::vector<std::pair<size_t, uint32_t>> handed;
    set_vag_sample_sink([&](const uint8_t* data, size_t n, uint32_t guest) {
        EXPECT_EQ(std::memcmp(data, "VAGp", 4), 0);
        handed.emplace_back(n, guest);
    });
    for (const char* name : {"host0:voice.vag", "host0:other.bin"}) {
        const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, name), 1}));
        ASSERT_GE(static_cast<int32_t>(fd), 3);
        // The first read takes just the header, so the sink can only get the whole file if later
        // reads are joined to it.
        EXPECT_EQ(call("fioRead", {fd, 0x200000, 48}), 48);
        // Asks for more than is left: 32 bytes of the first file, 36 of the second.
        EXPECT_GT(call("fioRead", {fd, 0x200100, 64}), 0);
        EXPECT_EQ(call("fioRead", {fd, 0x200100, 0}), 0);
        EXPECT_EQ(call("fioClose", {fd}), 0);
        // A second close fails, and the count below shows that it hands nothing over again.
        EXPECT_EQ(call("fioClose", {fd}), -1);
    }
    ASSERT_EQ(handed.size(), 1u);
    // All 80 bytes arrive in one piece although they were read as 48 and 32.
    EXPECT_EQ(handed[0].first, vag.size());
    EXPECT_EQ(handed[0].second, 0x200000u) << "the guest buffer of the first read";
}

TEST_F(FileCallsTest, AVagFileReadThroughFioLandsInTheRuntimesSampleBank) {
    // One ADPCM block, filter 0 and shift 12: the nibbles are the samples themselves.
    std::string vag = "VAGp" + std::string(44, '\0');
    vag[15] = 16;                     // data size, big-endian
    // The rate is big-endian at bytes 16 to 19: 0x5622 = 22050.
    vag[18] = char(0x56), vag[19] = char(0x22); // 22050 Hz
    std::string block(16, '\0');
    block[0] = 12;
    // The low nibble comes first, so 0x21 decodes to 1 and then 2.
    block[2] = 0x21;                  // samples 1, 2
    block[3] = char(0xF7);           // 7, -1
    vag += block;
    host_file("voice.vag", vag);
    const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, "host0:voice.vag"), 1}));
    ASSERT_GE(static_cast<int32_t>(fd), 3);
    // 40 bytes end inside the 48-byte header, so the header itself has to be put together from two
    // reads.
    EXPECT_EQ(call("fioRead", {fd, 0x200040, 40}), 40);
    // The file is 48 + 16 = 64 bytes, which leaves 24 of the 100 asked for.
    EXPECT_EQ(call("fioRead", {fd, 0x200080, 100}), 24);
    EXPECT_EQ(call("fioClose", {fd}), 0);
    qor_runtime::VagSampleCache& bank = runtime->vagSamples();
    // The bank is shared, so its lock is held for as long as the sample reference below is in use.
    std::lock_guard lock(bank.lock);
    EXPECT_EQ(bank.last_key, 0x200040u) << "keyed by the first read's buffer";
    ASSERT_EQ(bank.samples.count(0x200040), 1u);
    const qor_runtime::VagSample& sample = bank.samples.at(0x200040);
    EXPECT_EQ(sample.rate, 22050u);
    // One 16-byte block holds 14 data bytes, two samples each: 28.
    ASSERT_EQ(sample.pcm.size(), 28u);
    EXPECT_EQ(sample.pcm[0], 1);
    EXPECT_EQ(sample.pcm[1], 2);
    EXPECT_EQ(sample.pcm[2], 7);
    EXPECT_EQ(sample.pcm[3], -1);
}

TEST_F(FileCallsTest, FioGetstatAndSeeksOfALargeReadOnlyFile) {
    {
        // The inner scope closes the new file before it is resized.
        std::ofstream(dir / "host" / "large.bin");
    }
    fs::resize_file(dir / "host" / "large.bin", 5ull << 30); // sparse
    // Write permission goes only after the resize, which needs it.
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(call("fioGetstat", {text(0x100000, "host0:large.bin"), 0x200000}), 0);
    EXPECT_EQ(word(0x200000), 0x15u);
    // 5 GiB is 0x140000000: the low word 0x40000000 is at offset 8 and the high word 1 at offset
    // 0x24.
    EXPECT_EQ(word(0x200008), 0x40000000u);
    EXPECT_EQ(word(0x200024), 1u);
    EXPECT_EQ(rdram[0x200000 + 12], 0);
    EXPECT_GE(rdram[0x200000 + 17], 1) << "a month";
    const auto fd = static_cast<uint32_t>(call("fioOpen", {text(0x100000, "host0:large.bin"), 1}));
    ASSERT_GE(static_cast<int32_t>(fd), 3);
    testing::internal::CaptureStderr();
    // The end of the file does not fit a 32-bit result, so the seek answers -1 with a warning.
    EXPECT_EQ(call("fioLseek", {fd, 0, 2}), -1);
    EXPECT_EQ(call("fioLseek", {fd, 0, 3}), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fioLseek warning: New position exceeds 32-bit for fd " + std::to_string(fd)), std::string::npos);
    EXPECT_NE(err.find("fioLseek error: Invalid whence value 3 for fd " + std::to_string(fd)), std::string::npos);
    // The failed seeks leave the descriptor usable.
    EXPECT_EQ(call("fioLseek", {fd, 16, 0}), 16);
    call("fioClose", {fd});
    // Windows will not delete a read-only file, so write permission returns before the folder is
    // cleaned up.
    fs::permissions(dir / "host" / "large.bin", fs::perms::owner_all);
}

} // namespace

namespace {

// Takes over the private folders and helpers unchanged; only the test suite's name differs.
class VfprintfTest : public FileCallsTest {};

TEST_F(VfprintfTest, FormatsTheVaListIntoTheStream) {
    testing::internal::CaptureStdout();
    const auto h = static_cast<uint32_t>(call("fopen", {text(0x100000, "host0:log.txt"), text(0x100100, "w")}));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(h, 0u);
    // The argument list is plain guest memory: the number at 0x6000 and the string's address 4
    // bytes on.
    set_word(0x6000, 42);
    set_word(0x6004, 0x100200);
    text(0x100200, "ok");
    // The result is the number of characters written, 5 for "42-ok".
    EXPECT_EQ(call("vfprintf", {h, text(0x100300, "%d-%s"), 0x6000}), 5);
    // Closing flushes the stream, so the host can read the text back afterwards.
    EXPECT_EQ(call("fclose", {h}), 0);
    std::ifstream in(dir / "host" / "log.txt");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "42-ok");
    testing::internal::CaptureStderr();
    // The handle is closed by now; the format address is still good, and the message prints both
    // so that the bad one can be told.
    EXPECT_EQ(call("vfprintf", {h, 0x100300, 0x6000}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vfprintf error: Invalid file handle or format address. Handle: 0x" +
                  (std::stringstream() << std::hex << h).str() + " (file valid: 0), Format: 0x100300\n");
}

} // namespace
