// The GS demo guest program (its drawing, then its movie) run by qor with the graphics library bound: the
// library's software renderer draws it, and the headless screenshot, taken from the library's snapshot, is
// its committed picture and agrees with the host CPU back end's picture but for one step of Gouraud rounding
// and the line's pixels.
// GS dumps that qor records of the demo replay through qor-gsdump to that same picture; a video capture that
// an input script starts holds its frames.
#include "tests/e2e/gs_demo_dumps.h"
#include "tests/e2e/runs_until_shots.h"
#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "host/devices/gs/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

TEST(GsDemoThroughLibrary, TheSoftwareRendererDrawsTheReferencePicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-library");
    const fs::path shots = dir / "shots";
    // The shot of field 120 shows that more than 60 fields were drawn.
    const Ended e = qor_test::run_until_shots(
        {QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--renderer", "software", "--headless",
         "--shots", shots.string(), GS_DEMO_ELF},
        {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1", "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()},
        {shots / "frame_000060.png", shots / "frame_000120.png"});
    ASSERT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
    EXPECT_EQ(e.out.find("no GS library"), std::string::npos) << e.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        e.out, m, std::regex(R"(\[qor-gs\] software renderer: (\d+) draws, (\d+) pixels over (\d+) fields)")))
        << e.out;
    EXPECT_GT(std::stoull(m[2]), 0u) << e.out;
    EXPECT_GT(std::stoul(m[3]), 60u) << e.out;
    std::vector<uint8_t> got;
    uint32_t w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba((shots / "frame_000060.png").string(), got, w, h, err)) << err << e.out;
    std::vector<uint8_t> own, cpu;
    uint32_t ow = 0, oh = 0, cw = 0, ch = 0;
    ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_SOFTWARE_REFERENCE, own, ow, oh, err)) << err;
    ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_DEMO_REFERENCE, cpu, cw, ch, err)) << err;
    ASSERT_EQ(w, ow);
    ASSERT_EQ(h, oh);
    EXPECT_TRUE(got == own) << "the picture differs from " << QOR_GS_SOFTWARE_REFERENCE;
    ASSERT_EQ(w, cw);
    ASSERT_EQ(h, ch);
    size_t apart = 0, far_apart = 0;
    for (size_t i = 0; i + 4 <= got.size(); i += 4) {
        int worst = 0;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(got[i + k]) - int(cpu[i + k])));
        apart += worst != 0;
        far_apart += worst > 1;
    }
    // The two draw Gouraud colours in float and in double, and choose a line's pixels by their own rules.
    EXPECT_LT(apart, 400u) << "pixels differ from the CPU back end's picture";
    EXPECT_LT(far_apart, 64u) << "pixels differ by more than one step from the CPU back end's picture";
    EXPECT_NE(e.out.find("[qor] exit: signal, code 130 ("), std::string::npos) << e.out;
}

// Pixels of two same-sized RGBA pictures whose worst colour channel differs by more than `step`.
size_t pixels_apart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int step) {
    size_t n = 0;
    for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) {
        int worst = 0;
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(a[i + k]) - int(b[i + k])));
        n += worst > step;
    }
    return n;
}

// A picture of twice the size reduced by a 2 x 2 box filter.
std::vector<uint8_t> box_halved(const std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out(static_cast<size_t>(w / 2) * (h / 2) * 4);
    for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < w / 2; ++x)
            for (int k = 0; k < 4; ++k) {
                int sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) sum += p[((2 * y + dy) * w + 2 * x + dx) * 4 + k];
                out[(y * (w / 2) + x) * 4 + k] = static_cast<uint8_t>((sum + 2) / 4);
            }
    return out;
}

// The demo run headless by the hardware renderer on the Vulkan device, with its user and GS data folders in dir,
// until its shot of field 60 is in `shots`.
Ended run_on_vulkan(const fs::path& dir, const std::vector<std::string>& options, const fs::path& shots) {
    std::vector<std::string> args = {QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR,
                                     "--renderer", "vulkan", "--headless", "--shots", shots.string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(GS_DEMO_ELF);
    return qor_test::run_until_shots(args,
                                     {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                                      "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()},
                                     {shots / "frame_000060.png"});
}

// The default renderer draws the demo on the GPU (the CPU driver here): at 1x its picture is the software
// renderer's but for one step of Gouraud rounding and the pixels of its line, which the GPU's rule chooses;
// at 2x, reduced by a box filter, it is the same picture but along the edges, which the finer grid places
// between the coarse pixels.
TEST(GsDemoThroughLibrary, TheHardwareRendererDrawsTheSoftwarePicture) {
    std::vector<uint8_t> want;
    uint32_t ww = 0, wh = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_SOFTWARE_REFERENCE, want, ww, wh, err)) << err;
    for (const char* upscale : {"1", "2"}) {
        SCOPED_TRACE(std::string("--upscale ") + upscale);
        const fs::path dir = fresh_test_dir(std::string("e2e-gs-demo-hardware-") + upscale);
        const fs::path shots = dir / "shots";
        const Ended e = run_on_vulkan(dir, {"--upscale", upscale}, shots);
        if (e.out.find("Failed to create render device") != std::string::npos)
            GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
        ASSERT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            e.out, m, std::regex(R"(\[qor-gs\] hardware renderer: (\d+) draws, (\d+) to the device over (\d+) fields)")))
            << e.out;
        EXPECT_GT(std::stoull(m[2]), 0u) << e.out;
        std::vector<uint8_t> got;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(qor_host::read_png_rgba((shots / "frame_000060.png").string(), got, w, h, err)) << err << e.out;
        if (w == 2 * ww && h == 2 * wh) {
            got = box_halved(got, w, h);
            w /= 2;
            h /= 2;
        }
        ASSERT_EQ(w, ww);
        ASSERT_EQ(h, wh);
        if (std::string(upscale) == "1") {
            EXPECT_LT(pixels_apart(got, want, 1), 200u) << "pixels more than one step from the software picture";
            EXPECT_LT(pixels_apart(got, want, 0), w * h / 3) << "pixels differ from the software picture";
        } else {
            EXPECT_LT(pixels_apart(got, want, 24), w * h / 50) << "pixels far from the software picture";
        }
    }
}

// Without a Vulkan driver a headless run of the hardware renderer ends with code 3 and says why; it never
// goes on with another renderer.
TEST(GsDemoThroughLibrary, WithoutAVulkanDriverTheHardwareRendererEndsWithCode3) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-hardware-no-vulkan");
    const Ended e = Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--renderer",
                             "vulkan", "--headless", "--seconds", "2", GS_DEMO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                             "QOR_GS_DATA_DIR=" + (dir / "gsdata").string(),
                             "VK_ICD_FILENAMES=" + (dir / "no_driver.json").string()})
                        .wait(60);
    EXPECT_EQ(e.code, 3) << e.out;
    EXPECT_EQ(e.signal, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] cannot open the GS: qor_gs_open: the GS could not be opened (Vulkan)"),
              std::string::npos)
        << e.out;
    EXPECT_EQ(e.out.find("software renderer:"), std::string::npos) << e.out;
}

using gs_demo::last_frame;

struct Picture {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
};

// Replays a dump through qor-gsdump (with `options` before --png) into `frames` and reads its last picture.
void replay_last_frame(const std::vector<std::string>& options, const fs::path& dump, const fs::path& frames,
                       const std::vector<std::string>& env, Picture& out) {
    fs::create_directories(frames);
    std::vector<std::string> args = {QOR_GSDUMP};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--png", frames.string(), dump.string()});
    const Ended replay = Process(args, env).wait(120);
    ASSERT_EQ(replay.code, 0) << replay.out;
    const fs::path picture = last_frame(frames);
    ASSERT_FALSE(picture.empty()) << replay.out;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(picture.string(), out.rgba, out.w, out.h, err)) << picture << ": " << err;
}

TEST(GsDemoThroughLibrary, DumpsRecordedByQorReplayToTheReferencePicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-dump");
    const fs::path shots = dir / "shots";
    // One dump from before the game starts (every packet of the demo and its movie), one of the finished
    // picture.
    const Ended e = gs_demo::run_with_script(dir, "0 gsdump start 40\n50 gsdump late 2\n90 quit\n");
    const std::vector<std::string> env = gs_demo::environment(dir);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_EQ(e.out.find("not recorded"), std::string::npos) << e.out;
    std::vector<uint8_t> want;
    uint32_t ww = 0, wh = 0;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(QOR_GS_SOFTWARE_REFERENCE, want, ww, wh, err)) << err;

    const struct {
        const char* name;
        bool has_draws;
    } cases[] = {{"start", true}, {"late", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dump = shots / (std::string(c.name) + ".gs.zst");
        ASSERT_TRUE(fs::is_regular_file(dump)) << e.out;
        EXPECT_FALSE(fs::exists(shots / (std::string(c.name) + ".gs.zst.part")));
        const Ended check = Process({QOR_GSDUMP, "--check", dump.string()}, env).wait(60);
        ASSERT_EQ(check.code, 0) << check.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(check.out, m, std::regex(R"(transfers: (\d+) \((\d+) bytes\))"))) << check.out;
        // After its movie the demo sleeps: a dump from then on holds only fields.
        EXPECT_EQ(std::stoull(m[1]) > 0, c.has_draws) << check.out;
        Picture got;
        ASSERT_NO_FATAL_FAILURE(replay_last_frame({}, dump, dir / (std::string("frames-") + c.name), env, got));
        EXPECT_EQ(got.w, ww);
        EXPECT_EQ(got.h, wh);
        EXPECT_TRUE(got.rgba == want) << c.name << "'s last frame differs from " << QOR_GS_SOFTWARE_REFERENCE;
    }
    // A dump asked for after the game's first field comes with the library's screenshot of that field.
    EXPECT_TRUE(fs::is_regular_file(shots / "late.png")) << e.out;

    // The whole demo's dump through the hardware renderer: its picture as the hardware renderer draws it in
    // qor, Gouraud colours one step from the software one and the line's pixels its own.
    // The CPU Vulkan driver keeps allocations past its unload, which a sanitizer build's leak check cannot
    // name; memory errors are still caught.
    std::vector<std::string> vulkan_env = env;
    vulkan_env.push_back("ASAN_OPTIONS=detect_leaks=0");
    Picture got;
    ASSERT_NO_FATAL_FAILURE(
        replay_last_frame({"--vulkan"}, shots / "start.gs.zst", dir / "frames-vulkan", vulkan_env, got));
    ASSERT_EQ(got.w, ww);
    ASSERT_EQ(got.h, wh);
    EXPECT_LT(pixels_apart(got.rgba, want, 1), 200u) << "pixels more than one step from the software picture";
}

TEST(GsDemoThroughLibrary, AnInputScriptCapturesFramesAsVideo) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-capture");
    const fs::path shots = dir / "shots", script = dir / "play.txt";
    std::ofstream(script) << "30 capture clip 20\n70 quit\n";
    // The script's quit ends the run, after the capture has ended, however slowly the machine draws.
    const Ended e = Process({QOR_BIN, "--game-module", GS_DEMO_MODULE, "--gs-dir", GS_LIBRARY_DIR, "--headless",
                             "--shots", shots.string(), "--shot-every", "1000000", "--input-script", script.string(),
                             GS_DEMO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1",
                             "QOR_GS_DATA_DIR=" + (dir / "gsdata").string()})
                        .wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("not started"), std::string::npos) << e.out;
    const fs::path clip = shots / "clip.mp4";
    ASSERT_TRUE(fs::is_regular_file(clip)) << e.out;
    // The settings' capture size; the capture ended by itself after its 20 frames, with the SPU2 library's
    // sound (about 16,000 samples: 16 AAC frames). (Frames as stored: at 59.94 Hz the MP4 muxer's edit list
    // leaves the last one out of decoding.) The host pumps sound on its own beat, so the 20th frame can close
    // the capture one AAC frame before the last samples arrive.
    const std::string streams = qor_test::run_output(
        "ffprobe -v error -show_entries stream=codec_type,width,height,nb_frames -of default=nw=1 " +
        qor_test::quoted(clip.string()));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(streams, m, std::regex("codec_type=video\nwidth=640\nheight=480\nnb_frames=20\n"
                                                        "codec_type=audio\nnb_frames=(\\d+)\n")))
        << streams;
    EXPECT_GE(std::stoi(m[1]), 15) << streams;
    EXPECT_LE(std::stoi(m[1]), 16) << streams;
    // The demo's picture, not a black frame: its last frame has lit pixels.
    const std::string rgb = qor_test::run_output("ffmpeg -v error -sseof -0.1 -i " + qor_test::quoted(clip.string()) +
                                                 " -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(rgb.size(), 640u * 480);
    EXPECT_GT(std::count_if(rgb.begin(), rgb.end(), [](char c) { return static_cast<unsigned char>(c) > 64; }), 10000);
}

} // namespace

namespace {

// The demo's textures dumped by the hardware renderer: each under the name of its hashes and format, a
// PNG that pngcheck passes; a second run finds the files there and leaves them as they are.
TEST(GsDemoThroughLibrary, DumpedTexturesAreWrittenOnceUnderTheirNames) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-dump-textures");
    const fs::path dumps = dir / "tex" / "QRVX-31804" / "dumps";
    std::vector<fs::path> files;
    std::vector<fs::file_time_type> times;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        // Every texture of the demo's picture is dumped once the picture is shown.
        const Ended e = run_on_vulkan(dir, {"--dump-textures", "--textures-dir", (dir / "tex").string()},
                                      dir / ("shots-" + std::to_string(run)));
        if (e.out.find("Failed to create render device") != std::string::npos)
            GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
        ASSERT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
        EXPECT_NE(e.out.find("[qor] textures dump in " + (dir / "tex").string()), std::string::npos) << e.out;
        EXPECT_TRUE(fs::is_directory(dir / "tex" / "QRVX-31804" / "replacements"));
        std::vector<fs::path> now;
        for (const fs::directory_entry& f : fs::directory_iterator(dumps)) now.push_back(f.path());
        std::sort(now.begin(), now.end());
        ASSERT_FALSE(now.empty()) << e.out;
        if (run == 0) {
            files = now;
            for (const fs::path& f : files) {
                // Texture hash, palette hash for the palette formats, then the eight format digits.
                EXPECT_TRUE(std::regex_match(f.filename().string(),
                                             std::regex("[0-9a-f]{1,16}(-[0-9a-f]{1,16})?-[0-9a-f]{8}\\.png")))
                    << f;
                times.push_back(fs::last_write_time(f));
                EXPECT_TRUE(qor_test::run("pngcheck -q " + qor_test::quoted(f.string()))) << f;
            }
        } else {
            EXPECT_EQ(now, files);
            for (size_t i = 0; i < files.size() && i < times.size(); ++i)
                EXPECT_EQ(fs::last_write_time(files[i]), times[i]) << files[i];
        }
    }
}

} // namespace

namespace {

// A texture pack made from the demo's own dump: its checker texture recoloured green by ImageMagick and
// loaded with --textures on shows green where the checker was and leaves every other pixel as it was.
// The demo draws its picture once, before any hand-over of a background load, so the pack is precached
// (the settings' option): its one small image is read while the game boots.
TEST(GsDemoThroughLibrary, ARecolouredDumpLoadedAsAPackShowsInThePicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-texture-pack");
    const fs::path tex = dir / "tex";
    const Ended dumped = run_on_vulkan(dir, {"--dump-textures", "--textures-dir", tex.string()}, dir / "a");
    if (dumped.out.find("Failed to create render device") != std::string::npos)
        GTEST_SKIP() << "no Vulkan device (install mesa-vulkan-drivers)";
    ASSERT_EQ(dumped.code, qor_host::kExitInterrupted) << dumped.out;
    std::vector<fs::path> dumps;
    for (const fs::directory_entry& f : fs::directory_iterator(tex / "QRVX-31804" / "dumps")) dumps.push_back(f.path());
    ASSERT_FALSE(dumps.empty()) << dumped.out;
    // The largest texture is the checker.
    const fs::path chosen = *std::max_element(dumps.begin(), dumps.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(a) < fs::file_size(b);
    });
    const std::string magick = qor_test::run("convert-im6.q16 -version > /dev/null 2>&1") ? "convert-im6.q16" : "convert";
    const fs::path replaced = tex / "QRVX-31804" / "replacements" / chosen.filename();
    ASSERT_TRUE(qor_test::run(magick + " " + qor_test::quoted(chosen.string()) + " -fill '#00ff00' -colorize 100 " +
                              qor_test::quoted(replaced.string())));
    const fs::path inis = dir / "gsdata" / "ZAMRIX" / "inis";
    fs::create_directories(inis);
    std::ofstream(inis / "ZAMRIX.ini") << "[VizIroz/GS]\nPrecacheTextureReplacements = true\n";
    const Ended packed = run_on_vulkan(dir, {"--textures", "on", "--textures-dir", tex.string()}, dir / "b");
    ASSERT_EQ(packed.code, qor_host::kExitInterrupted) << packed.out;
    EXPECT_NE(packed.out.find("[qor] textures load in " + tex.string()), std::string::npos) << packed.out;
    Picture before, after;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba((dir / "a" / "frame_000060.png").string(), before.rgba, before.w, before.h, err)) << err;
    ASSERT_TRUE(qor_host::read_png_rgba((dir / "b" / "frame_000060.png").string(), after.rgba, after.w, after.h, err)) << err;
    ASSERT_EQ(before.w, after.w);
    ASSERT_EQ(before.h, after.h);
    size_t changed = 0, green = 0;
    for (size_t i = 0; i + 4 <= before.rgba.size(); i += 4) {
        if (std::equal(before.rgba.begin() + i, before.rgba.begin() + i + 3, after.rgba.begin() + i)) continue;
        ++changed;
        green += after.rgba[i] < 16 && after.rgba[i + 1] > 200 && after.rgba[i + 2] < 16;
    }
    // The checker is drawn twice, 64 pixels square, the line crossing one.
    EXPECT_GT(changed, 2u * 60 * 60) << packed.out;
    EXPECT_EQ(green, changed) << "pixels changed that the recoloured texture does not cover";
}

} // namespace
