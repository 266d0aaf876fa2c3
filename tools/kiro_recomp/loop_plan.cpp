#include "tools/kiro_recomp/loop_plan.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_region.h"
#include "tools/kiro_recomp/stored_words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <tuple>

namespace kiro {

namespace {

constexpr uint32_t kMaxBody = 320; // a pass as long as a 4x4 inverse by its cofactors
constexpr uint32_t kAnyAlign = 1u << 30;

// What a register holds within a pass: a register the loop never writes plus an index in [lo, hi] that is
// a multiple of align (r0 as the register: a bounded value), or nothing known (from < 0); plus: other
// registers added in, whose sum with from's is then the value checked.
struct Indexed {
    int from = -1;
    int64_t lo = 0, hi = 0;
    uint32_t align = 1;
    uint32_t plus = 0;
    // A value that grows with one loaded byte or halfword: the load's address, and the factor (0: none).
    uint32_t source = 0;
    int64_t scale = 0;
    // A tally's value shifted left by shift added in (tally 0: none); see tallies in plan_body.
    int tally = 0;
    uint8_t shift = 0;
    bool operator==(const Indexed&) const = default;
};
// What each register holds within a pass, and of the registers that step at more than one place (on different
// ways through the pass), whether this way has stepped them yet: unsure where two ways that meet disagree.
struct Held {
    std::array<Indexed, 32> r{};
    uint32_t stepped = 0, unsure = 0;
    Indexed& operator[](int i) { return r[i]; }
    const Indexed& operator[](int i) const { return r[i]; }
    bool operator==(const Held&) const = default;
};

// Where two ways meet, a register keeps what it holds only when both ways agree; a tally (ranged) keeps
// both ways' indices.
Held merge(const Held& a, const Held& b, uint32_t ranged = 0) {
    Held m;
    for (int r = 0; r < 32; ++r) {
        if (a[r] == b[r]) m[r] = a[r];
        Indexed x = a[r], y = b[r];
        x.lo = y.lo = x.hi = y.hi = 0;
        x.align = y.align = 1;
        if ((ranged >> r) & 1 && a[r].from >= 0 && x == y) {
            m[r] = a[r];
            m[r].lo = std::min(a[r].lo, b[r].lo);
            m[r].hi = std::max(a[r].hi, b[r].hi);
            m[r].align = std::min(a[r].align, b[r].align);
        }
    }
    m.stepped = a.stepped & b.stepped;
    m.unsure = a.unsure | b.unsure | (a.stepped ^ b.stepped);
    return m;
}

uint32_t low_bit(uint32_t v) {
    return v ? std::min(v & (0u - v), kAnyAlign) : kAnyAlign;
}

// The loaded word a sum grows with: one of the operands', or none where they grow with different ones.
void add_sources(Indexed& r, const Indexed& a, const Indexed& t) {
    if (a.source && t.source && a.source != t.source) return;
    r.source = a.source ? a.source : t.source;
    r.scale = a.scale + t.scale;
}

Indexed indexed_after(const Held& held, const Instruction& in, uint32_t at, uint32_t tallies = 0) {
    const Indexed& a = held[in.rs];
    const Indexed& t = held[in.rt];
    switch (in.op) {
    case Op::ANDI:
        return Indexed{0, 0, in.uimm(), low_bit(in.uimm())};
    case Op::SLL:
        if (t.from == 0 && !t.tally && t.lo >= 0 && (t.hi << in.sa) < (int64_t(1) << 31))
            return Indexed{0, t.lo << in.sa, t.hi << in.sa, std::min(t.align << in.sa, kAnyAlign), 0, t.source,
                           t.scale << in.sa};
        // A tally scaled to an index of records.
        if (t.from > 0 && (tallies >> t.from) & 1 && !t.plus && !t.tally && !t.source && t.lo >= 0 && t.hi < 64 &&
            in.sa < 8)
            return Indexed{0, t.lo << in.sa, t.hi << in.sa, std::min(t.align << in.sa, kAnyAlign), 0, 0, 0, t.from,
                           in.sa};
        return Indexed{};
    case Op::ADDU:
    case Op::OR: {
        if (in.op == Op::OR && in.rs != 0 && in.rt != 0) return Indexed{};
        if (a.from < 0 || t.from < 0 || (a.tally && t.tally)) return Indexed{};
        const int tally = a.tally ? a.tally : t.tally;
        const uint8_t shift = a.tally ? a.shift : t.shift;
        if (a.from != 0 && t.from != 0) {
            // A sum of two registers' values: the second one's register is added in, once.
            const uint32_t second = 1u << t.from | t.plus;
            if (in.op != Op::ADDU || (second & (1u << a.from | a.plus))) return Indexed{};
            Indexed r{a.from, a.lo + t.lo, a.hi + t.hi, std::min(a.align, t.align), a.plus | second};
            add_sources(r, a, t);
            r.tally = tally;
            r.shift = shift;
            return r;
        }
        Indexed r{a.from ? a.from : t.from, a.lo + t.lo, a.hi + t.hi, std::min(a.align, t.align), a.plus | t.plus};
        add_sources(r, a, t);
        r.tally = tally;
        r.shift = shift;
        return r;
    }
    case Op::LUI: {
        // A constant address gcc builds again in the pass (a float constant's, when registers run short).
        const int64_t v = int32_t(in.uimm() << 16);
        return Indexed{0, v, v, low_bit(static_cast<uint32_t>(v))};
    }
    case Op::LBU:
        return Indexed{0, 0, 0xFF, 1, 0, at, 1};
    case Op::LHU:
        return Indexed{0, 0, 0xFFFF, 1, 0, at, 1};
    case Op::ADDIU:
        if (a.from < 0) return Indexed{};
        return Indexed{a.from, a.lo + in.simm(), a.hi + in.simm(),
                       std::min(a.align, low_bit(static_cast<uint32_t>(in.simm()))), a.plus, a.source, a.scale,
                       a.tally, a.shift};
    default:
        return Indexed{};
    }
}

LoopWhile negated(LoopWhile w) {
    switch (w) {
    case LoopWhile::Ne: return LoopWhile::Eq;
    case LoopWhile::Eq: return LoopWhile::Ne;
    case LoopWhile::Lt: return LoopWhile::Ge;
    case LoopWhile::Ge: return LoopWhile::Lt;
    case LoopWhile::Le: return LoopWhile::Gt;
    case LoopWhile::Gt: return LoopWhile::Le;
    }
    return w;
}

// A branch's condition as a compare of a counter with a bound: taken while `counter when bound`; at is where
// the counter is read.
struct Compare {
    LoopWhile when = LoopWhile::Ne;
    bool is_unsigned = false;
    int counter = 0, bound = 0; // bound -1: the immediate value
    int32_t value = 0;
    uint32_t at = 0;
};

bool always_taken(const Instruction& in) {
    return in.flow == Flow::Jump || in.flow == Flow::JumpRegister || (in.flow == Flow::Branch && branch_condition(in, RegisterForms{}) == "true");
}

enum class Planned { No, Yes, NotWhole };

// whole_pass: the blocks past the body that a pass goes through may join it (loop_region.h); NotWhole where
// they were found but the pass through them is not counted as the body's is.
Planned plan_body(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                  const std::vector<uint64_t>& resident, uint32_t head, bool whole_pass, LoopPlan& plan,
                  const InPlaceLeaves* leaves) {
    plan = {};
    auto resident_at = [&](uint32_t a) { return resident[(a - f.start) / 4]; };
    // The body: plain instructions and branches with plain slots, up to the first branch back to the head.
    uint32_t b = 0;
    std::vector<uint32_t> branches;
    for (uint32_t x = head;; x += 4) {
        if (x + 8 > f.end || x - head >= 4 * kMaxBody) return Planned::No;
        const Instruction* in = analysis.instruction_at(x);
        if (!in || resident_at(x) != resident_at(head)) return Planned::No;
        bool member = false;
        if (!in->has_delay_slot()) {
            run_member_writes(*in, member);
            if (!member) return Planned::No;
            continue;
        }
        if (const Instruction* slot = analysis.instruction_at(x + 4)) run_member_writes(*slot, member);
        // A leaf run in place: its body is the pass's, at the call.
        if (LoopLeafCall call; loop_leaf_call(analysis, leaves, *in, call)) {
            // (Past the call a label: where a checked copy goes on in the loop's own when the slot holds another.)
            if (!member || labels.count(x + 4) || !labels.count(x + 8) || resident_at(x + 4) != resident_at(head))
                return Planned::No;
            plan.calls.push_back(call);
            x += 4;
            continue;
        }
        const bool leaves = in->flow == Flow::JumpRegister; // a return or a jump out, an exit like any other
        if (!member || in->link || (in->flow != Flow::Branch && in->flow != Flow::Jump && !leaves) ||
            labels.count(x + 4) || resident_at(x + 4) != resident_at(head))
            return Planned::No;
        if (!leaves && in->target == head) {
            b = x;
            break;
        }
        if (UnrolledLoop u; !leaves && plan_unrolled(analysis, f, labels, resident, head, x, u)) {
            // The loops inside one that holds some run as copies in each of its copies, their pass counts
            // from its head's values.
            if (u.holds) {
                auto within = [&](uint32_t y) { return y >= u.head && y < u.end; };
                std::erase_if(plan.unrolled, [&](const UnrolledLoop& n) { return within(n.back); });
                for (uint32_t y = u.head; y < u.back; y += 4)
                    if (UnrolledLoop n; plan_unrolled(analysis, f, labels, resident, u.head, y, n, false)) {
                        plan.unrolled.push_back(n);
                        std::erase(branches, y);
                    }
            }
            plan.unrolled.push_back(u);
            x += 4;
            continue;
        }
        branches.push_back(x);
        x += 4;
    }
    const uint32_t end = b + 8;
    std::vector<UnrolledLoop> unrolled = std::move(plan.unrolled);
    // A reload of a word the pass just stored gives back the register stored: of that register, no write.
    const std::map<uint32_t, int> reloads = stored_words(analysis, f, labels, head, end);
    auto writes_of = [&](const Instruction& in, bool& member) {
        const uint32_t w = run_member_writes(in, member) & ~1u;
        const auto it = reloads.find(in.address);
        return it != reloads.end() && it->second == in.rt ? 0u : w;
    };
    auto inside = [&](uint32_t a) { return a >= head && a < end; };
    auto unrolled_at = [&](uint32_t back) -> const UnrolledLoop* {
        for (const UnrolledLoop& u : unrolled)
            if (u.back == back) return &u;
        return nullptr;
    };
    auto in_unrolled = [&](uint32_t a) {
        for (const UnrolledLoop& u : unrolled)
            if (a >= u.head && a < u.end) return true;
        return false;
    };
    auto index = [&](uint32_t a) { return (a - head) / 4; };
    auto call_at = [&](uint32_t x) -> const LoopLeafCall* {
        for (const LoopLeafCall& c : plan.calls)
            if (c.at == x) return &c;
        return nullptr;
    };
    // Inside the body only forward, and never into a slot; out of it only to the function's own code. Inner
    // loops that no copy runs are named where nothing else stands in the way (LoopPlan::inner_loops).
    std::vector<uint32_t> inner_loops;
    for (uint32_t y : branches) {
        if (jumps_by_register(*analysis.instruction_at(y))) continue;
        const uint32_t t = analysis.instruction_at(y)->target;
        if (inside(t) && t > head && t <= y) inner_loops.push_back(y);
        else if (inside(t) ? t <= y + 4 || t == b + 4 : t < f.start || t >= f.end) return Planned::No;
    }
    if (!inner_loops.empty()) {
        // Only those that some passes go round (a rare case's loop): a branch before one leaves the body for
        // code that runs on into the head (the next pass), and the loop goes round by a test of its own.
        auto into_head = [&](uint32_t x) {
            while (x >= f.start && x + 8 <= f.end) {
                if (x == head) return true;
                const Instruction* in = analysis.instruction_at(x);
                if (!in || in->link || jumps_by_register(*in) || inside(x)) return false;
                if (in->has_delay_slot() && always_taken(*in)) return in->target == head;
                x += in->has_delay_slot() ? 8 : 4;
            }
            return false;
        };
        std::erase_if(inner_loops, [&](uint32_t y) {
            const uint32_t t = analysis.instruction_at(y)->target;
            return always_taken(*analysis.instruction_at(b)) ||
                   std::none_of(branches.begin(), branches.end(), [&](uint32_t z) {
                       const Instruction& in = *analysis.instruction_at(z);
                       return z < t && !jumps_by_register(in) && !inside(in.target) && into_head(in.target);
                   });
        });
        plan.inner_loops = std::move(inner_loops);
        return Planned::No;
    }
    // A detour: past the body, entered only by its branch (nothing falls into it, no other branch of the
    // function reaches it), plain instructions up to a branch that always goes to the body past that branch.
    std::map<uint32_t, LoopPlan::Detour> detours; // by the branch that takes it
    for (uint32_t y : branches) {
        const Instruction& br = *analysis.instruction_at(y);
        if (jumps_by_register(br) || br.flow != Flow::Branch || br.target < end) continue;
        const Instruction* before = analysis.instruction_at(br.target - 8);
        if (!before || !before->has_delay_slot() || !always_taken(*before) || br.target - 8 < end) continue;
        uint32_t x = br.target;
        for (; x + 8 <= f.end && x - br.target < 4 * kMaxBody; x += 4) {
            const Instruction* in = analysis.instruction_at(x);
            if (!in || resident_at(x) != resident_at(head) || in->has_delay_slot()) break;
            bool member = false;
            run_member_writes(*in, member);
            if (!member || (x != br.target && labels.count(x))) break;
        }
        const Instruction* close = analysis.instruction_at(x);
        const Instruction* slot = close ? analysis.instruction_at(x + 4) : nullptr;
        bool member = false;
        if (slot) run_member_writes(*slot, member);
        if (!close || !slot || !member || close->flow != Flow::Branch || close->likely || !always_taken(*close) ||
            close->link || !inside(close->target) || close->target <= y + 4 || close->target == b + 4 ||
            (x != br.target && labels.count(x)) || labels.count(x + 4) || resident_at(x + 4) != resident_at(head))
            continue;
        // Only branches of the body reach it, each at its start (gcc shares one such block between branches).
        bool alone = true;
        for (uint32_t z = f.start; z < f.end && alone; z += 4) {
            const Instruction* in = analysis.instruction_at(z);
            if (z != y && in && in->has_delay_slot() && !jumps_by_register(*in) && in->target >= br.target &&
                in->target < x + 8)
                alone = std::find(branches.begin(), branches.end(), z) != branches.end() && in->target == br.target;
        }
        if (alone) detours[y] = {y, br.target, x + 8};
    }
    // A block that several branches share is one detour with one copy.
    for (auto it = detours.begin(); it != detours.end(); ++it)
        for (auto other = detours.begin(); other != it; ++other)
            if (other->second.start == it->second.start) {
                it->second.from = other->second.from;
                break;
            }
    // A pass that leaves the body for blocks past it that go back into it or round to the head: those blocks
    // join the pass (the straight detours among them), so that the checked copy holds every way through it.
    LoopRegion region;
    bool whole = false;
    if (whole_pass && unrolled.empty()) {
        bool leaves = false;
        for (uint32_t y : branches) {
            const Instruction& in = *analysis.instruction_at(y);
            leaves = leaves || (!jumps_by_register(in) && !inside(in.target) && !detours.count(y));
        }
        whole = leaves && find_loop_region(analysis, f, labels, resident, head, end, branches, region);
    }
    if (whole) detours.clear();
    else region = {};
    auto detour_of = [&](uint32_t y) -> const LoopPlan::Detour* {
        auto it = detours.find(y);
        return it == detours.end() ? nullptr : &it->second;
    };
    // What runs on every pass that goes on: whatever no branch skips (a likely branch's slot is skipped when
    // it is not taken, an exit's likely slot runs only on the way out).
    std::vector<char> sometimes((end - head) / 4, 0);
    for (uint32_t y : branches) {
        const Instruction& in = *analysis.instruction_at(y);
        if (in.likely) sometimes[index(y + 4)] = 1;
        const uint32_t to = detour_of(y) ? analysis.instruction_at(detour_of(y)->end - 8)->target : in.target;
        if (!jumps_by_register(in) && inside(to))
            for (uint32_t x = y + 8; x < to; x += 4)
                sometimes[index(x)] = 1;
        // Past a way into the blocks, the pass may come back anywhere later or not at all.
        if (whole && !jumps_by_register(in) && region.code.count(in.target))
            for (uint32_t x = y + 8; x < end; x += 4)
                sometimes[index(x)] = 1;
    }
    // How often each register is written in a pass, and where a register steps by a constant on every pass.
    uint32_t written = 0, twice = 0, stepping = 0;
    int32_t step[32] = {};
    uint32_t step_at[32] = {}, writer[32] = {};
    for (uint32_t x = head; x < end; x += 4) {
        const Instruction& in = *analysis.instruction_at(x);
        if (in.has_delay_slot()) continue;
        bool member = false;
        const uint32_t w = writes_of(in, member);
        // An inner loop's copies write what its body writes once each.
        twice |= (written | (in_unrolled(x) ? w : 0u)) & w;
        written |= w;
        for (int r = 1; r < 32; ++r)
            if ((w >> r) & 1) writer[r] = x;
        if (in.op == Op::ADDIU && in.rt == in.rs && w == 1u << in.rt && in.simm() != 0 && !sometimes[index(x)]) {
            stepping |= w;
            step[in.rt] = in.simm();
            step_at[in.rt] = x;
        }
    }
    // What a detour writes is written only on some passes: never a counter, a step or a flag.
    std::vector<uint32_t> outside; // the detours' and the blocks' instructions
    for (const auto& [y, d] : detours)
        for (uint32_t x = d.start; x < d.end; x += 4)
            outside.push_back(x);
    outside.insert(outside.end(), region.code.begin(), region.code.end());
    for (uint32_t x = region.prelude ? region.prelude : head; x < head; x += 4)
        outside.push_back(x);
    for (uint32_t x : outside) {
        const Instruction& in = *analysis.instruction_at(x);
        if (in.has_delay_slot()) continue;
        bool member = false;
        const uint32_t w = run_member_writes(in, member) & ~1u;
        written |= w;
        twice |= w;
    }
    // A leaf's writes (and ra) are never a counter, a step or a flag.
    for (const LoopLeafCall& c : plan.calls) {
        written |= c.writes;
        twice |= c.writes;
    }
    // Registers whose every write is the same step ADDIU at more than one place, or at one that some passes
    // skip: a walk of the pass below finds whether every way steps each once (paced).
    uint32_t paced = 0;
    int32_t paced_by[32] = {};
    uint32_t paced_first[32] = {};
    {
        uint32_t other = 0;
        int sites[32] = {};
        std::vector<uint32_t> pass;
        for (uint32_t x = head; x < end; x += 4)
            pass.push_back(x);
        pass.insert(pass.end(), region.code.begin(), region.code.end()); // the blocks' steps count as the body's
        for (uint32_t x = region.prelude ? region.prelude : head; x < head; x += 4)
            pass.push_back(x);
        for (uint32_t x : pass) {
            const Instruction& in = *analysis.instruction_at(x);
            if (in.has_delay_slot()) continue;
            bool member = false;
            const uint32_t w = writes_of(in, member);
            if (in.op == Op::ADDIU && in.rt == in.rs && w == 1u << in.rt && in.simm() != 0 &&
                (!sites[in.rt] || paced_by[in.rt] == in.simm())) {
                paced_by[in.rt] = in.simm();
                ++sites[in.rt];
            } else {
                other |= w;
            }
        }
        for (const auto& [y, d] : detours)
            for (uint32_t x = d.start; x < d.end; x += 4) {
                bool member = false;
                other |= run_member_writes(*analysis.instruction_at(x), member);
            }
        for (const LoopLeafCall& c : plan.calls)
            other |= c.writes;
        for (int r = 1; r < 32; ++r)
            if (sites[r] && !((other >> r) & 1) && ((twice >> r) & 1 || !((stepping >> r) & 1))) paced |= 1u << r;
    }
    uint32_t steps = stepping & ~twice;
    for (int r = 1; r < 32; ++r)
        if ((steps >> r) & 1) {
            plan.step_at[r] = step_at[r];
            plan.step_by[r] = step[r];
        }
    // Tallies: registers whose one write in the pass steps them up by a constant where only some passes go
    // (a count of the items kept). Each pass steps one at most once: an address scaled from it reaches no
    // further over n passes than one that steps on every pass.
    uint32_t tallies = 0;
    int32_t tally_by[32] = {};
    for (uint32_t x = head; x < end; x += 4) {
        const Instruction& in = *analysis.instruction_at(x);
        if (in.op != Op::ADDIU || in.rt != in.rs || in.rt == 0 || in.simm() <= 0 || !sometimes[index(x)] ||
            in_unrolled(x) || (twice >> in.rt) & 1 || writer[in.rt] != x)
            continue;
        tallies |= 1u << in.rt;
        tally_by[in.rt] = in.simm();
    }
    if (whole) tallies = 0; // only where the walk below follows the pass as it runs
    auto stepped = [&](int r) { return r > 0 && (steps >> r) & 1; };
    auto invariant = [&](int r) { return !((written >> r) & 1); };
    // The reach of the accesses, along the body's ways: an access after its base's step sees the next pass's
    // base; an indexed base holds what every way into the access gives it. A base may be built from different
    // registers at different accesses: each gets a span of its own.
    struct Span {
        int from = -1; // an indexed base: the register its accesses are checked by
        uint32_t plus = 0; // and the registers added to it
        int mover = 0;     // the one of those that steps, 0: none
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        uint32_t align = 1;
        bool store = false, load = false, usable = true;
        // The loaded word every indexed access of it grows with, and by how much (index_at 0: none, or they differ).
        uint32_t index_at = 0;
        int64_t index_scale = 0;
        bool indexed_seen = false;
        int32_t moves = 0; // the mover's step in the span's bytes, a pass
        int tally = 0;     // a tally scaled into the value checked, and by how much
        uint8_t shift = 0;
    };
    constexpr int kOwnBase = -2; // the span of a base that steps or stays, which the base itself is checked by
    // The fourth: a tally and its shift; the last: a leaf's word of a fixed address (-1: none).
    using SpanKey = std::tuple<int, int, uint32_t, int, int64_t>;
    std::map<SpanKey, Span> spans;
    std::map<uint32_t, SpanKey> span_at;
    std::set<uint32_t> mixed;
    std::map<uint32_t, std::pair<int64_t, int64_t>> reach_at;
    // A register that steps holds its value at the pass's start plus what it stepped by so far, so that a copy
    // of it (a pointer an inner loop steps through a record) is an index off it.
    Held entry;
    for (int r = 0; r < 32; ++r)
        if (invariant(r) || stepped(r) || (tallies >> r) & 1) entry[r] = {r, 0, 0, kAnyAlign};
    Held unknown = entry;
    for (int r = 1; r < 32; ++r)
        if (!invariant(r)) unknown[r] = Indexed{};
    unknown.unsure = ~0u;
    bool in_leaf = false; // visiting a leaf run in place
    // pos: where the instruction runs in the pass (a detour's, just past the branch that takes it).
    auto visit = [&](uint32_t x, Held& h, uint32_t pos) {
        const Instruction& in = *analysis.instruction_at(x);
        MemoryAccess m;
        if (plain_access(in, m) && m.base != 0) {
            const bool indexed = !stepped(m.base) && !invariant(m.base);
            // A leaf's constants each a span of their own: the words between them may be anything.
            const bool fixed = in_leaf && indexed && h[m.base].from == 0 && !h[m.base].plus && !h[m.base].tally &&
                               h[m.base].lo == h[m.base].hi;
            const SpanKey key{m.base, indexed ? h[m.base].from : kOwnBase, indexed ? h[m.base].plus : 0u,
                              indexed ? h[m.base].tally << 8 | h[m.base].shift : 0,
                              fixed ? h[m.base].lo + m.offset : -1};
            Span& sp = spans[key];
            // Which span each access lies in (one that different ways give different spans: none).
            if (auto [it, fresh] = span_at.emplace(x, key); !fresh && it->second != key) mixed.insert(x);
            int64_t lo = m.offset, hi = m.offset;
            // The host address starts from the base's own word, which must not have wrapped below 0: a base
            // that steps down counts where it lies (before or after its step) as a byte of the pass, an
            // index that may go below 0 its lowest value. Bases that only rise or stay never lie below 0.
            int64_t at = 0;
            uint32_t index_align = kAnyAlign;
            if ((paced >> m.base) & 1) {
                // Stepped by this way or not yet; unknown where ways that meet disagree.
                if ((h.unsure >> m.base) & 1) sp.usable = false;
                if ((h.stepped >> m.base) & 1) {
                    lo = hi = m.offset + paced_by[m.base];
                    at = paced_by[m.base];
                }
                if (paced_by[m.base] < 0) lo = std::min(lo, at);
                sp.usable &= plan.counted;
            } else if (stepped(m.base)) {
                if (pos > step_at[m.base]) {
                    lo = hi = m.offset + step[m.base];
                    at = step[m.base];
                }
                if (step[m.base] < 0) lo = std::min(lo, at);
                sp.usable &= plan.counted;
            } else if (indexed) {
                const Indexed& v = h[m.base];
                // Of the registers summed, at most one steps (then up, over the passes counted), and no pass
                // writes the others.
                const uint32_t scaled = v.tally ? 1u << v.tally : 0u;
                const uint32_t summed = (v.from > 0 ? 1u << v.from : 0u) | v.plus | scaled,
                               moving = summed & (steps | tallies);
                if (v.from < 0 || (summed & written & ~moving) || std::popcount(moving) > 1 ||
                    (v.plus & tallies))
                    sp.usable = false;
                const int mover = moving ? std::countr_zero(moving) : 0;
                const int32_t moves = !mover ? 0 : (tallies >> mover) & 1 ? tally_by[mover] << (scaled ? v.shift : 0)
                                                                        : step[mover];
                if (mover && (moves < 0 || !plan.counted)) sp.usable = false;
                sp.mover = mover;
                sp.moves = moves;
                sp.tally = v.tally;
                sp.shift = v.shift;
                sp.from = v.from;
                sp.plus = v.plus;
                lo += v.lo;
                hi += v.hi;
                if (v.lo < 0) lo = std::min(lo, v.lo);
                index_align = v.align;
                if (!sp.indexed_seen) {
                    sp.index_at = v.source;
                    sp.index_scale = v.scale;
                } else if (sp.index_at != v.source || sp.index_scale != v.scale) {
                    sp.index_at = 0;
                }
                sp.indexed_seen = true;
            }
            if (m.offset % static_cast<int32_t>(m.size) != 0 || index_align % m.size != 0 || lo < -(1 << 24) ||
                hi > (1 << 24))
                sp.usable = false;
            sp.lo = std::min(sp.lo, lo);
            sp.hi = std::max(sp.hi, hi + static_cast<int64_t>(m.size));
            if (auto [it, fresh] = reach_at.emplace(x, std::pair{lo, hi + int64_t(m.size)}); !fresh)
                it->second = {std::min(it->second.first, lo), std::max(it->second.second, hi + int64_t(m.size))};
            sp.align = std::max(sp.align, m.size);
            sp.store |= m.store;
            sp.load |= !m.store;
        }
        bool member = false;
        const uint32_t w = writes_of(in, member);
        if (w & paced) {
            // A second step on one way: not once a pass.
            h.unsure |= h.stepped & w;
            h.stepped |= w;
        }
        const auto reload = reloads.find(x);
        const Indexed after = reload != reloads.end() ? h[reload->second] : indexed_after(h, in, x, tallies);
        for (int r = 1; r < 32; ++r)
            if ((w >> r) & 1) h[r] = w == 1u << r ? after : Indexed{};
    };
    // A leaf run in place, from what the call brings: in its order every way goes to a later place, its returns
    // past the call (where the pass goes on with what they bring).
    auto visit_call = [&](const LoopLeafCall& c, Held& h) {
        std::map<uint32_t, Held> pending;
        Held out;
        bool returned = false, live = true;
        in_leaf = true;
        auto send = [&](uint32_t to, const Held& from) {
            if (auto [it, fresh] = pending.emplace(to, from); !fresh) it->second = merge(it->second, from, tallies);
        };
        for (size_t r = 0; r < c.order.size(); ++r) {
            const auto [from, until] = c.order[r];
            if (r && c.order[r - 1].second != from) live = false; // its ways in are pending
            for (uint32_t z = from; z < until; z += 4) {
                if (auto it = pending.find(z); it != pending.end()) {
                    h = live ? merge(h, it->second, tallies) : it->second;
                    live = true;
                    pending.erase(it);
                }
                const Instruction& in = *analysis.instruction_at(z);
                if (!in.has_delay_slot()) {
                    if (live) visit(z, h, c.at);
                    continue;
                }
                if (live) {
                    const Held before = h;
                    visit(z + 4, h, c.at);
                    const bool ret = in.flow == Flow::JumpRegister;
                    if (ret) {
                        out = returned ? merge(out, h, tallies) : h;
                        returned = true;
                    } else {
                        send(in.target, h);
                    }
                    if (in.likely) h = before;
                    live = !ret && !always_taken(in);
                }
                z += 4;
            }
            if (live && r + 1 < c.order.size() && c.order[r + 1].first != until) send(until, h);
        }
        in_leaf = false;
        h = returned ? out : unknown;
        h[31] = Indexed{};
    };
    // With the blocks joined: in the pass's order, each instruction from what every way into it brings; back
    // joins what the ways round to the head take there (those through the prelude visit it on the way).
    // The registers stepped once on every way round.
    uint32_t stepped_round = 0;
    auto walk_whole = [&](const Held& start, Held& back) {
        std::map<uint32_t, Held> into;
        into[head] = start;
        bool round = false;
        stepped_round = ~0u;
        auto send = [&](uint32_t to, const Held& h) {
            if (to >= (region.prelude ? region.prelude : head) && to <= head) {
                Held p = h;
                for (uint32_t x = to; x < head; x += 4)
                    visit(x, p, end);
                back = round ? merge(back, p) : p;
                round = true;
                stepped_round &= p.stepped & ~p.unsure;
                return;
            }
            if (!inside(to) && !region.code.count(to)) return; // out of the loop
            auto [it, fresh] = into.emplace(to, h);
            if (!fresh) it->second = merge(it->second, h);
        };
        for (uint32_t x : region.order) {
            const auto in_at = into.find(x);
            if (in_at == into.end()) continue; // the order's ways are the walk's: never the case
            Held h = in_at->second;
            const Instruction& in = *analysis.instruction_at(x);
            if (!in.has_delay_slot()) {
                visit(x, h, x);
                send(x + 4, h);
                continue;
            }
            const Held before = h;
            visit(x + 4, h, x + 4);
            if (jumps_by_register(in)) continue;
            if (const LoopLeafCall* c = call_at(x)) {
                visit_call(*c, h);
                send(x + 8, h);
                continue;
            }
            send(in.target, h);
            if (!always_taken(in)) send(x + 8, in.likely ? before : h);
        }
        if (!round) back = unknown;
    };
    // One walk of the pass from what the head holds; back: what the back branch takes to the next pass.
    auto walk = [&](const Held& start, Held& back) {
        spans.clear();
        span_at.clear();
        mixed.clear();
        reach_at.clear();
        if (whole) {
            walk_whole(start, back);
            return;
        }
        std::map<uint32_t, Held> pending; // what the branches to each place inside the body bring
        std::map<uint32_t, uint32_t> copies; // per inner loop run as copies: the copies walked
        Held h = start;
        bool falls = true;
        for (uint32_t x = head; x < end; x += 4) {
            if (auto it = pending.find(x); it != pending.end()) {
                h = falls ? merge(h, it->second, tallies) : it->second;
                falls = true;
                pending.erase(it); // an inner loop's next copy brings its own
            } else if (!falls) {
                h = unknown; // reached only from outside the body, where the checked copy never comes from
                falls = true;
            }
            const Instruction& in = *analysis.instruction_at(x);
            if (!in.has_delay_slot()) {
                visit(x, h, x);
                continue;
            }
            const Held before = h;
            const UnrolledLoop* u = unrolled_at(x);
            // A likely back branch's slot runs only between copies.
            if (!u || !u->likely || copies[u->back] + 1 < u->passes) visit(x + 4, h, x + 4);
            if (x == b) break;
            if (const LoopLeafCall* c = call_at(x)) {
                visit_call(*c, h);
                x += 4;
                continue;
            }
            if (u) {
                // The next copy of the inner body, or on past the last one.
                if (++copies[u->back] < u->passes) {
                    x = u->head - 4;
                } else {
                    copies[u->back] = 0;
                    x += 4;
                }
                continue;
            }
            Held taken = h;
            uint32_t to = in.target;
            if (const LoopPlan::Detour* d = detour_of(x)) {
                for (uint32_t z = d->start; z < d->end; z += 4)
                    if (!analysis.instruction_at(z)->has_delay_slot()) visit(z, taken, x + 8);
                to = analysis.instruction_at(d->end - 8)->target;
            }
            if (!jumps_by_register(in) && inside(to)) {
                auto [it, fresh] = pending.emplace(to, taken);
                if (!fresh) it->second = merge(it->second, taken, tallies);
            }
            if (in.likely) h = before;
            falls = !always_taken(in);
            x += 4;
        }
        back = h;
    };
    // A pass that leaves the body other than through a detour may come back into the loop by code past it (gcc's
    // other ways through a branchy pass), through the head's check again on each such pass: stepping at several
    // places pays only where every pass stays in the body.
    plan.stays = true;
    for (uint32_t y : branches) {
        const Instruction& in = *analysis.instruction_at(y);
        if (jumps_by_register(in) || (!inside(in.target) && !detour_of(y))) plan.stays = false;
    }
    if (whole) plan.stays = true; // a pass leaves the copy only out of the loop
    if (!plan.stays) paced = 0;
    // The registers that every way through the pass steps once, by the same amount, count as stepping.
    {
        Held back;
        walk(entry, back);
        paced &= back.stepped & ~back.unsure;
        uint32_t first[32] = {}, last[32] = {};
        for (uint32_t x = head; x < end; x += 4) {
            const Instruction& in = *analysis.instruction_at(x);
            bool member = false;
            const uint32_t w = in.has_delay_slot() ? 0 : run_member_writes(in, member) & paced;
            for (int r = 1; r < 32; ++r)
                if ((w >> r) & 1) {
                    if (!first[r]) first[r] = x;
                    last[r] = x;
                }
        }
        for (int r = 1; r < 32; ++r)
            if ((paced >> r) & 1) {
                steps |= 1u << r;
                step[r] = paced_by[r];
                // Where the pass's test lies between its steps, the counter's value there is not known.
                step_at[r] = last[r];
                paced_first[r] = first[r];
            }
        plan.paced = paced;
    }
    // The test that bounds the passes: the back branch, or an exit that every pass reaches; it compares the
    // counter with a bound directly, against zero, or through the flag an SLT set earlier in the pass.
    auto compare_of = [&](const Instruction& br, Compare& c) {
        switch (br.op) {
        case Op::BNE:
        case Op::BNEL:
        case Op::BEQ:
        case Op::BEQL: {
            const bool ne = br.op == Op::BNE || br.op == Op::BNEL;
            const LoopWhile when = ne ? LoopWhile::Ne : LoopWhile::Eq;
            if (stepped(br.rs) && invariant(br.rt)) {
                c = {when, false, br.rs, br.rt, 0, br.address};
                return true;
            }
            if (stepped(br.rt) && invariant(br.rs)) {
                c = {when, false, br.rt, br.rs, 0, br.address};
                return true;
            }
            const int flag = br.rt == 0 ? br.rs : br.rs == 0 ? br.rt : 0;
            if (flag == 0 || !((written >> flag) & 1) || (twice >> flag) & 1 || sometimes[index(writer[flag])] ||
                writer[flag] > br.address)
                return false;
            const Instruction& s = *analysis.instruction_at(writer[flag]);
            const bool u = s.op == Op::SLTU || s.op == Op::SLTIU;
            if (s.op == Op::SLT || s.op == Op::SLTU) {
                if (stepped(s.rs) && invariant(s.rt)) c = {LoopWhile::Lt, u, s.rs, s.rt, 0, s.address};
                else if (stepped(s.rt) && invariant(s.rs)) c = {LoopWhile::Gt, u, s.rt, s.rs, 0, s.address};
                else return false;
            } else if ((s.op == Op::SLTI || s.op == Op::SLTIU) && stepped(s.rs)) {
                c = {LoopWhile::Lt, u, s.rs, -1, s.simm(), s.address};
            } else {
                return false;
            }
            if (!ne) c.when = negated(c.when); // taken while the flag is clear
            return true;
        }
        case Op::BGTZ:
        case Op::BGTZL:
        case Op::BLEZ:
        case Op::BLEZL:
        case Op::BLTZ:
        case Op::BLTZL:
        case Op::BGEZ:
        case Op::BGEZL: {
            if (!stepped(br.rs)) return false;
            const LoopWhile when = br.op == Op::BGTZ || br.op == Op::BGTZL   ? LoopWhile::Gt
                                   : br.op == Op::BLEZ || br.op == Op::BLEZL ? LoopWhile::Le
                                   : br.op == Op::BLTZ || br.op == Op::BLTZL ? LoopWhile::Lt
                                                                             : LoopWhile::Ge;
            c = {when, false, br.rs, 0, 0, br.address};
            return true;
        }
        default:
            return false;
        }
    };
    uint32_t test_at = 0, exit_at = 0; // exit_at: the way out whose test bounds the passes, if not the back branch
    auto take = [&](uint32_t y, bool taken_goes_on) {
        Compare c;
        if (!compare_of(*analysis.instruction_at(y), c)) return false;
        plan.counted = true;
        plan.test = taken_goes_on ? c.when : negated(c.when);
        plan.is_unsigned = c.is_unsigned;
        plan.counter = c.counter;
        plan.bound = c.bound;
        plan.bound_value = c.value;
        plan.step = step[c.counter];
        plan.late = step_at[c.counter] > c.at;
        if ((paced >> c.counter) & 1 && paced_first[c.counter] < c.at && plan.late) return plan.counted = false;
        plan.test_at = test_at = c.at;
        return true;
    };
    if (take(b, true)) {
        plan.counted_at_back = test_at == b;
        for (uint32_t y : branches)
            if (jumps_by_register(*analysis.instruction_at(y)) || !inside(analysis.instruction_at(y)->target))
                plan.counted_at_back = false;
    } else {
        for (uint32_t y : branches) {
            const Instruction& in = *analysis.instruction_at(y);
            if (in.flow == Flow::Branch && !inside(in.target) && !detour_of(y) && !sometimes[index(y)] &&
                take(y, false)) {
                exit_at = y;
                break;
            }
        }
    }
    // With the blocks joined, each of their ways round tests the counter as the back branch does, after its
    // step: every pass that goes on is one the test counts.
    if (whole) {
        bool counted = plan.counted && test_at == b && !plan.late &&
                       (!((paced >> plan.counter) & 1) || (stepped_round >> plan.counter) & 1);
        for (uint32_t y : region.backs) {
            Compare c;
            counted = counted && compare_of(*analysis.instruction_at(y), c) && c.at == y && c.when == plan.test &&
                      c.is_unsigned == plan.is_unsigned && c.counter == plan.counter && c.bound == plan.bound &&
                      c.value == plan.bound_value;
        }
        // Or the test is a way out of the body that every pass takes before any way into the blocks: each pass
        // steps the counter once and meets the test before it can go round (gcc's rotated loop whose back
        // branch falls into the pass's other ways).
        if (!counted && plan.counted && exit_at && !plan.late && !((paced >> plan.counter) & 1)) {
            uint32_t into = b;
            for (uint32_t y : branches)
                if (!jumps_by_register(*analysis.instruction_at(y)) && region.code.count(analysis.instruction_at(y)->target))
                    into = std::min(into, y);
            counted = exit_at < into && !region.code.count(analysis.instruction_at(exit_at)->target);
        }
        if (!counted) return Planned::NotWhole;
        plan.counted_at_back = false;
        plan.region = true;
    }
    // A register that every pass leaves as a value of known range (an index the pass masks for the next one)
    // holds it at every later pass's head: the way in checks that the first pass starts with such a value too.
    // Only registers that the pass reads before it writes them (in the body's order) matter.
    uint32_t read_first = 0, seen = 0;
    for (uint32_t x = head; x < end; x += 4) {
        const Instruction& in = *analysis.instruction_at(x);
        bool member = false;
        read_first |= general_registers(in, op_facts(in.op).reads) & ~seen;
        seen |= run_member_writes(in, member);
        // A leaf's reads come after the call's slot.
        if (const LoopLeafCall* c = x >= head + 4 ? call_at(x - 4) : nullptr)
            for (const auto& [from, until] : c->order)
                for (uint32_t z = from; z < until; z += 4) {
                    const Instruction& op = *analysis.instruction_at(z);
                    read_first |= general_registers(op, op_facts(op.op).reads) & ~seen;
                    if (!op.has_delay_slot()) seen |= run_member_writes(op, member);
                }
    }
    // What a pass leaves for the next one: a loaded word it grows with is the previous pass's (the first pass's
    // comes from before the loop), which no scan of the loop's words covers.
    auto unsourced = [](Indexed v) {
        v.source = 0;
        v.scale = 0;
        return v;
    };
    Held start = entry, back;
    walk(start, back);
    uint32_t carried = 0;
    for (int r = 1; r < 32; ++r)
        if (!invariant(r) && (read_first >> r) & 1 && back[r].from == 0) {
            start[r] = unsourced(back[r]);
            carried |= 1u << r;
        }
    for (int round = 0; carried && round < 4; ++round) {
        walk(start, back);
        uint32_t kept = 0;
        for (int r = 1; r < 32; ++r)
            if ((carried >> r) & 1 && unsourced(back[r]) == start[r]) kept |= 1u << r;
        if (kept == carried) break;
        for (int r = 1; r < 32; ++r)
            if ((carried & ~kept) >> r & 1) start[r] = Indexed{};
        carried = round < 3 ? kept : 0;
    }
    if (!carried) walk(entry, back);
    for (int r = 1; r < 32; ++r)
        if ((carried >> r) & 1)
            plan.carried.push_back({r, static_cast<int32_t>(start[r].lo), static_cast<int32_t>(start[r].hi),
                                    std::min(start[r].align, uint32_t{1} << 16)});
    // A base is checked only where every span of it can be.
    uint32_t unusable = 0;
    for (const auto& [key, sp] : spans) {
        const int base = std::get<0>(key);
        const int32_t k = stepped(base) ? step[base] : sp.mover ? sp.moves : 0;
        if (!sp.usable || k % static_cast<int32_t>(sp.align) != 0) unusable |= 1u << base;
    }
    // A base used again for an address the pass builds otherwise keeps its usable spans, checked apart.
    uint32_t usable = 0;
    for (const auto& [key, sp] : spans) {
        const int base = std::get<0>(key);
        const int32_t k = stepped(base) ? step[base] : sp.mover ? sp.moves : 0;
        if (sp.usable && k % static_cast<int32_t>(sp.align) == 0 && std::get<1>(key) != kOwnBase && !stepped(base))
            usable |= 1u << base;
    }
    plan.partial = unusable & usable;
    std::map<SpanKey, size_t> index_of;
    for (const auto& [key, sp] : spans) {
        const int base = std::get<0>(key);
        const int32_t k = stepped(base) ? step[base] : sp.mover ? sp.moves : 0;
        if ((unusable >> base) & 1 && !((plan.partial >> base) & 1 && sp.usable && k % static_cast<int32_t>(sp.align) == 0))
            continue;
        index_of[key] = plan.spans.size();
        plan.spans.push_back({base, sp.from > 0 ? sp.from : sp.from == 0 ? -1 : base, static_cast<int32_t>(sp.lo),
                              static_cast<int32_t>(sp.hi), sp.align, sp.store,
                              stepped(base) ? step[base] : sp.mover ? sp.moves : 0, sp.plus});
        plan.spans.back().load = sp.load;
        plan.spans.back().tally = sp.tally;
        plan.spans.back().shift = sp.shift;
        if (sp.index_at && sp.index_scale > 0 && sp.index_scale < (1 << 16)) {
            plan.spans.back().index_at = sp.index_at;
            plan.spans.back().index_scale = static_cast<int32_t>(sp.index_scale);
        }
        if (!((plan.partial >> base) & 1)) plan.bases |= 1u << base;
        if (sp.tally) plan.tally_bases |= 1u << base;
    }
    for (const auto& [x, key] : span_at)
        if (auto it = index_of.find(key); it != index_of.end() && !mixed.count(x)) {
            plan.span_of[x] = it->second;
            plan.access_bytes[x] = {int32_t(reach_at.at(x).first), int32_t(reach_at.at(x).second)};
        }
    // The span whose words bound an index: the one its load lies in.
    for (LoopSpan& sp : plan.spans) {
        const auto it = sp.index_at ? plan.span_of.find(sp.index_at) : plan.span_of.end();
        if (it == plan.span_of.end()) {
            sp.index_at = 0;
            sp.index_scale = 0;
            continue;
        }
        sp.index_span = static_cast<int>(it->second);
        sp.index_size = analysis.instruction_at(sp.index_at)->op == Op::LBU ? 1 : 2;
    }
    plan.head = head;
    plan.end = end;
    plan.back = b;
    for (const auto& [y, d] : detours)
        if (d.from == y) plan.detours.push_back(d); // one copy of a block that several branches share
    for (const auto& [start, stop] : region.runs)
        plan.detours.push_back({0, start, stop});
    if (region.prelude) plan.detours.push_back({0, region.prelude, head}); // it goes on at the head
    plan.unrolled = std::move(unrolled);
    return plan.bases != 0 ? Planned::Yes : Planned::No;
}

} // namespace

bool plan_loop(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
               const std::vector<uint64_t>& resident, uint32_t head, LoopPlan& plan, const InPlaceLeaves* leaves) {
    const Planned p = plan_body(analysis, f, labels, resident, head, true, plan, leaves);
    if (p == Planned::NotWhole)
        return plan_body(analysis, f, labels, resident, head, false, plan, leaves) == Planned::Yes;
    return p == Planned::Yes;
}

} // namespace kiro
