/*
 * Plans one pass of a loop copy, from the place where the counter's test lets it go on round to
 * that place again. plan_rotated_pass gathers the writes and steps of the whole copy, finds the
 * test, follows the ways from the entry into blocks, sorts these forward, counts the ways through
 * each, and last carries steps and writes along them. Each stage leans on the one before: the
 * counts and the carrying need a single sweep only because every way goes to a later block. The
 * queries of RotatedPass read the sorted blocks and the counts, so they need a pass whose planning
 * returned true.
 */
#include "tools/kiro_recomp/rotated_loop.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>
#include <functional>
#include <set>

namespace kiro {

namespace {

constexpr uint32_t kMostInstructions = 192;
constexpr size_t kMostBlocks = 64;
constexpr uint64_t kMostWays = uint64_t{1} << 30; // ways through the pass, counted

// The copy's instructions and the ways between them, as the copy's own code goes.
struct CopyShape {
    const RotatedCopy& copy;
    // The tail block is left out on purpose: a branch to it leaves the copy, and only falling past
    // the body's end goes on in it.
    bool in_copy(uint32_t a) const { // where a branch to a goes on in the copy
        if (a >= copy.head && a < copy.end) return true;
        return std::any_of(copy.detours.begin(), copy.detours.end(),
                           [&](const auto& d) { return a >= d.first && a < d.second; });
    }
    bool holds(uint32_t a) const { return in_copy(a) || (copy.tail_end && a >= copy.end && a < copy.tail_end); }
    bool ends_range(uint32_t a) const {
        if (a == copy.end || (copy.tail_end && a == copy.tail_end)) return true;
        return std::any_of(copy.detours.begin(), copy.detours.end(), [&](const auto& d) { return a == d.second; });
    }
    // Where the code that falls past a goes on: 0 out of the copy.
    uint32_t fall_of(uint32_t a) const {
        // With a body [0x100, 0x140) and a tail to 0x150, falling to 0x140 goes on there, while
        // falling to 0x150 gives 0 unless the body or a detour holds that address. Since 0 means
        // out, no instruction of a copy may lie at address 0.
        if (a == copy.end) return copy.tail_end || in_copy(a) ? a : 0;
        if (ends_range(a)) return in_copy(a) ? a : 0;
        return holds(a) ? a : 0;
    }
    uint32_t target_of(uint32_t t) const { return in_copy(t) ? t : 0; }
    template <typename F>
    void each(F&& f) const {
        for (uint32_t a = copy.head; a < (copy.tail_end ? copy.tail_end : copy.end); a += 4)
            f(a);
        for (const auto& [s, e] : copy.detours)
            for (uint32_t a = s; a < e; a += 4)
                f(a);
    }
};

// A branch whose condition comes out as the text "true" counts as a jump, so that no way is made
// for a fall that cannot happen.
bool always_taken(const Instruction& in) {
    return in.flow == Flow::Jump || (in.flow == Flow::Branch && branch_condition(in, RegisterForms{}) == "true");
}

// General registers take bits 0 to 31 and FPU ones bits 32 to 63: a write of r4 sets bit 4, an
// LWC1 to f2 bit 34. Bit 0 is cleared because r0 stays zero whatever is written to it.
uint64_t writes_of(const Instruction& in) {
    const OpFacts& f = op_facts(in.op);
    uint64_t w = general_registers(in, f.writes) & ~1u;
    uint32_t fw = float_registers(in, f.writes);
    if (in.op == Op::LWC1) fw |= 1u << in.rt;
    if (in.op == Op::MTC1) fw |= 1u << in.fs();
    return w | uint64_t{fw} << 32;
}

bool step_of(const Instruction& in) {
    return in.op == Op::ADDIU && in.rt == in.rs && in.rt != 0;
}

} // namespace

bool RotatedPass::is_step_site(uint32_t a) const {
    return std::find(step_sites.begin(), step_sites.end(), a) != step_sites.end();
}

// The sum of `through` counts a way once for each listed block on it. Where no listed block
// reaches another, a sum equal to `ways` means one block on every way. With two arms of one way
// each, both arms give 2 of 2 and pass; the entry and one arm give 3 and fail.
bool RotatedPass::once(const std::vector<int>& of) const {
    // The ways through them add up to all ways, and none goes through two (none reaches another).
    uint64_t sum = 0;
    for (size_t i = 0; i < of.size(); ++i) {
        // A block listed twice would have its ways counted twice and could make up for ways that
        // no listed block lies on.
        if (std::find(of.begin(), of.begin() + i, of[i]) != of.begin() + i) return false;
        sum += blocks[of[i]].through;
    }
    if (sum != ways) return false;
    for (const int a : of) {
        std::vector<char> seen(blocks.size(), 0);
        std::vector<int> todo = {a};
        while (!todo.empty()) {
            const int b = todo.back();
            todo.pop_back();
            for (const RotatedWay& w : blocks[b].ways)
                if (w.kind == RotatedWay::Block && !seen[w.to]) {
                    if (std::find(of.begin(), of.end(), w.to) != of.end()) return false;
                    seen[w.to] = 1;
                    todo.push_back(w.to);
                }
        }
    }
    return true;
}

// Walks from the entry and stops at the listed blocks; an End way met on the walk is a way round
// them all. Unlike once(), this lets one way run several of them. Ways out of the copy do not
// count.
bool RotatedPass::covers(const std::vector<int>& of) const {
    // No way from the entry back to it through blocks that are not among them.
    std::vector<char> seen(blocks.size(), 0);
    std::vector<int> todo = {0};
    while (!todo.empty()) {
        const int b = todo.back();
        todo.pop_back();
        if (seen[b] || std::find(of.begin(), of.end(), b) != of.end()) continue;
        seen[b] = 1;
        for (const RotatedWay& w : blocks[b].ways) {
            if (w.kind == RotatedWay::End) return false;
            if (w.kind == RotatedWay::Block) todo.push_back(w.to);
        }
    }
    return true;
}

bool RotatedPass::ticks_once() const {
    // Per block, the counts of ticks on the ways from the entry into it: bit 0 none, bit 1 one, bit 2 more.
    std::vector<uint8_t> into(blocks.size(), 0);
    if (!blocks.empty()) into[0] = 1;
    // One more tick turns none into one, and one or more into more: counts of 3 (none or one, by
    // different ways) become 6 (one or more than one).
    auto tick = [](uint8_t counts) { return uint8_t((counts & 1) << 1 | ((counts & 6) ? 4 : 0)); };
    bool ends = false;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (!into[b]) continue;
        for (const RotatedWay& w : blocks[b].ways) {
            const uint8_t counts = w.tick ? tick(into[b]) : into[b];
            if (w.kind == RotatedWay::Block) into[w.to] |= counts;
            if (w.kind != RotatedWay::End) continue;
            // Only the value 2 says that all ways to this End ticked once; any other bit set is a
            // way with no tick or with several.
            if (counts != 2) return false;
            ends = true;
        }
    }
    return ends;
}

bool plan_rotated_pass(const ProgramAnalysis& analysis, const RotatedCopy& copy, RotatedPass& pass) {
    // The result is built up in place, so after a return of false it may be partly filled and must
    // not be used.
    pass = {};
    const CopyShape shape{copy};
    // What the copy writes, and the registers it steps by a constant (one step a site, the same everywhere).
    uint64_t written = 0;
    std::array<int32_t, 32> step{};
    uint32_t stepping = 0, other_writes = 0;
    bool known = true;
    uint32_t count = 0;
    shape.each([&](uint32_t a) {
        const Instruction* in = analysis.instruction_at(a);
        ++count;
        // A return in here leaves only the lambda, so the gap is noted and the plan is refused
        // after the walk.
        if (!in) {
            known = false;
            return;
        }
        const uint64_t w = writes_of(*in);
        written |= w;
        if (step_of(*in)) {
            // Sites that step one register by different amounts, say 4 and 8, make it no stepped
            // register, as no single step would describe it.
            if (((stepping >> in->rt) & 1) && step[in->rt] != in->simm()) other_writes |= 1u << in->rt;
            stepping |= 1u << in->rt;
            step[in->rt] = in->simm();
        } else {
            other_writes |= static_cast<uint32_t>(w);
        }
    });
    if (!known || count > kMostInstructions) return false;
    // Only after the whole walk, since another kind of write to a register may come later than its
    // step.
    stepping &= ~other_writes;
    // The counter's test: BEQ out of the copy where equal, or BNE on in it, on a stepped register and one the
    // copy never writes. Where it lets the pass go on is the pass's entry.
    int counter = -1, bound = -1;
    uint32_t entry = 0;
    bool one = true;
    shape.each([&](uint32_t a) {
        const Instruction& in = *analysis.instruction_at(a);
        if ((in.op != Op::BEQ && in.op != Op::BNE) || in.likely || in.link) return;
        const uint32_t on = in.op == Op::BEQ ? shape.fall_of(a + 8) : shape.target_of(in.target);
        const uint32_t off = in.op == Op::BEQ ? shape.target_of(in.target) : shape.fall_of(a + 8);
        // The test must have one side in the copy and one out of it; with both in or both out it
        // does not decide whether the loop ends.
        if (!on || off) return;
        const auto steps = [&](int r) { return r != 0 && ((stepping >> r) & 1); };
        // Bit 0 is never set in `written`, so r0 counts as fixed and a counter may be tested
        // against zero.
        const auto fixed = [&](int r) { return !((written >> r) & 1); };
        int c = -1, b = -1;
        if (steps(in.rs) && fixed(in.rt)) c = in.rs, b = in.rt;
        else if (steps(in.rt) && fixed(in.rs)) c = in.rt, b = in.rs;
        if (c < 0) return;
        // Several tests are fine where they agree on counter, bound and the place they go on at;
        // otherwise the pass would have no one entry.
        if (entry && (c != counter || b != bound || on != entry)) one = false;
        counter = c, bound = b, entry = on;
    });
    if (!entry || !one || !shape.holds(entry)) return false;
    // Where blocks start: the entry, the copy's branches' targets in it, past each branch's slot, the ranges.
    std::set<uint32_t> leaders = {entry, copy.head};
    if (copy.tail_end) leaders.insert(copy.end);
    for (const auto& [s, e] : copy.detours)
        leaders.insert(s);
    shape.each([&](uint32_t a) {
        const Instruction& in = *analysis.instruction_at(a);
        if (!in.has_delay_slot()) return;
        leaders.insert(a + 8);
        // Targets out of the copy go in too, which does no harm: the walk below stays within what
        // the shape holds.
        if (in.flow == Flow::Branch || in.flow == Flow::Jump) leaders.insert(in.target);
    });
    // The blocks the pass reaches from its entry.
    std::map<uint32_t, int> index;
    std::vector<RotatedBlock> blocks;
    std::vector<uint32_t> todo = {entry};
    bool sound = true;
    auto way_to = [&](uint32_t t, bool taken, bool tick, RotatedWay::Kind out) {
        RotatedWay w;
        w.taken = taken;
        w.tick = tick;
        if (!t) {
            w.kind = out;
        } else if (t == entry) {
            // A way to the entry closes the pass here and is not followed as a block, so the
            // loop's own round is not taken for a cycle below.
            w.kind = RotatedWay::End;
        } else {
            w.kind = RotatedWay::Block;
            // The -1 marks a block as queued but not yet numbered, so a second way to it does not
            // queue it again.
            auto [it, fresh] = index.emplace(t, -1);
            if (fresh) todo.push_back(t);
            // An address above 0x7FFFFFFF turns negative here; the cast back to uint32_t at the
            // numbering restores it.
            w.to = static_cast<int>(t); // an address until the blocks are numbered
        }
        return w;
    };
    while (!todo.empty() && sound) {
        const uint32_t start = todo.back();
        todo.pop_back();
        if (index.count(start) && index[start] >= 0) continue;
        RotatedBlock k;
        k.start = start;
        for (uint32_t a = start;; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in || !shape.holds(a)) {
                sound = false;
                break;
            }
            if (!in->has_delay_slot()) {
                // A block also ends where another begins, so that code joined from two sides is
                // one block with two ways in and is not held twice.
                if (leaders.count(a + 4) || shape.ends_range(a + 4)) {
                    k.end = a + 4;
                    k.ways.push_back(way_to(shape.fall_of(a + 4), false, false, RotatedWay::Leave));
                    break;
                }
                continue;
            }
            const Instruction* slot = analysis.instruction_at(a + 4);
            // The slot must belong to its branch alone: a leader there would mean a way that runs
            // the slot without the branch.
            if (!slot || slot->has_delay_slot() || leaders.count(a + 4) || in->link ||
                (in->flow != Flow::Branch && in->flow != Flow::Jump)) {
                sound = false;
                break;
            }
            k.branch = a;
            k.end = a + 8;
            const bool test = (in->op == Op::BEQ || in->op == Op::BNE) && !in->likely &&
                              ((in->rs == counter && in->rt == bound) || (in->rt == counter && in->rs == bound));
            // BEQ leaves by its taken side and BNE by its fall. These kinds count only where the
            // side has no address in the copy; way_to picks End or Block otherwise.
            const RotatedWay::Kind off_taken = test && in->op == Op::BEQ ? RotatedWay::Exit : RotatedWay::Leave;
            const RotatedWay::Kind off_fall = test && in->op == Op::BNE ? RotatedWay::Exit : RotatedWay::Leave;
            if (!always_taken(*in)) k.ways.push_back(way_to(shape.fall_of(a + 8), false, false, off_fall));
            k.ways.push_back(way_to(shape.target_of(in->target), true, in->target <= a, off_taken));
            break;
        }
        index[start] = static_cast<int>(blocks.size());
        blocks.push_back(k);
        if (blocks.size() > kMostBlocks) return false;
    }
    if (!sound) return false;
    for (RotatedBlock& k : blocks)
        for (RotatedWay& w : k.ways)
            if (w.kind == RotatedWay::Block) w.to = index.at(static_cast<uint32_t>(w.to));
    // An order in which every way goes forward (a way round to a block already on the way is a cycle).
    std::vector<int> state(blocks.size(), 0), order;
    // State 1 is a block on the current path, 2 a finished one. Blocks are added after all they
    // lead to, so the reversed order runs forward and the entry, finished last, comes first.
    std::function<bool(int)> visit = [&](int b) {
        state[b] = 1;
        for (const RotatedWay& w : blocks[b].ways) {
            if (w.kind != RotatedWay::Block) continue;
            if (state[w.to] == 1 || (state[w.to] == 0 && !visit(w.to))) return false;
        }
        state[b] = 2;
        order.push_back(b);
        return true;
    };
    if (!visit(0)) return false;
    std::reverse(order.begin(), order.end());
    std::vector<int> place(blocks.size());
    for (size_t i = 0; i < order.size(); ++i)
        place[order[i]] = static_cast<int>(i);
    for (int b : order) {
        pass.blocks.push_back(blocks[b]);
        for (RotatedWay& w : pass.blocks.back().ways)
            if (w.kind == RotatedWay::Block) w.to = place[w.to];
    }
    const size_t n = pass.blocks.size();
    // Which blocks every pass that comes back to the entry runs: the ways through them are all the ways.
    std::vector<uint64_t> to(n, 0), from(n, 0);
    to[0] = 1;
    // The limit is checked at each addition, so neither operand passes 2^30 and the sums cannot
    // overflow.
    for (size_t b = 0; b < n; ++b)
        for (const RotatedWay& w : pass.blocks[b].ways)
            if (w.kind == RotatedWay::Block && (to[w.to] += to[b]) > kMostWays) return false;
    for (size_t b = n; b-- > 0;)
        for (const RotatedWay& w : pass.blocks[b].ways)
            if ((from[b] += w.kind == RotatedWay::End ? 1 : w.kind == RotatedWay::Block ? from[w.to] : 0) > kMostWays)
                return false;
    if (!from[0]) return false;
    pass.ways = from[0];
    for (size_t b = 0; b < n; ++b) {
        // Ways in times ways on. Where two arms join again, each arm has 1 * 1 of 2 ways, and the
        // join 2 * 1, so every pass runs the join. The product is at most `ways`, as it counts
        // some of them.
        pass.blocks[b].through = to[b] * from[b];
        pass.blocks[b].every = pass.blocks[b].through == pass.ways;
    }
    // The steps along each way: each register steps once on every way back to the entry, where each way into
    // a block agrees on which have; and what every way has written where it leaves the copy.
    uint32_t steps = 0;
    for (const RotatedBlock& k : pass.blocks)
        for (uint32_t a = k.start; a < k.end; a += 4)
            if (step_of(*analysis.instruction_at(a)) && ((stepping >> analysis.instruction_at(a)->rt) & 1)) {
                steps |= 1u << analysis.instruction_at(a)->rt;
                pass.step_sites.push_back(a);
            }
    // Steps are kept apart from `need`: they are followed by the mask of stepped registers and do
    // not show up in `unwritten`.
    uint64_t need = 0;
    for (const RotatedBlock& k : pass.blocks)
        for (uint32_t a = k.start; a < k.end; a += 4)
            if (a != k.branch && !pass.is_step_site(a)) need |= writes_of(*analysis.instruction_at(a));
    std::vector<int64_t> stepped_in(n, -1);
    // All bits set is the neutral start for the AND below; the first way into a block then sets
    // its value.
    std::vector<uint64_t> written_in(n, ~uint64_t{0});
    stepped_in[0] = 0;
    written_in[0] = 0;
    std::set<int32_t> tested;
    for (size_t b = 0; b < n; ++b) {
        const RotatedBlock& k = pass.blocks[b];
        uint32_t s = static_cast<uint32_t>(stepped_in[b]);
        uint64_t wr = written_in[b];
        uint32_t s_fall = s;
        uint64_t wr_fall = wr;
        for (uint32_t a = k.start; a < k.end; a += 4) {
            const Instruction& in = *analysis.instruction_at(a);
            pass.stepped[a] = s;
            if (a == k.branch) {
                // The test reads its registers before the slot runs. A counter stepped by 4 ahead
                // of the branch is tested at 4, one stepped in the slot at 0.
                if ((in.op == Op::BEQ || in.op == Op::BNE) && (in.rs == counter || in.rt == counter) &&
                    std::any_of(k.ways.begin(), k.ways.end(), [](const RotatedWay& w) { return w.kind == RotatedWay::Exit; }))
                    tested.insert((s >> counter) & 1 ? step[counter] : 0);
                // A likely branch that falls skips its slot, so the fall side keeps the state from
                // before it.
                if (in.likely) s_fall = s, wr_fall = wr;
                continue;
            }
            if (pass.is_step_site(a)) {
                if ((s >> in.rt) & 1) return false;
                s |= 1u << in.rt;
            } else {
                wr |= writes_of(in);
            }
        }
        if (!k.branch || !analysis.instruction_at(k.branch)->likely) s_fall = s, wr_fall = wr;
        for (const RotatedWay& w : k.ways) {
            const uint32_t sw = w.taken ? s : s_fall;
            const uint64_t ww = w.taken ? wr : wr_fall;
            switch (w.kind) {
            case RotatedWay::Block:
                // Ways that meet must have stepped the same registers, or `stepped` could not give
                // one answer for the instructions after the join.
                if (stepped_in[w.to] >= 0 && stepped_in[w.to] != int64_t{sw}) return false;
                stepped_in[w.to] = sw;
                // Only what every way into the block has written counts as written there.
                written_in[w.to] &= ww;
                break;
            case RotatedWay::End:
                if (sw != steps) return false;
                break;
            default:
                // If one arm alone writes f2 and the loop is left after the arms join, bit 34 is
                // missing from `ww` and is noted here.
                pass.unwritten |= need & ~ww;
                break;
            }
        }
    }
    // The counter's step may lie in code of the copy that the pass does not reach; then nothing in
    // the pass brings the counter to its bound.
    if (!((steps >> counter) & 1) || tested.empty()) return false;
    pass.entry = entry;
    pass.counter = counter;
    pass.bound = bound;
    pass.tested.assign(tested.begin(), tested.end());
    for (int r = 1; r < 32; ++r)
        if ((steps >> r) & 1) pass.step[r] = step[r];
    return true;
}

} // namespace kiro
