// The VU1 engine choice, the library binding and the glue against stand-in libraries.
#include "host/devices/vu/vu_glue.h"
#include "host/devices/vu/vu_library.h"
#include "tests/support/temp_dir.h"
#include "vubridge/qor_vu.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qor_host::VuGlue;
using qor_host::VuLibrary;

std::string variant(const char* name) {
    return std::string(FAKE_VU_ROOT) + "/" + name;
}

TEST(Vu1EngineChoice, NamesInAnyCaseAndNothingElse) {
    struct Case {
        const char* text;
        int choice;
    } cases[] = {{nullptr, 1},     {"", 1},         {"recompiler", 1},   {"ReCompiler", 1},   {"runtime", 0},
                 {"RUNTIME", 0},   {"Interp", 0},   {"zamrixinterp", 2}, {"ZamrixInterp", 2}, {"recomp", -1},
                 {"runtime2", -1}, {"interp ", -1}, {"recompilers", -1}};
    // An unset or empty name gives the default, 1. Case is ignored but the whole word must match:
    // a prefix such as "recomp", a longer word or a trailing space gives -1.
    for (const Case& c : cases)
        EXPECT_EQ(qor_host::parse_vu1_engine_name(c.text), c.choice) << (c.text ? c.text : "(unset)");
    // The choice and the library's engine number are different scales: choice 1 is engine 0 and
    // choice 2 is engine 1. Choice 0 and the invalid -1 both give -1, as neither names a library
    // engine.
    EXPECT_EQ(qor_host::vu1_library_engine(1), 0);
    EXPECT_EQ(qor_host::vu1_library_engine(2), 1);
    EXPECT_EQ(qor_host::vu1_library_engine(0), -1);
    EXPECT_EQ(qor_host::vu1_library_engine(-1), -1);
}

TEST(VuLibraryBinding, RejectionsNameTheirReason) {
    const qor_test::TempDir tmp;
    const fs::path& empty = tmp.path();
    ::setenv("QOR_VU_DIR", variant("good").c_str(), 1); // never looked at with a folder given
    struct Case {
        std::string dir;
        std::string reason;
    } cases[] = {
        {variant("noget"), "the VU library has no function qor_vu1_get_regs"},
        {variant("v2"), "unsupported API version"},
        {empty.string(), "not found"},
    };
    for (const Case& c : cases) {
        VuLibrary lib;
        std::string error;
        ASSERT_FALSE(qor_host::bind_vu_library(c.dir, lib, error)) << c.dir;
        EXPECT_EQ(lib.handle, nullptr);
        const fs::path joined = fs::path(c.dir) / kVuLibraryFileName;
        // A file that does not exist is reported with the path as joined, while one that was found
        // but rejected is reported with its absolute path, so the expected text depends on the
        // reason.
        const std::string shown = c.reason == "not found" ? joined.string() : fs::absolute(joined).string();
        EXPECT_EQ(error, std::string("[qor-vu] cannot find the VU library (") + kVuLibraryFileName +
                             "); tried:\n  " + shown + ": " + c.reason +
                             "\n[qor-vu] set --vu-dir or QOR_VU_DIR to the folder that holds it");
    }
    // With an empty folder argument the search falls back to QOR_VU_DIR, which still points at the
    // good variant.
    VuLibrary lib;
    std::string error;
    ASSERT_TRUE(qor_host::bind_vu_library("", lib, error)) << error;
    EXPECT_NE(lib.get_regs, nullptr);
    ::unsetenv("QOR_VU_DIR");
}

// Totals of what the kick callback received. It is passed as the user pointer, so it must outlive
// any run that can still kick.
struct Kicks {
    int packets = 0;
    uint32_t bytes = 0;
};
void count_kick(void* user, const uint8_t*, uint32_t bytes) {
    auto* k = static_cast<Kicks*>(user);
    ++k->packets;
    k->bytes += bytes;
}

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failure the caller therefore still gets the unbound library.
VuLibrary bound(const char* name) {
    VuLibrary lib;
    std::string error;
    EXPECT_TRUE(qor_host::bind_vu_library(variant(name), lib, error)) << error;
    return lib;
}

// The runtime's VU1 path as it drives a program: set_top, execute, then continue while running.
void run_program(const qor_host::Vu1Backend& b, uint32_t start) {
    b.set_top(b.context, 0x1234, 0x5678);
    b.execute(b.context, start, 65536);
    for (int n = 0; n < 63 && b.running(b.context); ++n) b.continue_run(b.context, 65536);
}

TEST(VuGlue, CountsWhatPassesAndWritesTheLineOnce) {
    ::setenv("QOR_VU_LOG", "1", 1);
    VuLibrary lib = bound("good");
    // The log switch has to be taken by the time the constructor returns, since the variable is
    // removed before the first thread_begin and the log lines are still expected.
    VuGlue glue(lib, 0);
    ::unsetenv("QOR_VU_LOG");
    const qor_host::Vu1Backend& b = glue.backend();
    EXPECT_EQ(b.data(b.context), nullptr); // not open yet
    EXPECT_EQ(b.execute(b.context, 0, 100), 0u);

    Kicks kicks;
    testing::internal::CaptureStderr();
    b.thread_begin(b.context, count_kick, &kicks);
    b.thread_begin(b.context, count_kick, &kicks);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-vu] VU1 opened on the VU recompiler\n"
              "[qor-vu] thread_begin called again (open): the VU1 that is already open is kept\n");
    EXPECT_EQ(glue.state(), VuGlue::kOpen);
    ASSERT_NE(b.data(b.context), nullptr);
    // Each run is one execute and two continues of 65536 cycles, so two runs give 2 starts, 4
    // continuations and 6 * 65536 = 393216 cycles. One 32-byte packet per start makes 64 bytes.
    run_program(b, 0x80);
    run_program(b, 0x100);
    EXPECT_EQ(kicks.packets, 2);
    EXPECT_EQ(kicks.bytes, 64u);
    auto last = reinterpret_cast<uint32_t (*)(int)>(SDL_LoadFunction(lib.handle, "fake_vu_last"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last(0), 0x1234u & 0x3FF);
    EXPECT_EQ(last(2), 0x100u);

    testing::internal::CaptureStderr();
    b.thread_end(b.context);
    // Neither the second end nor the explicit log_stats may repeat the statistics line, as the
    // comparison below is with the exact text of a single line.
    b.thread_end(b.context);
    glue.log_stats();
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[qor-vu] VU1 (recompiler): 2 programs started, 4 continuations, 393216 cycles, 2 XGKICK packets, 64 "
        "bytes\n");
    EXPECT_EQ(glue.state(), VuGlue::kEnded);
    EXPECT_EQ(b.data(b.context), nullptr);
}

TEST(VuGlue, WithoutTheLogNothingIsCountedOrWritten) {
    ::unsetenv("QOR_VU_LOG");
    VuLibrary lib = bound("good");
    VuGlue glue(lib, 1);
    const qor_host::Vu1Backend& b = glue.backend();
    Kicks kicks;
    testing::internal::CaptureStderr();
    b.thread_begin(b.context, count_kick, &kicks);
    run_program(b, 0);
    b.thread_end(b.context);
    glue.log_stats();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kicks.packets, 1); // the packets still reach the runtime
    // The counter stays at 0 although a packet was delivered, because counting is tied to the log
    // switch.
    EXPECT_EQ(glue.packets(), 0u);
}

TEST(VuGlue, AFailedOpenLeavesTheEntriesInert) {
    VuLibrary lib = bound("openfails");
    VuGlue glue(lib, 0);
    const qor_host::Vu1Backend& b = glue.backend();
    Kicks kicks;
    testing::internal::CaptureStderr();
    b.thread_begin(b.context, count_kick, &kicks);
    b.thread_begin(b.context, count_kick, &kicks);
    // The failure text is written even though this test does not turn the log on, and open_failure
    // keeps the same text without the line break.
    const std::string failure = "[qor-vu] the VU1 could not be opened (qor_vu1_open_ex returned 1); the runtime's "
                                "interpreter will run the microprograms";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              failure + "\n[qor-vu] thread_begin called again (not open): the VU1 that is already open is kept\n");
    EXPECT_EQ(glue.open_failure(), failure);
    EXPECT_EQ(b.data(b.context), nullptr);
    EXPECT_EQ(b.running(b.context), 0);
    b.thread_end(b.context);
    // Ending after a failed open does not move the state to kEnded, so the failure can still be
    // told from a normal end.
    EXPECT_EQ(glue.state(), VuGlue::kOpenFailed);
}

TEST(VuGlue, ARefusedRecompilerLeavesTheLibrarysInterpreter) {
    ::setenv("QOR_VU_LOG", "1", 1);
    VuLibrary lib = bound("norecompiler");
    // Engine 0 is asked for and refused by this variant, so the glue has to try engine 1 before it
    // gives up.
    VuGlue glue(lib, 0);
    ::unsetenv("QOR_VU_LOG");
    const qor_host::Vu1Backend& b = glue.backend();
    Kicks kicks;
    testing::internal::CaptureStderr();
    b.thread_begin(b.context, count_kick, &kicks);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor-vu] VU1 opened on the ZAMRIX interpreter\n");
    EXPECT_EQ(glue.state(), VuGlue::kOpen);
    run_program(b, 0);
    EXPECT_EQ(kicks.packets, 1);
    testing::internal::CaptureStderr();
    b.thread_end(b.context);
    // The statistics name the engine that really opened, not the one asked for.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[qor-vu] VU1 (zamrixinterp): 1 programs started"),
              std::string::npos);
}

TEST(VuGlue, DestroyedWhileOpenSaysSoAndLeavesTheInstanceAlone) {
    VuLibrary lib = bound("good");
    // Declared outside the inner scope because the library still holds this address after the
    // first glue is gone.
    Kicks kicks;
    testing::internal::CaptureStderr();
    {
        VuGlue glue(lib, 0);
        glue.backend().thread_begin(glue.backend().context, count_kick, &kicks);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-vu] the VU1 was still open: thread_end was not called before the glue was destroyed\n");
    // The instance is still open in the library: a second open is refused, then a close ends it.
    VuGlue again(lib, 0);
    testing::internal::CaptureStderr();
    again.backend().thread_begin(again.backend().context, count_kick, &kicks);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be opened"), std::string::npos);
    // The open flag is a static of the loaded library, so leaving it set could make a later test's
    // open fail while the library stays loaded.
    lib.close();
}

// The real library on its interpreter: a program of one pair with the E bit and its delay slot ends at once.
TEST(VuGlue, RunsAProgramInTheRealLibrary) {
    VuLibrary lib;
    std::string error;
    ASSERT_TRUE(qor_host::bind_vu_library(REAL_VU_DIR, lib, error)) << error;
    // Choice 2 maps to library engine 1, the interpreter.
    VuGlue glue(lib, qor_host::vu1_library_engine(2));
    const qor_host::Vu1Backend& b = glue.backend();
    Kicks kicks;
    b.thread_begin(b.context, count_kick, &kicks);
    ASSERT_EQ(glue.state(), VuGlue::kOpen) << glue.open_failure();
    ASSERT_NE(b.data(b.context), nullptr);
    // The second word of each pair differs in bit 30 alone: 0x400002FF carries the E bit, and the
    // pair after it is the delay slot.
    const uint32_t program[4] = {0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF}; // NOP/NOP with E, NOP/NOP
    b.write_micro(b.context, 0, reinterpret_cast<const uint8_t*>(program), sizeof program);
    EXPECT_GT(b.execute(b.context, 0, 65536), 0u);
    // The program ended within its first budget, so no continue is needed.
    EXPECT_EQ(b.running(b.context), 0);
    b.thread_end(b.context);
    EXPECT_EQ(glue.state(), VuGlue::kEnded);
}

} // namespace
