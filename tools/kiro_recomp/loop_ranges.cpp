#include "tools/kiro_recomp/loop_ranges.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/lane_facts.h"
#include "tools/kiro_recomp/memory_sums.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/reloaded_constants.h"
#include "tools/kiro_recomp/store_reach.h"
#include "tools/kiro_recomp/stored_floats.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_spans.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kiro {

namespace {

// The widths of the range tested on the way in, widest first: a wider one lets more data in, a narrower one
// proves more results.
constexpr int kWidths[] = {60, 48, 40, 32, 24, 20, 16, 12, 8};
// The high ends tried below the chosen width's, widest first: data in a band off centre (unit vectors,
// weights, colours) keeps its small words and bounds its products, sums and quotients far tighter. None
// narrower than the narrowest width: below 2^8 too much data falls out (measured: raycast's rays at a high
// end of 1 were refused on every call).
constexpr int kHighEnds[] = {48, 40, 32, 24, 20, 16, 12, 8};

bool zero_only(const FpuBound& b) {
    return b.known && b.lo > b.hi;
}

FpuBound join(const FpuBound& a, const FpuBound& b) {
    if (!a.known || !b.known) return {};
    const bool nonzero = a.nonzero && b.nonzero, sign_clear = a.sign_clear && b.sign_clear;
    FpuBound r = zero_only(a) ? b : zero_only(b) ? a
                                                 : FpuBound{std::min(a.lo, b.lo), std::max(a.hi, b.hi),
                                                            std::min(a.grid, b.grid), true};
    r.nonzero = nonzero;
    r.sign_clear = sign_clear;
    return r;
}

bool same(const FpuBound& a, const FpuBound& b) {
    return a.known == b.known && (!a.known || (a.lo == b.lo && a.hi == b.hi && a.grid == b.grid &&
                                               a.nonzero == b.nonzero && a.sign_clear == b.sign_clear));
}

// The copy's instructions by address, with the ways on from each inside it (a branch's slot, its target and
// what follows; the back branch's target is the head).
struct Body {
    std::map<uint32_t, const Instruction*> code;
    std::map<uint32_t, std::vector<uint32_t>> next;
    uint32_t head = 0;
    // Inner loops that the checked copies run as copies of their bodies (inner_unroll.h): the bounds follow
    // each copy apart, as the copies run, so that what the passes add up (a sum over the lights) stays bounded.
    std::vector<UnrolledLoop> unrolled;
    // The loop's counter and the values the way in finds it keeps at the head (LoopPlan::reach_known).
    int counter = 0;
    int64_t reach_lo = 0, reach_hi = 0;
    // Leaves run in place (loop_leaf_calls.h): the call's slot goes on into the leaf, its returns past the call.
    std::vector<LoopLeafCall> calls;
    // LWC1 whose words the way in finds holding these bits (LoopProof::exact_loads).
    std::map<uint32_t, uint32_t> exact;
    // Results the lanes test for themselves (lane_facts.h): each a zero or at least its least magnitude.
    LaneTests assumed;
    // LWC1 of a table's words that the loop's stores sum into (memory_sums.h), with the bound of those sums.
    std::map<uint32_t, FpuBound> summed;
    // The width the registers carried from pass to pass hold at the head (LoopProof::carried_k; none: the
    // proof's own).
    ScanWidth carried_k;
    // General registers holding float constants that the way in tests (parked_constants.h), and tested FPU
    // registers that it also finds nonzero (LoopProof::nonzero).
    uint32_t parked = 0;
    std::array<uint32_t, 32> parked_bits{};
    uint32_t nonzero = 0;
    bool in_call(uint32_t a) const {
        return std::any_of(calls.begin(), calls.end(), [&](const LoopLeafCall& c) { return c.holds(a); });
    }
    // The accesses in plain RDRAM (the plan's spans), and the LWC1 that load what an SWC1 of the pass stored
    // there (stored_floats.h): those take the stored register's bound, not the scan's.
    std::set<uint32_t> direct, reloads;
    // Stores of other roots that keep each other's words, their spans tested apart on the way in.
    const std::set<std::pair<uint32_t, uint32_t>>* kept_apart = nullptr;
    bool add(const ProgramAnalysis& analysis, uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in) return false;
            code[a] = in;
        }
        return true;
    }
    void link() {
        auto to = [&](uint32_t a, uint32_t b) {
            if (code.count(b)) next[a].push_back(b);
        };
        for (const auto& [a, in] : code) {
            if (!in->has_delay_slot()) {
                const Instruction* before = code.count(a - 4) ? code.at(a - 4) : nullptr;
                if (before && before->has_delay_slot()) {
                    for (const LoopLeafCall& c : calls) {
                        if (before->address == c.at) to(a, c.start);
                        if (before->flow == Flow::JumpRegister && c.holds(a)) to(a, c.at + 8);
                    }
                    // A slot: on to the target where taken, past it where not.
                    if (before->flow == Flow::Branch || before->flow == Flow::Jump) to(a, before->target);
                    if (before->flow == Flow::Branch && !before->likely &&
                        branch_condition(*before, RegisterForms{}) != "true")
                        to(a, a + 4);
                } else {
                    to(a, a + 4);
                }
                continue;
            }
            to(a, a + 4); // the slot (a likely one's only where taken)
            if (in->likely) to(a, a + 8);
        }
    }
};

using Bounds = std::array<FpuBound, 32>;
// A word's value as a signed integer in [lo, hi].
struct WordReach {
    int64_t lo = 0, hi = 0;
    bool known = false;
};
struct State {
    Bounds bound{};
    // What the counter's values give the general registers, and the FPU registers an MTC1 moved them to.
    std::array<WordReach, 32> words{}, fwords{};
    uint32_t has = 0;     // registers with some value (the rest: none yet, or unknown where has is set)
    uint32_t inexact = 0; // registers that may hold a zero-exponent word other than an exact zero
    // General registers that hold an FPU register's bits from an MFC1 (gcc parks floats there when it runs
    // short of FPU registers), with that register's bound and inexact mark; an MTC1 brings them back.
    Bounds parked{};
    uint32_t parked_has = 0, parked_inexact = 0;
    // The signed values the FPU registers hold where compares or arithmetic say more than the bounds.
    std::array<ValueSpan, 32> span{};
    // ACC's bound: unknown on the way in, so known only past a write of it in the pass.
    FpuBound acc{};
    // The words the pass stored so far, with what the registers stored held.
    struct StoredBound {
        FpuBound bound;
        ValueSpan span;
        bool inexact = false;
    };
    StoredFloats<StoredBound> stored;
    // Before a reload (Body::reloads): on some way or copy its word holds no known bound of an exact word.
    bool loose_reload = false;
};

// One state where two ways meet.
// A span still growing is given up before the bounds are (widen_spans), so that the bounds it narrows settle.
bool merge_into(State& to, const State& from, bool widen, bool widen_spans) {
    bool changed = false;
    for (int f = 0; f < 32; ++f) {
        if (!((from.has >> f) & 1)) continue;
        const bool had = (to.has >> f) & 1;
        FpuBound b = (to.has >> f) & 1 ? join(to.bound[f], from.bound[f]) : from.bound[f];
        const bool grew = !((to.has >> f) & 1) || !same(b, to.bound[f]);
        if (grew && widen && (to.has >> f) & 1) b = {}; // a bound that still grows is given up
        if (grew) {
            to.bound[f] = b;
            to.has |= 1u << f;
            changed = true;
        }
        if ((from.inexact >> f) & 1 && !((to.inexact >> f) & 1)) {
            to.inexact |= 1u << f;
            changed = true;
        }
        ValueSpan s = had ? hull(to.span[f], from.span[f]) : from.span[f];
        if (!same_span(s, to.span[f])) {
            if (widen_spans && had) s = {};
            to.span[f] = s;
            changed = true;
        }
    }
    auto join_words = [&](std::array<WordReach, 32>& into, const std::array<WordReach, 32>& other) {
        for (int r = 0; r < 32; ++r) {
            WordReach& w = into[r];
            if (!w.known) continue;
            const WordReach& o = other[r];
            WordReach j{std::min(w.lo, o.lo), std::max(w.hi, o.hi), o.known};
            if (j.known && widen && (j.lo != w.lo || j.hi != w.hi)) j.known = false; // still growing
            if (j.known != w.known || j.lo != w.lo || j.hi != w.hi) {
                w = j.known ? j : WordReach{};
                changed = true;
            }
        }
    };
    join_words(to.words, from.words);
    join_words(to.fwords, from.fwords);
    if (const FpuBound acc = join(to.acc, from.acc); !same(acc, to.acc)) {
        to.acc = widen ? FpuBound{} : acc;
        changed = true;
    }
    if (from.loose_reload && !to.loose_reload) changed = to.loose_reload = true;
    changed |= to.stored.meet(from.stored, [&](State::StoredBound& t, const State::StoredBound& o) {
        State::StoredBound j{join(t.bound, o.bound), hull(t.span, o.span), t.inexact || o.inexact};
        if (same(j.bound, t.bound) && same_span(j.span, t.span) && j.inexact == t.inexact) return false;
        if (widen) j.bound = {};
        if (widen_spans) j.span = {};
        t = j;
        return true;
    });
    // A parked value holds only where it holds on both ways.
    for (int r = 0; r < 32; ++r) {
        if (!((to.parked_has >> r) & 1)) continue;
        FpuBound b = (from.parked_has >> r) & 1 ? join(to.parked[r], from.parked[r]) : FpuBound{};
        if (!same(b, to.parked[r]) && widen) b = {};
        if (!b.known) {
            to.parked_has &= ~(1u << r);
            changed = true;
            continue;
        }
        if (!same(b, to.parked[r])) {
            to.parked[r] = b;
            changed = true;
        }
        if ((from.parked_inexact >> r) & 1 && !((to.parked_inexact >> r) & 1)) {
            to.parked_inexact |= 1u << r;
            changed = true;
        }
    }
    return changed;
}

// A register's bound as the state holds it, narrowed by its span: it may reach past 2^128 (a loose quotient's),
// where only compares may use it.
FpuBound held_bound(const State& st, int f) {
    return (st.has >> f) & 1 ? narrowed(st.bound[f], st.span[f]) : FpuBound{};
}

// What the forms and the proof's records take of it: nothing while it may hold exponent 255.
FpuBound claimed_bound(const State& st, int f) {
    const FpuBound b = held_bound(st, f);
    return b.hi <= 128 ? b : FpuBound{};
}

// What the lane groups take of it: their DIV.S tests every quotient not proven below 2^128 (lane_div), so a
// loose quotient's bound ends there.
FpuBound lane_bound(const State& st, int f) {
    FpuBound b = held_bound(st, f);
    if (b.known && b.hi > 128) b.hi = 128;
    return b;
}

ValueFacts facts_of(const State& st, uint32_t constants, const std::array<uint32_t, 32>& constant_bits,
                    uint32_t proven_bases, const ScanWidth& k) {
    ValueFacts facts;
    facts.constant = constants;
    facts.constant_bits = constant_bits;
    facts.proven_bases = proven_bases;
    facts.proven_k = k;
    for (int f = 0; f < 32; ++f) facts.bound[f] = claimed_bound(st, f);
    facts.acc = st.acc;
    return facts;
}

// What the state says of an FPU register's values: its span, its bound's, its constant's.
ValueSpan span_at(const State& st, const ValueFacts& facts, int f) {
    if ((facts.constant >> f) & 1) return span_of_bits(facts.constant_bits[f]);
    const ValueSpan own = (st.has >> f) & 1 ? st.span[f] : ValueSpan{};
    return meet(own, span_of_bound(held_bound(st, f)));
}

// Whether the register's value is never a zero (+0 nor -0), by its bound or its span.
bool nonzero_value(const State& st, const ValueFacts& facts, int f) {
    const ValueSpan s = span_at(st, facts, f);
    return fpu_bound(facts, f).nonzero || (s.known && (s.lo > 0 || s.hi < 0));
}

// Running sums: FPU registers that only sums with themselves write (s = s + x, x + s, s - x, x - s), each
// x bounded without s. Over at most kMaxLoopPasses passes of W such sums, |s| stays below |s0| + 2^24 W max|x|,
// a multiple of the operands' common grid: the bound held for s wherever the loop writes it.
struct Sums {
    uint32_t regs = 0;
    Bounds bound{};
};
constexpr int kPassBits = 24; // the most passes a counted copy runs from its way in: 2^24

WordReach word_reach(int64_t lo, int64_t hi) {
    if (lo < INT32_MIN || hi > INT32_MAX) return {}; // the word wraps round
    return {lo, hi, true};
}

// What an integer instruction leaves in the general register it writes, from its operands' reach (shifts right
// keep the order of the values they shift).
WordReach word_result(const Instruction& in, const std::array<WordReach, 32>& words) {
    auto of = [&](int r) { return r == 0 ? WordReach{0, 0, true} : words[r]; };
    const WordReach s = of(in.rs), t = of(in.rt);
    switch (in.op) {
    case Op::ADDIU:
        return s.known ? word_reach(s.lo + in.simm(), s.hi + in.simm()) : WordReach{};
    case Op::ADDU:
        return s.known && t.known ? word_reach(s.lo + t.lo, s.hi + t.hi) : WordReach{};
    case Op::SUBU:
        return s.known && t.known ? word_reach(s.lo - t.hi, s.hi - t.lo) : WordReach{};
    case Op::OR:
        return in.rt == 0 ? of(in.rs) : in.rs == 0 ? of(in.rt) : WordReach{};
    case Op::SLL:
        return t.known && in.sa < 31 ? word_reach(t.lo * (int64_t{1} << in.sa), t.hi * (int64_t{1} << in.sa))
                                     : WordReach{};
    case Op::SRA:
        return t.known ? word_reach(t.lo >> in.sa, t.hi >> in.sa) : WordReach{};
    case Op::SRL:
        return t.known && t.lo >= 0 ? word_reach(t.lo >> in.sa, t.hi >> in.sa) : WordReach{};
    default:
        return {};
    }
}

int magnitude_bits(int64_t v) {
    uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
    int n = 0;
    for (; m; m >>= 1)
        ++n;
    return n;
}

// CVT.S.W of a word in [lo, hi]: an integer (a multiple of 1), truncated toward zero where it has more than 24
// bits, so never above the largest magnitude there and at least the smallest nonzero one.
FpuBound converted_bound(const WordReach& w) {
    if (w.lo == 0 && w.hi == 0) return {1000, -1000, 1000, true, false, true};
    const int64_t most = std::max(w.lo < 0 ? -w.lo : w.lo, w.hi < 0 ? -w.hi : w.hi);
    const bool nonzero = w.lo > 0 || w.hi < 0;
    const int64_t least = !nonzero ? 1 : w.lo > 0 ? w.lo : -w.hi;
    // The truncated conversion of the least keeps its top bit: at least 2^(bits - 1).
    return {static_cast<int16_t>(magnitude_bits(least) - 1), static_cast<int16_t>(magnitude_bits(most)), 0, true,
            nonzero, w.lo >= 0};
}

bool writes_acc(const Instruction& in) {
    return accumulator_form(in) && in.op != Op::MADD_S && in.op != Op::MSUB_S;
}

// The state after an instruction.
State step(const Instruction& in, const State& st, uint32_t constants, const std::array<uint32_t, 32>& bits,
           uint32_t proven_bases, const ScanWidth& k, const Sums& sums, const Body& body) {
    State out = st;
    out.loose_reload = false;
    const State::StoredBound* reloaded = body.reloads.count(in.address) ? st.stored.reload(in) : nullptr;
    {
        State::StoredBound value;
        if (in.op == Op::SWC1) {
            const ValueFacts facts = facts_of(st, constants, bits, proven_bases, k);
            const int f = in.ft();
            value = {fpu_bound(facts, f), span_at(st, facts, f),
                     ((st.inexact >> f) & 1) ||
                         ((constants >> f) & 1 && (bits[f] & 0x7F800000u) == 0 && (bits[f] << 1) != 0)};
        }
        out.stored.step(in, body.direct.count(in.address) != 0, value);
    }
    const uint32_t gw = general_registers(in, op_facts(in.op).writes) & ~1u;
    out.parked_has &= ~gw;
    if (gw) {
        const WordReach r = word_result(in, st.words);
        for (int g = 1; g < 32; ++g)
            if ((gw >> g) & 1) out.words[g] = gw == 1u << g ? r : WordReach{};
    }
    if (in.op == Op::MFC1 && in.rt != 0 && (st.has >> in.fs()) & 1 && st.bound[in.fs()].known) {
        out.parked[in.rt] = st.bound[in.fs()];
        out.parked_has |= 1u << in.rt;
        out.parked_inexact = (st.inexact >> in.fs()) & 1 ? out.parked_inexact | 1u << in.rt
                                                         : out.parked_inexact & ~(1u << in.rt);
    }
    const uint32_t w = float_registers(in, op_facts(in.op).writes);
    if (writes_acc(in)) out.acc = accumulated_bound(in, facts_of(st, constants, bits, proven_bases, k)).result;
    if (!w) return out;
    const ValueFacts facts = facts_of(st, constants, bits, proven_bases, k);
    FpuBound b;
    bool inexact = false, sum = false;
    WordReach moved;
    ValueSpan span = in.op == Op::MOV_S || in.op == Op::NEG_S || in.op == Op::ABS_S
                               ? moved_span(in, span_at(st, facts, in.fs()))
                               : result_span(in, span_at(st, facts, in.fs()), span_at(st, facts, in.ft()));
    switch (in.op) {
    case Op::LWC1:
        if ((proven_bases >> in.rs) & 1) b = proven_bound(k);
        if (auto it = body.exact.find(in.address); it != body.exact.end()) {
            ValueFacts known;
            known.constant = 1;
            known.constant_bits[0] = it->second;
            b = fpu_bound(known, 0);
            span = span_of_bits(it->second);
        }
        // A word the pass stored gives back what the register stored held, whatever the scan found.
        if (reloaded) {
            b = reloaded->bound;
            span = reloaded->span;
            inexact = reloaded->inexact;
        } else if (body.reloads.count(in.address)) {
            b = {}; // (not on this copy's ways: nothing known)
            span = {};
        }
        break;
    case Op::CVT_S_W:
        // An integer of at most 2^31 in magnitude, or within what the counter gave the word.
        b = st.fwords[in.fs()].known ? converted_bound(st.fwords[in.fs()]) : FpuBound{0, 32, 0, true};
        break;
    case Op::MTC1:
        moved = in.rt == 0 ? WordReach{0, 0, true} : st.words[in.rt];
        if (in.rt == 0) {
            b = {1000, -1000, 1000, true, false, true};
        } else if ((body.parked >> in.rt) & 1) {
            ValueFacts known;
            known.constant = 1;
            known.constant_bits[0] = body.parked_bits[in.rt];
            b = fpu_bound(known, 0);
            span = span_of_bits(body.parked_bits[in.rt]);
        } else if ((st.parked_has >> in.rt) & 1) {
            b = st.parked[in.rt];
            inexact = (st.parked_inexact >> in.rt) & 1;
        }
        break;
    case Op::MOV_S:
    case Op::NEG_S:
    case Op::ABS_S: {
        const int f = in.fs();
        b = sign_moved(in, fpu_bound(facts, f));
        // A zero-exponent constant other than a zero moves as it is.
        inexact = ((st.inexact >> f) & 1) || ((constants >> f) & 1 && (bits[f] & 0x7F800000u) == 0 && (bits[f] << 1) != 0);
        break;
    }
    case Op::SQRT_S:
        b = root_bound(in, facts);
        break;
    case Op::RSQRT_S:
        b = reciprocal_root_bound(in, facts);
        break;
    case Op::MADD_S:
    case Op::MSUB_S:
        b = accumulated_bound(in, facts).result;
        break;
    case Op::DIV_S:
        b = quotient_bound(in, facts);
        if (!b.known) b = loose_quotient_bound(in, facts);
        break;
    case Op::MUL_S:
        b = bounded_result(in, facts);
        break;
    case Op::ADD_S:
    case Op::SUB_S:
        b = bounded_result(in, facts);
        // Never negative, and an operand never a zero: a zero sum is a cancellation's +0.
        if (b.known && span.known && span.lo >= 0 &&
            (nonzero_value(st, facts, in.fs()) || nonzero_value(st, facts, in.ft())))
            b.sign_clear = true;
        if (b.known && (sums.regs >> in.fd()) & 1) b = sums.bound[in.fd()];
        if ((sums.regs >> in.fd()) & 1) sum = true;
        break;
    default:
        break;
    }
    // A running sum's bound rests on the pass count alone.
    if (sum) span = {};
    for (int f = 0; f < 32; ++f)
        if ((w >> f) & 1) {
            out.bound[f] = narrowed(b, span);
            out.span[f] = span;
            out.has |= 1u << f;
            out.inexact = inexact ? out.inexact | 1u << f : out.inexact & ~(1u << f);
            out.fwords[f] = moved;
        }
    return out;
}

// The state before each instruction of the copy: from the tested registers and the constants at the head,
// over every way through it and round its back branch (at the head, joined with the way in).
// Along a way out of a BC1T/BC1F (or its likely form), the compare before it (C.LT.S or C.LE.S) holds or does
// not: each operand's values then lie on their side of the other's (c < x with a positive constant c: x is never
// a zero, its sign bit is clear and it is at least c's power of two; a clamp to [-1, 1] bounds the value). The
// compare lies on the way to the branch through instructions that only one way enters, and nothing from it to
// the way out writes the register narrowed.
void refine_on_edge(const Body& body, const std::map<uint32_t, uint32_t>& only_from, uint32_t a, uint32_t b,
                    uint32_t constants, const std::array<uint32_t, 32>& bits, uint32_t proven_bases, const ScanWidth& k,
                    State& st) {
    const Instruction& at = *body.code.at(a);
    uint32_t br = a;
    if (!at.has_delay_slot()) {
        if (!body.code.count(a - 4)) return;
        br = a - 4; // the slot of a branch that is not likely
        if (body.code.at(br)->likely) return;
    } else if (!at.likely) {
        return; // into the slot: the way out is past it
    }
    const Instruction& branch = *body.code.at(br);
    if (branch.op != Op::BC1T && branch.op != Op::BC1F && branch.op != Op::BC1TL && branch.op != Op::BC1FL) return;
    // (A branch to just past its slot goes there either way: nothing is known.)
    if (!branch.likely && branch.target == br + 8) return;
    const bool taken = branch.likely ? b == br + 4 : b == branch.target;
    if (!taken && b != br + 8) return;
    const bool holds = (branch.op == Op::BC1T || branch.op == Op::BC1TL) == taken;
    // The compare: the nearest condition writer on the one way into the branch.
    uint32_t x = br, written = a != br ? float_registers(at, op_facts(at.op).writes) : 0;
    const Instruction* cmp = nullptr;
    for (int n = 0; n < 8 && !cmp; ++n) {
        auto from = only_from.find(x);
        if (from == only_from.end()) return;
        x = from->second;
        const Instruction& c = *body.code.at(x);
        if (c.op == Op::C_LT_S || c.op == Op::C_LE_S) {
            cmp = &c;
            break;
        }
        if (c.op == Op::C_EQ_S || c.op == Op::C_F_S || c.op == Op::CTC1 || c.link) return;
        if (c.has_delay_slot() && c.flow != Flow::Branch && c.flow != Flow::Jump) return;
        written |= float_registers(c, op_facts(c.op).writes);
    }
    if (!cmp) return;
    const int fs = cmp->fs(), ft = cmp->ft();
    if (fs == ft) return;
    const ValueFacts facts = facts_of(st, constants, bits, proven_bases, k);
    ValueSpan s = span_at(st, facts, fs), t = span_at(st, facts, ft);
    if (!compare_narrows(*cmp, holds, s, t)) return;
    auto narrow = [&](int f, const ValueSpan& v) {
        if ((constants >> f) & 1 || (written >> f) & 1 || !((st.has >> f) & 1)) return;
        st.span[f] = v;
        st.bound[f] = narrowed(st.bound[f], v);
    };
    narrow(fs, s);
    narrow(ft, t);
}

// Of the registers, those whose values round the back branch may lie outside the way in's range of k: a word
// of zero exponent other than a zero, or a bound not within it.
uint32_t carried_outside(const State& st, uint32_t regs, const ScanWidth& k) {
    uint32_t out = 0;
    for (int f = 0; f < 32; ++f)
        if ((regs >> f) & 1 &&
            (!((st.has >> f) & 1) || (st.inexact >> f) & 1 || !bound_within(narrowed(st.bound[f], st.span[f]), k)))
            out |= 1u << f;
    return out;
}

// Round the back branch the registers come back as the way in found them: within the range of k, whether
// the pass kept them there or the copy's test at the head does.
void carry_back(State& st, uint32_t regs, const ScanWidth& k) {
    for (int f = 0; f < 32; ++f)
        if ((regs >> f) & 1) {
            st.bound[f] = proven_bound(k);
            st.span[f] = {};
            st.fwords[f] = {};
            st.has |= 1u << f;
            st.inexact &= ~(1u << f);
        }
}

// retest: FPU registers that every pass brings back to the head within the way in's range, or that the copy
// tests there on every way round (carried_ranges.h); unkept gets those that some way round may bring back
// outside it, which need that test.
std::map<uint32_t, State> bounds(const Body& body, const ScanWidth& k, uint32_t tested, uint32_t constants,
                                 const std::array<uint32_t, 32>& bits, uint32_t proven_bases, const Sums& sums = {},
                                 uint32_t retest = 0, uint32_t* unkept = nullptr) {
    // The one instruction before each that only one way enters.
    std::map<uint32_t, int> incoming;
    std::map<uint32_t, uint32_t> only_from;
    for (const auto& [a, to] : body.next)
        for (uint32_t b : to)
            if (++incoming[b] == 1) only_from[b] = a;
            else only_from.erase(b);
    State entry;
    entry.stored.apart = body.kept_apart;
    if (body.counter > 0) entry.words[body.counter] = {body.reach_lo, body.reach_hi, true};
    const ScanWidth carried_k = body.carried_k ? body.carried_k : k;
    for (int f = 0; f < 32; ++f) {
        // The rest hold whatever came before the loop: unknown.
        entry.has |= 1u << f;
        if ((tested >> f) & 1) entry.bound[f] = proven_bound((retest >> f) & 1 ? carried_k : k);
        if ((tested & body.nonzero) >> f & 1) entry.bound[f].nonzero = true;
    }
    const CopyPlaces places(body.unrolled);
    auto place = &CopyPlaces::place;
    std::map<uint64_t, State> at;
    std::map<uint64_t, int> visits;
    at[place(body.head, 0)] = entry;
    std::vector<uint64_t> work{place(body.head, 0)};
    while (!work.empty()) {
        const uint64_t p = work.back();
        work.pop_back();
        const uint32_t a = static_cast<uint32_t>(p), c = static_cast<uint32_t>(p >> 32);
        if (body.reloads.count(a)) {
            const State::StoredBound* r = at[p].stored.reload(*body.code.at(a));
            at[p].loose_reload = !r || !bound_within(r->bound, ScanWidth::both(126)) || r->inexact;
        }
        State stepped = step(*body.code.at(a), at[p], constants, bits, proven_bases, k, sums, body);
        if (auto t = body.summed.find(a); t != body.summed.end() && (proven_bases >> body.code.at(a)->rs) & 1) {
            const int f = body.code.at(a)->ft();
            stepped.bound[f] = t->second;
            stepped.span[f] = {};
            stepped.inexact &= ~(1u << f);
        }
        if (auto t = body.assumed.find(a); t != body.assumed.end())
            assume_lane_test(t->second, float_registers(*body.code.at(a), op_facts(body.code.at(a)->op).writes),
                             stepped.bound);
        auto it = body.next.find(a);
        if (it == body.next.end()) continue;
        for (uint32_t b : it->second) {
            uint64_t q = 0;
            if (!places.edge_to(a, c, b, q)) continue;
            State after = stepped;
            if (q == place(body.head, 0) || !stored_floats_hold(a, b, body.calls, places)) after.stored.clear();
            refine_on_edge(body, only_from, a, b, constants, bits, proven_bases, k, after);
            // Round the back branch the counter comes back within what the way in tested.
            if (q == place(body.head, 0) && body.counter > 0)
                after.words[body.counter] = {body.reach_lo, body.reach_hi, true};
            // Every way round meets the test: at the head, and on a branch back past it from the pass's own
            // code (not an inner loop's or a leaf's), where the copy tests them too (emit_tick).
            const bool round = q == place(body.head, 0) ||
                               (b < a && !places.in_inner(a) && !places.in_inner(b) && !body.in_call(a) && !body.in_call(b));
            if (round && retest) {
                const uint32_t out = carried_outside(after, retest, carried_k);
                if (unkept) *unkept |= out;
                carry_back(after, retest, carried_k);
            }
            const bool fresh = !at.count(q);
            if (fresh) {
                at[q] = after;
                work.push_back(q);
            } else if (merge_into(at[q], after, ++visits[q] > 8, visits[q] > 4)) {
                work.push_back(q);
            }
        }
    }
    // Each address holds what every copy of it may see.
    std::map<uint32_t, State> joined;
    for (const auto& [p, st] : at) {
        auto [it, fresh] = joined.emplace(static_cast<uint32_t>(p), st);
        if (!fresh) merge_into(it->second, st, false, false);
    }
    return joined;
}

// The operations that lose a test where the states hold: results in range, near sums, bounded quotients, roots
// and conversions.
int proven_operations(const Body& body, const std::map<uint32_t, State>& at, uint32_t constants,
                      const std::array<uint32_t, 32>& bits, uint32_t proven, const ScanWidth& k) {
    int ops = 0;
    for (const auto& [a, in] : body.code) {
        if (!at.count(a)) continue;
        const ValueFacts facts = facts_of(at.at(a), constants, bits, proven, k);
        if (quotient_bound(*in, facts).known || root_of_clear_sign(*in, facts) || conversion_in_range(*in, facts))
            ++ops;
        if (reciprocal_root_bound(*in, facts).known) ++ops;
        if (const AccumulatedBound acc = accumulated_bound(*in, facts); acc.result.known)
            ops += acc.product && in->op != Op::MULA_S ? 2 : 1;
        if (in->op != Op::MUL_S && in->op != Op::ADD_S && in->op != Op::SUB_S) continue;
        if (bounded_result(*in, facts).known) ops += near_sum(*in, facts) ? 2 : 1;
    }
    return ops;
}

// The operations left with a test where the states hold: a result not in range, a sum of operands that may lie
// far apart, a quotient or root not bounded.
std::set<uint32_t> tested_operations(const Body& body, const std::map<uint32_t, State>& at, uint32_t constants,
                                     const std::array<uint32_t, 32>& bits, uint32_t proven, const ScanWidth& k) {
    std::set<uint32_t> ops;
    for (const auto& [a, in] : body.code) {
        if (!at.count(a)) continue;
        const ValueFacts facts = facts_of(at.at(a), constants, bits, proven, k);
        bool tested = false;
        if (in->op == Op::DIV_S) tested = !quotient_bound(*in, facts).known;
        if (in->op == Op::SQRT_S) tested = !root_of_clear_sign(*in, facts);
        if (in->op == Op::MUL_S || in->op == Op::ADD_S || in->op == Op::SUB_S)
            tested = !bounded_result(*in, facts).known ||
                     (in->op != Op::MUL_S && !near_sum(*in, facts) && !same_sign_sum(*in, facts));
        if (tested) ops.insert(a);
    }
    return ops;
}

// Whether the result of the instruction at `from` reaches, through the FPU work of the pass (before the back
// branch), an operand of one of the operations; divisor: as a DIV.S's divisor.
bool result_reaches(const Body& body, uint32_t from, const std::set<uint32_t>& ops, bool& divisor) {
    std::map<uint32_t, uint32_t> into; // FPU registers that may hold something made from it, before each
    std::vector<uint32_t> work;
    auto flow = [&](uint32_t a, uint32_t regs) {
        if (!body.code.count(a) || a == body.head) return;
        auto [it, fresh] = into.emplace(a, regs);
        if (!fresh) {
            if ((it->second | regs) == it->second) return;
            it->second |= regs;
        }
        work.push_back(a);
    };
    const Instruction& made = *body.code.at(from);
    const uint32_t start = float_registers(made, op_facts(made.op).writes);
    if (auto it = body.next.find(from); it != body.next.end())
        for (uint32_t b : it->second) flow(b, start);
    bool reached = false;
    divisor = false;
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        const Instruction& in = *body.code.at(a);
        const uint32_t regs = into[a];
        const uint32_t reads = float_registers(in, op_facts(in.op).reads);
        const uint32_t writes = float_registers(in, op_facts(in.op).writes);
        const bool tainted = (reads & regs) != 0;
        if (tainted && ops.count(a)) {
            reached = true;
            if (in.op == Op::DIV_S && ((regs >> in.ft()) & 1)) divisor = true;
        }
        const uint32_t out = tainted ? regs | writes : regs & ~writes;
        if (a == from) continue;
        if (auto it = body.next.find(a); it != body.next.end())
            for (uint32_t b : it->second) flow(b, out);
    }
    return reached;
}

// FPU registers whose value at the head some read in the pass sees (no write before it on some way from the
// head): the ones the way in tests.
uint32_t read_from_before(const Body& body, uint32_t constants) {
    // Written on every way from the head to the instruction: a fixed point over the ways forward (the
    // detours may lie before the head), each set only shrinking from all.
    std::map<uint32_t, uint32_t> written;
    written[body.head] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [a, in] : body.code) {
            auto here = written.find(a);
            if (here == written.end()) continue;
            const uint32_t after = here->second | float_registers(*in, op_facts(in->op).writes);
            auto it = body.next.find(a);
            if (it == body.next.end()) continue;
            for (uint32_t b : it->second) {
                if (b == body.head) continue; // round the back branch
                auto [slot, fresh] = written.emplace(b, after);
                if (!fresh && (slot->second & after) != slot->second) slot->second &= after;
                else if (!fresh) continue;
                changed = true;
            }
        }
    }
    uint32_t exposed = 0;
    for (const auto& [a, in] : body.code) {
        auto here = written.find(a);
        if (here == written.end()) continue;
        // A word that CVT.S.W or MFC1 reads need not be a float.
        if (in->op != Op::CVT_S_W && in->op != Op::MFC1)
            exposed |= float_registers(*in, op_facts(in->op).reads) & ~here->second;
    }
    return exposed & ~constants;
}

// Whether every store off a base that steps up by step lies below every load off it a pass later: the
// stores' highest byte (as from the pass's value of the base: past its step, plus the step) below the loads'
// lowest plus the step. A pass's last access may then reach the next pass's first words (gcc loads them in the
// back branch's slot) and still no pass loads what an earlier one stored.
bool stores_behind_loads(const Body& body, int base, int32_t step) {
    int64_t load_lo = INT64_MAX, store_hi = INT64_MIN;
    std::vector<std::pair<uint32_t, bool>> work{{body.head, false}};
    std::set<std::pair<uint32_t, bool>> seen{{body.head, false}};
    while (!work.empty()) {
        auto [a, stepped] = work.back();
        work.pop_back();
        const Instruction& in = *body.code.at(a);
        MemoryAccess x;
        if (plain_access(in, x) && x.base == base) {
            const int64_t from = int64_t(x.offset) + (stepped ? step : 0);
            if (x.store) store_hi = std::max(store_hi, from + x.size);
            else load_lo = std::min(load_lo, from);
        }
        bool member = false;
        if ((run_member_writes(in, member) >> base) & 1) {
            if (stepped || in.op != Op::ADDIU || in.rs != base || in.simm() != step) return false;
            stepped = true;
        }
        auto it = body.next.find(a);
        if (it == body.next.end()) continue;
        for (uint32_t b : it->second)
            if (b != body.head && seen.insert({b, stepped}).second) work.push_back({b, stepped});
    }
    // Without a load off the base the rule has nothing to stand on: only a pass without stores passes.
    if (load_lo == INT64_MAX) return store_hi == INT64_MIN;
    return store_hi <= load_lo + step;
}

// Whether what a store off a base that steps writes is loaded by no later LWC1 of the loop: each pass's accesses
// off the base lie apart from every other pass's (the step is at least their reach), and no LWC1 after it in the
// pass reads those bytes (the base's step on the way counted). Then the scan on the way in covers every word an
// LWC1 off the base reads, however the stores change the words behind the passes.
bool store_passes_on(const Body& body, const LoopPlan& plan, uint32_t at, const MemoryAccess& m) {
    int32_t step = 0;
    bool apart = true;
    for (const LoopSpan& sp : plan.spans)
        if (sp.base == m.base) {
            if (sp.by != sp.base || sp.step == 0) return false;
            apart = apart && (sp.step > 0 ? sp.step : -int64_t(sp.step)) >= sp.hi - sp.lo;
            step = sp.step;
        }
    if (!step || (!apart && !(step > 0 && stores_behind_loads(body, m.base, step)))) return false;
    std::vector<std::pair<uint32_t, bool>> work;
    std::set<std::pair<uint32_t, bool>> seen;
    auto go_on = [&](uint32_t a, bool stepped) {
        auto it = body.next.find(a);
        if (it == body.next.end()) return;
        for (uint32_t b : it->second)
            if (b != body.head && seen.insert({b, stepped}).second) work.push_back({b, stepped});
    };
    go_on(at, false);
    while (!work.empty()) {
        auto [a, stepped] = work.back();
        work.pop_back();
        const Instruction& in = *body.code.at(a);
        MemoryAccess load;
        // (A reload of a word the pass stored takes the store's register, not the scanned word.)
        if (in.op == Op::LWC1 && !body.reloads.count(a) && plain_access(in, load) && load.base == m.base) {
            const int64_t from = int64_t(load.offset) + (stepped ? step : 0);
            if (from < int64_t(m.offset) + m.size && int64_t(m.offset) < from + load.size) return false;
        }
        bool member = false;
        if ((run_member_writes(in, member) >> m.base) & 1) {
            if (stepped || in.op != Op::ADDIU || in.rs != m.base || in.simm() != step) return false;
            stepped = true;
        }
        go_on(a, stepped);
    }
    return true;
}

// The other operand of a sum that writes s from s (-1: the instruction is no such sum).
int summand(const Instruction& in, int s) {
    if ((in.op != Op::ADD_S && in.op != Op::SUB_S) || in.fd() != s || in.fs() == in.ft()) return -1;
    return in.fs() == s ? in.ft() : in.ft() == s ? in.fs() : -1;
}

// The running sums among the tested registers, from the states that hold no bound for them (at), and the
// states with their bounds. None where a summand's bound turns out to rest on a sum.
Sums running_sums(const Body& body, const std::map<uint32_t, State>& at, const ScanWidth& k, uint32_t tested,
                  uint32_t constants, const std::array<uint32_t, 32>& bits, uint32_t proven,
                  std::map<uint32_t, State>& with, uint32_t retest = 0, uint32_t* unkept = nullptr) {
    std::array<int, 32> writers{};
    uint32_t others = 0;
    for (const auto& [a, in] : body.code) {
        const uint32_t w = float_registers(*in, op_facts(in->op).writes);
        for (int f = 0; f < 32; ++f)
            if ((w >> f) & 1) {
                if (summand(*in, f) >= 0) ++writers[f];
                else others |= 1u << f;
            }
    }
    // The widest summand of each, hi, and the finest grid (the way in's bound among them).
    auto widest = [&](const std::map<uint32_t, State>& states, int s, int& hi, int& grid) {
        const FpuBound entry = proven_bound(k);
        hi = entry.hi;
        grid = entry.grid;
        for (const auto& [a, in] : body.code) {
            const int x = summand(*in, s);
            if (x < 0 || !states.count(a)) continue;
            const FpuBound b = fpu_bound(facts_of(states.at(a), constants, bits, proven, k), x);
            if (!b.known) return false;
            if (zero_only(b)) continue;
            hi = std::max<int>(hi, b.hi);
            grid = std::min<int>(grid, b.grid);
        }
        return true;
    };
    Sums sums;
    std::array<int, 32> hi_of{}, grid_of{};
    for (int f = 0; f < 32; ++f) {
        if (!((tested >> f) & 1) || ((others >> f) & 1) || !writers[f] || writers[f] > 4) continue;
        int hi = 0, grid = 0;
        if (!widest(at, f, hi, grid)) continue;
        const int top = hi + kPassBits + 1 + (writers[f] > 2 ? 2 : writers[f] - 1);
        // Its sums' results, one exponent above the bound, must neither clamp nor flush.
        if (grid < -126 || top + 1 > 128) continue;
        sums.regs |= 1u << f;
        sums.bound[f] = FpuBound{static_cast<int16_t>(grid), static_cast<int16_t>(top), static_cast<int16_t>(grid), true};
        hi_of[f] = hi;
        grid_of[f] = grid;
    }
    if (!sums.regs) return {};
    uint32_t out = 0;
    with = bounds(body, k, tested, constants, bits, proven, sums, retest, &out);
    for (int f = 0; f < 32; ++f) {
        if (!((sums.regs >> f) & 1)) continue;
        int hi = 0, grid = 0;
        if (!widest(with, f, hi, grid) || hi > hi_of[f] || grid < grid_of[f]) return {};
    }
    if (unkept) *unkept = out;
    return sums;
}

// The bound of a table's sums (memory_sums.h) from their summands' bounds where the sums' loads are unknown:
// over at most 2^24 passes of S such stores a word found below 2^k grows by at most 2^24 S summands. Unknown
// where a summand's bound is, or where the sums' results could clamp or flush.
FpuBound table_sums_bound(const std::map<uint32_t, State>& at, const MemorySums& m, const ScanWidth& k, uint32_t constants,
                          const std::array<uint32_t, 32>& bits, uint32_t proven) {
    const FpuBound entry = proven_bound(k);
    int hi = entry.hi, grid = entry.grid;
    for (const auto& [a, x] : m.summands) {
        if (!at.count(a)) return {};
        const FpuBound b = fpu_bound(facts_of(at.at(a), constants, bits, proven, k), x);
        if (!b.known) return {};
        if (zero_only(b)) continue;
        hi = std::max<int>(hi, b.hi);
        grid = std::min<int>(grid, b.grid);
    }
    const int top = hi + kPassBits + 1 + static_cast<int>(std::bit_width(m.stores.size() - 1));
    if (grid < -126 || top + 1 > 128) return {};
    return {static_cast<int16_t>(grid), static_cast<int16_t>(top), static_cast<int16_t>(grid), true};
}

bool holds_proven_word(const State& st, int f, const ScanWidth& k) {
    return (st.has >> f) & 1 && !((st.inexact >> f) & 1) && bound_within(st.bound[f], k);
}

// A span scanned only up to where its largest index reaches rests on the words of its index's span: no store
// of the loop may reach those (each store's span is found apart from it on the way in). The bases that cannot
// keep that (a store into the index's own span) are returned, to be left unproven.
uint32_t keep_indices_apart(const LoopPlan& plan, const std::vector<std::pair<uint32_t, int>>& stores,
                            uint32_t proven, std::vector<std::pair<size_t, size_t>>& apart) {
    uint32_t dropped = 0;
    for (const LoopSpan& sp : plan.spans) {
        if (!bounded_by_index(sp) || !((proven >> sp.base) & 1) || !sp.load) continue;
        const size_t idx = static_cast<size_t>(sp.index_span);
        for (const auto& [at, base] : stores) {
            const auto own = plan.span_of.find(at);
            for (size_t i = 0; i < plan.spans.size(); ++i) {
                if (plan.spans[i].base != base || (own != plan.span_of.end() && own->second != i)) continue;
                if (i == idx) dropped |= 1u << sp.base;
                else apart.emplace_back(std::min(i, idx), std::max(i, idx));
            }
        }
    }
    return dropped;
}

// The most bytes of a table that the way in reads for its words' bit 1 (a few planes, a matrix, weights).
constexpr int32_t kMeasuredTableBytes = 256;

// The small tables that each pass reads whole (a span of no step, proven, loaded and never stored to) off
// which an LWC1 gives the ft of a bounded product the proof leaves short-tested (that LWC1 the nearest write of
// ft before it in the straight code): the proof's measured spans, and every LWC1 of them (measured_loads).
void measured_tables(const Body& body, const LoopPlan& plan, const std::vector<std::pair<uint32_t, int>>& stores,
                     const std::map<uint32_t, State>& at, uint32_t constants,
                     const std::array<uint32_t, 32>& constant_bits, LoopProof& p) {
    std::vector<bool> table(plan.spans.size());
    for (size_t i = 0; i < plan.spans.size(); ++i) {
        const LoopSpan& sp = plan.spans[i];
        table[i] = sp.load && !sp.store && sp.step == 0 && !sp.tally && !bounded_by_index(sp) &&
                   sp.hi - sp.lo <= kMeasuredTableBytes && (p.proven_bases >> sp.base) & 1;
    }
    // A store of no span of its own may reach any span of its base; every other lies apart from the proven
    // words (the way in tests that).
    for (const auto& [a, base] : stores)
        for (size_t i = 0; i < plan.spans.size(); ++i)
            if (plan.spans[i].base == base && !plan.span_of.count(a)) table[i] = false;
    auto table_load = [&](uint32_t a) {
        const auto it = plan.span_of.find(a);
        return body.code.at(a)->op == Op::LWC1 && it != plan.span_of.end() && table[it->second];
    };
    std::vector<bool> used(plan.spans.size());
    for (const auto& [a, in] : body.code) {
        if (in->op != Op::MUL_S || !at.count(a)) continue;
        const ValueFacts facts = facts_of(at.at(a), constants, constant_bits, p.proven_bases, p.k);
        if (!bounded_result(*in, facts).known || never_short(*in, facts)) continue;
        for (uint32_t b = a; b > body.head && body.code.count(b - 4);) {
            b -= 4;
            const Instruction& w = *body.code.at(b);
            if (w.has_delay_slot()) break;
            if (!((float_registers(w, op_facts(w.op).writes) >> in->ft()) & 1)) continue;
            if (table_load(b)) used[plan.span_of.at(b)] = true;
            break;
        }
    }
    for (size_t i = 0; i < plan.spans.size(); ++i)
        if (used[i]) p.measured_spans.push_back(i);
    for (const auto& [a, in] : body.code)
        if (table_load(a) && used[plan.span_of.at(a)]) p.measured_loads.push_back(a);
}

// The spans whose words the way in may measure for the sums: proven, loaded, stepped over the passes or small
// tables, and reached by no store of the pass (one of no span of its own off the same base may reach any; the way
// in tests every other apart from the proven words).
void measured_near(const Body& body, const LoopPlan& plan, const std::vector<std::pair<uint32_t, int>>& stores,
                   const std::map<uint32_t, State>& at, uint32_t constants,
                   const std::array<uint32_t, 32>& constant_bits, LoopProof& p) {
    std::vector<bool> measured(plan.spans.size());
    for (size_t i = 0; i < plan.spans.size(); ++i) {
        const LoopSpan& sp = plan.spans[i];
        measured[i] = sp.load && !sp.store && !sp.tally && !bounded_by_index(sp) &&
                      (sp.step != 0 || sp.hi - sp.lo <= kMeasuredTableBytes) && (p.proven_bases >> sp.base) & 1;
    }
    for (const auto& [a, base] : stores)
        for (size_t i = 0; i < plan.spans.size(); ++i)
            if (plan.spans[i].base == base && !plan.span_of.count(a)) measured[i] = false;
    auto words_of = [&](uint32_t a) {
        const auto it = plan.span_of.find(a);
        return it != plan.span_of.end() && measured[it->second] ? static_cast<int>(it->second) : -1;
    };
    // The sums the copy leaves with their distance test.
    auto wanted = [&](uint32_t a) {
        if (!at.count(a)) return false;
        const Instruction& in = *body.code.at(a);
        const ValueFacts facts = facts_of(at.at(a), constants, constant_bits, p.proven_bases, p.k);
        return bounded_result(in, facts).known && !near_sum(in, facts) && !same_sign_sum(in, facts);
    };
    p.near = measured_sums(body.code, body.next, body.head, words_of, wanted);
}

// What the proof's states rest on, as a key: the body's words and ways, and the proof's own terms.
std::string proof_key(const Body& body, const ScanWidth& k, uint32_t tested, uint32_t constants,
                      const std::array<uint32_t, 32>& bits, uint32_t proven, const Sums& sums, uint32_t retest) {
    std::string key = textf("%x %d/%d %u %u %u %u %u %d/%d %d %lld %lld|", body.head, k.low, k.high, tested, constants,
                            proven, sums.regs, retest, body.carried_k.low, body.carried_k.high, body.counter, static_cast<long long>(body.reach_lo), static_cast<long long>(body.reach_hi));
    for (const uint32_t b : bits)
        key += textf("%x,", b);
    for (const FpuBound& b : sums.bound)
        key += textf("%d/%d/%d/%d%d%d,", b.lo, b.hi, b.grid, b.known, b.nonzero, b.sign_clear);
    for (const auto& [a, in] : body.code)
        key += textf("%x:%x,", a, in->word);
    for (const auto& [a, to] : body.next) {
        key += textf("%x>", a);
        for (const uint32_t b : to)
            key += textf("%x,", b);
    }
    for (const UnrolledLoop& u : body.unrolled)
        key += textf("u%x,%x,%x,%u", u.head, u.back, u.end, u.passes);
    for (const auto& [a, v] : body.exact)
        key += textf("e%x=%x", a, v);
    return key;
}

// The lane tests that pay for the proof taken (lane_facts.h), and the states where they hold. Kept by the
// proof's key: a function's loops are planned again each time the function is emitted.
void plan_lane_tests(Body& body, uint32_t tested, uint32_t constants, const std::array<uint32_t, 32>& bits,
                     const Sums& sums, uint32_t retest, LoopProof& best) {
    body.exact = best.exact_loads;
    const std::string key = proof_key(body, best.k, tested, constants, bits, best.proven_bases, sums, retest);
    thread_local std::map<std::string, std::pair<LaneTests, std::map<uint32_t, Bounds>>> planned;
    if (auto it = planned.find(key); it != planned.end()) {
        best.lane_tests = it->second.first;
        best.lane_at = it->second.second;
        return;
    }
    auto states = [&](const LaneTests& tests) {
        body.assumed = tests;
        return bounds(body, best.k, tested, constants, bits, best.proven_bases, sums, retest);
    };
    const std::map<uint32_t, State> plain = states({});
    // A test pays only where it takes the tests of two operations or more.
    const std::set<uint32_t> open = tested_operations(body, plain, constants, bits, best.proven_bases, best.k);
    std::vector<LaneResult> results;
    for (const auto& [a, st] : plain) {
        const Instruction& in = *body.code.at(a);
        const uint32_t w = float_registers(in, op_facts(in.op).writes);
        bool divisor = false;
        if (open.size() < 2 || std::popcount(w) != 1 || !lane_testable(in.op) || !result_reaches(body, a, open, divisor))
            continue;
        const State out = step(in, st, constants, bits, best.proven_bases, best.k, sums, body);
        const int f = std::countr_zero(w);
        results.push_back({a, lane_bound(out, f), divisor});
    }
    const int base = proven_operations(body, plain, constants, bits, best.proven_bases, best.k);
    best.lane_tests = choose_lane_tests(results, base, [&](const LaneTests& tests) {
        return proven_operations(body, states(tests), constants, bits, best.proven_bases, best.k);
    });
    if (!best.lane_tests.empty())
        for (const auto& [a, st] : states(best.lane_tests)) {
            Bounds& b = best.lane_at[a];
            for (int f = 0; f < 32; ++f)
                if ((st.has >> f) & 1) b[f] = lane_bound(st, f);
        }
    body.assumed.clear();
    planned[key] = {best.lane_tests, best.lane_at};
}

// Two spans whose reaches share bytes on every way in: the same checked value and step, overlapping bytes.
bool spans_always_meet(const LoopSpan& a, const LoopSpan& b) {
    return a.by == b.by && a.plus == b.plus && a.step == b.step && !a.tally && !b.tally && !bounded_by_index(a) &&
           !bounded_by_index(b) && a.lo < b.hi && b.lo < a.hi;
}

// Whether every instruction of the copy that reads FPU register f as a float only compares it, moves it or
// stores its bits: its value at the head then reaches no arithmetic directly.
bool only_compared_or_moved(const Body& body, int f) {
    for (const auto& [a, in] : body.code) {
        if (!((float_registers(*in, op_facts(in->op).reads) >> f) & 1)) continue;
        switch (in->op) {
        case Op::C_F_S:
        case Op::C_EQ_S:
        case Op::C_LT_S:
        case Op::C_LE_S:
        case Op::MOV_S:
        case Op::SWC1:
        case Op::MFC1:
            continue;
        default:
            return false;
        }
    }
    return true;
}

// The pairs of stores (a store, another whose words it may keep) whose spans the way in can test apart: they
// rest on other checked registers.
std::set<std::pair<uint32_t, uint32_t>> stores_of_other_roots(const LoopPlan& plan) {
    auto apart_tested = [&](const LoopSpan& sp) {
        return sp.by > 0 && !sp.tally && sp.index_span < 0 && !((plan.partial >> sp.base) & 1);
    };
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& [x, i] : plan.span_of)
        for (const auto& [y, j] : plan.span_of) {
            const LoopSpan &a = plan.spans[i], &b = plan.spans[j];
            if (x != y && a.store && b.store && apart_tested(a) && apart_tested(b) && (a.by != b.by || a.plus != b.plus))
                pairs.insert({x, y});
        }
    return pairs;
}

// Whether the store misses every word of span j that an LWC1 takes from the scan (spans_always_meet).
bool store_misses_span(const Body& body, const LoopPlan& plan, uint32_t store, size_t j) {
    const LoopSpan& sp = plan.spans[j];
    if (sp.plus || sp.by <= 0) return false;
    std::set<uint32_t> loads;
    for (const auto& [a, k] : plan.span_of)
        if (k == j) loads.insert(a);
    return store_misses_loads({body.code, body.next, body.head, body.unrolled, body.reloads}, store, loads, sp.by, sp.step);
}

// Whether proof p holds at least what q does, at no more cost on the way in.
bool holds_as_much(const LoopProof& p, const LoopProof& q) {
    return p.proven_ops >= q.proven_ops && p.proven_loads >= q.proven_loads && p.proven_bases == q.proven_bases &&
           p.scanned == q.scanned && p.apart.size() <= q.apart.size() && p.measured_spans == q.measured_spans &&
           p.near.sums == q.near.sums && (p.flags_clear || !q.flags_clear) &&
           std::popcount(p.retested) <= std::popcount(q.retested) && p.reach == q.reach;
}

// Whether the copy divides or takes a reciprocal root: what a divisor's least magnitude bounds.
bool divides(const Body& body) {
    return std::any_of(body.code.begin(), body.code.end(), [](const auto& a) {
        return a.second->op == Op::DIV_S || a.second->op == Op::RSQRT_S;
    });
}

// The FPU registers the proof holds nonzero at the address.
uint32_t nonzero_at(const LoopProof& p, uint32_t a) {
    const auto it = p.at.find(a);
    uint32_t r = 0;
    if (it != p.at.end())
        for (int f = 0; f < 32; ++f)
            if (it->second[f].known && it->second[f].nonzero) r |= 1u << f;
    return r;
}

} // namespace

LoopProof plan_proof(const ProgramAnalysis& analysis, const LoopPlan& plan, uint32_t tail_end, uint32_t constants,
                     const std::array<uint32_t, 32>& constant_bits, bool quiet,
                     const std::vector<size_t>& lasting, bool carry, bool lanes, const ProofWidths& widths) {
    Body body;
    body.head = plan.head;
    body.unrolled = plan.unrolled;
    if (plan.reach_known) {
        body.counter = plan.counter;
        body.reach_lo = plan.reach_lo;
        body.reach_hi = plan.reach_hi;
    }
    if (!body.add(analysis, plan.head, plan.end) || (tail_end && !body.add(analysis, plan.end, tail_end))) return {};
    for (const LoopPlan::Detour& d : plan.detours)
        if (!body.add(analysis, d.start, d.end)) return {};
    for (const auto& [from, until] : leaf_ranges(plan.calls))
        if (!body.add(analysis, from, until)) return {};
    body.calls = plan.calls;
    body.link();
    // (Written by no part of the copy: the tail past the body too.)
    body.parked = plan.parked;
    body.parked_bits = plan.parked_bits;
    for (const auto& [a, in] : body.code)
        body.parked &= ~general_registers(*in, op_facts(in->op).writes);
    for (const auto& [a, i] : plan.span_of)
        body.direct.insert(a);
    ReloadedFloats stored_reloads = reloaded_floats(body.code, body.next, body.head, body.direct, body.calls, body.unrolled);
    // Stores off other roots keep the words a later load takes back only where the way in then tests their
    // spans apart: only where more loads take the stored words so.
    const std::set<std::pair<uint32_t, uint32_t>> other_roots = stores_of_other_roots(plan);
    std::vector<std::pair<size_t, size_t>> kept_apart;
    if (!other_roots.empty()) {
        ReloadedFloats with = reloaded_floats(body.code, body.next, body.head, body.direct, body.calls, body.unrolled,
                                              &other_roots);
        if (with.reloads.size() > stored_reloads.reloads.size()) {
            stored_reloads = std::move(with);
            for (const auto& [x, y] : stored_reloads.kept) {
                const size_t i = plan.span_of.at(x), j = plan.span_of.at(y);
                kept_apart.emplace_back(std::min(i, j), std::max(i, j));
            }
            body.kept_apart = &stored_reloads.kept;
        }
    }
    body.reloads = stored_reloads.reloads;
    uint32_t loaded = 0; // bases of LWC1
    struct Store {
        uint32_t at;
        int base;
        int value;  // the FPU register of an SWC1, else -1
        bool later; // what it writes only passes after the loop's loads from the base (store_passes_on)
    };
    std::vector<Store> stores;
    auto stores_of = [](const std::vector<Store>& all) {
        std::vector<std::pair<uint32_t, int>> r;
        for (const Store& st : all)
            r.emplace_back(st.at, st.base);
        return r;
    };
    for (const auto& [a, in] : body.code) {
        const OpFacts& f = op_facts(in->op);
        // What reaches FCR31 other than through the FPU forms keeps the flags as they are.
        if (in->op == Op::CFC1 || in->op == Op::CTC1) quiet = false;
        MemoryAccess m;
        if (!plain_access(*in, m)) {
            if (f.access != Access::None) return {};
            continue;
        }
        if (m.store) {
            bool spanned = false;
            for (const LoopSpan& sp : plan.spans)
                spanned = spanned || sp.base == m.base;
            // A partly checked base's store in no span may reach anything.
            if (!spanned || ((plan.partial >> m.base) & 1 && !plan.span_of.count(a))) return {};
            stores.push_back({a, m.base, in->op == Op::SWC1 ? in->ft() : -1, false});
        } else if (in->op == Op::LWC1 && !body.reloads.count(a)) {
            loaded |= 1u << m.base; // (a base only reloaded from needs no scan)
        }
    }
    // The bases whose every span is scanned on the way in (an indexed one only where its reach is small).
    uint32_t spanned = 0;
    for (const LoopSpan& sp : plan.spans)
        spanned |= 1u << sp.base;
    uint32_t bases = loaded & spanned & ~plan.partial;
    for (size_t i = 0; i < plan.spans.size(); ++i) {
        const LoopSpan& sp = plan.spans[i];
        if (sp.load && sp.step == 0 && sp.by != sp.base && sp.hi - sp.lo > kMostIndexedBytes && !bounded_by_index(sp) &&
            std::find(lasting.begin(), lasting.end(), i) == lasting.end())
            bases &= ~(1u << sp.base);
    }
    const uint32_t exposed = read_from_before(body, constants);
    for (Store& st : stores) {
        MemoryAccess m;
        plain_access(*body.code.at(st.at), m);
        // Only where passes stay in the body: a scan of every pass's words pays only where they run.
        st.later = plan.stays && store_passes_on(body, plan, st.at, m);
    }

    // A table the stores sum into (memory_sums.h): its spans' words stay proven where the sums stay bounded.
    MemorySums table_sums = memory_sums(body.code, body.next, body.head);
    std::vector<bool> sum_span(plan.spans.size());
    for (size_t i = 0; i < plan.spans.size() && !table_sums.empty(); ++i) {
        const LoopSpan& sp = plan.spans[i];
        if (sp.by != table_sums.table || sp.base == sp.by) continue;
        sum_span[i] = true;
        // A kept scan would stand for words that the sums have changed since.
        if (std::find(lasting.begin(), lasting.end(), i) != lasting.end()) table_sums = {};
    }

    // FPU registers carried from pass to pass: the way in tests them, the pass writes them (running sums, which
    // only sums with themselves write, have bounds of their own).
    uint32_t carried_regs = 0;
    if (carry) {
        uint32_t written = 0, others = 0;
        for (const auto& [a, in] : body.code) {
            const uint32_t w = float_registers(*in, op_facts(in->op).writes);
            written |= w;
            for (int f = 0; f < 32; ++f)
                if ((w >> f) & 1 && summand(*in, f) < 0) others |= 1u << f;
        }
        carried_regs = written & others;
    }
    // Reloaded constants' words are tested on the way in only where the proof then proves more: first without.
    // But for those of a fixed word, whose test takes the place of their span's scan (which fails where the
    // constant lies outside the width, as a leaf's threshold often does). (Measured: taking those off a base in
    // a register so too made game_ai 4% slower.)
    const std::map<uint32_t, uint32_t> found = reloaded_constants(analysis, body.code, plan);
    const std::map<uint32_t, uint32_t> none = fixed_word_constants(plan, found);
    // Only off proven bases: their spans' scans find the words inside RAM.
    auto exact_of = [&](const std::map<uint32_t, uint32_t>& reloaded, uint32_t proven) {
        std::map<uint32_t, uint32_t> exact;
        for (const auto& [a, v] : reloaded)
            if ((proven >> body.code.at(a)->rs) & 1) exact[a] = v;
        return exact;
    };
    constexpr size_t kTries = std::size(kWidths);
    // Whatever a round picks, it takes whole: the proof with the sums it took and the registers it tests.
    struct Attempt {
        LoopProof proof;
        Sums sums;
        uint32_t retest = 0;
        std::map<uint32_t, FpuBound> summed; // the table sums' loads it took (Body::summed)
    };
    Attempt chosen;
    const LoopProof& best = chosen.proof;
    const std::map<uint32_t, uint32_t>* best_reloaded = &none;
    // The proof at width k, taking the reloaded constants and testing the registers tested; none where it
    // proves nothing.
    auto attempt = [&](const ScanWidth k, const std::map<uint32_t, uint32_t>& reloaded, uint32_t tested) -> std::optional<Attempt> {
        Attempt out;
        LoopProof& p = out.proof;
        const uint32_t carried = tested & carried_regs;
        // The proof as the joins round the back branch find it, and where some registers are carried from
        // pass to pass, once more with them brought back within the way in's range (by the pass or by a test
        // at the head): the one that proves more operations.
        uint32_t proven = bases, retested = 0, retest_taken = 0;
        std::map<uint32_t, State> at;
        Sums sums;
        std::vector<std::pair<size_t, size_t>> apart;
        bool passed_on = false; // a store of a proven word may reach the scanned words
        std::set<uint32_t> unproven;
        int ops = -1;
        ScanWidth carried_k;
        std::map<uint32_t, FpuBound> summed;
        // The carried registers at the widest width that proves the most: a value the pass makes drifts over
        // its range from pass to pass, and the first pass to leave it leaves the copy.
        std::vector<std::pair<uint32_t, ScanWidth>> tries{{0u, ScanWidth{}}};
        if (carried) {
            for (const int w : kWidths)
                if (k.within(ScanWidth::both(w))) tries.emplace_back(carried, ScanWidth::both(w));
            if (k.low != k.high) tries.emplace_back(carried, k);
        }
        for (const auto& [retest, width] : tries) {
            body.carried_k = width;
            uint32_t unkept = 0;
            uint32_t proven_here = bases;
            std::map<uint32_t, State> at_here;
            Sums sums_here;
            std::vector<std::pair<size_t, size_t>> apart_here;
            bool passed_on_here = false; // a store of a proven word may reach the scanned words
            std::set<uint32_t> unproven_here;
            for (;;) {
                auto analyse = [&]() {
                    unkept = 0;
                    body.exact = exact_of(reloaded, proven_here);
                    at_here = bounds(body, k, tested, constants, constant_bits, proven_here, {}, retest, &unkept);
                    std::map<uint32_t, State> with;
                    uint32_t with_unkept = 0;
                    sums_here = running_sums(body, at_here, k, tested, constants, constant_bits, proven_here, with, retest, &with_unkept);
                    if (sums_here.regs) {
                        at_here = std::move(with);
                        unkept = with_unkept;
                    }
                };
                // The table's sums: their summands bounded without them first, then their loads taking the
                // sums' bound, which the summands must keep.
                body.summed.clear();
                for (uint32_t a : table_sums.loads) body.summed[a] = FpuBound{};
                analyse();
                bool summing = false;
                if (!table_sums.empty()) {
                    const FpuBound b = table_sums_bound(at_here, table_sums, k, constants, constant_bits, proven_here);
                    for (uint32_t a : table_sums.loads) body.summed[a] = b;
                    if (b.known) {
                        analyse();
                        const FpuBound again = table_sums_bound(at_here, table_sums, k, constants, constant_bits, proven_here);
                        summing = again.known && again.hi <= b.hi && again.grid >= b.grid;
                    }
                    if (!summing) {
                        body.summed.clear();
                        analyse();
                    }
                }
                apart_here = kept_apart;
                uint32_t dropped = 0;
                passed_on_here = false;
                for (const Store& st : stores) {
                    const bool sum = summing && table_sums.stores.count(st.at);
                    if (!sum && st.value >= 0 && at_here.count(st.at) && holds_proven_word(at_here.at(st.at), st.value, k)) {
                        passed_on_here = true;
                        continue;
                    }
                    // A sum changes the table's words within their bound: what the way in scanned no longer holds.
                    if (sum) passed_on_here = true;
                    // Any other store must reach none of the scanned words. One whose span is known (a base built
                    // from other registers than the loads' off the same base register) is kept apart from those.
                    const auto own = plan.span_of.find(st.at);
                    for (size_t i = 0; i < plan.spans.size(); ++i) {
                        if (plan.spans[i].base != st.base || (own != plan.span_of.end() && own->second != i)) continue;
                        for (size_t j = 0; j < plan.spans.size(); ++j) {
                            if (!((proven_here >> plan.spans[j].base) & 1) || !plan.spans[j].load) continue;
                            if (sum && sum_span[i] && sum_span[j]) continue; // the sums' own table
                            if (plan.spans[j].base == st.base && (own == plan.span_of.end() || i == j)) {
                                if (!st.later) dropped |= 1u << st.base;
                                continue;
                            }
                            // Spans of the same words through the same checked value are never apart: the
                            // store must miss each scanned word.
                            if (spans_always_meet(plan.spans[i], plan.spans[j])) {
                                if (!store_misses_span(body, plan, st.at, j)) dropped |= 1u << plan.spans[j].base;
                                continue;
                            }
                            apart_here.emplace_back(std::min(i, j), std::max(i, j));
                        }
                    }
                }
                dropped |= keep_indices_apart(plan, stores_of(stores), proven_here, apart_here);
                // A reload off a proven base gives the word its store left: where that is no proven word's
                // (unknown, or a zero exponent other than a zero) the load takes the word as any load does.
                unproven_here.clear();
                for (const uint32_t a : body.reloads)
                    if ((proven_here >> body.code.at(a)->rs) & 1 && at_here.count(a) && at_here.at(a).loose_reload)
                        unproven_here.insert(a);
                // No store of the loop reaches a constant's word, whatever it stores.
                for (const auto& [a, v] : body.exact)
                    for (const Store& st : stores) {
                        const auto own = plan.span_of.find(st.at);
                        const size_t j = plan.span_of.at(a);
                        for (size_t i = 0; i < plan.spans.size(); ++i)
                            if (plan.spans[i].base == st.base && (own == plan.span_of.end() || own->second == i))
                                apart_here.emplace_back(std::min(i, j), std::max(i, j));
                    }
                if (!(dropped & proven_here)) break;
                proven_here &= ~dropped;
            }
            const int ops_here = proven_operations(body, at_here, constants, constant_bits, proven_here, k);
            // A test at the head costs each pass about what an operation's test does.
            if (ops >= 0 && ops_here <= ops + std::popcount(retest & unkept)) continue;
            ops = ops_here;
            proven = proven_here;
            retested = retest & unkept;
            retest_taken = retest;
            carried_k = width;
            at = std::move(at_here);
            sums = sums_here;
            summed = body.summed;
            apart = std::move(apart_here);
            passed_on = passed_on_here;
            unproven = std::move(unproven_here);
        }
        if (ops <= 0) return std::nullopt;
        p.k = k;
        p.stored_held = stored_reloads.held;
        p.unproven_reloads = std::move(unproven);
        for (const uint32_t a : body.reloads)
            if (at.count(a) && !at.at(a).loose_reload) p.exact_reloads.insert(a);
        p.tested = tested;
        p.parked = body.parked;
        p.nonzero = body.nonzero & tested;
        p.proven_bases = proven;
        p.sums = sums.regs;
        p.retested = retested;
        p.carried = retest_taken;
        p.carried_k = retest_taken ? carried_k : k;
        p.exact_loads = exact_of(reloaded, proven);
        for (size_t i = 0; i < plan.spans.size(); ++i)
            if ((proven >> plan.spans[i].base) & 1 && plan.spans[i].load && !span_of_constants(plan, i, p.exact_loads)) {
                p.scanned.push_back(i);
                if (std::find(lasting.begin(), lasting.end(), i) != lasting.end()) p.kept.push_back(i);
                else if (auto runs = picked_runs(plan, i, body.code, body.reloads)) p.picked[i] = std::move(*runs);
            }
        std::sort(apart.begin(), apart.end());
        apart.erase(std::unique(apart.begin(), apart.end()), apart.end());
        p.apart = apart;
        for (const auto& [a, st] : at) {
            Bounds& b = p.at[a];
            for (int f = 0; f < 32; ++f)
                if ((st.has >> f) & 1) b[f] = claimed_bound(st, f);
            if (st.acc.known) p.acc_at[a] = st.acc;
        }
        p.proven_ops = ops;
        if (!passed_on && p.kept.empty()) {
            measured_tables(body, plan, stores_of(stores), at, constants, constant_bits, p);
            measured_near(body, plan, stores_of(stores), at, constants, constant_bits, p);
        }
        // The counter's reach is tested on the way in only where some conversion rests on it.
        for (const auto& [a, in] : body.code)
            p.reach = p.reach || (in->op == Op::CVT_S_W && at.count(a) && at.at(a).fwords[in->fs()].known);
        for (const auto& [a, in] : body.code)
            if (in->op == Op::LWC1 && (proven >> in->rs) & 1 && !p.unproven_reloads.count(a)) ++p.proven_loads;
        // O and U: every writer proven, and the first pass reaches one before any branch.
        if (quiet) {
            bool all = true, first = false, before = true;
            for (const auto& [a, in] : body.code) {
                if (!writes_over_under(*in)) {
                    if (in->has_delay_slot()) before = false;
                    continue;
                }
                const bool proven_form =
                    in->op == Op::ABS_S || in->op == Op::NEG_S ||
                    ((in->op == Op::MUL_S || in->op == Op::ADD_S || in->op == Op::SUB_S) && at.count(a) &&
                     bounded_result(*in, facts_of(at.at(a), constants, constant_bits, proven, k)).known);
                all = all && proven_form;
                if (before) first = true;
                before = false;
            }
            p.flags_clear = all && first;
        }
        p.table_sums = !summed.empty();
        out.sums = sums;
        out.retest = retest_taken;
        out.summed = std::move(summed);
        return out;
    };
    // A loop holding nested copies takes the widest width that proves: where its way in fails it loses the
    // proof and pays the scans (its copy with every test runs slower than its own), and a wider one lets more
    // data in (measured: inertia's body at 8 was refused on nearly every call).
    // A second proof beside a narrower one takes the widest width that keeps half its operations: data that
    // the narrow width refuses (a small component, a cancelled sum) mostly lies within a much wider one.
    const bool wider = widths.wider_than != 0;
    const bool widest = wider || (!widths.most && std::any_of(plan.unrolled.begin(), plan.unrolled.end(),
                                                              [](const UnrolledLoop& u) { return u.holds; }));
    for (size_t t = 0; t < (found.size() == none.size() ? 1 : 2) * kTries; ++t) {
        const ScanWidth k = ScanWidth::both(kWidths[t % kTries]);
        if ((widest && best.k && !best.k.within(k)) || k.low <= widths.wider_than) continue;
        auto a = attempt(k, t < kTries ? none : found, exposed);
        if (!a || a->proof.proven_ops <= (best.k == k || !wider ? best.proven_ops : 0) ||
            2 * a->proof.proven_ops < widths.narrow_ops)
            continue;
        chosen = std::move(*a);
        best_reloaded = t < kTries ? &none : &found;
    }
    // A register tested on the way in that only compares, moves and stores read (the compares take any
    // pattern's exact value) is left untested where the proof then holds as much without it.
    for (int f = 0; f < 32 && best.k; ++f) {
        if (!((best.tested >> f) & 1) || !only_compared_or_moved(body, f)) continue;
        auto a = attempt(best.k, *best_reloaded, best.tested & ~(1u << f));
        if (a && holds_as_much(a->proof, best)) chosen = std::move(*a);
    }
    // Tested registers that every way round brings back nonzero (a divisor the compares that let the pass go
    // round keep away from zero) are tested nonzero on the way in too, where a quotient or a root rests on it:
    // the head then holds them nonzero on every pass. Those the head finds possibly zero are dropped until
    // what is left holds.
    for (uint32_t nonzero = best.k && divides(body) ? best.tested : 0; nonzero;) {
        body.nonzero = nonzero;
        auto a = attempt(best.k, *best_reloaded, best.tested);
        if (!a) break;
        const uint32_t held = nonzero & nonzero_at(a->proof, body.head);
        if (held != nonzero) {
            nonzero = held;
            continue;
        }
        if (a->proof.proven_ops > best.proven_ops) chosen = std::move(*a);
        break;
    }
    body.nonzero = best.nonzero;
    // The parked constants are tested on the way in only where the proof then proves more.
    if (body.parked && best.k) {
        const uint32_t parked = body.parked;
        body.parked = 0;
        // (The registers tested nonzero must still come back so without them.)
        auto a = attempt(best.k, *best_reloaded, best.tested);
        if (a && holds_as_much(a->proof, best) && !(best.nonzero & ~nonzero_at(a->proof, body.head)))
            chosen = std::move(*a);
        else
            body.parked = parked;
    }
    // A narrower high end where it proves more (not for a loop that takes the widest width). The registers
    // tested nonzero must still come back so.
    for (const int high : kHighEnds) {
        if (widest || !best.k || high >= best.k.low) continue;
        auto a = attempt(ScanWidth{best.k.low, high}, *best_reloaded, best.tested);
        if (a && a->proof.proven_ops > best.proven_ops && !(best.nonzero & ~nonzero_at(a->proof, body.head)))
            chosen = std::move(*a);
    }
    LoopProof proof = std::move(chosen.proof);
    body.carried_k = proof.carried_k;
    body.summed = std::move(chosen.summed);
    if (proof.table_sums)
        for (const auto& [a, other] : table_sums.summands)
            proof.table_sum_writers.push_back(a);
    std::sort(proof.table_sum_writers.begin(), proof.table_sum_writers.end());
    if (proof.k && lanes) plan_lane_tests(body, proof.tested, constants, constant_bits, chosen.sums, chosen.retest, proof);
    return proof;
}

void take_lane_tests(LoopProof& taken, LoopProof&& with_lanes) {
    if (with_lanes.k != taken.k || with_lanes.proven_ops != taken.proven_ops ||
        with_lanes.proven_bases != taken.proven_bases || with_lanes.exact_loads != taken.exact_loads)
        return;
    taken.lane_tests = std::move(with_lanes.lane_tests);
    taken.lane_at = std::move(with_lanes.lane_at);
}

} // namespace kiro
