// Loop nests whose inner loop picks rows of a wide table by a masked index: the inner loop's way in scans the
// table once and keeps what it found (a memo) for its later ways in, until a store outside its proven copy, a
// checkpoint that reached the host or another way to the runtime may have changed the table. Whatever the memo
// says, each word in memory, the FPU registers and FCR31 after the nest are what the loops' own copies give,
// which take the complete rules: the same data through RDRAM's mirror at 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/probe_module.h"
#include "tests/tools/kiro_recomp/table_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kTable = 0x01410000, kObjects = 0x01430000, kOut = 0x01440000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kRows = 512; // as in guest/kiro_fpu_memo.c

struct Probe {
    const char* name;
    uint32_t tables;     // tables of kRows rows of four words
    uint32_t outputs;    // words
    uint32_t per_object; // and as many more for each object
};

// What a round places where.
enum class Case {
    Inside,         // every word in range
    EdgeInRow,      // an edge word in a row the inner loop picks
    EdgeElsewhere,  // an edge word in a row it never picks (the scan still sees it)
    EdgeInObject,   // an edge word among the objects
    TablePastEnd,   // the table's last words past the end of RAM: the check leaves the nest to its own copy
    OutputsOnTable, // the outputs over rows the inner loop picks
    ReadsThrough,   // the objects read through the host entries, where one read writes rows read later
    Count
};

const char* case_name(Case c) {
    static const char* const kNames[] = {"inside", "edge in a row", "edge elsewhere", "edge in an object",
                                         "table past the end of RAM", "outputs over the table",
                                         "objects read through the host"};
    return kNames[static_cast<int>(c)];
}

TEST(FpuKeptScans, NestsOverWideTablesGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"m_pairs", 1, 2, 0}, {"m_rounds", 2, 1, 0}, {"m_spread", 1, 0, 8}, {"m_marks", 1, 0, 1}};
    // A denormal, the largest values of both signs, an infinity's and a NaN's bits, a tiny exponent.
    const uint32_t edges[] = {0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0x7FFFFFFFu, 0x00800000u};
    // m_rounds stores k[1] into its table each round: a word in range, an infinity's and a NaN's bits, the
    // largest value.
    const uint32_t stored[] = {0x3FC00000u, 0x7F800000u, 0xFFFFFFFFu, 0x7F7FFFFFu};
    constexpr uint32_t kRoundsPerProbe = 42;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find("loop_words_kept<")) << probe.name << " keeps no scan of its table";
        const uint32_t table_words = probe.tables * kRows * 4;
        std::mt19937_64 next(0x9E3779B97F4A7C15ull ^ entry);
        auto in_range = [&] {
            const uint64_t v = next();
            if ((v & 15) == 0) return static_cast<uint32_t>(v >> 63) << 31;
            const int e = static_cast<int>((v >> 8) % 13) - 6;
            return static_cast<uint32_t>(v >> 63) << 31 | static_cast<uint32_t>(127 + e) << 23 |
                   (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
        };
        auto edge = [&] { return edges[next() % (sizeof edges / sizeof edges[0])]; };
        // A row the inner loop picks: (i + 37 q) & 511 for an object i and q in 1..8, in the table of a round.
        uint32_t objects_n = 0;
        auto picked_word = [&](uint32_t table, uint32_t objects) {
            const uint32_t row = (static_cast<uint32_t>(next() % objects) + 37 * (1 + next() % 8)) % kRows;
            return (table * kRows + row) * 4 + static_cast<uint32_t>(next() % 4);
        };
        for (uint32_t round = 0; round < kRoundsPerProbe; ++round) {
            const Case c = static_cast<Case>(round % static_cast<uint32_t>(Case::Count));
            // 64 objects pick rows 37-359; 216 wrap round to the table's first rows too.
            objects_n = round % 4 == 1 && c != Case::EdgeElsewhere ? 216 : 64;
            const uint32_t object_words = 4 * objects_n, outputs = probe.outputs + probe.per_object * objects_n;
            Words start;
            // The stored word changes from one pass over the cases to the next, so each case meets each word.
            start.params = {in_range(), stored[round / static_cast<uint32_t>(Case::Count) % 4], objects_n};
            if (round % 4 == 3) start.params[0] = 0x42000000u; // a limit that most distances pass
            for (uint32_t i = 0; i < table_words + object_words; ++i) start.inputs.push_back(in_range());
            // A few, in rows of the last table only and of the first objects (what a pass reads before its
            // sums leave the range), so that a proof wrongly kept from another table shows.
            if (c == Case::EdgeInRow)
                for (int e = 0; e < 6; ++e) start.inputs[picked_word(probe.tables - 1, e < 3 ? 2 : objects_n)] = edge();
            if (c == Case::EdgeElsewhere) start.inputs[(1 + next() % 30) * 4 + next() % 4] = edge(); // rows 1-30
            if (c == Case::EdgeInObject) start.inputs[table_words + next() % object_words] = edge();
            for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t table = c == Case::TablePastEnd ? kRamEnd - 4 * table_words + 8 : kTable;
            // Over rows from 100 on: object i's output lands in a row that object i / 4 + 63 picks.
            const uint32_t objects = kObjects, out = c == Case::OutputsOnTable ? kTable + 4 * 4 * 100 : kOut;
            // There every object's fourth word is the largest value, so what lands in the table is out of range.
            if (c == Case::OutputsOnTable)
                for (uint32_t i = 0; i < objects_n; ++i) start.inputs[table_words + 4 * i + 3] = 0x7F7FFFFFu;
            // The host's timers write the largest value over the table. The read of the seventh object's first
            // word (once a round) writes an infinity's bits over row 47, which the eleventh object's first pair
            // reads, in every table.
            kiro_test::TableRun run{.what = std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                                            case_name(c),
                                    .entry = entry, .fcr31 = kiro_test::round_fcr31(round), .table = table, .table_words = table_words,
                                    .second = objects, .second_words = object_words, .out = out,
                                    .outputs_placed = c != Case::OutputsOnTable};
            if (c == Case::ReadsThrough) {
                run.trigger = objects + 4 * 4 * 6;
                run.at_trigger = [&](const std::function<void(uint32_t, uint32_t)>& put) {
                    for (uint32_t t = 0; t < probe.tables; ++t)
                        for (uint32_t w = 0; w < 4; ++w) put(table + 4 * ((t * kRows + 47) * 4 + w), 0x7F800000u);
                };
            }
            kiro_test::expect_table_runs(h, run, start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
