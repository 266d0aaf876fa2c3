#include "tools/kiro_recomp/lane_facts.h"

#include "tools/kiro_recomp/text_format.h"

#include <algorithm>

namespace kiro {

namespace {

// The least magnitudes a test may ask: game data rarely holds nonzero values below 2^-16, so a test there
// fails rarely; of the tests that prove as much as 2^-16, the widest is taken.
constexpr int kNarrowest = -16, kWidest = -126;

FpuBound test_of(int lo, bool nonzero) {
    FpuBound t;
    t.known = true;
    t.lo = static_cast<int16_t>(lo);
    t.nonzero = nonzero;
    return t;
}

} // namespace

bool lane_testable(Op op) {
    switch (op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::ABS_S:
    case Op::NEG_S:
        return true;
    default:
        return false;
    }
}

void assume_lane_test(const FpuBound& test, uint32_t written, std::array<FpuBound, 32>& bound) {
    for (int f = 0; f < 32; ++f) {
        FpuBound& b = bound[f];
        // Only a bound's own values narrow: an unknown or a zero's stays as it is.
        if (!((written >> f) & 1) || !b.known || b.lo > b.hi) continue;
        if (test.lo > b.lo) b.lo = test.lo;
        // A float at least 2^lo in magnitude is a multiple of 2^(lo - 23), as a zero is.
        if (test.lo - 23 > b.grid) b.grid = static_cast<int16_t>(test.lo - 23);
        b.nonzero = b.nonzero || test.nonzero;
        if (b.lo >= b.hi) b = {};
    }
}

LaneTests choose_lane_tests(const std::vector<LaneResult>& results, int base,
                            const std::function<int(const LaneTests&)>& proven_with) {
    struct Try {
        uint32_t at;
        int lo;
        bool nonzero;
        int gain;
    };
    auto with = [](LaneTests tests, uint32_t at, const FpuBound& t) {
        tests[at] = t;
        return tests;
    };
    std::vector<Try> tries;
    for (const auto& [at, b, divisor] : results) {
        // A value that may lie below the test and above it: a test of a zero-only or unknown one, or of one
        // never below 2^-16, proves nothing more.
        if (!b.known || b.lo > b.hi || b.hi <= kNarrowest + 1 || b.lo >= kNarrowest) continue;
        for (const bool nonzero : {false, true}) {
            if (nonzero && !divisor) continue;
            const int gain = proven_with({{at, test_of(kNarrowest, nonzero)}}) - base;
            if (gain > 1) tries.push_back({at, std::max<int>(b.lo, kWidest), nonzero, gain});
        }
    }
    std::stable_sort(tries.begin(), tries.end(), [](const Try& a, const Try& b) { return a.gain > b.gain; });
    LaneTests chosen;
    int proven = base;
    for (const Try& t : tries) {
        if (chosen.count(t.at)) continue;
        const int most = proven_with(with(chosen, t.at, test_of(kNarrowest, t.nonzero)));
        if (most - proven <= 1) continue;
        // The widest test that proves as much: a narrower one proves no less.
        int lo = t.lo, hi = kNarrowest;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (proven_with(with(chosen, t.at, test_of(mid, t.nonzero))) >= most) hi = mid;
            else lo = mid + 1;
        }
        chosen = with(chosen, t.at, test_of(hi, t.nonzero));
        proven = most;
    }
    return chosen;
}

ValueFacts lane_group_facts(const LaneTests& tests, const std::map<uint32_t, std::array<FpuBound, 32>>& at,
                            const Instruction& in, const ValueFacts& facts) {
    if (tests.empty()) return facts;
    ValueFacts f = facts;
    // Not the conversions: a bad lane's value runs on to the group's end, and only arithmetic may take it there.
    const bool arithmetic = in.op == Op::MUL_S || in.op == Op::ADD_S || in.op == Op::SUB_S || in.op == Op::DIV_S ||
                            in.op == Op::SQRT_S || in.op == Op::RSQRT_S || accumulator_form(in);
    if (auto it = at.find(in.address); arithmetic && it != at.end())
        for (int r = 0; r < 32; ++r)
            if (it->second[r].known) f.bound[r] = it->second[r];
    if (auto it = tests.find(in.address); it != tests.end()) f.lane_test = it->second;
    return f;
}

std::string lane_test_text(const FpuBound& test, const std::string& v, const std::string& g) {
    return textf("        lane_least(%s, 0x1p%d, %s, %s, lane_bad);\n", v.c_str(), test.lo,
                 test.nonzero ? "true" : "false", g.c_str());
}

} // namespace kiro
