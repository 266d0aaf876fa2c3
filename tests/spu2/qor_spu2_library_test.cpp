// The library as the host binds it: exports, the one instance, the clock, the events and the output ring.
#include "tests/spu2/spu2_test_library.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <cmath>
#include <filesystem>
#include <thread>

namespace spu2_test {
namespace {

TEST(Spu2LibraryBinding, FileNameAndEveryExportResolve) {
    // Compares the file name alone, so the build directory does not matter.
    EXPECT_EQ(std::filesystem::path(QOR_SPU2_LIBRARY).filename(), kSpu2LibraryFileName);
    Spu2Library lib;
    ASSERT_EQ(load_spu2_library(lib), "");
    EXPECT_EQ(lib.version(), 1);
}

// The library shows the twelve exports and no other function.
TEST(Spu2LibraryBinding, ExportsExactlyTheTwelveFunctions) {
    if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
    // Lists only dynamic symbols that the library defines itself, leaving out those it imports.
    // The quotes keep a path with spaces in one piece.
    FILE* pipe = popen((std::string("nm -D --defined-only '") + QOR_SPU2_LIBRARY + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char kind = 0;
        char name[400] = {};
        // Skips the address, then reads the symbol's kind and name; the skipped field is not
        // counted, hence 2. T and W are code and weak symbols, so exported data is ignored. The
        // width 399 leaves room for the terminator.
        if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2 && (kind == 'T' || kind == 'W')) functions.insert(name);
    }
    pclose(pipe);
    // Comparing sets catches a missing export as well as an extra one.
    EXPECT_EQ(functions, std::set<std::string>(std::begin(kSpu2ExportNames), std::end(kSpu2ExportNames)));
}

// Calls before any open must be harmless: the clock stays at 0 even after an advance, and reset
// and close do nothing harmful. A DMA call with a first argument of 2 still answers -1, while 0
// and 1 answer 0.
TEST(Spu2LibraryBinding, ClosedInstanceAnswersNeutralValues) {
    Spu2Library lib;
    ASSERT_EQ(load_spu2_library(lib), "");
    int16_t words[4] = {1, 2, 3, 4};
    float frames[4] = {};
    int32_t type = 0;
    EXPECT_EQ(lib.version(), 1);
    EXPECT_EQ(lib.read16(kSpu2RegisterBase + 0x19C), 0);
    EXPECT_EQ(lib.write16(kSpu2RegisterBase + 0x19A, 0x40), 0u);
    EXPECT_EQ(lib.dma_write(0, words, 8), 0);
    EXPECT_EQ(lib.dma_read(1, words, 8), 0);
    EXPECT_EQ(lib.dma_write(2, words, 8), -1);
    EXPECT_EQ(lib.dma_read(2, words, 8), -1);
    lib.advance(768 * 10);
    EXPECT_EQ(lib.cycle(), 0u);
    EXPECT_EQ(lib.poll_event(&type, nullptr), 0);
    EXPECT_EQ(lib.pull_output(frames, 2), 0u);
    lib.reset();
    lib.close();
}

class Spu2Instance : public Spu2Fixture {};

TEST_F(Spu2Instance, SecondOpenIsRefusedWithItsMessageAndReopenStartsEmpty) {
    // Moves the clock to 3840 first, so an instance restarted by the refused open would show as 0.
    // The five frames are left unpulled to prove that a reopen drops them.
    lib.advance(768 * 5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.open(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor-spu2] qor_spu2_open: already open\n");
    EXPECT_EQ(lib.cycle(), 768u * 5) << "the open instance is untouched";
    lib.close();
    ASSERT_EQ(lib.open(), 0);
    EXPECT_EQ(lib.cycle(), 0u);
    EXPECT_TRUE(pull(16).empty());
}

TEST_F(Spu2Instance, SampleTickEvery768Cycles) {
    EXPECT_EQ(lib.cycle(), 0u);
    lib.advance(768);
    // pull gives two floats a frame, so one sample is a size of 2.
    EXPECT_EQ(pull(8).size(), 2u);
    // One cycle short of the next sample; the remainder must carry over to the following advance.
    lib.advance(767);
    EXPECT_EQ(pull(8).size(), 0u);
    lib.advance(1);
    EXPECT_EQ(pull(8).size(), 2u);
    EXPECT_EQ(lib.cycle(), 768u * 2);
    // 0xC0000 cycles are 1024 samples, so a single call has to produce 3072 frames.
    lib.advance(3 * 0xC0000);
    EXPECT_EQ(pull(8192).size(), 2u * 3 * 1024);
}

TEST_F(Spu2Instance, ResetKeepsTheRingAndRestartsTheClock) {
    lib.advance(768 * 10);
    lib.reset();
    EXPECT_EQ(lib.cycle(), 0u);
    // The ten frames made before the reset can still be pulled.
    EXPECT_EQ(pull(64).size(), 20u);
}

TEST_F(Spu2Instance, RegisterWindowEdges) {
    write(0x7FE, 0x1234); // plain storage
    // An odd address reads the halfword it lies in, here the last one of the window.
    EXPECT_EQ(lib.read16(0x1F9007FF), 0x1234);
    EXPECT_EQ(lib.read16(0x1F900800), 0);
    EXPECT_EQ(lib.read16(0x1F8FFFFE), 0);
    // This address is 0x800 above register 0x7FE, so a decoder that merely masked the offset would
    // overwrite it.
    lib.write16(0x1F900800 + 0x7FE, 0x5555); // outside: not written
    EXPECT_EQ(read(0x7FE), 0x1234);
}

TEST_F(Spu2Instance, PollWithNullPointersRemovesTheEvent) {
    write(kAttr, 0x40);
    write(kIrqaH, 0);
    write(kIrqaL, 0x5000);
    // The transfer address must equal the interrupt address before the data write, since that
    // write is what raises the event.
    setTsa(0, 0x5000);
    write(kData, 1); // the DATA port touches IRQA: an interrupt
    EXPECT_EQ(lib.poll_event(nullptr, nullptr), 1);
    EXPECT_EQ(lib.poll_event(nullptr, nullptr), 0);
}

TEST_F(Spu2Instance, PullCopiesWhatThereIs) {
    lib.advance(768 * 3);
    std::vector<float> out(20, 7.0f);
    // A null buffer must not use up frames: the next call still finds all three.
    EXPECT_EQ(lib.pull_output(nullptr, 10), 0u);
    EXPECT_EQ(lib.pull_output(out.data(), 10), 3u);
    // Three frames fill entries 0 to 5, so entry 6 is the first that must keep its 7.
    EXPECT_EQ(out[6], 7.0f) << "nothing past the frames copied";
}

// Core 1's input area as the final output (play mode 8) gives a constant into the output filter.
TEST_F(Spu2Instance, ConstantInputDecaysThroughTheOutputFilter) {
    upload(0x2400, std::vector<int16_t>(0x400, 32767));
    // Discards earlier frames, so that the first one pulled below is the first with the constant
    // in it.
    drain();
    write(kSpdifOut, 0x4);
    lib.advance(768 * 8);
    const std::vector<float> out = pull(8);
    ASSERT_EQ(out.size(), 16u);
    float expected = 1.0f;
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(out[2 * k], expected) << k;
        EXPECT_EQ(out[2 * k + 1], expected) << k;
        // The comparison is exact, so the expected value is rounded to float at every step: 1,
        // 0.995, about 0.990 and so on.
        const float decayed = expected * 0.995f;
        expected = decayed;
    }
}

TEST_F(Spu2Instance, FullRingKeepsTheOldestFrames) {
    upload(0x2400, std::vector<int16_t>(0x400, 32767));
    drain();
    write(kSpdifOut, 0x4);
    // A hundred samples more than the ring's 0x40000 frames; these last hundred are lost.
    lib.advance(uint64_t{768} * (0x40000 + 100));
    std::vector<float> out = pull(0x40000 + 100);
    ASSERT_EQ(out.size(), 2u * 0x40000);
    // Had the oldest been overwritten, the output would start about a hundred decays later, near
    // 0.61.
    EXPECT_EQ(out[0], 1.0f) << "the first frame is kept";
    lib.advance(768);
    EXPECT_EQ(pull(8).size(), 2u) << "room again after the pull";
}

// Close frees the ring: a pull running on another thread must never read it after that.
TEST_F(Spu2Instance, CloseWaitsForAPullAndRefusesLaterOnes) {
    lib.advance(768 * 4096);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> pulled{0};
    std::thread audio([&] {
        std::vector<float> buf(2 * 64);
        while (!stop.load()) pulled += lib.pull_output(buf.data(), 64);
    });
    while (pulled.load() == 0) std::this_thread::yield();
    lib.close();
    // A pull may have returned before close yet add its count after this read, which is why up to
    // 64 more are allowed.
    const uint64_t afterClose = pulled.load();
    // Gives the other thread time to try pulls on the closed instance.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_LE(pulled.load() - afterClose, 64u) << "at most the pull in flight finishes after close";
    float frame[2];
    EXPECT_EQ(lib.pull_output(frame, 1), 0u);
    // Leaves the library open again, as the test found it.
    ASSERT_EQ(lib.open(), 0);
}

} // namespace
} // namespace spu2_test
