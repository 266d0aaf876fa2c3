// The code reserve running out in the middle of frames drawn by worker threads: each overflow drains
// the workers, empties the function maps and rewinds the reserve, and the frame still equals the
// portable routines' frame.
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "tests/GS/Renderers/SW/sw_recorder.h"
#include "tests/GS/Renderers/SW/sw_scene.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <set>

namespace {

std::vector<u32> read_frame(const GSLocalMemory& mem) {
    std::vector<u32> out;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) out.push_back(mem.ReadPixelOf(PSMCT32, x, y, 0, 10));
    return out;
}

// Triangles of 40 different keys (every one new routines) over one frame, queued to the rasterizer.
std::vector<u32> draw_many_keys(int threads, GSDrawScanline::Generators generators) {
    auto mem = std::make_unique<GSLocalMemory>();
    GSRingHeap heap;
    auto r = GSRasterizerList::Create(threads, nullptr, std::move(generators));
    std::mt19937 rng(77);
    for (int i = 0; i < 200; ++i) {
        GSScanlineDrawParams p = sw_frame_params(*mem, 2);
        const int k = i % 40;
        p.selector.iip = k & 1;
        p.selector.abe = (k >> 1) & 1;
        p.selector.aba = 0;
        p.selector.abb = 1;
        p.selector.abc = 0;
        p.selector.abd = 1;
        p.selector.rfb = p.selector.abe;
        p.selector.atst = (k >> 2) & 7;
        p.selector.afail = (k >> 5) & 1;
        p.selector.cclamp = 1;
        for (u32& w : p.alpha_ref) w = 0x40;
        std::vector<GSVertexSW> v(3);
        for (auto& x : v) {
            x.x = static_cast<float>(rng() % 640);
            x.y = static_cast<float>(rng() % 448);
            for (float& c : x.c) c = static_cast<float>(rng() % 256) * 128.0f;
        }
        r->Queue(make_sw_job(heap, p, v, {0, 0, 640, 448}));
    }
    r->Sync();
    return read_frame(*mem);
}

std::vector<u32> draw_frames(int threads, GSDrawScanline::Generators generators) {
    SwScene scene(120, 30);
    auto r = GSRasterizerList::Create(threads, nullptr, std::move(generators));
    for (int frame = 0; frame < 3; ++frame) scene.QueueFrame(*r);
    r->Sync();
    return scene.ReadFrame();
}

TEST(GSCodeReserveOverflow, WorkersAreDrainedAndTheRetryDrawsTheSameFrame) {
    for (int threads : {0, 1, 4}) {
        const std::vector<u32> portable = draw_many_keys(threads, GSDrawScanline::PortableGenerators());
        // Room for two routines at a time: almost every new draw key overflows the reserve.
        GSCodeReserve::LimitCodeMemory(GSCodeReserve::kMaxRoutineSize + 3000);
        GSCodeReserve::ResetMemory();
        int resets = 0;
        GSDrawScanline::Generators g = GSCodeGenerators();
        g.reset = [&resets, inner = g.reset] {
            ++resets;
            inner();
        };
        const std::vector<u32> generated = draw_many_keys(threads, std::move(g));
        GSCodeReserve::LimitCodeMemory(0);
        GSCodeReserve::ResetMemory();
        EXPECT_GE(resets, 15) << threads << " workers";
        EXPECT_EQ(generated, portable) << threads << " workers";
    }
}

// Generators given too little room for any span routine: every emission stops with "code is too big", is
// never committed or run, and leaves its key the portable routine, with one log line per key.
TEST(GSCodeGenerators, AFailedEmissionIsDiscardedAndItsKeyDrawsThroughThePortableRoutine) {
    for (int threads : {0, 4}) {
        const std::vector<u32> portable = draw_many_keys(threads, GSDrawScanline::PortableGenerators());
        GSCodeReserve::ResetMemory();
        SwLogCapture log;
        const std::vector<u32> drawn = draw_many_keys(threads, GSCodeGenerators(GSDetectProcessorFeatures(), 64));
        const std::vector<std::string> lines = log.lines_with("span code for key");
        EXPECT_EQ(lines.size(), 40u) << threads << " workers";
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
        for (const std::string& l : lines) EXPECT_NE(l.find("code is too big"), std::string::npos) << l;
        EXPECT_EQ(drawn, portable) << threads << " workers";
    }
}

// An 8-pixel routine whose emission failed sends the whole draw, set-up and span, to the 4-pixel pair
// (the portable routines know only the 4-pixel records), with one log line per key: the picture stays
// the portable one, which a draw pairing routines of two widths would not give.
TEST(GSCodeGenerators, AFailedEightPixelEmissionSendsTheWholeDrawToTheFourPixelRoutines) {
    if (!GSDetectProcessorFeatures().eight_pixels) GTEST_SKIP() << "no 8-pixel build here (no AVX2, or the ISA is overridden)";
    struct Case {
        bool setup_fails;
        const char* line;
    };
    for (const Case c : {Case{true, "8-pixel set-up routine for key"}, Case{false, "8-pixel span routine for key"}}) {
        for (int threads : {0, 4}) {
            const std::vector<u32> portable = draw_many_keys(threads, GSDrawScanline::PortableGenerators());
            GSCodeReserve::ResetMemory();
            GSDrawScanline::Generators g = GSCodeGenerators();
            const GSDrawScanline::Generators cramped = GSCodeGenerators(GSDetectProcessorFeatures(), 64);
            if (c.setup_fails)
                g.setup8 = cramped.setup8;
            else
                g.scanline8 = cramped.scanline8;
            SwLogCapture log;
            const std::vector<u32> drawn = draw_many_keys(threads, std::move(g));
            const std::vector<std::string> lines = log.lines_with(c.line);
            EXPECT_FALSE(lines.empty()) << c.line;
            EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << c.line;
            for (const std::string& l : lines) EXPECT_NE(l.find("using the 4-pixel routines"), std::string::npos) << l;
            EXPECT_EQ(drawn, portable) << c.line << ", " << threads << " workers";
        }
    }
}

// The whole mixed frame through the rasterizers: generated and portable routines draw the same pixels.
TEST(GSGeneratedRoutines, DrawTheMixedFrameLikeThePortableRoutines) {
    for (int threads : {0, 3, 8}) {
        EXPECT_EQ(draw_frames(threads, GSCodeGenerators()), draw_frames(threads, GSDrawScanline::PortableGenerators()))
            << threads << " workers";
    }
}

// Antialiased triangles (their edges drawn by the edge routines, depth written by the spans only) and
// sprites without pixel tests.
std::vector<u32> draw_antialiased(int threads, GSDrawScanline::Generators generators) {
    auto mem = std::make_unique<GSLocalMemory>();
    GSRingHeap heap;
    auto r = GSRasterizerList::Create(threads, nullptr, std::move(generators));
    std::mt19937 rng(91);
    for (int i = 0; i < 120; ++i) {
        const bool sprite = i % 3 == 2;
        GSScanlineDrawParams p = sw_frame_params(*mem, sprite ? 3 : 2);
        p.selector.atst = 1;
        p.selector.iip = !sprite && (i & 1);
        p.selector.abe = (i >> 1) & 1;
        p.selector.aba = 0;
        p.selector.abb = 1;
        p.selector.abc = 0;
        p.selector.abd = 1;
        p.selector.rfb = p.selector.abe;
        p.selector.aa1 = !sprite;
        p.selector.notest = sprite;
        std::vector<GSVertexSW> v(sprite ? 2 : 3);
        for (auto& x : v) {
            // Sprites without tests start and end on four pixels.
            x.x = static_cast<float>(sprite ? 4 * (rng() % 160) : rng() % 640);
            x.y = static_cast<float>(rng() % 448);
            for (float& c : x.c) c = static_cast<float>(rng() % 256) * 128.0f;
        }
        if (sprite && v[0].x == v[1].x) v[1].x = v[0].x == 0 ? 4.0f : 0.0f;
        r->Queue(make_sw_job(heap, p, v, {0, 0, 640, 448}));
    }
    r->Sync();
    return read_frame(*mem);
}

// Antialiased triangles (edge routines included) and sprites without pixel tests: the 8-pixel build asks
// its maps for their span and edge keys and draws the 4-pixel build's and the portable picture.
TEST(GSGeneratedRoutines, AntialiasedAndUntestedDrawsOfTheEightPixelBuildDrawTheFourPixelPicture) {
    if (!GSDetectProcessorFeatures().eight_pixels) GTEST_SKIP() << "no 8-pixel build here (no AVX2, or the ISA is overridden)";
    GSProcessorFeatures four = GSDetectProcessorFeatures();
    four.eight_pixels = false;
    for (int threads : {0, 4}) {
        GSCodeReserve::ResetMemory();
        GSDrawScanline::Generators g = GSCodeGenerators();
        std::mutex m;
        std::set<u64> asked;
        g.scanline8 = [&, inner = g.scanline8](u64 key) {
            std::lock_guard lock(m);
            asked.insert(key);
            return inner(key);
        };
        const std::vector<u32> eight = draw_antialiased(threads, std::move(g));
        EXPECT_EQ(eight, draw_antialiased(threads, GSCodeGenerators(four))) << threads << " workers";
        EXPECT_EQ(eight, draw_antialiased(threads, GSDrawScanline::PortableGenerators())) << threads << " workers";
        bool edge = false, untested = false;
        for (u64 k : asked) {
            edge |= GSScanlineKey::From(k).edge != 0;
            untested |= GSScanlineKey::From(k).notest != 0;
        }
        EXPECT_TRUE(edge) << threads << " workers";
        EXPECT_TRUE(untested) << threads << " workers";
    }
}

// The portable edge routine draws under the edge key (coverage, no depth write) as the generated one does.
TEST(GSGeneratedRoutines, AntialiasedDrawsOfTheFourPixelBuildDrawThePortablePicture) {
    GSProcessorFeatures four = GSDetectProcessorFeatures();
    four.eight_pixels = false;
    for (int threads : {0, 4}) {
        GSCodeReserve::ResetMemory();
        EXPECT_EQ(draw_antialiased(threads, GSCodeGenerators(four)),
                  draw_antialiased(threads, GSDrawScanline::PortableGenerators()))
            << threads << " workers";
    }
}

} // namespace
