#include "tools/kiro_recomp/leaf_inline.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>

namespace kiro {

namespace {

// Up to a helper of a hundred-odd instructions (a ray's hit on a triangle, a camera's follow step): a call of
// one from a loop cost the pass all its locals through the context, and the loop its copies.
constexpr uint32_t kMostInlined = 128;
constexpr uint8_t kRa = 31;

bool always_goes(const Instruction& in) {
    return in.flow == Flow::Jump || in.flow == Flow::JumpRegister ||
           (in.flow == Flow::Branch && branch_condition(in, RegisterForms{}) == "true");
}

// The blocks of [start, end), each after every block with a way into it; among those ready the lowest address
// first, so that a body going only forward keeps its own order. False where the ways make a cycle. Where a run
// falls through to a place that the order puts elsewhere, that place becomes a label.
bool order_blocks(const ProgramAnalysis& analysis, uint32_t start, uint32_t end, InlineLeaf& leaf) {
    std::set<uint32_t> starts = leaf.targets;
    starts.insert(start);
    for (uint32_t a = start; a + 8 < end; a += 4)
        if (analysis.instruction_at(a)->has_delay_slot()) starts.insert(a + 8);
    const std::vector<uint32_t> begin(starts.begin(), starts.end());
    const size_t n = begin.size();
    auto index = [&](uint32_t a) {
        return static_cast<size_t>(std::lower_bound(begin.begin(), begin.end(), a) - begin.begin());
    };
    auto end_of = [&](size_t i) { return i + 1 < n ? begin[i + 1] : end; };
    std::vector<std::vector<size_t>> next(n);
    std::vector<char> falls(n, 0);
    std::vector<int> into(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t e = end_of(i);
        const Instruction* last = e - 8 >= begin[i] ? analysis.instruction_at(e - 8) : nullptr;
        if (last && last->has_delay_slot()) {
            // A tail jump's body follows the whole of this one's.
            if (last->flow != Flow::JumpRegister && last->target >= start && last->target < end)
                next[i].push_back(index(last->target));
            falls[i] = !always_goes(*last);
        } else {
            falls[i] = 1;
        }
        if (falls[i] && e < end) next[i].push_back(i + 1);
        for (size_t j : next[i])
            ++into[j];
    }
    std::set<size_t> ready;
    for (size_t i = 0; i < n; ++i)
        if (!into[i]) ready.insert(i);
    std::vector<size_t> blocks;
    while (!ready.empty()) {
        const size_t i = *ready.begin();
        ready.erase(ready.begin());
        blocks.push_back(i);
        for (size_t j : next[i])
            if (--into[j] == 0) ready.insert(j);
    }
    if (blocks.size() != n) return false;
    leaf.order.clear();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = blocks[k];
        if (!leaf.order.empty() && leaf.order.back().second == begin[i]) leaf.order.back().second = end_of(i);
        else leaf.order.emplace_back(begin[i], end_of(i));
        if (falls[i] && end_of(i) < end && (k + 1 == n || begin[blocks[k + 1]] != end_of(i)))
            leaf.targets.insert(end_of(i));
    }
    return true;
}

// A tail call: a plain jump to another function's start.
uint32_t tail_of(const ProgramAnalysis& analysis, const GuestFunction& f, const Instruction& in) {
    if (in.flow != Flow::Jump || in.link || (in.target >= f.start && in.target < f.end)) return 0;
    const GuestFunction* g = analysis.function_containing(in.target);
    return g && g->start == in.target && g->kind == FunctionKind::Translated ? in.target : 0;
}

// One function's body (InlineLeaf's f, targets, named and order), and the start of the one it ends by jumping
// to (0: none; only one).
bool leaf_piece(const ProgramAnalysis& analysis, uint32_t target, InlineLeaf& leaf, uint32_t& tail) {
    leaf = {};
    tail = 0;
    const GuestFunction* f = analysis.function_containing(target);
    if (!f || f->start != target || f->kind != FunctionKind::Translated || f->end <= f->start) return false;
    uint32_t end = 0;
    for (uint32_t a = f->start; a + 8 <= f->end; a += 4)
        if (const Instruction* in = analysis.instruction_at(a); in && in->flow == Flow::JumpRegister && in->rs == kRa)
            end = a + 8;
    // What its ways reach: gcc may place a rare block past the last return, jumping back.
    std::set<uint32_t> seen;
    for (std::vector<uint32_t> work{f->start}; !work.empty();) {
        const uint32_t a = work.back();
        work.pop_back();
        if (a < f->start || a + 4 > f->end || a - f->start >= 4 * kMostInlined) return false;
        if (!seen.insert(a).second) continue;
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        if (!in->has_delay_slot()) {
            work.push_back(a + 4);
            continue;
        }
        end = std::max(end, a + 8);
        if (in->flow == Flow::JumpRegister) continue;
        if (in->flow != Flow::Branch && in->flow != Flow::Jump) return false;
        if (const uint32_t t = tail_of(analysis, *f, *in)) {
            if (tail && tail != t) return false;
            tail = t;
            continue;
        }
        work.push_back(in->target);
        if (!always_goes(*in)) work.push_back(a + 8);
    }
    if (!end || (end - f->start) / 4 > kMostInlined || end > f->end) return false;
    std::set<uint32_t> slots;
    for (uint32_t a = f->start; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || in->op == Op::Unknown || in->link || in->flow == Flow::Call || in->flow == Flow::CallRegister ||
            in->flow == Flow::Eret || registers_in_context(*in))
            return false;
        if (in->has_delay_slot()) {
            const bool to_tail = tail && tail_of(analysis, *f, *in) == tail;
            // Backward too (a rare block placed past a return jumps back): the order below refuses cycles.
            if (in->flow == Flow::JumpRegister ? in->rs != kRa
                                               : !to_tail && (in->target < f->start || in->target >= end ||
                                                              in->target == a + 4))
                return false;
            const Instruction* slot = analysis.instruction_at(a + 4);
            if (!slot || slot->has_delay_slot()) return false;
            if (in->flow != Flow::JumpRegister && !to_tail) leaf.targets.insert(in->target);
            slots.insert(a + 4);
        } else {
            // Plain only (no system call, trap or coprocessor 0/2); ra stays the caller's, so the return goes to
            // the call's next. A frame on sp is the caller's sp moved and put back, as the console does.
            bool member = false;
            const uint32_t writes = run_member_writes(*in, member);
            if (!member || ((writes >> kRa) & 1)) return false;
        }
        leaf.named |= registers_named(*in);
    }
    for (uint32_t t : leaf.targets)
        if (slots.count(t)) return false;
    // Past what the ways reach only padding.
    for (uint32_t a = end; a < f->end; a += 4)
        if (const Instruction* in = analysis.instruction_at(a); !in || in->word != 0) return false;
    if (!order_blocks(analysis, f->start, end, leaf)) return false;
    leaf.f = f;
    leaf.end = end;
    return true;
}

} // namespace

bool inline_leaf(const ProgramAnalysis& analysis, uint32_t target, InlineLeaf& leaf) {
    uint32_t tail = 0;
    if (!leaf_piece(analysis, target, leaf, tail)) return false;
    uint32_t size = (leaf.end - leaf.f->start) / 4;
    std::set<uint32_t> pieces{target};
    // The tail calls' bodies follow: their ways in are the tail jumps only, all earlier in the order.
    while (tail) {
        InlineLeaf next;
        uint32_t after = 0;
        if (!pieces.insert(tail).second || !leaf_piece(analysis, tail, next, after)) return false;
        size += (next.end - next.f->start) / 4;
        if (size > kMostInlined) return false;
        leaf.tails.push_back(next.f);
        leaf.targets.insert(tail);
        leaf.targets.insert(next.targets.begin(), next.targets.end());
        leaf.named |= next.named;
        leaf.order.insert(leaf.order.end(), next.order.begin(), next.order.end());
        leaf.end = std::max(leaf.end, next.end);
        tail = after;
    }
    return true;
}

} // namespace kiro
