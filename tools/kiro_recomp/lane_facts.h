// Facts a loop's lane groups test for themselves: a value the proof cannot keep away from zero (a clamped
// quotient, a divisor) is tested once per lane where it is made, and the groups' forms after it take the
// proof as if it held, so that the sums it feeds are near and the divides it feeds plain. A lane that fails
// marks its group bad: the group commits nothing and its passes run in the scalar copy, which proves only
// what holds without the tests.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/value_facts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace kiro {

// By instruction: its result is a zero (unless nonzero) or at least 2^lo in magnitude.
using LaneTests = std::map<uint32_t, FpuBound>;

// The results a lane may test: values the lanes hold as doubles.
bool lane_testable(Op op);
// The register's bound narrowed by a test's.
void assume_lane_test(const FpuBound& test, uint32_t written, std::array<FpuBound, 32>& bound);

// A result a lane may test: the instruction, its bound without the test, and whether it reaches a divisor (a
// test may then also refuse zeros).
struct LaneResult {
    uint32_t at = 0;
    FpuBound bound;
    bool divisor = false;
};
// The tests that pay, from the results, the proven operations without tests (base) and a count of them with
// some tests assumed. A test pays where it takes the tests of more than one operation (what it costs); of
// those that gain as much, the one that lets the most values through.
LaneTests choose_lane_tests(const std::vector<LaneResult>& results, int base,
                            const std::function<int(const LaneTests&)>& proven_with);

// What a proven copy's lane groups know at the instruction: the copy's facts, with the bounds where the tests
// hold for the forms of arithmetic, and the instruction's own test.
ValueFacts lane_group_facts(const LaneTests& tests, const std::map<uint32_t, std::array<FpuBound, 32>>& at,
                            const Instruction& in, const ValueFacts& facts);

// The text that marks the lanes (g) whose value v fails the test.
std::string lane_test_text(const FpuBound& test, const std::string& v, const std::string& g);

} // namespace kiro
