// Loop nests whose inner loop of a fixed 5 to 8 passes the enclosing loop's copies run as that many copies of its
// body, the proven one included: its way in checks the table's rows and scans them once for every inner pass.
// Whichever copy runs, each word in memory, the FPU registers and FCR31 after the nest are what the loops' own
// copies give, which take the complete rules: the same data through RDRAM's mirror at 0x20000000, which the
// checks refuse.
#include "tests/tools/kiro_recomp/probe_module.h"
#include "tests/tools/kiro_recomp/table_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Words = kiro_test::LoopWords;

constexpr uint32_t kTable = 0x01410000, kSecond = 0x01430000, kOut = 0x01440000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize;
constexpr uint32_t kRows = 512; // as in guest/kiro_fpu_inner_passes.c

struct Probe {
    const char* name;
    const char* pass;      // the label of the last inner pass in the proven copy
    uint32_t second_words; // the second table's words, or (0) four for each object
};

// What a round places where.
enum class Case {
    Inside,         // every word in range
    EdgeInRow,      // an edge word in a row the inner loop picks
    EdgeElsewhere,  // an edge word in a row it never picks (the scan still sees it)
    EdgeInSecond,   // an edge word in the second table or among the objects
    TablePastEnd,   // the table's last words past the end of RAM: the check leaves the nest to its own copy
    OutputsOnTable, // the outputs over a row the inner loop picks
    ReadsThrough,   // the second table read through the host entries, where one read writes a row read later
    Count
};

const char* case_name(Case c) {
    static const char* const kNames[] = {"inside", "edge in a row", "edge elsewhere", "edge in the second table",
                                         "table past the end of RAM", "outputs over the table",
                                         "second table read through the host"};
    return kNames[static_cast<int>(c)];
}

TEST(FpuInnerPasses, InnerLoopsRunAsCopiesGiveTheRulesResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {{"u_contacts", "P8_", 6 * kRows}, {"u_six", "Pq6_", 0}};
    // A denormal, the largest values of both signs, an infinity's and a NaN's bits, the smallest normal.
    const uint32_t edges[] = {0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0x7FFFFFFFu, 0x00800000u};
    constexpr uint32_t kRoundsPerProbe = 35;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        ASSERT_NE(std::string::npos, text.find(probe.pass)) << probe.name << "'s proven copy holds no " << probe.pass;
        const uint32_t table_words = 4 * kRows;
        std::mt19937_64 next(0x9E3779B97F4A7C15ull ^ entry);
        kiro_test::EdgeWords draw{std::mt19937_64(next())};
        auto edge = [&] { return edges[next() % (sizeof edges / sizeof edges[0])]; };
        for (uint32_t round = 0; round < kRoundsPerProbe; ++round) {
            const Case c = static_cast<Case>(round % static_cast<uint32_t>(Case::Count));
            // 64 objects pick rows up to 370; 216 wrap round to the table's first rows too.
            const uint32_t n = round % 4 == 1 && c != Case::EdgeElsewhere ? 216 : 64;
            const uint32_t second_words = probe.second_words ? probe.second_words : 4 * n;
            Words start;
            start.params = {0x3F000000u | static_cast<uint32_t>(next() & 0x7FFFFF), 0, n, 3};
            for (uint32_t i = 0; i < table_words + second_words; ++i) start.inputs.push_back(draw.word());
            // Rows of the first objects, which the first passes read.
            if (c == Case::EdgeInRow)
                for (int e = 0; e < 3; ++e)
                    start.inputs[(static_cast<uint32_t>(next() % 4) * 5 + 11 + 37 * static_cast<uint32_t>(next() % 4)) * 4 +
                                 static_cast<uint32_t>(next() % 4)] = edge();
            if (c == Case::EdgeElsewhere) start.inputs[(400 + next() % 100) * 4 + next() % 4] = edge(); // rows 400-499
            if (c == Case::EdgeInSecond) start.inputs[table_words + next() % second_words] = edge();
            for (uint32_t i = 0; i < 2; ++i) start.outputs.push_back(0xEEEEEEEEu);
            const uint32_t table = c == Case::TablePastEnd ? kRamEnd - 4 * table_words + 8 : kTable;
            const uint32_t out = c == Case::OutputsOnTable ? kTable + 4 * (4 * 48 + 2) : kOut; // row 48, both ways
            // The host's timers write the largest value over the table. The read of the second table's 40th word
            // (once a round) writes an infinity's bits over row 85, which later objects' passes read in both nests.
            kiro_test::TableRun run{.what = std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                                            case_name(c),
                                    .entry = entry, .fcr31 = kiro_test::round_fcr31(round), .table = table,
                                    .table_words = table_words, .second = kSecond, .second_words = second_words,
                                    .out = out, .outputs_placed = c != Case::OutputsOnTable};
            if (c == Case::ReadsThrough) {
                run.trigger = kSecond + 4 * 40;
                run.at_trigger = [&](const std::function<void(uint32_t, uint32_t)>& put) {
                    for (uint32_t w = 0; w < 4; ++w) put(table + 4 * (85 * 4 + w), 0x7F800000u);
                };
            }
            kiro_test::expect_table_runs(h, run, start);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
