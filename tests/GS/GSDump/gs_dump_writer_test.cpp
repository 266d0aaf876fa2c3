// The dump byte stream as the writers lay it out, and each writer's file checked by the outside tools.
#include "tests/GS/GSDump/gs_dump_sample.h"

#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace gs_dump_test;

// Copies the four bytes out because a field can sit at an odd offset in the string. The caller
// must keep at + 4 within the size, as nothing is checked here.
u32 word(const std::string& bytes, size_t at) {
    u32 v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Walks the file with a running offset, so one wrong length shifts every later check. With the
// sample, the header is 36 + 10 + 48 = 94 bytes and the state starts at byte 102.
TEST(GSDumpWriter, LaysOutTheHeaderSerialScreenshotStateRegistersAndPackets) {
    qor_test::TempDir dir("gs-dump");
    const Sample s;
    const std::string bytes = qor_test::read_file(s.Write(kUncompressed, dir.file("a")));
    const size_t header = 36 + s.serial.size() + s.shot.size() * 4;
    ASSERT_GE(bytes.size(), 8 + header);
    EXPECT_EQ(word(bytes, 0), 0xFFFFFFFFu);
    EXPECT_EQ(word(bytes, 4), header);
    // The offsets among these fields count from the header's start, not the file's: 36 is the
    // serial, 46 = 36 + 10 the screenshot, and 48 = 4 * 3 * 4 its size in bytes.
    const u32 expect[9] = {9, 5000, 36, 10, 0x1234ABCD, 4, 3, 46, 48};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(word(bytes, 8 + 4 * i), expect[i]) << "header field " << i;
    // 44 is 8 + 36, and the screenshot below starts at 54 = 8 + 46.
    EXPECT_EQ(bytes.substr(44, 10), s.serial);
    EXPECT_EQ(word(bytes, 54), 0xFF102030u);
    size_t at = 8 + header;
    EXPECT_EQ(0, std::memcmp(bytes.data() + at, s.state.data(), s.state.size()));
    at += s.state.size();
    EXPECT_EQ(0, std::memcmp(bytes.data() + at, s.regs.data(), s.regs.size()));
    at += s.regs.size();
    // Transfer: type, path, length, data.
    EXPECT_EQ(bytes[at], 0);
    EXPECT_EQ(bytes[at + 1], 3);
    EXPECT_EQ(word(bytes, at + 2), s.transfer.size());
    // The packet head takes 6 bytes: one for the type, one for the path, four for the length.
    at += 6 + s.transfer.size();
    EXPECT_EQ(bytes[at], 2);
    EXPECT_EQ(word(bytes, at + 1), 2u);
    at += 5;
    // Every vsync comes after a register image.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bytes[at], 3);
        at += 1 + kGSDumpRegsSize;
        EXPECT_EQ(bytes[at], 1);
        EXPECT_EQ(bytes[at + 1], i & 1);
        at += 2;
    }
    // Finish() adds no trailer to the uncompressed stream.
    EXPECT_EQ(at, bytes.size());
}

// Empty parts take no bytes, and neither does a transfer of length 0 or a FIFO read of 0: the file
// ends right after the registers.
TEST(GSDumpWriter, AnEmptySerialAndNoScreenshotLeaveOnlyTheFixedHeader) {
    qor_test::TempDir dir("gs-dump");
    const std::vector<u8> regs(kGSDumpRegsSize);
    const u8 state[3] = {1, 2, 3};
    std::string name;
    {
        // No Finish() is called here: the writer goes out of scope before the file is read, and
        // that must be enough to complete it.
        auto d = GSDumpBase::CreateUncompressedDump(dir.file("e"), "", 7, {}, {3, state}, regs.data());
        name = d->FileName();
        d->AddTransfer(3, state, 0);
        d->AddReadFifo(0);
    }
    const std::string bytes = qor_test::read_file(name);
    ASSERT_EQ(bytes.size(), 8 + 36 + 3 + kGSDumpRegsSize);
    EXPECT_EQ(word(bytes, 4), 36u);
    EXPECT_EQ(word(bytes, 8 + 12), 0u);  // serial_size
    EXPECT_EQ(word(bytes, 8 + 20), 0u);  // width
    EXPECT_EQ(word(bytes, 8 + 28), 36u); // screenshot_offset
    EXPECT_EQ(word(bytes, 8 + 32), 0u);
}

// Call 2 already has last set and an even count yet does not end the dump, so neither condition is
// enough alone; call 3 falls on an odd count.
TEST(GSDumpWriter, AOneFrameDumpEndsOnItsFourthVsyncAfterAnEvenCount) {
    qor_test::TempDir dir("gs-dump");
    const std::vector<u8> regs(kGSDumpRegsSize);
    auto d = GSDumpBase::CreateUncompressedDump(dir.file("v"), "", 0, {}, {}, regs.data());
    // last is false on the first call, true from the second on.
    const struct {
        bool last;
        bool done;
    } calls[] = {{false, false}, {true, false}, {true, false}, {true, true}};
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(d->AddVSync(0, calls[i].last, regs.data()), calls[i].done) << "call " << i + 1;
    EXPECT_EQ(d->Frames(), 4);
}

// The uncompressed file is the reference: each compressed one must pass its tool's own test and
// unpack to the same bytes.
TEST(GSDumpWriter, EachWriterGivesTheSameStreamAndTheToolsAcceptIt) {
    qor_test::TempDir dir("gs-dump");
    const Sample s;
    const std::string raw = qor_test::read_file(s.Write(kUncompressed, dir.file("raw")));
    const struct {
        Create create;
        const char* test;
        const char* unpack;
    } writers[] = {{kXz, "xz -t", "xz -dc"}, {kZst, "zstd -q -t", "zstd -q -dc"}};
    for (const auto& w : writers) {
        const std::string name = s.Write(w.create, dir.file("c"));
        EXPECT_TRUE(qor_test::run(std::string(w.test) + " " + qor_test::quoted(name))) << w.test;
        const std::string out = dir.file("out");
        ASSERT_TRUE(qor_test::run(output_into(std::string(w.unpack) + " " + qor_test::quoted(name), qor_test::quoted(out))));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole dumps.
        EXPECT_TRUE(qor_test::read_file(out) == raw) << w.unpack;
    }
}

TEST(GSDumpWriter, AZstdDumpWhoseLastAppendFillsTheInputStillEndsItsFrame) {
    qor_test::TempDir dir("gs-dump");
    const std::vector<u8> regs(kGSDumpRegsSize);
    std::string name;
    {
        auto d = GSDumpBase::CreateZstDump(dir.file("z"), "", 0, {}, {}, regs.data());
        name = d->FileName();
        // The header and this transfer together fill the 1 MiB input exactly.
        const size_t header = 8 + 36 + kGSDumpRegsSize;
        // The 6 is the transfer's packet head, which takes its share of the input buffer too.
        std::vector<u8> data(GSDumpZst::kBufferSize - header - 6, 0x5A);
        d->AddTransfer(3, data.data(), data.size());
    }
    // The tool rejects a frame that was never closed, which is what would remain if a full buffer
    // with nothing after it were taken as finished.
    EXPECT_TRUE(qor_test::run("zstd -q -t " + qor_test::quoted(name)));
}

// The factory still returns a writer, and Write() makes all its calls on it, so each must cope
// with a file that did not open. The failure comes out through Finish().
TEST(GSDumpWriter, AFileThatCannotBeOpenedIsReportedAndLeavesNothing) {
    qor_test::TempDir dir("gs-dump");
    const Sample s;
    bool finished = true;
    for (const Create& c : {kUncompressed, kXz, kZst}) {
        const std::string name = s.Write(c, dir.file("missing/folder/d"), &finished);
        EXPECT_FALSE(finished);
        EXPECT_FALSE(std::filesystem::exists(name));
    }
}

TEST(GSDumpWriter, TheFileTakesItsFinalNameOnlyWhenComplete) {
    qor_test::TempDir dir("gs-dump");
    const std::vector<u8> regs(kGSDumpRegsSize);
    auto d = GSDumpBase::CreateXzDump(dir.file("p"), "", 0, {}, {}, regs.data());
    EXPECT_FALSE(std::filesystem::exists(d->FileName()));
    EXPECT_TRUE(d->Finish());
    EXPECT_TRUE(std::filesystem::exists(d->FileName()));
    EXPECT_FALSE(std::filesystem::exists(d->FileName() + ".part"));
}

// A file size limit makes the writes fail part way, as a full disk would.
TEST(GSDumpWriter, AShortWriteIsReportedAndLeavesNoFileUnderTheFinalName) {
    qor_test::TempDir dir("gs-dump");
    Sample s;
    s.transfer.resize(256 * 1024);
    for (const Create& c : {kUncompressed, kZst}) {
        const std::string base = dir.file("full");
        // The size limit holds for the whole process and a lowered hard limit may not be raised
        // again, so it is set in a child.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // By default this signal kills the process; ignored, the write returns an error that
            // the writer can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Noise keeps zstd from squeezing 256 KiB below the 64 KiB limit, in which case no
            // write would fail.
            for (auto& b : s.transfer) b = static_cast<u8>(std::rand());
            bool finished = true;
            const std::string name = s.Write(c, base, &finished);
            // The result travels as the exit status, since a failed expectation in the child would
            // not reach the parent. _exit also skips the destructors, so the child leaves the
            // parent's directory alone.
            _exit(!finished && !std::filesystem::exists(name) && !std::filesystem::exists(name + ".part") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
