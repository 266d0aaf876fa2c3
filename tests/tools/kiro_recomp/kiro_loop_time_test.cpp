// Guest time in loops: every batch of passes moves the cycle counts on by the batch's cycles, updates the
// timers when their countdown runs out, runs the IOP's batch and asks the scheduler at the deadline or on
// an event, whatever the runtime block holds when the loop starts; the host sees the same cycle count at
// each of those whether the loop passes batches one by one or skips the checkpoints at which nothing is due.
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(LoopTime, EveryBatchOfPassesCountsItsCyclesAndMeetsWhatIsDue) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    constexpr uint64_t kBatch = 32, kCycles = 8 * kBatch, kPasses = 140 * kBatch + 5;
    struct Case {
        const char* name;
        uint64_t deadline, countdown, iop_batch;
        uint32_t pending, reported;
        uint8_t attention = 0;
    };
    const Case cases[] = {
        {"nothing due", ~0ull, ~0ull, 0, 0, 0},
        {"a deadline on the way", 3000, ~0ull, 0, 0, 0},
        {"a deadline met exactly after free batches", 1000 + 20 * kCycles, ~0ull, 0, 0, 0},
        {"a deadline one cycle after a batch", 1000 + 50 * kCycles + 1, ~0ull, 0, 0, 0},
        {"a deadline late in the loop", 1000 + 120 * kCycles - 1, ~0ull, 0, 0, 0},
        {"a timer update on the way", ~0ull, 300, 0, 0, 0},
        {"a timer update at the first batch", ~0ull, kCycles, 0, 0, 0},
        {"a timer update after free batches", ~0ull, 45 * kCycles, 0, 0, 0},
        {"a timer update one cycle later", ~0ull, 45 * kCycles + 1, 0, 0, 0},
        {"the IOP's batch", ~0ull, ~0ull, 1000, 0, 0},
        {"the IOP's batch met exactly", ~0ull, ~0ull, 2 * kCycles, 0, 0},
        {"the IOP's batch after free batches", ~0ull, ~0ull, 37 * kCycles, 0, 0},
        {"the IOP's batch, a timer and a deadline", 1000 + 90 * kCycles + 7, 2000, 29 * kCycles - 5, 0, 0},
        {"a pending timer bit", ~0ull, ~0ull, 0, 1, 0},
        {"a reported timer bit", ~0ull, ~0ull, 0, 0, 4},
        {"attention", ~0ull, ~0ull, 0, 0, 0, 1},
    };
    // A loop without accesses, one whose checked copy counts its passes from the count it checked, and one
    // whose copy also counts them but may trap between checkpoints (here an ADD that overflows in a pass
    // deep in the loop: the exception sees the cycle count of the batches before it); and loops inside
    // another (rows of kRowWords words, each a counted copy), whose passes and the outer loop's count
    // together, the second faulting at an odd address deep in a row; and dot-product nests (lanes of K passes
    // each), whose back branches taken are every inner pass but each lane's last and every lane but the last,
    // alone and one after another in an outer loop.
    struct Loop {
        const char* function;
        std::initializer_list<uint64_t> args;
        uint64_t taken; // back branches
        uint64_t result;
        uint64_t fault_pass = 0; // 1-based; 0: none
        uint32_t code = 12;      // the fault's exception
    };
    constexpr uint32_t kSrc = 0x01000000, kDst = 0x01100000, kCount = 0x01200000, kAdd = 0x01300000;
    constexpr uint64_t kFaultPass = 40 * kBatch + 17;
    h.write32(kAdd + 4 * (kFaultPass - 2), 0x7FFFFFFF);
    h.write32(kAdd + 4 * (kFaultPass - 1), 1);
    constexpr uint32_t kRows = 0x01400000, kLinks = 0x01500000, kOne = 0x01600000;
    constexpr uint64_t kRowWords = 65, kRowCount = kPasses / kRowWords, kRowFault = 40 * kRowWords + 17 + 1;
    static_assert(kRowWords * kRowCount == kPasses);
    h.write32(kOne, 1);
    for (uint32_t i = 0; i < kPasses; ++i) {
        h.write32(kRows + 4 * i, 1);
        h.write32(kLinks + 4 * i, i == kRowFault - 1 ? kOne + 2 : kOne);
    }
    // The nests' inputs are small whole numbers, so each lane's sum is exact; v0 is the last lane's.
    constexpr uint32_t kNestA = 0x01700000, kNestB = 0x01710000, kNestOut = 0x01720000, kNest = 0x01730000;
    constexpr uint32_t kNestPasses = 115;
    for (uint32_t k = 0; k < kNestPasses; ++k) h.write32(kNestA + 4 * k, std::bit_cast<uint32_t>(float(k % 7 + 1)));
    for (uint32_t i = 0; i < 16 * kNestPasses + 64; ++i)
        h.write32(kNestB + 4 * i, std::bit_cast<uint32_t>(float(int(i % 5) - 2)));
    struct Nest {
        uint32_t lanes, passes, columns; // B's columns from one lane to the next
    };
    const Nest nests[] = {{16, 16, 1}, {24, 40, 1}, {39, kNestPasses, 1}, {24, 40, 2}};
    static_assert(39 * kNestPasses == kPasses);
    uint64_t nest_sums[4];
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t at = kNest + 64 * n;
        h.write32(at, nests[n].lanes);
        h.write32(at + 4, nests[n].passes);
        h.write32(at + 8, at + 16);
        double sum = 0;
        for (uint32_t k = 0; k < nests[n].passes; ++k)
            sum += float(k % 7 + 1) * float(int((16 * k + nests[n].columns * (nests[n].lanes - 1)) % 5) - 2);
        nest_sums[n] = uint64_t(int64_t(std::bit_cast<int32_t>(float(sum))));
    }
    auto nest_taken = [&](uint32_t n) { return uint64_t(nests[n].lanes) * nests[n].passes - 1; };
    // Nests one after another in an outer loop: rows of A of 16 words, 16 lanes of 16 passes; and 600 small
    // nests of 3 lanes of 2 passes over the same row, whose passes mostly stay between two checkpoints.
    struct Rows {
        uint32_t rows, lanes, passes, step;
    };
    const Rows rows[] = {{7, 16, 16, 64}, {600, 3, 2, 0}};
    uint64_t rows_sums[2];
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t at = kNest + 256 + 16 * n;
        h.write32(at, rows[n].rows);
        h.write32(at + 4, rows[n].lanes);
        h.write32(at + 8, rows[n].passes);
        h.write32(at + 12, rows[n].step);
        double sum = 0;
        for (uint32_t k = 0; k < rows[n].passes; ++k)
            sum += float((rows[n].step / 4 * (rows[n].rows - 1) + k) % 7 + 1) *
                   float(int((16 * k + rows[n].lanes - 1) % 5) - 2);
        rows_sums[n] = uint64_t(int64_t(std::bit_cast<int32_t>(float(sum))));
    }
    auto rows_taken = [&](uint32_t n) { return uint64_t(rows[n].rows) * rows[n].lanes * rows[n].passes - 1; };
    const Loop loops[] = {
        {"lv_mult_temp", {kPasses, 3}, kPasses - 1, 3 * kPasses * (kPasses + 1) / 2}, // a1 times a0 down to 1
        {"lc_copy", {kDst, kSrc, kSrc + 4 * kPasses, kCount}, kPasses - 1, kPasses},
        {"lc_add_words", {0, kAdd, kAdd + 4 * kPasses}, kFaultPass - 1, 0x7FFFFFFF, kFaultPass},
        {"ln_rows", {kRowWords, kRows, kRowCount, 4 * kRowWords}, kPasses - 1, kPasses + kRowWords},
        {"ln_row_links", {kRowWords, kLinks, kRowCount, 4 * kRowWords}, kRowFault - 1, 40 * kRowWords, kRowFault,
         4},
        {"f_dot_nest", {kNestA, kNestB, kNestOut, kNest}, nest_taken(0), nest_sums[0]},
        {"f_dot_nest_apart", {kNestA, kNestB, kNestOut, kNest + 64}, nest_taken(1), nest_sums[1]},
        {"f_dot_nest", {kNestA, kNestB, kNestOut, kNest + 128}, nest_taken(2), nest_sums[2]},
        {"f_dot_nest_wide", {kNestA, kNestB, kNestOut, kNest + 192}, nest_taken(3), nest_sums[3]},
        {"f_dot_nests", {kNestA, kNestB, kNestOut, kNest + 256}, rows_taken(0), rows_sums[0]},
        {"f_dot_nests", {kNestA, kNestB, kNestOut, kNest + 272}, rows_taken(1), rows_sums[1]},
    };
    for (const Loop& loop : loops)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(loop.function) + ", " + c.name);
        RuntimeStartBlock& b = h.block();
        b.cycle_count = 1000;
        b.iop_cycles = 0;
        b.timer_cycles = 0;
        b.deadline = c.deadline;
        b.timer_countdown = c.countdown;
        b.iop_batch = c.iop_batch;
        b.pending_timer_bits = c.pending;
        b.reported_timer_bits = c.reported;
        b.attention = c.attention;
        h.checkpoints = h.timer_updates = h.iop_flushes = 0;
        h.host_acts.clear();
        h.exceptions.clear();
        // What the scheduler's rules give, batch by batch (a loop that leaves resumes at its head with a
        // fresh batch, as the batch it left at had ended).
        RuntimeStartBlock e = b;
        uint64_t checkpoints = 0, updates = 0, flushes = 0;
        std::vector<std::pair<char, uint64_t>> acts;
        for (uint64_t batch = 0; batch < loop.taken / kBatch; ++batch) {
            e.cycle_count += kCycles;
            e.iop_cycles += kCycles;
            e.timer_cycles += kCycles;
            if (e.timer_countdown > kCycles) {
                e.timer_countdown -= kCycles;
            } else {
                ++updates;
                acts.emplace_back('t', e.cycle_count);
                e.timer_countdown = 1000;
            }
            e.pending_timer_bits |= e.reported_timer_bits;
            e.reported_timer_bits = 0;
            if (e.pending_timer_bits) e.attention = 1;
            if (e.iop_batch && e.iop_cycles >= e.iop_batch) {
                ++flushes;
                acts.emplace_back('i', e.cycle_count);
                e.iop_cycles = 0;
            }
            if (e.cycle_count >= e.deadline || e.attention) {
                ++checkpoints;
                acts.emplace_back('c', e.cycle_count);
                if (e.cycle_count >= e.deadline) e.deadline = e.cycle_count + 64;
            }
        }
        if (loop.fault_pass) acts.emplace_back('x', e.cycle_count);
        EXPECT_EQ(loop.result, h.call(loop.function, loop.args));
        EXPECT_EQ(loop.fault_pass ? std::vector<uint32_t>{loop.code} : std::vector<uint32_t>{}, h.exceptions);
        EXPECT_EQ(e.cycle_count, b.cycle_count);
        EXPECT_EQ(e.iop_cycles, b.iop_cycles);
        EXPECT_EQ(e.timer_cycles, b.timer_cycles);
        EXPECT_EQ(e.timer_countdown, b.timer_countdown);
        EXPECT_EQ(e.pending_timer_bits, b.pending_timer_bits);
        EXPECT_EQ(e.reported_timer_bits, b.reported_timer_bits);
        EXPECT_EQ(e.attention, b.attention);
        EXPECT_EQ(e.deadline, b.deadline);
        EXPECT_EQ(checkpoints, h.checkpoints);
        EXPECT_EQ(updates, h.timer_updates);
        EXPECT_EQ(flushes, h.iop_flushes);
        EXPECT_EQ(acts, h.host_acts);
    }
}

} // namespace
