#include "tools/kiro_recomp/loop_region.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>
#include <map>

namespace kiro {

namespace {

constexpr uint32_t kMostRegion = 160; // instructions past the body
constexpr uint32_t kMostPrelude = 4;

bool goes_elsewhere(const Instruction& in) {
    return in.flow == Flow::Jump || in.flow == Flow::JumpRegister ||
           (in.flow == Flow::Branch && branch_condition(in, RegisterForms{}) == "true");
}

} // namespace

bool find_loop_region(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                      const std::vector<uint64_t>& resident, uint32_t head, uint32_t end,
                      const std::vector<uint32_t>& branches, LoopRegion& region) {
    region = {};
    auto resident_at = [&](uint32_t a) { return resident[(a - f.start) / 4]; };
    const uint64_t home = resident_at(head);
    auto inside = [&](uint32_t a) { return a >= head && a < end; };
    // A block: plain instructions and branches with plain slots up to a branch that always goes elsewhere.
    // Only a last branch that leaves the loop may hold other registers in locals (its way out moves them).
    std::set<uint32_t> loose;
    auto scan = [&](uint32_t t) -> uint32_t {
        for (uint32_t x = t; x + 8 <= f.end && x - t < 4 * kMostRegion; x += 4) {
            const Instruction* in = analysis.instruction_at(x);
            if (!in) return 0;
            const bool last = in->has_delay_slot() && goes_elsewhere(*in);
            const bool own = resident_at(x) == home && (!in->has_delay_slot() || resident_at(x + 4) == home);
            if (!own && (!last || jumps_by_register(*in) || inside(in->target) ||
                         (in->target + 4 * kMostPrelude >= head && in->target <= head)))
                return 0;
            bool member = false;
            if (!in->has_delay_slot()) {
                run_member_writes(*in, member);
                if (!member) return 0;
                continue;
            }
            const Instruction* slot = analysis.instruction_at(x + 4);
            if (!slot || labels.count(x + 4)) return 0;
            run_member_writes(*slot, member);
            if (!member || in->link || (in->flow != Flow::Branch && in->flow != Flow::Jump && in->flow != Flow::JumpRegister))
                return 0;
            if (!jumps_by_register(*in) && (in->target < f.start || in->target >= f.end)) return 0;
            // A branch back into the block: a loop of its own past this one, never part of its pass.
            if (!jumps_by_register(*in) && in->target >= t && in->target <= x) return 0;
            if (last) {
                if (!own) loose.insert(x);
                return x + 8;
            }
            x += 4;
        }
        return 0;
    };
    std::map<uint32_t, uint32_t> runs; // by the address a branch reaches: past its block's end (0: no block)
    std::vector<uint32_t> work;
    auto consider = [&](const Instruction& in) {
        if (!jumps_by_register(in) && in.target >= end && in.target < f.end && !runs.count(in.target))
            work.push_back(in.target);
    };
    for (uint32_t y : branches)
        consider(*analysis.instruction_at(y));
    // A back branch that may fall through goes on into the block right past the body (gcc puts the pass's other
    // ways there when the branch back takes the common one).
    const Instruction* back = analysis.instruction_at(end - 8);
    const bool falls = back && back->has_delay_slot() && !goes_elsewhere(*back) && !back->likely;
    if (falls && end + 8 <= f.end) work.push_back(end);
    while (!work.empty()) {
        const uint32_t t = work.back();
        work.pop_back();
        if (runs.count(t)) continue;
        const uint32_t e = runs[t] = scan(t);
        for (uint32_t x = t; x < e; x += 4)
            if (analysis.instruction_at(x)->has_delay_slot()) consider(*analysis.instruction_at(x));
    }
    // Only the pass may reach a block: no other branch of the function, nothing falling into it. A block that
    // fails leaves the others that it reaches reached from outside in turn.
    std::set<uint32_t>& code = region.code;
    for (bool changed = true; changed;) {
        changed = false;
        code.clear();
        for (const auto& [t, e] : runs)
            for (uint32_t x = t; x < e; x += 4)
                code.insert(x);
        auto drop = [&](uint32_t u) {
            for (auto& [t, e] : runs)
                if (u >= t && u < e) {
                    e = 0;
                    changed = true;
                }
        };
        for (uint32_t z = f.start; z < f.end; z += 4) {
            if (inside(z) || code.count(z)) continue;
            const Instruction* in = analysis.instruction_at(z);
            if (in && in->has_delay_slot() && !jumps_by_register(*in) && code.count(in->target)) drop(in->target);
        }
        for (const auto& [t, e] : runs) {
            if (e && loose.count(e - 8) && code.count(analysis.instruction_at(e - 8)->target)) drop(t);
            if (!e || code.count(t - 4) || (falls && t == end)) continue;
            const Instruction* before = analysis.instruction_at(t - 8);
            if (inside(t - 4) || !before || !before->has_delay_slot() || !goes_elsewhere(*before)) drop(t);
        }
    }
    if (code.empty()) return false;
    for (uint32_t x : code)
        if (region.runs.empty() || region.runs.back().second != x) region.runs.push_back({x, x + 4});
        else region.runs.back().second = x + 4;
    // The first way out of the body: the pass comes back into it only past there, so that what runs before
    // that branch runs once a pass.
    uint32_t first_out = end;
    for (uint32_t y : branches) {
        const Instruction& in = *analysis.instruction_at(y);
        if (!jumps_by_register(in) && code.count(in.target)) first_out = std::min(first_out, y + 8);
    }
    // The branches back: to the head, or to plain instructions right before it (what they write counts as
    // written by the pass's other ways).
    uint32_t prelude = head;
    for (uint32_t x : code) {
        const Instruction& in = *analysis.instruction_at(x);
        if (!in.has_delay_slot() || jumps_by_register(in)) continue;
        if (in.target < head && in.target + 4 * kMostPrelude >= head) prelude = std::min(prelude, in.target);
    }
    for (uint32_t x = prelude; x < head; x += 4) {
        const Instruction* in = analysis.instruction_at(x);
        bool member = false;
        if (!in || in->has_delay_slot() || resident_at(x) != home) return false;
        run_member_writes(*in, member);
        if (!member) return false;
    }
    region.prelude = prelude < head ? prelude : 0;
    auto back_to = [&](uint32_t t) { return t >= prelude && t <= head; };
    for (uint32_t x : code) {
        const Instruction& in = *analysis.instruction_at(x);
        if (!in.has_delay_slot() || jumps_by_register(in)) continue;
        if (back_to(in.target)) region.backs.push_back(x);
        else if (inside(in.target) && in.target < first_out) return false;
    }
    // The pass's order: every way from the head forward (round to the head or out of the loop ends a way).
    auto next = [&](uint32_t x, std::vector<uint32_t>& out) {
        const Instruction& in = *analysis.instruction_at(x);
        auto to = [&](uint32_t t) {
            if (!back_to(t) && (inside(t) || code.count(t))) out.push_back(t);
        };
        if (!in.has_delay_slot()) {
            to(x + 4);
            return;
        }
        if (jumps_by_register(in)) return;
        to(in.target);
        if (!goes_elsewhere(in)) to(x + 8);
    };
    std::map<uint32_t, int> mark; // 1: on the way being followed, 2: done
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> stack;
    auto enter = [&](uint32_t x) {
        mark[x] = 1;
        std::vector<uint32_t> out;
        next(x, out);
        stack.push_back({x, std::move(out)});
    };
    enter(head);
    while (!stack.empty()) {
        auto& [x, out] = stack.back();
        if (out.empty()) {
            mark[x] = 2;
            region.order.push_back(x);
            stack.pop_back();
            continue;
        }
        const uint32_t y = out.back();
        out.pop_back();
        if (mark[y] == 1) return false; // a way round inside the pass
        if (!mark[y]) enter(y);
    }
    std::reverse(region.order.begin(), region.order.end());
    // With no branch round to the head, the blocks only go back into the body: where none of them branches either
    // way, each is a straight detour of the body's, which its copy runs as such (with a rotated loop's pass).
    if (region.backs.empty()) {
        bool branchy = false;
        for (uint32_t x : code) {
            const Instruction& in = *analysis.instruction_at(x);
            branchy = branchy || (in.has_delay_slot() && !goes_elsewhere(in));
        }
        if (!branchy) return false;
    }
    return true;
}

} // namespace kiro
