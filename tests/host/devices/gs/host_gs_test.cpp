// The host side of the GS: library binding, the GS thread or the game thread, resizes, register traces,
// the floating-point scopes, the GIF capture, the widescreen decision and the pacing summary.
#include "host/devices/gs/gif_capture.h"
#include "host/devices/gs/host_fp_mode.h"
#include "host/devices/gs/host_gs.h"
#include "host/devices/gs/widescreen.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace qor_host;
namespace fs = std::filesystem;

namespace {

// --- a library made of plain functions that record what they see ---
struct Calls {
    std::mutex m;
    // Compared to show that packets reach the library on the thread that opened it.
    std::thread::id open_thread, last_thread;
    GSBridgeOptions opts{};
    int open_rc = 0;
    // Empty by default, so a failing open without a message tests the host's own fallback text.
    const char* open_error = "";
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int32_t> aspects;
    int vsyncs = 0, closes = 0, resets = 0;
    uint32_t mxcsr_seen = 0;
};
// The library's functions are plain pointers with no context argument, so they find the running
// test's record here. It is null outside a test: a HostGs must be closed before TearDown.
Calls* g_calls = nullptr;

int f_open(const GSBridgeOptions* o, char* err, int n) {
    g_calls->open_thread = std::this_thread::get_id();
    g_calls->opts = *o;
    std::snprintf(err, static_cast<size_t>(n), "%s", g_calls->open_error);
    return g_calls->open_rc;
}
void f_close() {
    ++g_calls->closes;
}
void f_reset() {
    ++g_calls->resets;
}
// Copies the packet, so tests can compare its bytes after the call, and notes the floating-point
// control word in force during it.
void f_gif(uint32_t, const void* d, uint32_t n) {
    g_calls->last_thread = std::this_thread::get_id();
    g_calls->mxcsr_seen = current_fp_control();
    auto* p = static_cast<const uint8_t*>(d);
    g_calls->packets.emplace_back(p, p + n);
}
void f_vsync(const GSBridgePrivRegs*, uint32_t) {
    ++g_calls->vsyncs;
}
// Returns half of what was asked for, so a test can tell the library's count from the requested
// size.
uint32_t f_fifo(void* d, uint32_t n) {
    std::memset(d, 0xAB, n);
    return n / 2;
}
int f_snap(uint8_t*, uint32_t*, uint32_t*, int32_t) {
    return -2;
}
void f_resize(int32_t w, int32_t h) {
    g_calls->resizes.emplace_back(w, h);
}
int f_aspect(int32_t a) {
    g_calls->aspects.push_back(a);
    return 0;
}

// Without with_aspect the set_aspect pointer stays unset, like a library that lacks that optional
// function.
GsLibrary fake_library(bool with_aspect = false) {
    GsLibrary l;
    l.open = f_open;
    l.close = f_close;
    l.reset = f_reset;
    l.gif_transfer = f_gif;
    l.vsync = f_vsync;
    l.read_fifo = f_fifo;
    l.snapshot_rgba = f_snap;
    l.resize = f_resize;
    if (with_aspect) l.set_aspect = f_aspect;
    return l;
}

// Clears the variables first, so settings in the caller's shell or left by an earlier test cannot
// change the result.
struct HostGsTest : ::testing::Test {
    Calls calls;
    void SetUp() override {
        g_calls = &calls;
        unsetenv("QOR_GS_THREAD");
        unsetenv("QOR_FP_MODE");
        unsetenv("QOR_TRACE_GS_REGS");
        unsetenv("QOR_HOST_LOG");
    }
    void TearDown() override {
        unsetenv("QOR_GS_THREAD");
        g_calls = nullptr;
    }
};

// The other 16 entries are zero; the register trace test relies on the values 1, 2, 3, 0 at the
// start.
const uint64_t kRegs[19] = {1, 2, 3};

} // namespace

TEST(GsLibraryBinding, AcceptsAGoodLibraryAndListsEveryRejection) {
    GsLibrary lib;
    std::string err;
    ASSERT_TRUE(bind_gs_library(std::string(FAKE_GS_ROOT) + "/good", lib, err)) << err;
    EXPECT_TRUE(err.empty());
    EXPECT_NE(lib.resize, nullptr);
    EXPECT_NE(lib.set_aspect, nullptr);
    EXPECT_TRUE(lib.path.is_absolute());

    GsLibrary opt;
    // Missing optional functions do not reject the library; their pointers are null, so a caller
    // has to test them.
    ASSERT_TRUE(bind_gs_library(std::string(FAKE_GS_ROOT) + "/nooptional", opt, err));
    EXPECT_EQ(opt.device_info, nullptr);
    EXPECT_EQ(opt.set_textures, nullptr);
    EXPECT_EQ(opt.set_aspect, nullptr);

    struct Case {
        const char* dir;
        const char* reason;
    };
    const Case cases[] = {{"noresize", ": the GS library has no function qor_gs_resize\n"},
                          {"v2", ": unsupported API version\n"},
                          {"absent", ": not found\n"}};
    for (const Case& c : cases) {
        GsLibrary untouched;
        setenv("QOR_GS_DIR", "/nowhere", 1); // hidden by the folder given
        ASSERT_FALSE(bind_gs_library(std::string(FAKE_GS_ROOT) + "/" + c.dir, untouched, err));
        unsetenv("QOR_GS_DIR");
        // A rejected library leaves the caller's structure without a handle.
        EXPECT_EQ(untouched.handle, nullptr);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(err.rfind(std::string("cannot find the GS library (") + kGsLibraryFileName + ")", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find(std::string(c.dir) + "/" + kGsLibraryFileName), std::string::npos);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err; // header and one tried line
        EXPECT_TRUE(err.ends_with("set --gs-dir or QOR_GS_DIR to the folder that holds it"));
    }
    // The environment folder is the only candidate when no folder is given; an empty one counts as unset.
    setenv("QOR_GS_DIR", (std::string(FAKE_GS_ROOT) + "/v2").c_str(), 1);
    GsLibrary env;
    EXPECT_FALSE(bind_gs_library("", env, err));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
    // An empty QOR_GS_DIR counts as unset: the program folder's library lacks qor_gs_resize, so the search
    // goes on to its "gs" subfolder.
    setenv("QOR_GS_DIR", "", 1);
    GsLibrary found;
    EXPECT_TRUE(bind_gs_library("", found, err)) << err;
    EXPECT_EQ(found.path.parent_path().filename(), "gs");
    unsetenv("QOR_GS_DIR");
}

TEST_F(HostGsTest, GsThreadOwnsTheLibraryUnlessTurnedOff) {
    // Only the first character counts: "0" and "0x" keep the library on the calling thread, while
    // "1" and an unset variable give it a GS thread.
    for (const char* v : {"", "0", "0x", "1"}) {
        if (*v)
            setenv("QOR_GS_THREAD", v, 1);
        else
            unsetenv("QOR_GS_THREAD");
        GsLibrary lib = fake_library();
        HostGs gs(&lib, {}, nullptr);
        gs.on_thread_begin();
        ASSERT_EQ(gs.state(), HostGs::kOpen);
        const uint8_t packet[16] = {1};
        gs.on_gif(2, packet, 16);
        gs.on_vsync(kRegs, 0);
        const bool direct = v[0] == '0';
        EXPECT_EQ(gs.has_gs_thread(), !direct) << v;
        EXPECT_EQ(calls.open_thread == std::this_thread::get_id(), direct) << v;
        // Ending comes before the packet checks: with a GS thread the small packet may still be
        // queued, and afterwards nothing else writes to the record.
        gs.on_thread_end();
        EXPECT_EQ(gs.state(), HostGs::kClosed);
        EXPECT_EQ(calls.packets.size(), 1u);
        EXPECT_EQ(calls.last_thread, calls.open_thread);
        EXPECT_EQ(calls.closes, 1);
        // One record serves all four rounds, so the counts start again at zero.
        calls.packets.clear();
        calls.closes = 0;
    }
}

TEST_F(HostGsTest, HeadlessOpenHasNoVsyncAndEmptyErrorsGetAText) {
    GsLibrary lib = fake_library();
    HostGsOptions o;
    o.vsync = true;
    {
        HostGs gs(&lib, o, nullptr);
        gs.on_thread_begin();
        // The option asked for vsync, but with a null third argument the library is told 0.
        EXPECT_EQ(calls.opts.vsync, 0u);
        gs.on_thread_end();
    }
    calls.open_rc = -3;
    for (const char* gt : {"0", "1"}) {
        setenv("QOR_GS_THREAD", gt, 1);
        HostGs gs(&lib, o, nullptr);
        int failed = 0;
        // Set before on_thread_begin, because the failure is reported from inside that call.
        gs.open_failed_hook = [&] { ++failed; };
        gs.on_thread_begin();
        EXPECT_EQ(gs.state(), HostGs::kOpenFailed);
        EXPECT_EQ(gs.error_text(), "qor_gs_open failed");
        EXPECT_EQ(failed, 1);
        EXPECT_FALSE(gs.has_gs_thread());
        gs.on_thread_end();
        // Ending does not turn a failed open into kClosed, so the reason for the missing picture
        // stays visible.
        EXPECT_EQ(gs.state(), HostGs::kOpenFailed);
    }
}

TEST_F(HostGsTest, ResizesTakeTheLastSizeAtTheNextBlank) {
    // Without a GS thread the library calls happen inside on_vsync, so the record can be read
    // right after it.
    setenv("QOR_GS_THREAD", "0", 1);
    GsLibrary lib = fake_library();
    HostGs gs(&lib, {}, nullptr);
    gs.on_thread_begin();
    gs.request_resize(800, 600);
    gs.request_resize(1024, 768);
    // A size with a zero side is ignored and does not replace the pending 1024 x 768.
    gs.request_resize(0, 500);
    gs.on_vsync(kRegs, 0);
    // The pending size was used up by the first blank, so this one must not resize again.
    gs.on_vsync(kRegs, 1);
    ASSERT_EQ(calls.resizes.size(), 1u);
    EXPECT_EQ(calls.resizes[0], std::make_pair(1024, 768));
    EXPECT_EQ(gs.blank_count(), 2u);
    uint8_t out[8] = {};
    EXPECT_EQ(gs.read_fifo(out, 8), 4u);
    gs.on_thread_end();
}

TEST_F(HostGsTest, RegisterTraceOnlyOnChange) {
    setenv("QOR_GS_THREAD", "0", 1);
    setenv("QOR_TRACE_GS_REGS", "1", 1);
    GsLibrary lib = fake_library();
    HostGs gs(&lib, {}, nullptr);
    gs.on_thread_begin();
    testing::internal::CaptureStderr();
    gs.on_vsync(kRegs, 0);
    // Same registers, other field: the field alone is no change, so no second line is printed.
    gs.on_vsync(kRegs, 1);
    const std::string out = testing::internal::GetCapturedStderr();
    unsetenv("QOR_TRACE_GS_REGS");
    size_t lines = 0;
    for (size_t p = out.find("[qor-gs] regs"); p != std::string::npos; p = out.find("[qor-gs] regs", p + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(out.find(" PMODE=0x1 SMODE1=0x2 SMODE2=0x3 SRFSH=0x0"), std::string::npos) << out;
    gs.on_thread_end();
}

TEST_F(HostGsTest, LibraryCallsSeeTheHostFloatingPointMode) {
    for (const char* gt : {"0", "1"}) {
        setenv("QOR_GS_THREAD", gt, 1);
        // Read before on_thread_begin, which switches this thread to the console's mode.
        const uint32_t host = current_fp_control();
        GsLibrary lib = fake_library();
        HostGs gs(&lib, {}, nullptr);
        gs.on_thread_begin();
        EXPECT_EQ(current_fp_control(), kConsoleMxcsr);
        const uint8_t packet[16] = {};
        gs.on_gif(3, packet, 16);
        gs.on_vsync(kRegs, 0);
        gs.on_thread_end();
        // The library saw the host's mode although the caller was in the console's. With a GS
        // thread the value was written there, and is read only after that thread has ended.
        EXPECT_EQ(calls.mxcsr_seen, host) << gt;
        EXPECT_EQ(current_fp_control(), host);
    }
    setenv("QOR_FP_MODE", "host", 1);
    const uint32_t host = current_fp_control();
    apply_fp_mode(read_fp_mode());
    // In host mode applying changes nothing, where console mode would load kConsoleMxcsr.
    EXPECT_EQ(current_fp_control(), host);
    restore_fp_mode();
    setenv("QOR_FP_MODE", "turbo", 1);
    testing::internal::CaptureStderr();
    // An unknown value falls back to console and says so on stderr.
    EXPECT_EQ(read_fp_mode(), FpMode::console);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QOR_FP_MODE=\"turbo\" is not console or host"),
              std::string::npos);
}

// --- widescreen ---

namespace {
// A packet with one square textured fan: tag (PRE, fan, TME; NLOOP 3, NREG 3, ST RGBAQ XYZ2), 9 quadwords.
std::vector<uint64_t> hud_fan(uint32_t x0, uint32_t y0, uint32_t size_px) {
    std::vector<uint64_t> w;
    w.push_back(3 | (1ull << 46) | (5ull << 47) | (1ull << 51) | (3ull << 60));
    w.push_back(0x512);
    // Three corners of the square: top left, top right, bottom right. hud_fan(100, 10, 40) gives
    // (100, 10), (140, 10), (140, 50).
    const uint32_t xs[3] = {x0, x0 + size_px, x0 + size_px}, ys[3] = {y0, y0, y0 + size_px};
    for (int i = 0; i < 3; ++i) {
        w.push_back(0);
        w.push_back(0);
        w.push_back(0);
        w.push_back(0);
        // Positions are in sixteenths of a pixel, x in the low half and y in the high half: x =
        // 100 is stored as 1600.
        w.push_back(uint64_t(xs[i] * 16) | (uint64_t(ys[i] * 16) << 32));
        w.push_back(0);
    }
    return w;
}
uint32_t x_of(const std::vector<uint64_t>& w, int v) {
    // Skips the two tag words, then takes the third quadword of vertex v: vertex 0 is at word 6,
    // vertex 1 at word 12.
    return w[2 + (v * 3 + 2) * 2] & 0xFFFF;
}
} // namespace

TEST(Widescreen, DecisionNeedsTwelveOfSixteenAndThirtyToLeave) {
    WidescreenDecider d;
    // Eleven flagged blanks are one short; the twelfth switches.
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE(d.step(1));
    EXPECT_TRUE(d.step(1));
    // 29 unflagged blanks in a row still hold the decision; the thirtieth drops it.
    for (int i = 0; i < 29; ++i)
        EXPECT_TRUE(d.step(0)) << i;
    EXPECT_FALSE(d.step(0));
    // One unflagged blank in between does not switch back.
    WidescreenDecider e;
    for (int i = 0; i < 12; ++i)
        e.step(1);
    EXPECT_TRUE(e.step(0));
    EXPECT_TRUE(e.step(1));
}

TEST(Widescreen, HudFixNarrowsSquareFansNearTheTop) {
    XyOffsetTracker off{0, 0};
    auto fan = hud_fan(100, 10, 40);
    EXPECT_EQ(fix_widescreen_hud(reinterpret_cast<uint8_t*>(fan.data()), fan.size() * 8, off), 1);
    // Centre 120 px: 100 -> 105, 140 -> 135 (30 px wide).
    EXPECT_EQ(x_of(fan, 0), 105u * 16);
    // The width shrinks to three quarters around the centre, 40 to 30 pixels, so the fan stays in
    // place.
    EXPECT_EQ(x_of(fan, 1), 135u * 16);
    // One fan is too large and one lies too low: both must come back byte for byte, with a count
    // of 0.
    for (auto w : {hud_fan(100, 10, 150), hud_fan(100, 80, 40)}) {
        auto copy = w;
        EXPECT_EQ(fix_widescreen_hud(reinterpret_cast<uint8_t*>(w.data()), w.size() * 8, off), 0);
        EXPECT_EQ(w, copy);
    }
    // An XYOFFSET_1 write earlier in the packet moves the origin: the fan at 80 + 40 is now near the top.
    std::vector<uint64_t> pk = {1 | (1ull << 60), 0xE, uint64_t(60 * 16) << 32, 0x18};
    auto low = hud_fan(100, 80, 40);
    pk.insert(pk.end(), low.begin(), low.end());
    // The vertical origin moves to 60, so the fan's y of 80 counts as 20.
    EXPECT_EQ(fix_widescreen_hud(reinterpret_cast<uint8_t*>(pk.data()), pk.size() * 8, off), 1);
    // The tracker keeps the offset after the call, in sixteenths of a pixel, so it also applies to
    // packets that follow.
    EXPECT_EQ(off.ofy, 60u * 16);
}

TEST_F(HostGsTest, SixteenByNinePicturesPatchOnlyPathOne) {
    setenv("QOR_GS_THREAD", "0", 1);
    GsLibrary lib = fake_library(true);
    HostGsOptions o;
    o.widescreen = true;
    HostGs gs(&lib, o, nullptr);
    gs.on_thread_begin();
    // Twelve flagged blanks are exactly what the decider needs. The counter is stored anew before
    // each one.
    for (int i = 0; i < 12; ++i) {
        widescreen_flags().frame_counter.store(1);
        gs.on_vsync(kRegs, 0);
    }
    EXPECT_TRUE(widescreen_flags().decision.load());
    // The library is told of the change once, not at every blank.
    ASSERT_EQ(calls.aspects, std::vector<int32_t>{1});
    auto fan = hud_fan(100, 10, 40);
    const auto* bytes = reinterpret_cast<const uint8_t*>(fan.data());
    gs.on_gif(1, bytes, static_cast<uint32_t>(fan.size() * 8));
    gs.on_gif(3, bytes, static_cast<uint32_t>(fan.size() * 8));
    ASSERT_EQ(calls.packets.size(), 2u);
    // Path 1 arrives patched while the caller's buffer still holds the original: had the buffer
    // itself been changed, the two would be equal.
    EXPECT_NE(std::vector<uint8_t>(bytes, bytes + fan.size() * 8), calls.packets[0]);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + fan.size() * 8), calls.packets[1]);
    gs.on_thread_end();
    // The flags are global and outlive this test, so the decision is put back for those that
    // follow.
    widescreen_flags().decision.store(false);
}

// --- capture and statistics ---

TEST(GifCaptureFile, OneFrameOfPackets) {
    const qor_test::TempDir tmp;
    const fs::path file = tmp / "capture.bin";
    testing::internal::CaptureStderr();
    GifCapture cap(file.string().c_str(), "2x");
    EXPECT_EQ(cap.target_frame(), 2u);
    const std::vector<uint8_t> a(32, 1), b(48, 2);
    cap.packet(3, a.data(), 32); // frame 1: not captured
    cap.blank(1);
    cap.packet(3, a.data(), 32);
    // An empty packet leaves no record; the file size below depends on it.
    cap.packet(3, b.data(), 0);
    cap.packet(3, b.data(), 48);
    cap.blank(2);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cap.done());
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    // 7 bytes of signature, 4 of frame number, then 5 + 32 and 5 + 48 for the two packets: 11 + 37
    // + 53 = 101.
    ASSERT_EQ(data.size(), 101u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 7), "QORGS1\n");
    EXPECT_EQ(data[7], 2);
    // A record starts with its path and a little-endian 32-bit size. The first is at 11, the
    // second at 11 + 5 + 32 = 48.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 11, data.begin() + 16),
              (std::vector<uint8_t>{3, 0x20, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 48, data.begin() + 53),
              (std::vector<uint8_t>{3, 0x30, 0, 0, 0}));
    fs::remove(file);
    // Text that is not a number, zero and trailing characters all fall back to frame 2; "7 " is
    // not read as 7.
    for (const char* bad : {"abc", "0", "7 "}) {
        testing::internal::CaptureStderr();
        GifCapture c("x", bad);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.target_frame(), 2u) << bad;
    }
}

TEST(PacingSummary, RanksAndWorstList) {
    std::vector<PacingRecord> recs;
    for (uint64_t i = 1; i <= 200; ++i)
        recs.push_back({i, i * 1000000ull, 100000, 0, 0});
    recs[32].interval_ns = 33000000; // exactly 33 ms is not later than 33 ms
    const PacingSummary s = summarise_pacing(recs);
    // Intervals run from 1 to 200 ms, so a rank equals its value: half of 200 is 100, 99% is 198,
    // and 99.9% is 199.8, rounded up to 200.
    EXPECT_DOUBLE_EQ(s.median_ms, 100.0);
    EXPECT_DOUBLE_EQ(s.p99_ms, 198.0);
    EXPECT_DOUBLE_EQ(s.p999_ms, 200.0);
    EXPECT_EQ(s.worst.size(), 10u);
    EXPECT_EQ(s.worst[0].blank, 200u);
    // Intervals of 34 to 200 ms count, 167 in all.
    EXPECT_EQ(s.over_33, 200u - 33u);
    // An empty list must give a count of 0 without looking up a rank.
    EXPECT_EQ(summarise_pacing({}).count, 0u);
}

TEST(BlankStatsTest, FewestPerSecondWaitsForAFullSecond) {
    BlankStats b;
    const uint64_t ms = 1000000;
    for (uint64_t i = 0; i < 60; ++i)
        b.note_blank(5000 * ms + i * 16 * ms);
    // The 60 blanks span 59 * 16 = 944 ms, less than a second, so the all-ones value for "nothing
    // measured" remains.
    EXPECT_EQ(b.fewest_per_second.load(), ~0ull);
    b.note_blank(5000 * ms + 1100 * ms);
    EXPECT_NE(b.fewest_per_second.load(), ~0ull);
    // The last blank comes 1100 - 944 = 156 ms after the one before; the other gaps are 16 ms.
    EXPECT_EQ(b.late_33ms.load(), 1u);
}
