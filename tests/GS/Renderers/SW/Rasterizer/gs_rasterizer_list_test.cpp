/*
 * Draws jobs through the rasterizers that GSRasterizerList::Create returns and checks that
 * splitting the work over threads changes nothing but the thread that draws. One path uses
 * recording functions, whose spans, rows and thread names land in the shared sw_recorder(); the
 * other draws into real local memory and compares the stored words. A test queues jobs, calls
 * Sync, and then reads the recorder, the memory or the pixel count, since workers may still be
 * drawing before Sync returns. The recorder, the gate variables, GSConfig and EmuConfig are
 * process-wide, so the tests clear or set what they depend on before drawing.
 */
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "GS/Renderers/SW/Rasterizer/GSSWThreadMetrics.h"
#include "common/Config.h"
#include "common/Console.h"
#include "tests/GS/Renderers/SW/sw_recorder.h"
#include "tests/GS/Renderers/SW/sw_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using LogCapture = SwLogCapture;

// The bounds are passed separately from the vertices and the 640 by 512 rectangle, so a test
// decides which bands, and therefore which workers, a job reaches.
GSRingHeap::SharedPtr<GSRasterizerData> make_job(GSRingHeap& heap, u32 prim_class, std::vector<GSVertexSW> v,
                                                 GSVector4i bounds) {
    GSScanlineDrawParams params;
    params.selector.prim = prim_class;
    return make_sw_job(heap, params, v, {0, 0, 640, 512}, &bounds);
}

TEST(GSRasterizerList, CreateGivesTheSingleRasterizerForNoThreads) {
    // A negative count has to behave like zero and give a rasterizer that draws without workers.
    for (int threads : {0, -3}) {
        auto r = GSRasterizerList::Create(threads, nullptr, recording_generators());
        ASSERT_TRUE(r);
        EXPECT_NE(dynamic_cast<GSSingleRasterizer*>(r.get()), nullptr) << threads;
        EXPECT_TRUE(r->IsSynced());
    }
}

TEST(GSRasterizerList, OneWorkerNamedZeroOwnsEveryBand) {
    sw_recorder().clear();
    GSRingHeap heap;
    auto r = GSRasterizerList::Create(1, nullptr, recording_generators());
    ASSERT_TRUE(r);
    auto* list = dynamic_cast<GSRasterizerList*>(r.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->worker_count(), 1);
    r->Queue(make_job(heap, 2, {vertex_at(0, 0), vertex_at(600, 0), vertex_at(0, 500)}, {0, 0, 601, 501}));
    r->Sync();
    // The triangle runs from y 0 to y 500 and its bottom row is excluded, which leaves rows 0 to
    // 499.
    EXPECT_EQ(sw_recorder().rows().size(), 500u);
    for (const auto& s : sw_recorder().spans) EXPECT_EQ(s.thread_name, "GS-SW-0");
}

TEST(GSRasterizerList, JobsGoOnlyToTheWorkersOfTheirBands) {
    GSConfig.extrathreads_height = 4;
    struct Case {
        // The bottom is exclusive. With 16-row bands, rows 20 to 40 touch band 1 (16-31) and band
        // 2 (32-47), so just two of the four workers get the job; 501 rows reach all four.
        GSVector4i bounds;
        size_t workers;
    } cases[] = {{{0, 20, 100, 41}, 2}, {{0, 0, 100, 501}, 4}};
    for (const auto& c : cases) {
        sw_recorder().clear();
        GSRingHeap heap;
        auto r = GSRasterizerList::Create(4, nullptr, recording_generators());
        ASSERT_TRUE(r);
        // The last vertex lies one row above the exclusive bottom, which keeps the triangle inside
        // its bounds: a bottom of 41 puts it at y 40.
        const float top = static_cast<float>(c.bounds.top), bottom = static_cast<float>(c.bounds.bottom - 1);
        r->Queue(make_job(heap, 2, {vertex_at(0, top), vertex_at(99, top), vertex_at(0, bottom)}, c.bounds));
        r->Sync();
        std::set<std::string> names;
        for (const auto& s : sw_recorder().spans) names.insert(s.thread_name);
        EXPECT_EQ(names.size(), c.workers) << c.bounds.top << "-" << c.bounds.bottom;
        if (c.workers == 2) {
            EXPECT_EQ(names, (std::set<std::string>{"GS-SW-1", "GS-SW-2"}));
        }
    }
}

TEST(GSRasterizerList, ListAndSingleDrawTheSamePixels) {
    std::vector<GSVertexSW> tris;
    // The triangles overlap and have fractional corners, so band splits cut through sloped edges.
    // The furthest corner is x 13.25 * 11 + 200.5 = 346.25 and y 82.5 + 300 = 382.5, within the
    // 400 by 420 bounds given to each job.
    for (int i = 0; i < 12; ++i) {
        const float x = 13.25f * i, y = 7.5f * i;
        tris.push_back(vertex_at(x, y));
        tris.push_back(vertex_at(x + 200.5f, y + 40.25f));
        tris.push_back(vertex_at(x + 30.75f, y + 300.0f));
    }
    std::set<std::pair<int, int>> expected;
    u32 expected_count = 0;
    // Zero must come first: that pass fills the expected pixels and count against which the
    // threaded passes are compared.
    for (int threads : {0, 3, 4}) {
        sw_recorder().clear();
        GSRingHeap heap;
        auto r = GSRasterizerList::Create(threads, nullptr, recording_generators());
        ASSERT_TRUE(r);
        for (int i = 0; i < 12; ++i)
            r->Queue(make_job(heap, 2, {tris[3 * i], tris[3 * i + 1], tris[3 * i + 2]}, {0, 0, 400, 420}));
        r->Sync();
        // Passing true returns the total and resets it, which is why the later read must give 0.
        // The total also counts overdraw, which the set of pixels hides, so a band drawn twice
        // would show here.
        const u32 count = r->GetPixels(true);
        if (threads == 0) {
            expected = sw_recorder().pixels();
            expected_count = count;
            EXPECT_GT(count, 0u);
        } else {
            EXPECT_EQ(sw_recorder().pixels(), expected) << threads;
            EXPECT_EQ(count, expected_count) << threads;
        }
        EXPECT_EQ(r->GetPixels(false), 0u);
    }
}

TEST(GSRasterizerList, WorkersDrawTheSameFrameAsTheSingleRasterizer) {
    std::vector<u32> expected;
    u32 expected_pixels = 0;
    // The single rasterizer leads again as the reference. One, three and eight workers divide the
    // rows differently, yet must leave identical memory.
    for (int threads : {0, 1, 3, 8}) {
        // A new scene for each pass gives every run the same starting memory; a reused one would
        // blend over the previous frame.
        SwScene scene(120, 20);
        auto r = GSRasterizerList::Create(threads);
        ASSERT_TRUE(r);
        scene.QueueFrame(*r);
        r->Sync();
        const u32 pixels = r->GetPixels(true);
        const std::vector<u32> frame = scene.ReadFrame();
        if (threads == 0) {
            expected = frame;
            expected_pixels = pixels;
            // Something of every kind of draw shows: the clear colour, texels and blends.
            EXPECT_NE(std::count(frame.begin(), frame.end(), 0xFF402010u), 0);
            EXPECT_LT(std::count(frame.begin(), frame.end(), 0xFF402010u), static_cast<long>(frame.size()));
        } else {
            // Comparing inside EXPECT_TRUE reports a mismatch without printing the two frame
            // vectors.
            EXPECT_TRUE(frame == expected) << threads << " workers";
            EXPECT_EQ(pixels, expected_pixels) << threads << " workers";
        }
    }
}

// Both passes start from a new scene and differ in iip alone, so any difference in memory comes
// from the path taken through the rasterizer.
TEST(GSRasterizerList, TheFillStoresWhatTheSpanRoutineStores) {
    // A flat sprite takes the fill; the same sprite with Gouraud shading (and no gradient) goes span by span.
    std::vector<u32> filled;
    for (bool gouraud : {false, true}) {
        SwScene scene(0, 0);
        GSScanlineDrawParams p = sw_frame_params(scene.memory(), 3);
        p.selector.iip = gouraud;
        p.selector.zpsm = 0;
        p.selector.zw = 1;
        p.selector.rfb = 1; // a partial frame mask reads the frame
        for (u32& m : p.fm) m = 0x00FF00F0u;
        GSVertexSW a, b;
        a.x = 13;
        a.y = 7;
        b.x = 301;
        b.y = 93;
        // Colour and depth are set on the second vertex alone, and the expected pixels show that a
        // flat sprite takes its values from there.
        for (float& c : b.c) c = 0xA5 * 128.0f;
        b.set_sprite_depth(0x89ABCDEF);
        GSRingHeap heap;
        auto r = GSRasterizerList::Create(0);
        r->Queue(make_sw_job(heap, p, {a, b}, {0, 0, 640, 448}));
        // The sprite covers x 13 to 300 and y 7 to 92, as its right and bottom edges are excluded.
        // There is no Sync here because without workers the job is drawn by the time Queue
        // returns.
        EXPECT_EQ(r->GetPixels(true), 288u * 86u);
        // The whole of local memory is copied, so a stray write outside the sprite or in the depth
        // buffer also breaks the comparison.
        std::vector<u32> mem(reinterpret_cast<const u32*>(scene.memory().vm8()),
                             reinterpret_cast<const u32*>(scene.memory().vm8()) + GSLocalMemory::kSize / 4);
        if (!gouraud)
            filled = mem;
        else
            EXPECT_TRUE(mem == filled);
        // Mask bits that are set keep the stored zero: 0xA5A5A5A5 & ~0x00FF00F0 is 0xA500A505. The
        // pixel left of the sprite must stay 0.
        EXPECT_EQ(scene.memory().ReadPixelOf(PSMCT32, 13, 7, 0, 10), 0xA500A505u);
        EXPECT_EQ(scene.memory().ReadPixelOf(PSMCT32, 12, 7, 0, 10), 0u);
    }
}

TEST(GSRasterizerList, PixelCountsStayUntilReset) {
    GSRingHeap heap;
    auto r = GSRasterizerList::Create(2, nullptr, recording_generators());
    ASSERT_TRUE(r);
    r->Queue(make_job(heap, 2, {vertex_at(0, 0), vertex_at(50, 0), vertex_at(0, 50)}, {0, 0, 51, 51}));
    r->Sync();
    const u32 first = r->GetPixels(false);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(r->GetPixels(false), first);
    EXPECT_EQ(r->GetPixels(true), first);
    EXPECT_EQ(r->GetPixels(false), 0u);
}

// A span function that holds its worker until released.
std::mutex g_gate_lock;
std::condition_variable g_gate_cv;
// Guarded by g_gate_lock once a worker may be waiting; the test resets it without the lock because
// its worker does not exist yet.
bool g_gate_open = false;
// Atomic because the test polls it without holding the lock.
std::atomic<int> g_gate_entered{0};

// True while the thread sleeps in the kernel, as its state in this process's task list says.
bool sleeping(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The thread name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the last one marks its end. The state letter follows after one space, as the
    // S in "12 (a) b) S".
    const size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

// Entry is counted before blocking, which tells the test that the worker is inside the draw. The
// predicate keeps a spurious wake-up, or a gate opened before the wait, from going wrong.
void gated_span(int, int, int, const GSVertexSW&, GSScanlineLocalData&) {
    g_gate_entered.fetch_add(1);
    std::unique_lock<std::mutex> l(g_gate_lock);
    g_gate_cv.wait(l, [] { return g_gate_open; });
}

TEST(GSRasterizerList, SyncedOnlyOnceEveryQueuedJobIsDrawn) {
    g_gate_open = false;
    g_gate_entered = 0;
    GSDrawScanline::Generators gated = recording_generators();
    gated.scanline = [](u64) -> GSDrawScanlineFn { return &gated_span; };
    GSRingHeap heap;
    auto r = GSRasterizerList::Create(1, nullptr, gated);
    ASSERT_TRUE(r);
    GSPerfCounters perf;
    dynamic_cast<GSRasterizerList&>(*r).set_perf_counters(&perf);
    r->Sync();
    EXPECT_EQ(perf.counters[7], 0.0); // nothing queued: no synchronisation counted
    r->Queue(make_job(heap, 0, {vertex_at(3, 3)}, {3, 3, 5, 5}));
    while (g_gate_entered.load() == 0) std::this_thread::yield();
    EXPECT_FALSE(r->IsSynced()); // the job being drawn still counts
    // The gate opens only once this thread sleeps in Sync, its one wait from here on: a job that ended
    // before Sync began would leave nothing to wait for, and nothing to count.
    std::atomic<bool> syncing{false};
    // Taken here because gettid inside the opener would name the opener's own thread.
    const pid_t self = gettid();
    std::thread opener([&] {
        while (!syncing.load()) std::this_thread::yield();
        while (!sleeping(self)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard<std::mutex> l(g_gate_lock);
            g_gate_open = true;
        }
        g_gate_cv.notify_all();
    });
    // Set just before Sync, so the opener does not mistake an earlier sleep of this thread for the
    // wait in Sync.
    syncing = true;
    r->Sync();
    opener.join();
    EXPECT_TRUE(r->IsSynced());
    // One Sync that had to wait adds one; the earlier Sync on an empty queue added nothing.
    EXPECT_EQ(perf.counters[7], 1.0);
}

TEST(GSRasterizerList, TooFewProcessorsForPinningPinsNothing) {
    LogCapture log;
    // Saved so that the setting can be put back for the tests that follow.
    const bool pinning = EmuConfig.EnableThreadPinning;
    EmuConfig.EnableThreadPinning = true;
    SetSWThreadProcessors({0, 1, 2});
    {
        // Four workers against three listed processors: Create must still succeed and merely leave
        // the threads unpinned. The inner scope destroys the rasterizer before the settings are
        // restored.
        auto r = GSRasterizerList::Create(4, nullptr, recording_generators());
        ASSERT_TRUE(r);
    }
    EXPECT_TRUE(log.contains("Not pinning SW threads, we need 4 processors, but only have 3"));
    EXPECT_FALSE(log.contains("Pinning GS thread"));
    EmuConfig.EnableThreadPinning = pinning;
    SetSWThreadProcessors({});
}

TEST(GSRasterizerList, AJobWithoutFunctionsIsDroppedAndLogged) {
    LogCapture log;
    sw_recorder().clear();
    GSDrawScanline::Generators none = recording_generators();
    // A null span function stands for code that could not be generated. Both the single rasterizer
    // and the workers must drop such a job before any set-up call and count no pixels.
    none.scanline = [](u64) -> GSDrawScanlineFn { return nullptr; };
    GSRingHeap heap;
    for (int threads : {0, 2}) {
        auto r = GSRasterizerList::Create(threads, nullptr, none);
        ASSERT_TRUE(r);
        r->Queue(make_job(heap, 2, {vertex_at(0, 0), vertex_at(50, 0), vertex_at(0, 50)}, {0, 0, 51, 51}));
        r->Sync();
        EXPECT_EQ(r->GetPixels(true), 0u) << threads;
    }
    EXPECT_EQ(sw_recorder().setups, 0);
    EXPECT_TRUE(log.contains("GS Software JIT cache overflow, resetting."));
    EXPECT_TRUE(log.contains("draw dropped"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// EXPECT_EXIT runs the block in a child process, so the lowered address space limit does not reach
// the other tests. The limit is the current size in pages times 4096 plus 4 MiB. The child exits
// with 0 only if Create returned null and filled in the error; an exception leaving the block
// would fail the test.
TEST(GSRasterizerListDeathTest, AWorkerThatCannotStartIsAnErrorNotAThrow) {
    EXPECT_EXIT(
        {
            // Too little address space for another thread's stack.
            rlimit lim{};
            getrlimit(RLIMIT_AS, &lim);
            std::FILE* f = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (f && std::fscanf(f, "%lu", &pages) != 1) pages = 0;
            if (f) std::fclose(f);
            lim.rlim_cur = pages * 4096 + (4u << 20);
            setrlimit(RLIMIT_AS, &lim);
            Error error;
            auto r = GSRasterizerList::Create(8, &error, recording_generators());
            std::exit(!r && error.IsValid() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
