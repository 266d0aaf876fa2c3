// Stencil sweeps over a grid's rows: each row's way into the inner loop reads the rows around it, and the
// function keeps the words its scans found in range (a range memo) for the ways in after, until a store
// outside the proven copy, the copy's own stores, a checkpoint that reached the host or another way to the
// runtime may have changed them. The function also keeps the host's rounding mode across those ways in, read
// again only where host code may have run. Whatever the memo and the kept mode say, each word in memory, the
// FPU registers and FCR31 after the sweeps are what the loops' own copies give, which take the complete rules:
// the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kGrids = 0x01410000, kFar = 0x01420000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kW = 22, kCells = kW * 12; // as in guest/kiro_fpu_stencils.c
constexpr uint32_t kSet = 0x01000001u;                  // FCR31's bits that always read as set

// Where a round places the grids and what it puts in them.
enum class Case {
    Inside,       // every word in range, zeros among them
    EdgeAhead,    // an edge word in a row past the first rows (the scans ahead meet it)
    EdgeStored,   // k[3], the word the function stores, at the edges
    Adjacent,     // the second grid right past the first (the scans ahead stop at the stores)
    GridPastEnd,  // the second grid's last words past the end of RAM: the check leaves to the own copy
    Count
};

const char* case_name(Case c) {
    static const char* const kNames[] = {"inside", "edge ahead", "edge stored", "grids adjacent",
                                         "grid past the end of RAM"};
    return kNames[static_cast<int>(c)];
}

TEST(FpuStencils, SweepsOverRowsGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    // 0.125 and 100 as heat takes them; 2^-12 takes st_ahead's cells out of range in its first rows and below the
    // smallest normal in about fourteen, st_behind's in its second sweep and below it in about fourteen; with 1,
    // st_grows' cells leave the range in its second sweep and pass the largest value in a few more.
    struct Probe {
        const char* name;
        uint32_t grids, cells; // grids of cells each
        uint32_t coefficient, most, rounds; // k[0], k[1], k[2] (and one more every other round)
    };
    const Probe probes[] = {{"st_sweeps", 2, kCells, 0x3E000000u, 0x42C80000u, 2},
                            {"st_marks", 2, kCells, 0x3E000000u, 0, 0},
                            {"st_ahead", 1, kW * 40, 0x39800000u, 0x42C80000u, 0},
                            {"st_behind", 1, kCells, 0x39800000u, 0x42C80000u, 16},
                            {"st_grows", 1, kCells, 0x3F800000u, 0, 16}};
    const uint32_t edges[] = {0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0x7FFFFFFFu, 0x00800000u};
    const uint32_t stored[] = {0x42000000u, 0x7F800000u, 0x00000001u, 0x7F7FFFFFu};
    constexpr uint32_t kRoundsPerProbe = 20;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find("loop_words_covered<")) << probe.name << " keeps no scan of its rows";
        ASSERT_NE(std::string::npos, text.find("host_mode_era")) << probe.name << " keeps no host mode";
        std::mt19937_64 next(0x9E3779B97F4A7C15ull ^ entry);
        // Cells 0 to 64, one in eight zero (the sums of zeros take the sign the host's rounding gives).
        auto cell = [&] {
            const uint64_t v = next();
            if ((v & 7) == 0) return 0u;
            return static_cast<uint32_t>(121 + (v >> 8) % 12) << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
        };
        auto edge = [&] { return edges[next() % (sizeof edges / sizeof edges[0])]; };
        for (uint32_t round = 0; round < kRoundsPerProbe; ++round) {
            const Case c = static_cast<Case>(round % static_cast<uint32_t>(Case::Count));
            const uint32_t words = probe.grids * probe.cells;
            Words start;
            start.params = {probe.coefficient, probe.most, probe.rounds + round % 2,
                            c == Case::EdgeStored ? stored[round / 5 % 4] : 0x41000000u};
            for (uint32_t i = 0; i < words; ++i) start.inputs.push_back(cell());
            if (c == Case::EdgeAhead) start.inputs[(5 + next() % 5) * kW + 1 + next() % (kW - 2)] = edge();
            const uint32_t a = kGrids;
            const uint32_t cells = probe.cells;
            // st_behind's second grid is its first, two rows on.
            const uint32_t b = probe.grids == 1 ? a - 8 * kW
                               : c == Case::GridPastEnd ? kRamEnd - 4 * cells + 8
                               : c == Case::Adjacent    ? a + 4 * cells
                                                        : kFar;
            const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

            // flip: the host's first timer update sets its float unit rounding toward minus infinity, which the
            // function must find at its next way in and leave so (its groups put back the mode they found).
            bool quiet = false, flip = false;
            unsigned flipped = 0;
            auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool down) {
                auto put = [&](uint32_t at, uint32_t v) {
                    if (at < kRamEnd) h.write32(at, v);
                };
                auto get = [&](uint32_t at) { return at < kRamEnd ? h.read32(at) : 0u; };
                for (uint32_t i = 0; i < 4; ++i) put(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < cells; ++i) put(a + 4 * i, start.inputs[i]);
                if (probe.grids > 1)
                    for (uint32_t i = 0; i < cells; ++i) put(b + 4 * i, start.inputs[cells + i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 100 : ~uint64_t(0));
                if (timers)
                    h.on_timer_update = [&] {
#if defined(__SSE__)
                        if (flip && !flipped) {
                            flipped = (_mm_getcsr() & ~0x6000u) | 0x2000u;
                            _mm_setcsr(flipped);
                        }
#endif
                        if (quiet || flip) return;
                        for (uint32_t i = 0; i < cells; ++i) put(a + 4 * i, 0x7F7FFFFFu);
                    };
                if (flip) {
#if defined(__SSE__)
                    const unsigned csr = _mm_getcsr();
                    h.call(entry, {base + kParams, base + a, base + b});
                    if (flipped) {
                        EXPECT_EQ(flipped & 0xFFC0u, _mm_getcsr() & 0xFFC0u) << "the host's float mode after the call";
                    }
                    _mm_setcsr(csr);
#endif
                } else {
                    kiro_test::call_rounding(h, entry, {base + kParams, base + a, base + b}, down);
                }
                kiro_test::end_loop_run(h, timers);
                Words r = kiro_test::read_loop_words(h, get, kParams, 4, a, cells, b, probe.grids > 1 ? cells : 0);
                return r;
            };
            const Words want = run(kMirror, ~uint64_t(0), false, false),
                        want_timers = run(kMirror, ~uint64_t(0), true, false);
            const std::string what = std::string(probe.name) + ", round " + std::to_string(round) + ", " + case_name(c);
            kiro_test::expect_loop_runs(what, want, want_timers, [&](const kiro_test::LoopRunWay& way) {
                quiet = way.quiet;
                return run(0, way.deadline, way.timers, way.down);
            });
            if (::testing::Test::HasFailure()) return;
            SCOPED_TRACE(what + ", the host's mode changed at a timer");
            flip = true;
            flipped = 0;
            kiro_test::expect_same_loop_words(want, run(0, ~uint64_t(0), true, false));
            flip = false;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
