#include "tools/kiro_recomp/inner_unroll.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/stored_words.h"

#include <algorithm>
#include <array>

namespace kiro {

namespace {

// Up to 8 passes: a test against each of a few neighbours (collision pairs, bone weights, a short filter) pays
// its way in once per enclosing pass instead of once per inner loop.
constexpr uint32_t kMostPasses = 8;
constexpr uint32_t kMostCopiedInstructions = 640; // of the passes together
constexpr int kLevels = 3;                        // loops around whose set-up the pass count may come from
constexpr int kStackPointer = 29;

// What a register holds at some place: the value from (a register's at some earlier place, kConstant: 0)
// plus offset, plus per_pass times the passes done of the loop at loop (0: none).
constexpr int kConstant = 0;
struct Value {
    int from = -1;
    int64_t offset = 0;
    uint32_t loop = 0;
    int64_t per_pass = 0;
};
using Values = std::array<Value, 32>;

struct Walk {
    const ProgramAnalysis& analysis;
    const GuestFunction& f;
    const std::set<uint32_t>& labels;
    int next = 1;

    // Nothing known but the frame: a register whose one write in the function puts it at an offset from the
    // stack pointer (which only the prologue and epilogue move) is taken to hold that.
    Values unknown() {
        Values v;
        for (int r = 0; r < 32; ++r)
            v[r] = {next++, 0};
        v[0] = {kConstant, 0};
        std::array<int, 32> writes{};
        std::array<const Instruction*, 32> by{};
        for (uint32_t x = f.start; x < f.end; x += 4) {
            const Instruction* in = analysis.instruction_at(x);
            bool member = false;
            const uint32_t w = in ? run_member_writes(*in, member) & ~1u : 0;
            for (int r = 1; r < 32; ++r)
                if ((w >> r) & 1) {
                    ++writes[r];
                    by[r] = in;
                }
        }
        for (int r = 1; r < 32; ++r)
            if (r != kStackPointer && writes[r] == 1 && by[r]->op == Op::ADDIU && by[r]->rs == kStackPointer)
                v[r] = {v[kStackPointer].from, by[r]->simm()};
        return v;
    }
    // Where the straight code that runs into at begins: a label, a branch's slot (which runs on either way), or
    // limit.
    uint32_t straight_from(uint32_t at, uint32_t limit) const {
        uint32_t from = at;
        while (from > limit && (from == at || !labels.count(from))) {
            const Instruction* in = analysis.instruction_at(from - 4);
            const Instruction* before = from - 4 > limit ? analysis.instruction_at(from - 8) : nullptr;
            if (!in || in->has_delay_slot()) break;
            if (before && before->has_delay_slot()) {
                if (!before->likely && !labels.count(from - 4)) from -= 4;
                break;
            }
            from -= 4;
        }
        return from;
    }
    // The values after the straight code [from, to), from those before it.
    void run(uint32_t from, uint32_t to, Values& v) {
        for (uint32_t x = from; x < to; x += 4) {
            const Instruction& in = *analysis.instruction_at(x);
            bool member = false;
            const uint32_t w = run_member_writes(in, member) & ~1u;
            Value after;
            auto add = [](Value a, int64_t by) { return Value{a.from, a.offset + by, a.loop, a.per_pass}; };
            switch (in.op) {
            case Op::ADDIU:
            case Op::DADDIU:
                after = add(v[in.rs], in.simm());
                break;
            case Op::ADDU:
            case Op::DADDU:
            case Op::OR:
                after = in.rt == 0 ? v[in.rs] : in.rs == 0 ? v[in.rt] : Value{next++, 0};
                break;
            case Op::LUI:
                after = {kConstant, int64_t(int32_t(in.uimm() << 16))};
                break;
            case Op::LW:
                // A reload of what the straight code just stored is the stored register.
                if (const int r = stored_word_of(analysis, f, labels, x); r >= 0) after = v[r];
                else after = {next++, 0};
                break;
            case Op::ORI:
                after = v[in.rs].from == kConstant && !v[in.rs].loop ? Value{kConstant, v[in.rs].offset | int64_t(in.uimm())}
                                                                     : Value{next++, 0};
                break;
            default:
                after = {next++, 0};
                break;
            }
            for (int r = 1; r < 32; ++r)
                if ((w >> r) & 1) v[r] = w == 1u << r ? after : Value{next++, 0};
        }
    }
    // The back branch of the innermost loop at head that holds [head, end).
    uint32_t back_of(uint32_t head, uint32_t end) const {
        for (uint32_t x = end - 8; x < f.end; x += 4) {
            const Instruction* in = analysis.instruction_at(x);
            if (in && in->has_delay_slot() && !in->link && !jumps_by_register(*in) && in->target == head) return x;
        }
        return 0;
    }
    // The values that the straight code before the loop [head, end) brings to its head (from the head of a loop
    // around that ends there, levels deep).
    Values entering(uint32_t head, uint32_t end, int levels) {
        const uint32_t from = straight_from(head, f.start);
        const uint32_t around = levels > 0 && from < head && labels.count(from) ? back_of(from, end) : 0;
        Values v = around ? at_head(from, around + 8, levels - 1) : unknown();
        run(from, head, v);
        return v;
    }
    // The values at the head of the loop [head, end) at the start of each pass: the set-up before it (from
    // the head of a loop around that ends there, levels deep), with the registers that step once a pass
    // as their first value plus the passes' steps, and the others the body writes unknown.
    Values at_head(uint32_t head, uint32_t end, int levels) {
        Values v = entering(head, end, levels);
        uint32_t written = 0, twice = 0, steps = 0;
        int64_t by[32] = {};
        for (uint32_t x = head; x < end; x += 4) {
            const Instruction* in = analysis.instruction_at(x);
            if (!in) return unknown();
            bool member = false;
            uint32_t w = in->has_delay_slot() ? 0 : run_member_writes(*in, member) & ~1u;
            if (in->op == Op::LW && stored_word_of(analysis, f, labels, x) == in->rt) w = 0;
            twice |= written & w;
            written |= w;
            if (in->op == Op::ADDIU && in->rt == in->rs && w == 1u << in->rt) {
                steps |= w;
                by[in->rt] = in->simm();
            }
        }
        for (int r = 1; r < 32; ++r) {
            if (!((written >> r) & 1)) continue;
            if ((steps & ~twice) >> r & 1 && !v[r].loop)
                v[r] = {v[r].from, v[r].offset, head, by[r]};
            else
                v[r] = {next++, 0};
        }
        return v;
    }
};

} // namespace

bool plan_unrolled(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const std::vector<uint64_t>& resident, uint32_t outer_head, uint32_t back, UnrolledLoop& loop,
                   bool nested_ok) {
    loop = {};
    const Instruction* br = analysis.instruction_at(back);
    if (!br || br->flow != Flow::Branch || br->link || br->target <= outer_head || br->target > back) return false;
    const uint32_t head = br->target, end = back + 8;
    // Forward branches inside it besides its back branch, none into a slot and none in one; its labels are
    // their targets and its head. A branch forward past it (a search's early end) leaves it: the copies
    // after that one do not run.
    std::set<uint32_t> targets;
    bool exits = false;
    // Loops inside it that run as copies too (a row of a matrix product: their copies in each of its copies).
    std::vector<UnrolledLoop> nested;
    for (uint32_t x = head; x < back; x += 4) {
        const Instruction* in = analysis.instruction_at(x);
        if (!in) return false;
        if (!in->has_delay_slot()) continue;
        const Instruction* slot = analysis.instruction_at(x + 4);
        if (UnrolledLoop u; in->flow == Flow::Branch && in->target > head && in->target <= x && nested_ok &&
                            plan_unrolled(analysis, f, labels, resident, head, x, u, false) && !u.exits && !u.likely) {
            nested.push_back(u);
            x += 4;
            continue;
        }
        if (in->flow != Flow::Branch || in->link || !slot || slot->has_delay_slot() || in->target <= x + 4 ||
            (in->target > back && in->target < end) || in->target >= f.end || labels.count(x + 4))
            return false;
        if (in->target >= end) exits = true;
        else targets.insert(in->target);
        x += 4;
    }
    auto in_nested = [&](uint32_t x) {
        return std::any_of(nested.begin(), nested.end(), [&](const UnrolledLoop& u) { return x >= u.head && x < u.end; });
    };
    for (uint32_t x = head + 4; x < end; x += 4)
        if (labels.count(x) && !targets.count(x) && !in_nested(x)) return false;
    if (!nested.empty() && (exits || br->likely)) return false;
    // Nothing else of the function enters it.
    for (uint32_t z = f.start; z < f.end; z += 4) {
        const Instruction* in = analysis.instruction_at(z);
        if ((z < head || z >= end) && in && in->has_delay_slot() && !jumps_by_register(*in) && in->target >= head &&
            in->target < end)
            return false;
    }
    LoopPlan inner;
    kiro::plan_loop(analysis, f, labels, resident, head, inner);
    // The back branch tests the counter (with ways out, the most passes).
    if (inner.end != end || !inner.counted || inner.back != back || (!inner.counted_at_back && !(exits && inner.test_at == back)))
        return false;
    // What the counter and the bound hold at the head, from the straight code before it and the set-up of the
    // loops around.
    Walk walk{analysis, f, labels};
    const uint32_t from = walk.straight_from(head, outer_head);
    const uint32_t outer_back = walk.back_of(outer_head, end + 8);
    Values v = from == outer_head && outer_back ? walk.at_head(outer_head, outer_back + 8, kLevels) : walk.unknown();
    walk.run(from, head, v);
    const Value c = v[inner.counter];
    const Value b = inner.bound < 0 ? Value{kConstant, inner.bound_value} : v[inner.bound];
    if (c.from != b.from || c.loop != b.loop || c.per_pass != b.per_pass || inner.test != LoopWhile::Ne) return false;
    // While the counter's value at the test differs from the bound: passes k with k (or k - 1 when late)
    // steps from the first value.
    const uint32_t distance = uint32_t(b.offset - c.offset);
    const uint32_t step = inner.step > 0 ? uint32_t(inner.step) : uint32_t(-int64_t(inner.step));
    const uint32_t towards = inner.step > 0 ? distance : uint32_t(0) - distance;
    if (towards % step) return false;
    const uint32_t passes = towards / step + (inner.late ? 1 : 0);
    uint32_t words = (end - head) / 4;
    for (const UnrolledLoop& u : nested)
        words += (u.passes - 1) * ((u.end - u.head) / 4);
    if (passes < 2 || passes > kMostPasses || passes * words > kMostCopiedInstructions) return false;
    loop = {head, back, end, passes, inner.test, inner.is_unsigned, inner.counter, inner.bound,
            inner.bound_value, inner.step, inner.late, br->likely, exits, !nested.empty()};
    return true;
}

bool counter_reach(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const LoopPlan& plan, int32_t& lo, int32_t& hi) {
    if (!plan.counted || plan.is_unsigned || plan.test == LoopWhile::Eq || plan.counter <= 0) return false;
    Walk walk{analysis, f, labels};
    const Values v = walk.entering(plan.head, plan.end, kLevels);
    const Value c = v[plan.counter];
    const Value b = plan.bound < 0 ? Value{kConstant, plan.bound_value} : plan.bound == 0 ? Value{kConstant, 0}
                                                                                       : v[plan.bound];
    if (c.from != kConstant || b.from != kConstant || c.loop || b.loop) return false;
    const int64_t first = c.offset, limit = b.offset;
    // Before and after every step: an ordered test's last step may pass the bound by less than a step.
    const int64_t past = plan.test == LoopWhile::Ne ? 0 : plan.step;
    const int64_t least = std::min({first, limit, limit + past}), most = std::max({first, limit, limit + past});
    if (least < INT32_MIN || most > INT32_MAX) return false;
    lo = static_cast<int32_t>(least);
    hi = static_cast<int32_t>(most);
    return true;
}

} // namespace kiro
