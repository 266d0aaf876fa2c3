// Loops that pick rows of a table by an index they load: the way in scans the indices for their largest and
// then the table only up to the row it picks. With every word up to that row in range the proven copy runs;
// with an edge word there (a denormal, the largest value, an infinity's or NaN's bits), an index reaching too
// far, or stores that reach the indices, the copy with every test does. Either way each word in memory, the FPU
// registers and FCR31 after the loop are what the loop's own copy gives, which takes the complete rules: the
// same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kA = 0x01410000, kOut = 0x01480000;
constexpr uint32_t kPasses = 64;
constexpr uint32_t kTableWords = 32 * 4; // I_ROWS rows of four words
constexpr uint32_t kSet = 0x01000001u;   // FCR31's bits that always read as set

struct Probe {
    const char* name;
    uint32_t index_bytes; // 1: a byte a pass, 2: two halfwords a pass
    uint32_t row_words;
};

// Where a round places its largest index and its edge words.
enum class Case {
    Inside,        // indices inside the table
    LastRow,       // one index picks the table's last row
    PastEnd,       // one index picks a row past the table (the coordinates)
    Far,           // one index picks a row too far for the scan to pay
    EdgeInReach,   // an edge word in the row the largest index picks
    EdgeBeyond,    // an edge word just past that row (the scan need not see it)
    EdgeInPoint,   // an edge word among the coordinates
    StoresOnIndex, // the outputs over the indices, edge words in the rows past the largest index
    Count
};

using Words = kiro_test::LoopWords;

TEST(FpuIndices, RowsPickedByLoadedIndicesGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {{"i_rows", 1, 4}, {"i_pairs", 2, 3}};
    const uint32_t edges[] = {0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF7FFFFFu, 0x7FFFFFFFu, 0x7F7FFFFFu};
    constexpr uint32_t kRounds = 40;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find("loop_index_bytes<")) << probe.name << " has no proof over its table";
        const uint32_t rows = kTableWords / probe.row_words, points = kTableWords,
                       indices = points + 2 * kPasses;
        const uint32_t index_count = probe.index_bytes == 1 ? kPasses : 2 * kPasses;
        const uint32_t inputs = indices + (index_count * probe.index_bytes + 3) / 4;
        std::mt19937_64 next(0x2545F4914F6CDD1Dull ^ entry);
        auto in_range = [&] {
            const uint64_t v = next();
            if ((v & 15) == 0) return static_cast<uint32_t>(v >> 63) << 31;
            const int e = static_cast<int>((v >> 8) % 13) - 6;
            return static_cast<uint32_t>(v >> 63) << 31 | static_cast<uint32_t>(127 + e) << 23 |
                   (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
        };
        for (uint32_t round = 0; round < kRounds; ++round) {
            const Case c = static_cast<Case>(round % static_cast<uint32_t>(Case::Count));
            Words start;
            for (uint32_t i = 0; i < 2; ++i) start.params.push_back(in_range());
            for (uint32_t i = 0; i < indices; ++i) start.inputs.push_back(in_range());
            std::vector<uint32_t> index(index_count);
            for (uint32_t& x : index) x = static_cast<uint32_t>(next() % (rows - 1));
            uint32_t& chosen = index[next() % index_count];
            if (c == Case::LastRow) chosen = rows - 1;
            if (c == Case::PastEnd) chosen = rows + static_cast<uint32_t>(next() % 8);
            if (c == Case::Far) chosen = probe.index_bytes == 1 ? 255 : 20000;
            uint32_t most = 0;
            for (uint32_t x : index) most = std::max(most, x);
            const uint32_t edge = edges[next() % (sizeof edges / sizeof edges[0])];
            if (c == Case::EdgeInReach) start.inputs[most * probe.row_words + next() % probe.row_words] = edge;
            if (c == Case::EdgeBeyond) start.inputs[(most + 1) * probe.row_words + next() % probe.row_words] = edge;
            if (c == Case::EdgeInPoint) start.inputs[points + next() % (2 * kPasses)] = edge;
            // Stores that change the indices pick rows past the largest one found on the way in: edge words.
            if (c == Case::StoresOnIndex) {
                for (uint32_t& x : index) x %= rows / 4;
                for (uint32_t i = rows / 4 * probe.row_words; i < kTableWords; ++i)
                    start.inputs[i] = edges[next() % (sizeof edges / sizeof edges[0])];
            }
            // The indices packed after the coordinates, as the guest reads them (little-endian).
            start.inputs.resize(inputs, 0);
            for (uint32_t i = 0; i < index_count; ++i) {
                const uint32_t byte = i * probe.index_bytes, word = indices + byte / 4, shift = 8 * (byte % 4);
                start.inputs[word] |= index[i] << shift;
            }
            for (uint32_t i = 0; i < 2 * kPasses; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t out = c == Case::StoresOnIndex ? kA + 4 * (indices + 1) : kOut;
            const uint32_t fcr31 = kSet | (round % 4 == 1 ? 0xC078u : round % 4 == 2 ? 0x0078u : 0u);

            auto run = [&](uint32_t base, uint64_t deadline, bool timers) {
                for (uint32_t i = 0; i < 2; ++i) h.write32(kParams + 4 * i, start.params[i]);
                for (uint32_t i = 0; i < inputs; ++i) h.write32(kA + 4 * i, start.inputs[i]);
                // What outputs over the indices reach past them starts alike in every run.
                for (uint32_t i = inputs; i < indices + 2 * kPasses + 8; ++i) h.write32(kA + 4 * i, 0);
                for (uint32_t i = 0; i < 2 * kPasses; ++i) h.write32(kOut + 4 * i, start.outputs[i]);
                kiro_test::start_loop_run(h, fcr31, deadline, timers ? 100 : ~uint64_t(0));
                // At each timer update the host writes the largest value over the table: a copy that went on
                // as proven would miss its clamps.
                if (timers)
                    h.on_timer_update = [&] {
                        for (uint32_t i = 0; i < kTableWords; ++i) h.write32(kA + 4 * i, 0x7F7FFFFFu);
                    };
                h.call(entry, {base + kParams, base + kA, base + out, kPasses});
                kiro_test::end_loop_run(h, timers);
                return kiro_test::read_loop_words(h, kParams, 2, kA, inputs, out, 2 * kPasses);
            };
            const Words want = run(kMirror, ~uint64_t(0), false), want_timers = run(kMirror, ~uint64_t(0), true);
            for (const int how : {0, 1, 2}) {
                SCOPED_TRACE(std::string(probe.name) + ", round " + std::to_string(round) + ", case " +
                             std::to_string(static_cast<int>(c)) + (how == 1 ? ", resumed" : how == 2 ? ", timers" : ""));
                const Words got = run(0, how == 1 ? 0 : ~uint64_t(0), how == 2);
                kiro_test::expect_same_loop_words(how == 2 ? want_timers : want, got);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
