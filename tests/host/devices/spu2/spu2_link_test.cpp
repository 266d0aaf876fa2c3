// The SPU2 binding and link against stand-in libraries built from the library's interface.
#include "host/devices/spu2/spu2_library.h"
#include "host/devices/spu2/spu2_link.h"
#include "spu2/qor_spu2.h"
#include "tests/support/test_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qor_host::Spu2Library;
using qor_host::Spu2Link;

// Exercises the path from finding a library file to a working link: a folder is bound into an
// Spu2Library, a Spu2Link is built on it, and the calls go through the link's device table with
// its context. The fake's counters show which calls really reached the library, while the link's
// trace, its call log and captured stderr show what it recorded. Environment variables are set
// around the code that reads them and removed afterwards, because they are shared by the whole
// process. The last test repeats the basic path with the real library.
std::string variant(const char* name) {
    return std::string(FAKE_SPU2_ROOT) + "/" + name;
}

fs::path fresh_dir(const std::string& name) { return fresh_test_dir(name); }

struct Fake {
    int64_t (*calls)(int) = nullptr;
    uint32_t (*last)(int) = nullptr;
};
// Looks up the fake's extra exports through the handle the binding already holds, so the counters
// read are those of the same loaded instance that the link calls.
Fake fake_of(const Spu2Library& lib) {
    Fake f;
    f.calls = reinterpret_cast<int64_t (*)(int)>(SDL_LoadFunction(lib.handle, "fake_spu2_calls"));
    f.last = reinterpret_cast<uint32_t (*)(int)>(SDL_LoadFunction(lib.handle, "fake_spu2_last"));
    return f;
}

Spu2Library bound(const char* name) {
    Spu2Library lib;
    std::string error;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(qor_host::bind_spu2_library(variant(name), lib, error)) << error;
    return lib;
}

TEST(Spu2LibraryBinding, RejectionsNameTheirReasonAndLeaveTheRecordUntouched) {
    const fs::path empty = fresh_dir("empty");
    struct Case {
        std::string dir;
        std::string reason;
    } cases[] = {
        {variant("nocycle"), "the SPU2 library has no function qor_spu2_cycle"},
        {variant("v2"), "unsupported API version"},
        {empty.string(), "not found"},
    };
    for (const Case& c : cases) {
        Spu2Library lib;
        std::string error;
        ASSERT_FALSE(qor_host::bind_spu2_library(c.dir, lib, error)) << c.dir;
        // A library that loads but is then rejected must leave no handle behind in the record.
        EXPECT_EQ(lib.handle, nullptr);
        const fs::path joined = fs::path(c.dir) / kSpu2LibraryFileName;
        // A missing file is shown by the path as it was joined, while a file that was found but
        // refused is shown by its absolute path.
        const std::string shown = c.reason == "not found" ? joined.string() : fs::absolute(joined).string();
        EXPECT_EQ(error, std::string("[qor-spu2] cannot find the SPU2 library (") + kSpu2LibraryFileName +
                             "); tried:\n  " + shown + ": " + c.reason +
                             "\n[qor-spu2] set --spu2-dir or QOR_SPU2_DIR to the folder that holds it");
    }
}

TEST(Spu2LibraryBinding, TheFolderOptionWinsOverTheVariableAndTheVariableOverTheProgramFolder) {
    ::setenv("QOR_SPU2_DIR", variant("good").c_str(), 1);
    Spu2Library lib;
    std::string error;
    // The variable points to a good library, yet binding fails: a folder given as an option is the
    // only place searched, with no fallback.
    EXPECT_FALSE(qor_host::bind_spu2_library(fresh_dir("option").string(), lib, error));
    // The message has one line break before the tried path and one after it. A second place
    // searched would add a third.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error; // one tried line
    ASSERT_TRUE(qor_host::bind_spu2_library("", lib, error)) << error;
    EXPECT_EQ(lib.path, fs::absolute(fs::path(variant("good")) / kSpu2LibraryFileName));
    EXPECT_NE(lib.cycle, nullptr);
    ::unsetenv("QOR_SPU2_DIR");
}

TEST(Spu2Link, OpensOnceAndPassesCallsOnOnlyWhileOpen) {
    Spu2Library lib = bound("good");
    const Fake fake = fake_of(lib);
    ASSERT_NE(fake.calls, nullptr);
    Spu2Link link(&lib);
    const kiro::iop::IopSpu2Device& d = link.device();

    // The fake keeps its counts for as long as it stays loaded, so the test compares with a
    // reading taken now instead of with 0.
    const int64_t writes = fake.calls(3);
    d.write16(d.context, 0x1F900100, 0x1234);
    // Had the call reached the fake, the answer would have been 0x0100 ^ 0x5A5A = 0x5B5A, so the 0
    // comes from the link itself.
    EXPECT_EQ(d.read16(d.context, 0x1F900100), 0);
    EXPECT_EQ(fake.calls(3), writes); // closed: inert

    const int64_t opens = fake.calls(0);
    std::string error;
    ASSERT_TRUE(link.open(error)) << error;
    // The second open succeeds without asking the library, which would have answered -1, as the
    // unchanged count below confirms.
    ASSERT_TRUE(link.open(error));
    EXPECT_EQ(fake.calls(0), opens + 1);

    d.write16(d.context, 0x1F900100, 0x1234);
    EXPECT_EQ(fake.last(0), 0x1F900100u);
    EXPECT_EQ(fake.last(1), 0x1234u);
    EXPECT_EQ(d.read16(d.context, 0x1F900010), uint16_t(0x1F900010 ^ 0x5A5A));
    const uint8_t block[6] = {0, 0x80, 1, 0, 2, 0};
    // The trace keeps figures for cores 0 and 1, so a core number of 2 must not be used as an
    // index there. The library still gets the call and decides for itself.
    d.dmaWrite(d.context, 2, block, 6); // passed on, counted nowhere
    EXPECT_EQ(fake.last(2), 2u);
    EXPECT_EQ(link.trace().dma_count[0] + link.trace().dma_count[1], 0u);
    d.dmaWrite(d.context, 1, block, 6);
    EXPECT_EQ(link.trace().dma_bytes[1], 6u);
    // Two thousand frames of 768 cycles make the fake queue two events. One is polled here, and
    // the trace counts it under its type, 4.
    d.advance(d.context, 768 * 2000);
    int32_t type = 0;
    uint64_t value = 0;
    EXPECT_EQ(d.pollEvent(d.context, &type, &value), 1);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(link.trace().events[4], 1u);
    EXPECT_EQ(link.trace().total_cycles, 768u * 2000);

    const int64_t pulls = fake.calls(9);
    // Room for 1024 frames of two floats each, left and right.
    float frames[2048];
    EXPECT_EQ(link.pull_output(frames, 0), 0u);
    EXPECT_EQ(fake.calls(9), pulls); // zero frames: the library is not asked
    EXPECT_EQ(link.pull_output(frames, 1024), 1024u);
    EXPECT_EQ(link.trace().frames_pulled.load(), 1024u);

    link.close();
    EXPECT_FALSE(link.is_open());
    // After the close the link itself answers 0 frames, so callers need not check is_open() before
    // pulling.
    EXPECT_EQ(link.pull_output(frames, 1024), 0u);
}

TEST(Spu2Link, AFailedOpenGivesItsCodeAndInstallsNoDevice) {
    Spu2Library lib = bound("openfails");
    Spu2Link link(&lib);
    std::string error;
    EXPECT_FALSE(link.open(error));
    EXPECT_EQ(error, "[qor-spu2] the SPU2 library could not be opened (-7)");
    testing::internal::CaptureStderr();
    // attach() tries the open again, prints the same message with a line break, and leaves the IOP
    // without a device instead of installing one that cannot work.
    link.attach();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), error + "\n");
    EXPECT_EQ(kiro::iop::get_iop_spu2_device(), nullptr);
}

TEST(Spu2Link, UnderTheThreadRuleOnlyTheOpenerCloses) {
    const fs::path dir = fresh_dir("rule");
    const fs::path log = dir / "calls.log";
    ::setenv("QOR_SPU2_CALLLOG", log.string().c_str(), 1);
    Spu2Library lib = bound("good");
    {
        Spu2Link link(&lib);
        ::unsetenv("QOR_SPU2_CALLLOG");
        // From here on the thread that opens the link owns it, and a close from another thread has
        // no effect.
        link.set_thread_rule(true);
        const kiro::iop::IopSpu2Device& d = link.device();
        // The opener stays alive until the end, so no other thread can take its id.
        std::promise<void> opened, tried;
        std::thread iop([&] {
            // threadBegin opens the link on this thread and so makes it the owner; open() is not
            // called anywhere in this test.
            d.threadBegin(d.context);
            d.write16(d.context, 0x1F9001A0, 0x3);
            d.advance(d.context, 1536);
            opened.set_value();
            // Holds the owner back until the main thread has made its attempts, so that the
            // is_open() check there cannot meet an already closed link.
            tried.get_future().wait();
            d.threadEnd(d.context);
        });
        opened.get_future().wait();
        ASSERT_TRUE(link.is_open());
        link.close(); // not the opener
        // The device's threadEnd follows the same rule as close(): called from the main thread it
        // changes nothing.
        d.threadEnd(d.context);
        EXPECT_TRUE(link.is_open());
        // Writing is not tied to the owner, so this call from the main thread is still logged.
        // With no source there is no data to print, and its log line ends after the byte count.
        d.dmaWrite(d.context, 0, nullptr, 16);
        tried.set_value();
        iop.join();
        EXPECT_FALSE(link.is_open());
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The log is read after the link is gone. W and D lines begin with the cycle count at the time
    // of the call, 0 for the write and 1536 for the DMA after the advance.
    EXPECT_EQ(text.str(), "W 0 1f9001a0 3\nA 1536 1536\nD 1536 0 16\n");
}

// The call log carries each DMA write's data, so that a recorded stream plays again whole.
TEST(Spu2Link, TheCallLogHoldsTheDataOfEachDmaWrite) {
    const fs::path dir = fresh_dir("dma-log");
    const fs::path log = dir / "calls.log";
    ::setenv("QOR_SPU2_CALLLOG", log.string().c_str(), 1);
    Spu2Library lib = bound("good");
    {
        Spu2Link link(&lib);
        ::unsetenv("QOR_SPU2_CALLLOG");
        std::string error;
        ASSERT_TRUE(link.open(error));
        const kiro::iop::IopSpu2Device& d = link.device();
        // The bytes cover both ends of the range and the sign change, and 0x00 and 0x0A show that
        // each byte is written as two digits, without which the data could not be split again.
        const uint8_t block[6] = {0x00, 0x7F, 0x80, 0xFF, 0x0A, 0xB0};
        d.write16(d.context, 0x1F9001A8, 0x2);
        d.dmaWrite(d.context, 1, block, sizeof block);
        d.advance(d.context, 768);
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "W 0 1f9001a8 2\nD 0 1 6 007f80ff0ab0\nA 768 768\n");
}

// A pull racing the game thread's close either sees the instance or returns 0; the library is never pulled
// after its close.
TEST(Spu2Link, APullInFlightEndsBeforeTheClose) {
    Spu2Library lib = bound("good");
    // A race shows up only now and then, so open, pull and close are repeated with a new link each
    // round.
    for (int round = 0; round < 50; ++round) {
        Spu2Link link(&lib);
        std::string error;
        ASSERT_TRUE(link.open(error));
        std::atomic<bool> go{true};
        std::thread puller([&] {
            float frames[64];
            while (go.load()) link.pull_output(frames, 32);
        });
        // The puller is still looping here, since the flag falls only after the close. Pulls
        // therefore come before, during and after it.
        link.close();
        go = false;
        puller.join();
        EXPECT_FALSE(link.is_open());
    }
}

// Runs the given calls on an open link with tracing on and returns all that was printed. The link
// is destroyed before the capture ends, so what it prints when it goes is part of the text.
std::string traced(const std::function<void(const kiro::iop::IopSpu2Device&)>& calls) {
    Spu2Library lib = bound("good");
    ::setenv("QOR_TRACE_SPU2", "10", 1);
    testing::internal::CaptureStderr();
    {
        Spu2Link link(&lib);
        std::string error;
        EXPECT_TRUE(link.open(error));
        calls(link.device());
    }
    ::unsetenv("QOR_TRACE_SPU2");
    return testing::internal::GetCapturedStderr();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Continues one character after each hit, so overlapping matches count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Spu2Trace, ALongAdvanceGivesOneSummaryPerEmulatedSecond) {
    uint64_t left = 0;
    Spu2Library lib = bound("good");
    ::setenv("QOR_TRACE_SPU2", "1", 1);
    testing::internal::CaptureStderr();
    {
        Spu2Link link(&lib);
        std::string error;
        ASSERT_TRUE(link.open(error));
        link.device().advance(link.device().context, 80000000);
        // A second is 768 * 48000 = 36864000 cycles. Two of them fit into 80000000, and the
        // remaining 6272000 must carry over to the next summary instead of being dropped.
        left = link.trace().interval_cycles;
    }
    ::unsetenv("QOR_TRACE_SPU2");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(left, 6272000u);
    EXPECT_EQ(count_of(out, "[qor-spu2] t="), 2u) << out;
    // Both are stamped with the cycles traced so far, the whole advance included.
    EXPECT_EQ(count_of(out, "[qor-spu2] t=2.2s writes=0 (+0)"), 2u) << out;
}

TEST(Spu2Trace, KeyOnBitsOfTheSecondCoreListItsVoices) {
    const std::string out = traced([](const kiro::iop::IopSpu2Device& d) {
        // Offset 0x5A2 is 0x1A2 within the second core, the upper half of its key-on bits. Bits 0
        // and 7 of 0x0081 therefore mean voices 16 and 23, and the mask shown is 0x81 << 16 =
        // 0x810000.
        d.write16(d.context, 0x1F9005A2, 0x0081);
        // Each voice has 0x10 bytes of registers, so 0x500 - 0x400 = 0x100 is voice 16. The volume
        // is written after the key-on and must still appear in the start line, so that line cannot
        // be printed at the key-on itself.
        d.write16(d.context, 0x1F900500, 0x3FFF); // VOLL of core 1's voice 16
    });
    EXPECT_NE(out.find("KONever=0x810000"), std::string::npos) << out;
    EXPECT_NE(out.find("[qor-spu2] core1 voice 16 started: VOLL=0x3FFF"), std::string::npos) << out;
    EXPECT_NE(out.find("[qor-spu2] core1 voice 23 started:"), std::string::npos);
    EXPECT_EQ(count_of(out, "started:"), 2u);
    EXPECT_NE(out.find("[qor-spu2] writes by group: v0=0 c0=0 k0=0 r0=0 p0=0 v1=1 c1=0 k1=1 r1=0 p1=0\n"),
              std::string::npos)
        << out;
}

TEST(Spu2Trace, TheWriteLogKeepsTheLast48OldestFirst) {
    const std::string out = traced([](const kiro::iop::IopSpu2Device& d) {
        // Fifty writes into a log of 48 push out the values 1 and 2. What remains runs from 0x0003
        // to 0x0032, which is 50.
        for (int i = 1; i <= 50; ++i) d.write16(d.context, 0x1F90019A, uint16_t(i));
    });
    EXPECT_EQ(count_of(out, "[qor-spu2] write t="), 48u);
    const size_t first = out.find("[qor-spu2] write t=0.000s 0x19A=0x0003\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_LT(first, out.find("0x19A=0x0032\n"));
    EXPECT_EQ(out.find("0x19A=0x0002\n"), std::string::npos);
}

TEST(Spu2Trace, DmaPeaksReadWholeSamplesOnly) {
    const std::string out = traced([](const kiro::iop::IopSpu2Device& d) {
        // The samples are little-endian, so 0x00 0x80 is 0x8000. Its magnitude, 32768, does not
        // fit a signed 16-bit value. The odd third byte must not enter the peak, but it does count
        // in the "3B" total.
        const uint8_t three[3] = {0x00, 0x80, 0x7F}; // one sample, -32768
        d.dmaWrite(d.context, 0, three, 3);
        // One full second of cycles brings on the summary that holds the peaks.
        d.advance(d.context, qor_host::kSpu2CyclesPerSecond);
    });
    EXPECT_NE(out.find("dmapeak0=32768 dmapeak1=0"), std::string::npos) << out;
    EXPECT_NE(out.find("dmapeak0max=32768"), std::string::npos) << out;
    EXPECT_NE(out.find("dma0=1/3B"), std::string::npos);
}

TEST(Spu2Trace, TheSwitchIsTheFirstCharacter) {
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"10", true}, {"1", true}, {"0", false}, {"", false}};
    Spu2Library lib = bound("good");
    for (const Case& c : cases) {
        ::setenv("QOR_TRACE_SPU2", c.value, 1);
        // Made anew for each case, after the variable is set, because the link takes the switch
        // over when it is built. It need not be opened for that.
        Spu2Link link(&lib);
        EXPECT_EQ(link.trace().trace, c.on) << c.value;
    }
    ::unsetenv("QOR_TRACE_SPU2");
}

TEST(Spu2Trace, GroupsFollowTheOffsetWithinTheCore) {
    struct Case {
        uint32_t address;
        // The addresses sit on both sides of the group borders: 0x1A7 is the last key register and
        // 0x1A8 is back in the common group. Each core spans 0x400, so 0x5A0 is 0x1A0 of core 1
        // and gives "k1".
        const char* group;
    } cases[] = {{0x000, "v0"}, {0x17F, "v0"}, {0x180, "c0"}, {0x1A0, "k0"}, {0x1A7, "k0"}, {0x1A8, "c0"},
                 {0x2DF, "c0"}, {0x2E0, "r0"}, {0x33F, "r0"}, {0x340, "c0"}, {0x35F, "c0"}, {0x360, "p0"},
                 {0x3FF, "p0"}, {0x400, "v1"}, {0x5A0, "k1"}, {0x760, "p1"}, {0x6E0, "r1"}};
    for (const Case& c : cases)
        EXPECT_STREQ(qor_host::spu2_group_name(qor_host::spu2_register_group(0x1F900000 + c.address)), c.group)
            << std::hex << c.address;
}

} // namespace

namespace {

// The real library behind the link: the IOP's calls reach it and its mixed frames come back.
TEST(Spu2Link, BindsTheRealLibrary) {
    Spu2Library lib;
    std::string error;
    ASSERT_TRUE(qor_host::bind_spu2_library(REAL_SPU2_DIR, lib, error)) << error;
    Spu2Link link(&lib);
    ASSERT_TRUE(link.open(error)) << error;
    const kiro::iop::IopSpu2Device& d = link.device();
    // One frame is mixed per 768 cycles, so exactly 100 frames are ready. The pull below asks for
    // 256 and must get just those 100, not a buffer filled up to the requested size.
    d.advance(d.context, 768 * 100);
    std::vector<float> frames(2 * 256);
    EXPECT_EQ(link.pull_output(frames.data(), 256), 100u);
    link.close();
    EXPECT_FALSE(link.is_open());
}

} // namespace
