// The GS demo in qor's window: under a private X server with the CPU Vulkan driver, qor runs the demo with the
// graphics library's software renderer presenting through the Vulkan device (and with its hardware renderer), and the window's pixels, read
// from the X server, are the library's own snapshot as the present pass scales it; the snapshot is the
// committed picture. Without a Vulkan driver qor ends with code 3 and says why.
#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/x_server.h"
#include "host/devices/gs/png_file.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr int kWindowW = 1280, kWindowH = 896; // qor's window

struct Rgba {
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    int at(int x, int y, int c) const {
        x = std::clamp(x, 0, int(w) - 1);
        y = std::clamp(y, 0, int(h) - 1);
        return px[(size_t(y) * w + size_t(x)) * 4 + size_t(c)];
    }
};

// The pixels of the one top-level window of that size, as 0xRRGGBB; empty when there is none.
std::vector<uint32_t> window_pixels(int w, int h) {
    std::vector<uint32_t> out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && out.empty(); ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width != w || a.height != h)
            continue;
        if (XImage* img = XGetImage(d, children[i], 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap)) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) out.push_back(uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
            XDestroyImage(img);
        }
    }
    if (children) XFree(children);
    XCloseDisplay(d);
    return out;
}

std::vector<std::string> qor_env(const fs::path& dir) {
    return {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
            "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()};
}

// An input script keeps the start screen away; it never ends the game.
std::vector<std::string> qor_args(const fs::path& dir, const char* seconds, const char* renderer = "software") {
    std::ofstream(dir / "play.txt") << "100000 quit\n";
    return {QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--renderer", renderer,
            "--seconds", seconds, "--shots", (dir / "shots").string(), "--input-script", (dir / "play.txt").string(),
            GS_DEMO_ELF};
}

// Both renderers: the software one, and the hardware one drawing on the same device.
TEST(GsDemoInWindow, InnerTheWindowShowsTheLibrarysPicture) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside GsDemoInWindow.UnderAPrivateXServer";
    for (const char* renderer : {"software", "vulkan"}) {
        SCOPED_TRACE(renderer);
        const bool hardware = std::string(renderer) == "vulkan";
        const fs::path dir = fresh_test_dir(std::string("e2e-gs-demo-window-") + renderer);
        const fs::path shots = dir / "shots", shot = shots / "frame_000060.png";
        Process qor(qor_args(dir, "30", renderer), qor_env(dir));
        // The demo's picture stays on screen once drawn; the window is read after the library's 60th snapshot.
        bool shown = false;
        for (int i = 0; i < 600 && !shown; ++i) {
            qor.wait_for_text("\x01", 0.1); // reads qor's output meanwhile
            shown = fs::exists(shot) && qor.wait_for_text("[qor] gs vulkan", 0.0);
        }
        ASSERT_TRUE(shown) << qor.wait(1).out;
        // Sixty fields on, the frames that show the picture have been presented.
        const fs::path later = shots / "frame_000120.png";
        ASSERT_TRUE(qor.wait_until([&] { return fs::exists(later); }, double(qor_test::kLostEventCeiling.count())))
            << qor.wait(1).out;
        const std::vector<uint32_t> window = window_pixels(kWindowW, kWindowH);
        ::kill(qor.pid(), SIGINT);
        const Ended e = qor.wait(60);
        EXPECT_EQ(e.code, 130) << e.out;
        ASSERT_EQ(window.size(), size_t(kWindowW) * kWindowH) << "no qor window of " << kWindowW << "x" << kWindowH;
        // The device named as the library reports it: the CPU driver, in use.
        EXPECT_TRUE(std::regex_search(e.out, std::regex(R"(\[qor\] gs llvmpipe[^|\n]*\|cpu\|0x[0-9A-F]{4,}\|[0-9.]+\|1\.[0-9]+\.[0-9]+\|1)")))
            << e.out;

        Rgba snap, ref;
        std::string err;
        ASSERT_TRUE(qor_host::read_png_rgba(shot.string(), snap.px, snap.w, snap.h, err)) << err;
        ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_SOFTWARE_REFERENCE, ref.px, ref.w, ref.h, err)) << err;
        // The Vulkan device merges the circuits on the GPU, in floating point: a channel may round one step
        // away from the committed picture, made by the CPU merge.
        ASSERT_TRUE(snap.w == ref.w && snap.h == ref.h && snap.px.size() == ref.px.size())
            << "the snapshot's size differs from " << QOR_GS_SOFTWARE_REFERENCE;
        // The hardware renderer's line takes its own pixels (the GPU's rule), about a line's length of them.
        const size_t allowed = hardware ? 800 : 0;
        size_t off_by_more = 0;
        for (size_t i = 0; i < snap.px.size(); ++i)
            if (std::abs(int(snap.px[i]) - int(ref.px[i])) > 1 && off_by_more++ < 5 && !hardware)
                ADD_FAILURE() << "snapshot byte " << i << ": " << int(snap.px[i]) << " != " << int(ref.px[i]);
        EXPECT_LE(off_by_more, allowed) << "the snapshot differs from " << QOR_GS_SOFTWARE_REFERENCE;

        // The picture fills the window's height at 4:3, centred, filtered linearly: each window pixel is the
        // snapshot sampled bilinearly at its centre. The driver's filter weights have 8 bits, so a channel may
        // differ by 2; pixels within one of the picture's edges are not compared.
        const double width = std::floor(kWindowW * (4.0 / 3.0) / (double(kWindowW) / kWindowH) + 0.5);
        const double x0 = (kWindowW - width) * 0.5, x1 = x0 + width;
        size_t compared = 0, wrong = 0;
        for (int y = 0; y < kWindowH; ++y) {
            for (int x = 0; x < kWindowW; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const uint32_t got = window[size_t(y) * kWindowW + size_t(x)];
                if (cx < x0 - 1 || cx > x1 + 1) {
                    if (got != 0 && wrong++ < 5) ADD_FAILURE() << "outside the picture at " << x << "," << y << ": " << std::hex << got;
                    continue;
                }
                if (cx < x0 + 1 || cx > x1 - 1 || cy < 1 || cy > kWindowH - 1) continue;
                const double tx = (cx - x0) / width * snap.w - 0.5, ty = cy / kWindowH * snap.h - 0.5;
                const int ix = int(std::floor(tx)), iy = int(std::floor(ty));
                const double fx = tx - ix, fy = ty - iy;
                ++compared;
                for (int c = 0; c < 3; ++c) {
                    const double v = (snap.at(ix, iy, c) * (1 - fx) + snap.at(ix + 1, iy, c) * fx) * (1 - fy) +
                                     (snap.at(ix, iy + 1, c) * (1 - fx) + snap.at(ix + 1, iy + 1, c) * fx) * fy;
                    const int shown_c = int(got >> (16 - 8 * c) & 0xFF);
                    if (std::abs(shown_c - v) > 2.0) {
                        if (wrong++ < 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << shown_c << " != " << v;
                        break;
                    }
                }
            }
        }
        EXPECT_GT(compared, size_t(1150) * 890);
        EXPECT_EQ(wrong, 0u);
    }
}

// Pixels of the overlay's message box (its fill, opaque once faded in) in the window's top quarter, and
// where they lie.
struct BoxPixels {
    size_t count = 0;
    int left = kWindowW, top = kWindowH, right = -1, bottom = -1;
};
BoxPixels box_pixels(const std::vector<uint32_t>& window) {
    BoxPixels b;
    if (window.size() != size_t(kWindowW) * kWindowH) return b; // not mapped yet
    for (int y = 0; y < kWindowH; ++y)
        for (int x = 0; x < kWindowW; ++x)
            if (window[size_t(y) * kWindowW + size_t(x)] == 0x212121) {
                ++b.count;
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

TEST(GsDemoInWindow, InnerAScriptedMessageShowsOverThePictureUntilItsTime) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside GsDemoInWindow.UnderAPrivateXServer";
    const fs::path dir = fresh_test_dir("e2e-gs-demo-osd");
    std::vector<std::string> args = qor_args(dir, "60");
    std::ofstream(dir / "play.txt") << "30 osd demo 3 Hello from the input script\n100000 quit\n";
    Process qor(args, qor_env(dir));
    // The message is on screen once the box's fill is drawn opaque; the settings put it at the top left.
    BoxPixels shown;
    for (int i = 0; i < 600 && shown.count < 500; ++i) {
        qor.wait_for_text("\x01", 0.1);
        shown = box_pixels(window_pixels(kWindowW, kWindowH));
    }
    ASSERT_GE(shown.count, 500u) << qor.wait(1).out;
    // The margin, then the box's one-pixel outline.
    EXPECT_EQ(shown.left, 11);
    EXPECT_EQ(shown.top, 11);
    EXPECT_LT(shown.right, kWindowW / 2);
    EXPECT_LT(shown.bottom, 60);
    // After its three seconds the picture is whole again, in a window that is still there.
    BoxPixels later = shown;
    std::vector<uint32_t> window;
    for (int i = 0; i < 600 && later.count != 0; ++i) {
        qor.wait_for_text("\x01", 0.1);
        window = window_pixels(kWindowW, kWindowH);
        later = box_pixels(window);
    }
    ::kill(qor.pid(), SIGINT);
    const Ended e = qor.wait(60);
    EXPECT_EQ(window.size(), size_t(kWindowW) * kWindowH) << "no qor window\n" << e.out;
    EXPECT_EQ(later.count, 0u) << e.out;
}

TEST(GsDemoInWindow, InnerWithoutAVulkanDriverQorEndsWithCode3) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside GsDemoInWindow.UnderAPrivateXServer";
    const fs::path dir = fresh_test_dir("e2e-gs-demo-no-vulkan");
    // A driver list naming a file that does not exist, in a folder of the test's own.
    std::vector<std::string> env = qor_env(dir);
    env.push_back("VK_ICD_FILENAMES=" + (dir / "no_driver.json").string());
    const Ended e = Process(qor_args(dir, "10"), env).wait(60);
    EXPECT_EQ(e.code, 3) << e.out;
    EXPECT_EQ(e.signal, 0) << e.out;
    // The software renderer presents through the Vulkan device, so its open is what fails.
    EXPECT_NE(e.out.find("[qor] cannot open the GS: qor_gs_open: the GS could not be opened (software): "),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("Vulkan"), std::string::npos) << e.out;
}

// The driver's GPU seen through a layer of the tests' own that hides one thing the device requires: qor
// ends with code 3 and says what is missing; with nothing hidden the layer changes nothing.
TEST(GsDemoInWindow, InnerWithoutARequiredFeatureQorEndsWithCode3) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside GsDemoInWindow.UnderAPrivateXServer";
    struct Case {
        const char* hide;
        const char* line;
    };
    const Case cases[] = {
        {"nothing", "[qor] gs vulkan"},
        {"push_descriptor", "No physical devices found."},
        {"vulkan_1_0", "No physical devices found."},
        {"format_bits", "Required format 7 is missing bits, you may need to update your driver."},
    };
    for (const Case& c : cases) {
        const fs::path dir = fresh_test_dir(std::string("e2e-gs-demo-hidden-") + c.hide);
        fs::create_directories(dir / "layer");
        std::ofstream(dir / "layer" / "hide.json")
            << R"({"file_format_version": "1.1.2", "layer": {"name": "VK_LAYER_QOR_feature_hiding", "type": "GLOBAL", )"
            << R"("library_path": ")" << QOR_FEATURE_HIDING_LAYER << R"(", "api_version": "1.3.0", )"
            << R"("implementation_version": "1", "description": "hides one required feature", "functions": )"
            << R"({"vkGetInstanceProcAddr": "qor_test_GetInstanceProcAddr", "vkGetDeviceProcAddr": "qor_test_GetDeviceProcAddr"}}})";
        std::vector<std::string> env = qor_env(dir);
        env.push_back("VK_LAYER_PATH=" + (dir / "layer").string());
        env.push_back("VK_INSTANCE_LAYERS=VK_LAYER_QOR_feature_hiding");
        env.push_back(std::string("QOR_TEST_HIDE=") + c.hide);
        const Ended e = Process(qor_args(dir, "1"), env).wait(60);
        EXPECT_EQ(e.signal, 0) << c.hide << "\n" << e.out;
        EXPECT_NE(e.out.find(c.line), std::string::npos) << c.hide << "\n" << e.out;
        if (std::string(c.hide) == "nothing") {
            EXPECT_EQ(e.code, 0) << e.out;
            continue;
        }
        EXPECT_EQ(e.code, 3) << c.hide << "\n" << e.out;
        EXPECT_NE(e.out.find("[qor] cannot open the GS: "), std::string::npos) << c.hide << "\n" << e.out;
    }
}

// Pure white pixels (the overlay's text) in a rectangle of the window.
struct WhitePixels {
    size_t count = 0;
    int left = kWindowW, top = kWindowH, bottom = -1;
};
WhitePixels white_pixels(const std::vector<uint32_t>& window, int x0, int y0, int x1, int y1) {
    WhitePixels w;
    if (window.size() != size_t(kWindowW) * kWindowH) return w;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (window[size_t(y) * kWindowW + size_t(x)] == 0xFFFFFF) {
                ++w.count;
                w.left = std::min(w.left, x);
                w.top = std::min(w.top, y);
                w.bottom = std::max(w.bottom, y);
            }
    return w;
}

TEST(GsDemoInWindow, InnerThePerformanceOverlayDrawsWhereTheSettingPutsIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "runs inside GsDemoInWindow.UnderAPrivateXServer";
    const fs::path dir = fresh_test_dir("e2e-gs-demo-performance");
    // The settings file of the library's data root: the statistics lines at the bottom left.
    fs::create_directories(dir / "gsdata" / "ZAMRIX" / "inis");
    std::ofstream(dir / "gsdata" / "ZAMRIX" / "inis" / "ZAMRIX.ini")
        << "[VizIroz/GS]\nOsdShowFPS = true\nOsdShowSpeed = true\nOsdShowCPU = true\nOsdShowGPU = true\n"
           "OsdPerformancePos = 7\n";
    Process qor(qor_args(dir, "60"), qor_env(dir));
    // The demo draws nothing white in the lower left of the window (its line lies to the right): white there is
    // the overlay's text, the cores of its glyphs.
    WhitePixels text;
    for (int i = 0; i < 600 && text.count < 60; ++i) {
        qor.wait_for_text("\x01", 0.1);
        text = white_pixels(window_pixels(kWindowW, kWindowH), 0, kWindowH / 2, kWindowW / 3, kWindowH);
    }
    ::kill(qor.pid(), SIGINT);
    const Ended e = qor.wait(60);
    ASSERT_GE(text.count, 60u) << e.out;
    // One margin from the left edge; the block leaves room for fifteen lines above the bottom margin, so its
    // first lines sit well above the bottom.
    EXPECT_GE(text.left, 10);
    EXPECT_LE(text.left, 16);
    EXPECT_LT(text.bottom, kWindowH - 100);
    EXPECT_GT(text.top, kWindowH / 2);
}

TEST(GsDemoInWindow, UnderAPrivateXServer) {
    if (std::getenv("DISPLAY")) GTEST_SKIP() << "the inner run";
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb (install xvfb)";
    int code = -1;
    const std::string out =
        qor_test::run_self_under_x_server(fs::read_symlink("/proc/self/exe").string(), "GsDemoInWindow.Inner*", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace
