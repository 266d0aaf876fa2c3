/*
 * Recognises, instruction by instruction, a two-level loop that sums products in its inner loop
 * and stores one sum per outer pass, and records its registers, offsets, steps and tests in a
 * DotNest. The match first fixes the two back branches, then reads the set-up, the inner body and
 * the lane's tail in address order, checking how their registers depend on each other. An
 * instruction that fits no expected role ends the match, since the record could not express it. A
 * caller may use nest only when the result is true.
 */
#include "tools/kiro_recomp/dot_nest.h"

#include <map>

namespace kiro {

namespace {

constexpr uint32_t kMaxPart = 8; // instructions of the inner body or of the lane's tail

// A move of a whole register (gcc's `move`): to = from.
bool is_move(const Instruction& in, int& to, int& from) {
    switch (in.op) {
    case Op::OR:
    case Op::ADDU:
    case Op::DADDU:
        if (in.rt != 0 && in.rs != 0) return false;
        to = in.rd;
        from = in.rt == 0 ? in.rs : in.rt;
        return to != 0;
    case Op::ADDIU:
        to = in.rt;
        from = in.rs;
        return to != 0 && in.simm() == 0;
    default:
        return false;
    }
}

// Likely branches are refused because they skip their slot when not taken, while the plan counts
// the slot's instruction in every pass.
bool is_test(const Instruction& in) {
    return (in.op == Op::BNE || in.op == Op::BEQ) && in.flow == Flow::Branch && !in.likely && !in.link;
}

struct Step {
    int32_t by = 0;
    uint32_t at = 0; // its place in the pass
};

} // namespace

bool plan_dot_nest(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const std::vector<uint64_t>& resident, uint32_t head, DotNest& nest) {
    // resident has one mask per instruction of f, indexed from f.start: bit r for general register
    // r, bit 32 + r for FPU register r.
    nest = {};
    auto at = [&](uint32_t x) { return x >= f.start && x + 4 <= f.end ? analysis.instruction_at(x) : nullptr; };
    auto resident_at = [&](uint32_t x) { return resident[(x - f.start) / 4]; };
    // The first branch from head is the inner loop's back branch, the next the lane loop's.
    auto branch_from = [&](uint32_t x, uint32_t limit) -> uint32_t {
        // The first instruction with a delay slot settles the search: either it is a plain BEQ or
        // BNE with an ordinary slot, or there is no nest. Address 0 stands for none.
        for (uint32_t y = x; y < x + 4 * limit; y += 4) {
            const Instruction* in = at(y);
            if (!in) return 0;
            if (in->has_delay_slot()) {
                const Instruction* slot = at(y + 4);
                return slot && !slot->has_delay_slot() && slot->flow != Flow::Eret && is_test(*in) ? y : 0;
            }
            if (in->flow == Flow::Eret) return 0;
        }
        return 0;
    };
    const uint32_t inner_back = branch_from(head, 3 + kMaxPart);
    if (!inner_back) return false;
    const uint32_t inner = at(inner_back)->target;
    const uint32_t back = branch_from(inner_back + 8, kMaxPart);
    // Three set-up instructions of 4 bytes put the inner head at head + 12, and the second branch
    // must return to head itself.
    if (inner != head + 12 || inner > inner_back || !back || at(back)->target != head) return false;
    const uint32_t end = back + 8;
    if (end >= f.end) return false; // the plain loops and the nest run whole meet there, inside the function
    // Only the two loop heads may carry labels: a jump to elsewhere in the nest would start it
    // part way, which a run of whole lanes cannot follow.
    for (uint32_t y = head + 4; y < end; y += 4)
        if (y != inner && labels.count(y)) return false;
    if (resident_at(back) != resident_at(head)) return false;

    // Set-up: the sum's zero and the two bases' moves.
    std::map<int, int> moved; // to -> from
    int sum = -1;
    for (uint32_t y = head; y < inner; y += 4) {
        const Instruction& in = *at(y);
        int to, from;
        if (in.op == Op::MTC1 && in.rt == 0 && sum < 0) sum = in.fs();
        else if (is_move(in, to, from) && !moved.count(to)) moved[to] = from;
        else return false;
    }
    // The three set-up places must hold one MTC1 of r0 and two moves to different registers, in
    // whatever order.
    if (sum < 0 || moved.size() != 2) return false;

    // The inner body, in the order it runs (its slot after the branch's test).
    struct Load {
        int to, base;
        int32_t offset;
        uint32_t at;
    };
    std::vector<Load> loads;
    std::map<int, Step> inner_steps;
    const Instruction *mul = nullptr, *add = nullptr;
    uint32_t mul_at = 0, add_at = 0;
    // The range runs through the slot at inner_back + 4 and skips only the branch; exactly two
    // loads, two steps, one multiply and one add pass.
    for (uint32_t y = inner; y <= inner_back + 4; y += 4) {
        if (y == inner_back) continue;
        const Instruction& in = *at(y);
        if (in.op == Op::LWC1) loads.push_back({in.ft(), in.rs, in.simm(), y});
        else if (in.op == Op::ADDIU && in.rt == in.rs && in.rt != 0 && in.simm() != 0 && !inner_steps.count(in.rt))
            inner_steps[in.rt] = {in.simm(), y};
        else if (in.op == Op::MUL_S && !mul) mul = &in, mul_at = y;
        else if (in.op == Op::ADD_S && !add) add = &in, add_at = y;
        else return false;
    }
    if (loads.size() != 2 || inner_steps.size() != 2 || !mul || !add) return false;
    // The inner test: a base that starts from a register the nest never writes, against another such.
    const Instruction& test = *at(inner_back);
    // a is whichever side of the test steps in the inner loop; if both sides step, there is no
    // fixed bound and the match fails.
    const int a = inner_steps.count(test.rs) ? test.rs : test.rt, inner_bound = a == test.rs ? test.rt : test.rs;
    if (!inner_steps.count(a) || inner_steps.count(inner_bound)) return false;
    int b = 0;
    for (const auto& [r, s] : inner_steps)
        if (r != a) b = r;
    if (!moved.count(a) || !moved.count(b)) return false;
    const Load* la = loads[0].base == a ? &loads[0] : &loads[1];
    const Load* lb = loads[0].base == a ? &loads[1] : &loads[0];
    if (la->base != a || lb->base != b || la->to == lb->to) return false;
    const int fa = la->to, fb = lb->to, product = mul->fd();
    const bool operands = (mul->fs() == fa && mul->ft() == fb) || (mul->fs() == fb && mul->ft() == fa);
    const bool summed = add->fd() == sum && ((add->fs() == sum && add->ft() == product) ||
                                             (add->fs() == product && add->ft() == sum));
    // The multiply must follow both loads and the add must follow the multiply, or a pass would
    // use values left by the pass before.
    if (!operands || !summed || product == sum || sum == fa || sum == fb || mul_at < la->at || mul_at < lb->at ||
        add_at < mul_at)
        return false;
    // Offsets from the base at the pass's start.
    auto offset_of = [&](const Load& l) { return l.offset + (l.at > inner_steps[l.base].at ? inner_steps[l.base].by : 0); };

    // The lane's tail: the store of the sum and the steps.
    std::map<int, Step> lane_steps;
    int out = -1;
    int32_t out_offset = 0;
    uint32_t store_at = 0;
    for (uint32_t y = inner_back + 8; y <= back + 4; y += 4) {
        if (y == back) continue;
        const Instruction& in = *at(y);
        if (in.op == Op::SWC1 && in.ft() == sum && out < 0 && in.rs != 0) {
            out = in.rs;
            out_offset = in.simm();
            store_at = y;
        } else if (in.op == Op::ADDIU && in.rt == in.rs && in.rt != 0 && in.simm() != 0 && !lane_steps.count(in.rt)) {
            lane_steps[in.rt] = {in.simm(), y};
        } else {
            return false;
        }
    }
    const int a_from = moved[a], b_from = moved[b];
    auto written = [&](int r) { return r == a || r == b || lane_steps.count(r); };
    // Each lane must restart a from the same row, so a_from may not change, while b_from and out
    // each move on by one 4-byte float.
    if (out < 0 || !lane_steps.count(out) || !lane_steps.count(b_from) || out == b_from || lane_steps[out].by != 4 ||
        lane_steps[b_from].by != 4 || written(a_from) || written(inner_bound) || lane_steps.count(a) ||
        lane_steps.count(b))
        return false;
    const Instruction& lane_test = *at(back);
    const int counter = lane_steps.count(lane_test.rs) ? lane_test.rs : lane_test.rt;
    const int bound = counter == lane_test.rs ? lane_test.rt : lane_test.rs;
    if (!lane_steps.count(counter) || written(bound)) return false;

    nest.head = head;
    nest.end = end;
    nest.a = a;
    nest.b = b;
    nest.a_from = a_from;
    nest.b_from = b_from;
    nest.out = out;
    // A load placed after its base's step sees the stepped address: offset -4 after a step of 4 is
    // recorded as 0.
    nest.a_offset = offset_of(*la);
    nest.b_offset = offset_of(*lb);
    nest.a_step = inner_steps[a].by;
    nest.b_step = inner_steps[b].by;
    nest.out_offset = out_offset + (store_at > lane_steps[out].at ? lane_steps[out].by : 0);
    nest.fa = fa;
    nest.fb = fb;
    nest.a_is_ft = mul->ft() == fa;
    nest.product = product;
    nest.sum = sum;
    nest.inner_test = test.op == Op::BNE ? LoopWhile::Ne : LoopWhile::Eq;
    nest.inner_bound = inner_bound;
    // A step in the delay slot runs after the comparison, so the test sees the value from before
    // that step.
    nest.inner_late = inner_steps[a].at > inner_back;
    nest.test = lane_test.op == Op::BNE ? LoopWhile::Ne : LoopWhile::Eq;
    nest.counter = counter;
    nest.bound = bound;
    nest.step = lane_steps[counter].by;
    nest.late = lane_steps[counter].at > back;
    // Every register the nest names in locals at its head (r0 needs none).
    uint64_t needed = 0;
    for (int r : {a, b, a_from, b_from, out, inner_bound, counter, bound})
        needed |= uint64_t{1} << r;
    for (const auto& [r, s] : lane_steps) {
        nest.steps.emplace_back(r, s.by);
        needed |= uint64_t{1} << r;
    }
    for (int r : {fa, fb, product, sum})
        needed |= uint64_t{1} << (32 + r);
    needed &= ~uint64_t{1};
    return (resident_at(head) & needed) == needed;
}

} // namespace kiro
