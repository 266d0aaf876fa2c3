#pragma once
// What a loop's run leaves for a differential test to compare: the words of its parameters, inputs and
// outputs, the FPU registers' bits, ACC with its overflow mark, HI, LO and FCR31.
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kiro_test {

// Where a differential test's words lie, and RDRAM's mirror, which the checks refuse: a run through it is the
// reference, the loop's own copy with the complete rules.
inline constexpr uint32_t kLoopMirror = 0x20000000, kLoopParams = 0x01400000, kLoopIn = 0x01410000,
                          kLoopOut = 0x01420000;
inline constexpr uint32_t kFcr31Set = 0x01000001u; // FCR31's bits that always read as set

inline uint32_t float_word(float f) {
    uint32_t w;
    __builtin_memcpy(&w, &f, 4);
    return w;
}

// FCR31 at a round's start, by round % 3: clear, the flags and their sticky forms set, the sticky ones alone.
inline uint32_t round_fcr31(uint32_t round) {
    return kFcr31Set | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);
}

// ACC's overflow mark, where the generated code keeps it in the context.
inline uint32_t& acc_mark(ModuleHarness& h) {
    return *reinterpret_cast<uint32_t*>(h.ctx().translated_c + 28);
}

struct LoopWords {
    std::vector<uint32_t> params, inputs, outputs;
    std::vector<uint32_t> f;
    uint32_t acc = 0, acc_mark = 0;
    uint64_t hi = 0, lo = 0;
    uint32_t fcr31 = 0;
    std::vector<uint32_t> past_end; // stores past the end of RAM, which take the host entries
    // The host's acts in the run (kind, cycles since its start).
    std::vector<std::pair<char, uint64_t>> acts;
    // The counts the run's checkpoints moved on (cycles since its start, the IOP's and the timers' cycles), the
    // timers' countdown and the deadline it left, and the integer registers (both doublewords of each).
    uint64_t cycles = 0, iop_cycles = 0, timer_cycles = 0, countdown = 0, deadline = 0;
    std::vector<uint64_t> gprs;
    std::vector<uint32_t> resumed_at; // where the run loop took the call up again after each leave
};

// Words of a round: ordinary values and, as often as the round says, words at the edges of the rules (zeros,
// denormals, exponents near both ends, the largest value, Inf and NaN patterns, short products, tiny exponents).
struct EdgeWords {
    std::mt19937_64 next;
    uint32_t edges = 0;  // in 64ths
    uint32_t spread = 0; // ordinary exponents: 0, -5 to 6; else -spread to spread
    uint32_t word() {
        const uint64_t v = next();
        const uint32_t sign = static_cast<uint32_t>(v >> 63) << 31;
        const uint32_t mantissa = static_cast<uint32_t>(v >> 20) & 0x7FFFFF;
        if ((v & 63) >= edges) {
            const uint32_t e = spread ? 127 - spread + static_cast<uint32_t>((v >> 8) % (2 * spread + 1))
                                      : 122 + static_cast<uint32_t>((v >> 8) % 12);
            return sign | e << 23 | mantissa;
        }
        switch ((v >> 6) % 10) {
        case 0: return sign;
        case 1: return sign | (mantissa | 1);
        case 2: return sign | static_cast<uint32_t>(1 + (v >> 12) % 3) << 23 | mantissa;
        case 3: return sign | static_cast<uint32_t>(252 + (v >> 12) % 3) << 23 | mantissa;
        case 4: return sign | 0x7F7FFFFFu;
        case 5: return sign | 0x7F800000u;
        case 6: return sign | 0x7FC00000u | mantissa;
        case 7: return sign | 0x3F800000u | 0x7FFFFEu;        // one times mantissa bit 1: short where exact
        case 8: return sign | static_cast<uint32_t>(127) << 23 | (mantissa & 0x600000) | 2;
        default: return sign | static_cast<uint32_t>(64 + (v >> 12) % 16) << 23 | mantissa; // tiny exponents
        }
    }
};

// The width K of the range that the way into a function's loop tests (fpu_word_proven<K>): words that are +-0
// or of magnitude 2^-K to 2^K. 0 where the loop has no proven copy.
inline int loop_proof_width(const std::string& text) {
    const size_t at = text.find("loop_words_proven<");
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + 18));
}

// A round's layout in its failure text: 1-3 the places the loop tests share, 4 a test's own.
inline const char* layout_text(uint32_t layout, const char* fourth = "") {
    switch (layout) {
    case 1:
        return ", inputs past the end of RAM";
    case 2:
        return ", outputs past it";
    case 3:
        return ", outputs over the inputs";
    case 4:
        return fourth;
    default:
        return "";
    }
}

// A differential test's rounds: the share of edge words (EdgeWords::edges) and the spread of ordinary exponents,
// each the entry round / every of its table, and where a round places the inputs and outputs. By round % period:
// past_in (layout 1) the inputs' last two words past the end of RAM, past_out (2) the outputs', over (3) the
// outputs over the inputs, `overlap` bytes past in (what a pass stores, later passes load), own (4) a test's own
// place; the other rounds in and out.
struct LoopSchedule {
    std::vector<uint32_t> edges = {0};
    uint32_t edges_every = 1;
    std::vector<uint32_t> spreads = {0};
    uint32_t spreads_every = 1;
    uint32_t period = 1, past_in = ~0u, past_out = ~0u, over = ~0u;
    std::vector<uint32_t> own = {};
    uint32_t overlap = 4;
    uint32_t in = 0, out = 0;
};
struct LoopRound {
    uint32_t edges = 0, spread = 0, layout = 0, in_at = 0, out_at = 0;
};
// Round `round` of a schedule whose loop reads `inputs` words and writes `outputs`.
inline LoopRound loop_round(const LoopSchedule& s, uint32_t round, uint32_t inputs, uint32_t outputs) {
    constexpr uint32_t kRamEnd = ModuleHarness::kRamSize;
    LoopRound r;
    r.edges = s.edges[round / s.edges_every % s.edges.size()];
    r.spread = s.spreads[round / s.spreads_every % s.spreads.size()];
    const uint32_t at = round % s.period;
    const bool own = std::find(s.own.begin(), s.own.end(), at) != s.own.end();
    r.layout = at == s.past_in ? 1 : at == s.past_out ? 2 : at == s.over ? 3 : own ? 4 : 0;
    r.in_at = r.layout == 1 ? kRamEnd - 4 * inputs + 8 : s.in;
    r.out_at = r.layout == 2 ? kRamEnd - 4 * outputs + 8 : r.layout == 3 ? s.in + s.overlap : s.out;
    return r;
}

inline std::string loop_word_hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The state a loop's run starts from: the general registers (but gp and sp) and the FPU registers, ACC, HI and LO
// cleared, FCR31, the block's deadline, the checkpoints until the host's timers come due, and nothing left
// recorded of an earlier run.
inline void start_loop_run(ModuleHarness& h, uint32_t fcr31, uint64_t deadline, uint64_t timer_countdown) {
    // A register that only some passes write (a side way's pointer) then ends alike in runs that never wrote
    // it, not with what the run before left.
    for (uint32_t i = 1; i < 32; ++i)
        if (i != 28 && i != 29) h.ctx().r[i].ud[0] = h.ctx().r[i].ud[1] = 0;
    for (uint32_t i = 0; i < 32; ++i) h.ctx().f[i] = 0;
    h.ctx().fpu_acc = 0;
    acc_mark(h) = 0;
    h.ctx().hi.ud[0] = h.ctx().lo.ud[0] = 0;
    h.ctx().fcr31 = fcr31;
    h.block().deadline = deadline;
    h.block().timer_countdown = timer_countdown;
    h.timer_updates = 0;
    h.exceptions.clear();
    h.slow_writes.clear();
    h.host_acts.clear();
    h.resumed_at.clear();
    h.acts_from = h.block().cycle_count;
    h.block().iop_cycles = h.block().timer_cycles = 0;
}

// After a run: it raised no exception, the host's timers came due where they were to, and the host's hook is
// taken away.
inline void end_loop_run(ModuleHarness& h, bool timers_due) {
    EXPECT_TRUE(h.exceptions.empty());
    if (timers_due) {
        EXPECT_GT(h.timer_updates, 0u) << "the host's timers never came due";
    }
    h.on_timer_update = nullptr;
}

// The run's stores past the end of RAM, which take the host entries, in their order.
inline std::vector<uint32_t> stores_past_ram(const ModuleHarness& h) {
    std::vector<uint32_t> past;
    for (uint32_t a : h.slow_writes)
        if ((a & 0x1FFFFFFFu) >= ModuleHarness::kRamSize) past.push_back(a & 0x1FFFFFFFu);
    return past;
}

// Calls `entry` with the host's float unit rounding toward minus infinity when `down` holds (the zero sums'
// sign depends on it), and puts the host's rounding back after. The call must leave the host's mode (rounding,
// flush and denormal bits, exception masks) as it found it, and the host must find it so at its checkpoints and
// timers: the copies that change it put back what their way in read.
inline void call_rounding(ModuleHarness& h, uint32_t entry, std::initializer_list<uint64_t> args, bool down) {
#if defined(__SSE__)
    constexpr unsigned kControl = 0xFFC0u;
    const unsigned csr = _mm_getcsr();
    if (down) _mm_setcsr((csr & ~0x6000u) | 0x2000u);
    const unsigned called = _mm_getcsr() & kControl;
    h.host_mode = called;
    h.host_mode_kept = true;
    h.host_mode_changes = 0;
#endif
    h.call(entry, args);
#if defined(__SSE__)
    EXPECT_EQ(called, _mm_getcsr() & kControl) << "the host's float mode after the call";
    EXPECT_EQ(h.host_mode_changes, 0u) << "the host's float mode at its checkpoints and timers";
    h.host_mode_kept = false;
    _mm_setcsr(csr);
#endif
}

// The words at params, inputs and outputs (counts of each), each read by `read`, the registers and the stores
// past the end of RAM, after a run.
template <typename Read>
LoopWords read_loop_words(ModuleHarness& h, Read read, uint32_t params, uint32_t np, uint32_t inputs, uint32_t ni,
                          uint32_t outputs, uint32_t no) {
    LoopWords r;
    for (uint32_t i = 0; i < np; ++i) r.params.push_back(read(params + 4 * i));
    for (uint32_t i = 0; i < ni; ++i) r.inputs.push_back(read(inputs + 4 * i));
    for (uint32_t i = 0; i < no; ++i) r.outputs.push_back(read(outputs + 4 * i));
    for (uint32_t i = 0; i < 32; ++i) {
        uint32_t bits;
        __builtin_memcpy(&bits, &h.ctx().f[i], 4);
        r.f.push_back(bits);
    }
    __builtin_memcpy(&r.acc, &h.ctx().fpu_acc, 4);
    r.acc_mark = acc_mark(h);
    r.hi = h.ctx().hi.ud[0];
    r.lo = h.ctx().lo.ud[0];
    r.fcr31 = h.ctx().fcr31;
    r.past_end = stores_past_ram(h);
    for (const auto& [kind, at] : h.host_acts) r.acts.emplace_back(kind, at - h.acts_from);
    r.cycles = h.block().cycle_count - h.acts_from;
    r.iop_cycles = h.block().iop_cycles;
    r.timer_cycles = h.block().timer_cycles;
    r.countdown = h.block().timer_countdown;
    // (A deadline the host moved is a cycle count: from the run's start, as the acts'.)
    r.deadline = h.block().deadline >= h.acts_from && h.block().deadline != ~uint64_t(0)
                     ? h.block().deadline - h.acts_from
                     : h.block().deadline;
    r.resumed_at = h.resumed_at;
    for (uint32_t i = 0; i < 32; ++i) {
        r.gprs.push_back(h.ctx().r[i].ud[0]);
        r.gprs.push_back(h.ctx().r[i].ud[1]);
    }
    return r;
}

inline LoopWords read_loop_words(ModuleHarness& h, uint32_t params, uint32_t np, uint32_t inputs, uint32_t ni,
                                 uint32_t outputs, uint32_t no) {
    return read_loop_words(h, [&](uint32_t a) { return h.read32(a); }, params, np, inputs, ni, outputs, no);
}

// A register's doubleword with a pointer into RDRAM's mirror (where the reference's words lie, some a little past
// the end of RAM) taken back to RDRAM.
inline uint64_t loop_register_unmirrored(uint64_t v) {
    return static_cast<uint32_t>(v) - kLoopMirror < ModuleHarness::kRamSize + 0x100000u ? v - kLoopMirror : v;
}

// The cycles each run ends with are what its instructions count, whatever way it met the host; acts: the runs
// met the host alike (the same deadline and timers), so its acts, the timers' countdown and the deadline fall
// alike too.
inline void expect_same_loop_words(const LoopWords& expected, const LoopWords& got, bool acts = false) {
    auto same = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(loop_word_hex(a[i]), loop_word_hex(b[i])) << what << " word " << i;
    };
    same(expected.params, got.params, "parameter");
    same(expected.inputs, got.inputs, "input");
    same(expected.outputs, got.outputs, "output");
    same(expected.f, got.f, "FPU register");
    EXPECT_EQ(loop_word_hex(expected.acc), loop_word_hex(got.acc)) << "ACC after the loop";
    EXPECT_EQ(expected.acc_mark, got.acc_mark) << "ACC's overflow mark after the loop";
    EXPECT_EQ(expected.hi, got.hi) << "HI after the loop";
    EXPECT_EQ(expected.lo, got.lo) << "LO after the loop";
    EXPECT_EQ(loop_word_hex(expected.fcr31), loop_word_hex(got.fcr31)) << "FCR31 after the loop";
    EXPECT_EQ(expected.past_end, got.past_end) << "stores past the end of RAM";
    EXPECT_EQ(expected.cycles, got.cycles) << "the cycle count the run ended with";
    EXPECT_EQ(expected.iop_cycles, got.iop_cycles) << "the IOP's cycles the run counted";
    EXPECT_EQ(expected.timer_cycles, got.timer_cycles) << "the timers' cycles the run counted";
    if (expected.gprs.size() == got.gprs.size()) {
        for (size_t i = 0; i < got.gprs.size(); ++i) {
            EXPECT_EQ(loop_register_unmirrored(expected.gprs[i]), loop_register_unmirrored(got.gprs[i]))
                << "GPR " << i / 2 << (i % 2 ? " high" : " low") << " doubleword after the loop";
        }
    }
    if (acts) {
        EXPECT_EQ(expected.acts, got.acts) << "the host's checkpoints and timers";
        EXPECT_EQ(expected.countdown, got.countdown) << "the timers' countdown the run left";
        EXPECT_EQ(expected.deadline, got.deadline) << "the deadline the run left";
        EXPECT_EQ(expected.resumed_at, got.resumed_at) << "where the run was taken up again";
    }
}

// How a differential test's run meets the host, beside the plain run: leaving at every checkpoint (deadline 0),
// with the host's timers due every few checkpoints (the host writing over the loop's words, or quiet), and with
// the host rounding toward minus infinity.
struct LoopRunWay {
    uint64_t deadline = ~uint64_t(0);
    bool timers = false, quiet = false, down = false;
    const char* name = "";
};
inline constexpr LoopRunWay kLoopRunWays[] = {{~uint64_t(0), false, false, false, ""},
                                              {0, false, false, false, ", resumed"},
                                              {~uint64_t(0), true, false, false, ", timers"},
                                              {~uint64_t(0), true, true, false, ", quiet timers"},
                                              {~uint64_t(0), false, false, true, ", rounding down"}};

// Each way's run (run(way)) against the loop's own results: want, or want_timers where the host writes at its
// timers, or want_resumed (where given) for the run that leaves at every checkpoint. Stops at the first failure.
template <typename Run>
void expect_loop_runs(const std::string& what, const LoopWords& want, const LoopWords& want_timers, Run run,
                      const LoopWords* want_resumed = nullptr) {
    for (const LoopRunWay& way : kLoopRunWays) {
        SCOPED_TRACE(what + way.name);
        // (The runs that leave at every checkpoint, or whose host timers write nothing, meet the host otherwise,
        // but where the loop's own copy left at every checkpoint too.)
        const bool resumed = !way.deadline && want_resumed;
        expect_same_loop_words(resumed ? *want_resumed : way.timers && !way.quiet ? want_timers : want, run(way),
                               resumed || (way.deadline && !way.quiet));
        if (::testing::Test::HasFailure()) return;
    }
}

// A round of a differential test: the function, where its words lie and how its runs meet the host. A run
// places the start words (the params, `cleared` words zeroed at cleared_at, the inputs, the outputs but those
// over the inputs), calls the function as f(params, in, out, passes) and reads the words and registers back.
struct LoopRoundRun {
    const char* name = "";
    uint32_t round = 0, entry = 0, passes = 0, fcr31 = 0;
    LoopRound at;
    uint32_t params_at = kLoopParams;
    uint32_t cleared = 0, cleared_at = kLoopIn;
    uint64_t countdown = 8;    // checkpoints until the host's timers come due
    uint32_t timers_from = 64; // the fewest passes by which they must have come due
    // At the host's timers: its word over each of the last quarter of the inputs (which later passes load), and
    // what more it writes through put.
    std::function<uint32_t(uint32_t)> host_word = [](uint32_t) { return 0x7F7FFFFFu; };
    std::function<void(const std::function<void(uint32_t, uint32_t)>& put)> host_more = nullptr;
    // At each of the host's timers, writing or quiet, before its writes.
    std::function<void()> at_timer = nullptr;
    // Before each call with whether it is the reference's, and after it with false.
    std::function<void(bool)> reference = nullptr;
    std::string detail = {}; // the round's text past its pass count
    const char* fourth = ""; // layout 4's text
};

// The round's runs through the mirror, plainly and with the host writing at its timers, against each way's run
// (expect_loop_runs).
inline void expect_round_runs(ModuleHarness& h, const LoopRoundRun& r, const LoopWords& start) {
    constexpr uint32_t kRamEnd = ModuleHarness::kRamSize;
    const uint32_t params = static_cast<uint32_t>(start.params.size());
    const uint32_t inputs = static_cast<uint32_t>(start.inputs.size()), outputs = static_cast<uint32_t>(start.outputs.size());
    const uint32_t in_at = r.at.in_at, out_at = r.at.out_at;
    auto put = [&](uint32_t a, uint32_t v) {
        if (a < kRamEnd) h.write32(a, v);
    };
    auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
    // Whether the reference's run with timers met them: a round whose loop leaves early (its values meet the
    // mark) may end before they come due, however many passes it was given. Where it met them, every way's run
    // with timers must too.
    bool reference_due = false;
    auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool writes, bool down) {
        for (uint32_t i = 0; i < params; ++i) put(r.params_at + 4 * i, start.params[i]);
        for (uint32_t i = 0; i < r.cleared; ++i) put(r.cleared_at + 4 * i, 0);
        for (uint32_t i = 0; i < inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
        for (uint32_t i = 0; i < outputs; ++i)
            if (out_at + 4 * i < in_at || out_at + 4 * i >= in_at + 4 * inputs) put(out_at + 4 * i, start.outputs[i]);
        start_loop_run(h, r.fcr31, deadline, timers ? r.countdown : ~uint64_t(0));
        if (r.reference) r.reference(base == kLoopMirror);
        if (timers && (writes || r.at_timer))
            h.on_timer_update = [&] {
                if (r.at_timer) r.at_timer();
                if (!writes) return;
                for (uint32_t i = inputs - inputs / 4; i < inputs; ++i) put(in_at + 4 * i, r.host_word(i));
                if (r.host_more) r.host_more(put);
            };
        call_rounding(h, r.entry, {base + r.params_at, base + in_at, base + out_at, r.passes}, down);
        if (base == kLoopMirror && timers) reference_due = h.timer_updates > 0;
        end_loop_run(h, timers && r.passes >= r.timers_from && base != kLoopMirror && reference_due);
        if (r.reference) r.reference(false);
        return read_loop_words(h, get, r.params_at, params, in_at, inputs, out_at, outputs);
    };
    const LoopWords want = run(kLoopMirror, ~uint64_t(0), false, false, false);
    const LoopWords want_writes = run(kLoopMirror, ~uint64_t(0), true, true, false);
    const LoopWords want_resumed = run(kLoopMirror, 0, false, false, false);
    expect_loop_runs(std::string(r.name) + ", round " + std::to_string(r.round) + ", " + std::to_string(r.passes) +
                         " passes" + r.detail + layout_text(r.at.layout, r.fourth),
                     want, want_writes, [&](const LoopRunWay& way) {
                         return run(0, way.deadline, way.timers, way.timers && !way.quiet, way.down);
                     }, &want_resumed);
}

} // namespace kiro_test
