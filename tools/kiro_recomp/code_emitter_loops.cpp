// The code emitter's checked runs and loops: one check for the accesses of a straight run or of every pass of
// a loop, the loop's checked copy, and the dot-product nests.
#include "tools/kiro_recomp/carried_ranges.h"
#include "tools/kiro_recomp/code_emitter_scope.h"
#include "tools/kiro_recomp/counter_conversions.h"
#include "tools/kiro_recomp/deferred_condition.h"
#include "tools/kiro_recomp/lane_copy.h"
#include "tools/kiro_recomp/late_bits.h"
#include "tools/kiro_recomp/parked_constants.h"
#include "tools/kiro_recomp/reloaded_constants.h"
#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/span_memo.h"
#include "tools/kiro_recomp/wide_proof.h"
#include "tools/kiro_recomp/zero_mode.h"
#include "tools/kiro_recomp/zero_rounding.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace kiro {

bool CodeEmitter::plan_run(const FunctionScope& s, uint32_t a, CheckedRun& run) const {
    struct Span {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        uint32_t align = 1, count = 0;
        bool wide_store = false, usable = true;
    };
    std::map<int, Span> spans;
    uint32_t written = 0, end = a;
    for (uint32_t b = a; b < s.f.end; b += 4) {
        if (b != a && s.labels.count(b)) break;
        if (s.resident_at(b) != s.resident_at(a)) break;
        const Instruction* in = analysis_.instruction_at(b);
        if (!in) break;
        bool member = false;
        const uint32_t writes = run_member_writes(*in, member);
        if (!member) break;
        MemoryAccess m;
        // (An access the loop's way in checked needs no run's check.)
        const bool access = plain_access(*in, m) && m.base != 0 && !s.loop_direct_at.count(b);
        // A new value of a base that the run has used ends the run before it (a load into its own base is
        // still the run's last access); the next run checks the new value.
        bool ends = false;
        for (const auto& [base, sp] : spans)
            if ((writes >> base) & 1 && !(access && m.base == base)) ends = true;
        if (ends) break;
        if (access) {
            Span& sp = spans[m.base];
            if ((written >> m.base) & 1 || m.offset % static_cast<int32_t>(m.size) != 0) sp.usable = false;
            sp.lo = std::min(sp.lo, m.offset);
            sp.hi = std::max(sp.hi, m.offset + static_cast<int32_t>(m.size));
            sp.align = std::max(sp.align, m.size);
            sp.wide_store |= m.store && m.size >= 4;
            ++sp.count;
        }
        written |= writes;
        end = b + 4;
        if (access && (writes >> m.base) & 1) break;
    }
    run = {};
    run.end = end;
    uint32_t saved = 0;
    for (const auto& [base, sp] : spans) {
        if (!sp.usable || sp.count < 2 || (s.loop_direct >> base) & 1) continue;
        run.condition +=
            textf("%sspan_direct<%uu, %d, %d, %s>(%s)", run.condition.empty() ? "" : " && ", sp.align, sp.lo,
                  sp.hi, sp.wide_store ? "true" : "false", register_u32(base, s.regs).c_str());
        run.bases |= 1u << base;
        saved += sp.count - 1;
    }
    // What follows the last checked access runs once, after the two copies.
    for (uint32_t b = a; b < end; b += 4) {
        MemoryAccess m;
        if (plain_access(*analysis_.instruction_at(b), m) && (run.bases >> m.base) & 1) run.end = b + 4;
    }
    return saved >= 2 || (saved >= 1 && spans.size() == 1);
}

void CodeEmitter::emit_run(FunctionScope& s, uint32_t a, const CheckedRun& run) {
    const RegisterForms before = s.regs;
    const size_t count = s.count;
    s.out += "    if (KIRO_LIKELY((" + run.condition + "))) {\n";
    s.regs.direct = run.bases;
    for (uint32_t b = a; b < run.end; b += 4)
        emit_plain(s, *analysis_.instruction_at(b), 0, "        ");
    s.regs.direct = 0;
    const RegisterForms fast = s.regs;
    const bool reachable = s.reachable;
    s.out += "    } else {\n";
    s.regs = before;
    s.reachable = true;
    const size_t diagnostics = s.diagnostics.size();
    for (uint32_t b = a; b < run.end; b += 4)
        emit_plain(s, *analysis_.instruction_at(b), 0, "        ");
    s.diagnostics.resize(diagnostics); // each instruction reports once
    s.count = count + (run.end - a) / 4;
    s.out += "    }\n";
    // Both copies run the same instructions, so the forms agree where they join.
    s.regs.word &= fast.word;
    s.reachable = s.reachable || reachable;
}

namespace {
// The fewest passes for which a loop's proven copy pays for the test on its way in, as measured on the host
// (in quarter steps): a tested register costs about four steps and a scan about twelve, a scanned word a
// quarter (the scan runs in vector lanes), and each result test or load's exponent test left out saves about
// two; and never fewer than 8, below which the copies' ways in and out cost more than their passes gain
// (measured: loops of three passes inside another loop ran 15-30% slower with their proven copy). 0: never
// (the scans grow with the passes as fast as the savings).
constexpr int64_t kLeastProofPasses = 8;
uint32_t proof_passes(const LoopPlan& plan, const LoopProof& proof) {
    int64_t fixed = 16 * std::popcount(proof.tested) + 16 * static_cast<int64_t>(proof.apart.size()), per_pass = 0;
    for (size_t i : proof.scanned) {
        const LoopSpan& sp = plan.spans[i];
        if (std::find(proof.kept.begin(), proof.kept.end(), i) != proof.kept.end()) {
            // the memo's test, and its scan shared by the ways in
            fixed += 16 + (sp.hi - sp.lo) / 4 / kKeptScanWaysIn;
            continue;
        }
        fixed += 48 + (bounded_by_index(sp) ? kMostBoundedIndexBytes : sp.hi - sp.lo) / 4;
        per_pass += (sp.step < 0 ? -int64_t(sp.step) : int64_t(sp.step)) / 4;
        if (!bounded_by_index(sp)) continue;
        // and the scan of its index's words, a vector of bytes at a time
        const LoopSpan& ix = plan.spans[static_cast<size_t>(sp.index_span)];
        fixed += 48 + (ix.hi - ix.lo) / 16;
        per_pass += (ix.step < 0 ? -int64_t(ix.step) : int64_t(ix.step)) / 16;
    }
    const int64_t gain = 8 * (int64_t(proof.proven_ops) + proof.proven_loads) - per_pass;
    if (gain <= 0) return 0;
    return static_cast<uint32_t>(std::max<int64_t>(kLeastProofPasses, (fixed + gain - 1) / gain));
}
// A scan of a way in's test, where the test does not hold it yet: spans of the same reach off the same
// registers (a table read through several indices) are scanned once.
void add_term(std::string& t, const std::string& term) {
    if (t.find(term) == std::string::npos) t += term;
}
// Whether the way in asks that a span lie apart from words of its own (the same register, step and sums, bytes
// that meet): a test that never holds.
bool apart_from_itself(const LoopPlan& plan, const LoopProof& proof) {
    return std::any_of(proof.apart.begin(), proof.apart.end(), [&](const std::pair<size_t, size_t>& p) {
        const LoopSpan &a = plan.spans[p.first], &b = plan.spans[p.second];
        return a.by == b.by && a.plus == b.plus && !a.tally && !b.tally && a.step == b.step &&
               a.index_span < 0 && b.index_span < 0 && a.lo < b.hi && b.lo < a.hi;
    });
}
// The value a span's check reads: its register's word, with the registers added in where there are such.
std::string span_value(const LoopSpan& sp, const RegisterForms& forms) {
    const std::string tally =
        sp.tally ? textf("(uint32_t(%s) << %u)", register_u32(sp.tally, forms).c_str(), unsigned{sp.shift}) : "";
    if (sp.by < 0) return sp.tally ? tally : "0u";
    if (!sp.plus && !sp.tally) return register_u32(sp.by, forms);
    std::string t = "uint32_t(" + register_u32(sp.by, forms);
    for (int r = 1; r < 32; ++r)
        if ((sp.plus >> r) & 1) t += " + " + register_u32(r, forms);
    if (sp.tally) t += " + " + tally;
    return t + ")";
}
} // namespace

std::string span_reach(const LoopPlan& plan, const LoopSpan& sp, const std::function<std::string(const LoopSpan&)>& value,
                       const char* n);

// The way in's measure of the words the proof's measured sums rest on (measured_sums.h); empty where none. The
// words of a span whose scan a range memo keeps (span_memo.h) are measured once for the ways in that read them
// again, while the function keeps its memos.
std::string CodeEmitter::near_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof) const {
    if (proof.near.empty()) return {};
    const std::vector<size_t> stencils = stencil_spans(analysis_, s.f, plan, proof);
    auto value = [&](const LoopSpan& sp) { return span_value(sp, s.regs); };
    return measured_sums_test(proof.near, [&](const MeasuredNode& x) {
        if (x.kind == MeasuredNode::Register) return textf("lane_bound_of(%s)", register_f32(x.a, s.regs).c_str());
        const LoopSpan& sp = plan.spans[x.span];
        if (!s.memos_on || std::find(stencils.begin(), stencils.end(), x.span) == stencils.end())
            return textf("loop_words_bound<%d, %d, %d>(rdram, %s, %s)", sp.lo, sp.hi, sp.step,
                         span_value(sp, s.regs).c_str(), sp.step ? "n" : "1u");
        const std::string memo = bound_memo_name(plan.head, x.span);
        s.memos.insert(memo);
        s.memo_tables[memo] = {sp.lo, sp.hi};
        // The loop's own stores, which its proven copy does not note, end the memo where they reach it.
        std::string stores;
        for (const LoopSpan& st : plan.spans)
            if (st.store) stores += ", " + span_reach(plan, st, value, "n");
        return textf("memo_bound_after(loop_words_bound_kept<%d, %d, %d>(rdram, %s, n, %s, scan_era), %s%s)", sp.lo,
                     sp.hi, sp.step, span_value(sp, s.regs).c_str(), memo.c_str(), memo.c_str(), stores.c_str());
    });
}

// The ADD.S, SUB.S, MUL.S, ABS.S or NEG.S that writes O and U last in every pass of a counted copy: after it
// to the body's end no other form writes them, no branch comes in and none but the back branch (not a likely
// one, whose slot runs on every pass) leaves, so the flags at the copy's way out are the ones it gave in the
// last pass. 0 where there is none (the ACC forms' slow paths note no pass).
uint32_t CodeEmitter::last_over_under_writer(const FunctionScope& s, const LoopCheck& loop) const {
    uint32_t last = 0;
    for (uint32_t a = loop.head; a < loop.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in) return 0;
        if (writes_over_under(*in)) last = a;
    }
    if (!last) return 0;
    switch (analysis_.instruction_at(last)->op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::ABS_S:
    case Op::NEG_S:
        break;
    default:
        return 0;
    }
    const Instruction* before = last > loop.head ? analysis_.instruction_at(last - 4) : nullptr;
    if (before && before->has_delay_slot() && last - 4 != loop.back) return 0;
    for (uint32_t a = last; a < loop.end; a += 4) {
        if (a != last && s.labels.count(a)) return 0;
        if (analysis_.instruction_at(a)->has_delay_slot() && a != loop.back) return 0;
    }
    return last;
}

// The first O and U writer of a pass, where every pass reaches it from the head through no branch and no label
// (an inner loop's head run as copies of its body is entered only by falling through). 0 where there is none.
uint32_t CodeEmitter::first_over_under_writer(const FunctionScope& s, const LoopCheck& loop) const {
    for (uint32_t a = loop.head; a < loop.end; a += 4) {
        const Instruction* in = analysis_.instruction_at(a);
        if (!in || in->has_delay_slot()) return 0;
        const bool inner_head = std::any_of(loop.unrolled.begin(), loop.unrolled.end(),
                                            [&](const UnrolledLoop& u) { return u.head == a; });
        if (a != loop.head && s.labels.count(a) && !inner_head) return 0;
        if (writes_over_under(*in)) return a;
    }
    return 0;
}

// The most passes for which a branch from an enclosing loop takes the way in past the head.
constexpr uint32_t kFewBeforePasses = 64;

bool CodeEmitter::plan_loop(const FunctionScope& s, uint32_t head, LoopCheck& loop) const {
    LoopPlan plan;
    if (!kiro::plan_loop(analysis_, s.f, s.labels, s.resident, head, plan, &in_place_)) return false;
    // A pass that calls a leaf in place takes the copies only where every pass stays in the body: one that
    // leaves and comes back pays the way in again (measured: a rotated clamp's common way out of such a body
    // ran 20% slower in the copies than in the loop's own copy).
    if (!plan.calls.empty() && !plan.stays) return false;
    plan.reach_known = !((plan.paced >> plan.counter) & 1) &&
                       counter_reach(analysis_, s.f, s.labels, plan, plan.reach_lo, plan.reach_hi);
    std::string checks;
    bool passes = false;
    for (const LoopSpan& sp : plan.spans) {
        // Two bases built alike (rows picked from one table) need one check.
        const std::string check = textf(" && loop_span<%uu, %d, %d, %s, %d>(%s, %s)", sp.align, sp.lo, sp.hi,
                                        sp.store ? "true" : "false", sp.step, span_value(sp, s.regs).c_str(),
                                        sp.step ? "n" : "1u");
        if (checks.find(check) == std::string::npos) checks += check;
        passes |= sp.step != 0;
    }
    for (const LoopPlan::Carried& k : plan.carried)
        checks += textf(" && loop_carried<%d, %d, %uu>(%s)", k.lo, k.hi, k.align, register_u32(k.reg, s.regs).c_str());
    loop = {};
    // The check puts a base plus an index that reaches no lower than 0 inside RDRAM: the base is below its end.
    // Not a base that steps down: its last step may take it below 0, where its word has all 32 bits.
    for (const LoopSpan& sp : plan.spans)
        if (sp.by > 0 && sp.hi >= 0 && sp.step >= 0 && (sp.by == sp.base || sp.step == 0) && !sp.plus && !sp.tally &&
            !((plan.partial >> sp.base) & 1)) {
            loop.index_bases |= 1u << sp.by;
            loop.offset_from[sp.base] = static_cast<uint8_t>(sp.by);
        }
    for (const LoopSpan& sp : plan.spans)
        if (sp.step > 0 && sp.by == sp.base) loop.rising |= 1u << sp.base;
    // The detours' reads count (a side way's constant, tested on the way in, leaves the proof's bounds alone).
    std::vector<std::pair<uint32_t, uint32_t>> held;
    for (const LoopPlan::Detour& d : plan.detours)
        held.emplace_back(d.start, d.end);
    for (const auto& range : leaf_ranges(plan.calls))
        held.push_back(range); // a leaf run in place writes what its body writes
    loop.calls = plan.calls;
    loop.fpu_constants = loop_fpu_constants(analysis_, s.f, head, plan.end, held, loop.fpu_constant_bits);
    plan.parked = loop_parked_constants(analysis_, s.f, head, plan.end, held, plan.parked_bits);
    loop.detours = plan.detours;
    loop.unrolled = plan.unrolled;
    for (int r = 0; r < 32; ++r)
        if ((loop.fpu_constants >> r) & 1)
            checks += textf(" && %s == 0x%08Xu", register_f32(r, s.regs).c_str(), loop.fpu_constant_bits[r]);
    loop.head = head;
    loop.end = plan.end;
    loop.bases = plan.bases;
    loop.lane_bases = plan.bases & ~plan.tally_bases; // a tally's base: no lanes' gather of its own
    for (const auto& [at, i] : plan.span_of)
        if ((plan.partial >> plan.spans[i].base) & 1) loop.direct_at.insert(at);
    loop.condition = "    {\n";
    std::string count;
    if (plan.counted) {
        const std::string bound = plan.bound < 0 ? textf("uint64_t(int64_t(%d))", plan.bound_value)
                                                 : register_u64(plan.bound, s.regs);
        const bool words = sign_extended_word(plan.counter, s.regs) &&
                           (plan.bound < 0 || sign_extended_word(plan.bound, s.regs));
        count = textf("        const uint32_t n = loop_passes<%s, %s, %d, %s%s>(%s, %s);\n",
                      loop_test_name(plan.test), plan.is_unsigned ? "true" : "false", plan.step,
                      plan.late ? "true" : "false", words ? ", true" : "", register_u64(plan.counter, s.regs).c_str(),
                      bound.c_str());
    }
    if (passes) loop.condition += count;
    // A counted loop whose spans need no pass count still has one for its proven copy's test.
    const bool counted = passes || plan.counted;
    const Instruction* back = analysis_.instruction_at(plan.back);
    // Inner loops run as copies tick inside the pass too: such a copy counts whole passes of T ticks each, where
    // its passes run in lanes (counting them alone gains nothing: a second way into the body).
    // So also where no span steps (its tables stay, its counter moves on), for the groups.
    // With straight leaves run in place, only where their bodies run in the lanes too (lane_leaves.h).
    bool counts = (passes || (plan.counted && !plan.unrolled.empty())) && plan.counted_at_back && !back->likely &&
                  (plan.calls.empty() || plan.unrolled.empty());
    if (counts && (!plan.unrolled.empty() || !plan.calls.empty())) {
        RegisterForms at{s.resident_at(head), s.assumed(head)};
        at.direct = plan.bases;
        LaneLoop lanes{head, plan.end, plan.back, plan.counter, plan.step, plan.bases & ~plan.tally_bases, plan.unrolled};
        lanes.calls = plan.calls;
        counts = !lane_group_text(analysis_, lanes, at, "c->fcr31", 'F', nullptr).call.empty();
    }
    if (counts) {
        if (!passes) loop.condition += count;
        loop.back = plan.back;
        loop.counter = plan.counter;
        loop.step = plan.step;
        loop.step_at = plan.step_at[plan.counter];
        loop.late = plan.late;
        loop.quiet = true;
        std::vector<uint32_t> walked;
        for (uint32_t a = head; a < plan.end; a += 4)
            walked.push_back(a);
        for (const LoopLeafCall& c : plan.calls)
            for (const auto& [from, until] : c.order)
                for (uint32_t a = from; a < until; a += 4)
                    walked.push_back(a);
        for (const uint32_t a : walked) {
            if (!loop.quiet) break;
            const Instruction* in = analysis_.instruction_at(a);
            if (in->has_delay_slot()) continue;
            RegisterForms forms{s.all, 0};
            forms.direct = plan.bases;
            std::string text;
            emit_instruction(*in, 0, forms, text);
            loop.quiet = text.find("kiro_exit") == std::string::npos;
            bool member = false;
            loop.written |= run_member_writes(*in, member) & ~1u;
        }
        // Inner ticks may reach the host inside a pass: no clear of O and U once for the whole copy there.
        loop.proof = plan_proof(analysis_, plan, 0, loop.fpu_constants, loop.fpu_constant_bits,
                                loop.quiet && plan.unrolled.empty(), lasting_spans(analysis_, s.f, plan));
        std::string proof = proof_test(s, plan, loop.proof, true);
        if (proof.empty()) loop.proof = {}; // no way into it
        else
            take_lane_tests(loop.proof, plan_proof(analysis_, plan, 0, loop.fpu_constants, loop.fpu_constant_bits,
                                                   loop.quiet && plan.unrolled.empty(),
                                                   lasting_spans(analysis_, s.f, plan), false, true));
        // Batches restart in the proven copy: no measured one beside it. (Its lanes take most passes, and the
        // measured copy's way in, its scans, cost more there than its sums gain: dot, morph and slerp ran
        // 15-40% slower with one.)
        loop.proof.measured_spans.clear();
        loop.proof.measured_loads.clear();
        loop.proof.near = {};
        // Where a pass converts the counter, the way in also bounds it (the copy's only way in: none past the
        // head), so that what the pass derives from it converts exactly.
        // (Where the proof rests on the counter's reach from the set-up, its way in tests that reach already.)
        if (!proof.empty() && converts_counter(analysis_, head, plan.end, plan.counter)) {
            // A reach past 2^24 converts inexactly: no bits then.
            const int64_t most = std::max<int64_t>(-int64_t(plan.reach_lo), plan.reach_hi);
            const int bits = std::max(1, static_cast<int>(std::bit_width(uint64_t(most))));
            loop.proof.counter = plan.counter;
            loop.proof.counter_bits = static_cast<uint8_t>(!loop.proof.reach ? kCounterBits : bits <= kCounterBits ? bits : 0);
            if (!loop.proof.reach)
                proof += textf(" && loop_counter_within<%d, %d, %d>(%s, n)", plan.step, -((1 << kCounterBits) - 1),
                               (1 << kCounterBits) - 1, register_u32(plan.counter, s.regs).c_str());
        }
        loop.condition += textf("        if (KIRO_LIKELY((n%s))) {\n            loop_left = n;\n%s            goto R_%08X;\n"
                                "        }\n    }\n",
                                checks.c_str(),
                                proof.empty() ? "" : textf("            if (KIRO_LIKELY((%s))) goto Q_%08X;\n", proof.c_str(), head).c_str(),
                                head);
        return true;
    }
    loop.mid_checks = mid_entry_checks(s, plan, loop);
    loop.tail_end = plan_tail(s, plan, loop);
    if (loop.tail_end) plan.parked = loop_parked_constants(analysis_, s.f, head, loop.tail_end, held, plan.parked_bits);
    plan.returns = loop.tail_end && side_way_returns(s, plan, loop.tail_end);
    // The label that such a block goes back to keeps its checked way in, and so does one that a branch from
    // before the head jumps to (gcc's way into a rotated loop, which the emission before made known): its
    // pass would otherwise run in the loop's own copy up to the head's check, which costs what this one does.
    // Not where spans need no pass count, nor where the proven copy could clear O and U at the pass's first
    // writer alone (a way in past the head takes that from it). Elsewhere (a jump back in from past the loop)
    // the loop's own copy runs the pass at no more cost.
    const uint32_t back_to = loop.tail_end ? analysis_.instruction_at(loop.tail_end - 8)->target : 0;
    const bool from_before = passes && !first_over_under_writer(s, loop);
    for (auto it = loop.mid_checks.begin(); it != loop.mid_checks.end();)
        it = it->first == back_to || (from_before && entered_from_before(s, plan, it->first))
                 ? std::next(it)
                 : loop.mid_checks.erase(it);
    loop.proof = plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants, loop.fpu_constant_bits, false,
                            lasting_spans(analysis_, s.f, plan));
    const bool proof_passes_counted = passes || (counted && loop.mid_checks.empty());
    // And only where a proof may hold: the copy with every test alone ran no faster than the loop's own copy
    // (its time lies in the exact forms), and its way in costs.
    if (!plan.calls.empty() && !(loop.proof.k && proof_passes_counted && proof_passes(plan, loop.proof))) return false;
    // So too for inner loops inside inner loops' copies, each of which, in its own copies, runs its proven
    // copy where its proof holds (not where the way in asks that a span lie apart from its own words).
    const bool nests = std::any_of(plan.unrolled.begin(), plan.unrolled.end(), [](const UnrolledLoop& u) { return u.holds; });
    if (nests && !(loop.proof.k && proof_passes_counted && proof_passes(plan, loop.proof) && !apart_from_itself(plan, loop.proof)))
        return false;
    // Beside a narrow proof whose way in the data may refuse, a second copy at a wider width (wide_proof.h):
    // where a failing way in costs most, the loop's own copy with its inner loops run plainly.
    if (nests) {
        auto holds = [&](const LoopProof& p) {
            return p.k && proof_passes_counted && proof_passes(plan, p) && !apart_from_itself(plan, p);
        };
        LoopProof narrow = plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants, loop.fpu_constant_bits,
                                      false, lasting_spans(analysis_, s.f, plan), false, false, {0, 0, true});
        if (holds(narrow) && narrow.k.low < loop.proof.k.low) {
            LoopProof wide = plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants, loop.fpu_constant_bits,
                                        false, lasting_spans(analysis_, s.f, plan), false, false,
                                        {narrow.k.low, narrow.proven_ops});
            if (holds(wide) && wide_copy_pays(narrow, wide)) {
                loop.proof = std::move(narrow);
                loop.wide = std::move(wide);
            }
        }
    }
    // With the registers a pass carries to the next tested on every way round (carried_ranges.h). Not where
    // that proof alone would let a leaf's loop into the copies (measured: such loops ran 10-25% slower in their
    // copies than in their own, with every operation proven), nor where the copy's passes may run in lanes from
    // past the head, which leave out the test and gain more (lanes that give the pass back at the head meet the
    // test there), unless the pass holds a recurrence, which no lanes run: its copy then runs no passes in
    // lanes from past the head (emit_loop_copy).
    bool carried = false;
    if (LoopProof with = loop.wide.k ? LoopProof{}
                                     : plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants,
                                                  loop.fpu_constant_bits, false, lasting_spans(analysis_, s.f, plan), true);
        with.proven_ops > loop.proof.proven_ops) {
        RotatedPass rotated;
        if (!with.retested || !plan_rotation(s, loop, rotated) || rotated.entry == loop.head ||
            holds_recurrence(analysis_, loop.head, loop.tail_end ? loop.tail_end : loop.end)) {
            loop.proof = std::move(with);
            carried = true;
        }
    }
    std::string wide_proof = loop.wide.k ? proof_test(s, plan, loop.wide, proof_passes_counted) : std::string();
    std::string proof = proof_test(s, plan, loop.proof, proof_passes_counted);
    // Without a way into the narrow copy, the wide one is the only proven copy.
    if (proof.empty() && !wide_proof.empty()) {
        loop.proof = std::move(loop.wide);
        proof = std::move(wide_proof);
        wide_proof.clear();
    }
    if (wide_proof.empty()) loop.wide = {};
    const ProofWidths widths = loop.wide.k ? ProofWidths{0, 0, true} : ProofWidths{};
    if (proof.empty()) loop.proof = {}; // no way into it
    else
        take_lane_tests(loop.proof, plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants,
                                               loop.fpu_constant_bits, false, lasting_spans(analysis_, s.f, plan),
                                               carried, true, widths));
    if (loop.wide.k)
        take_lane_tests(loop.wide, plan_proof(analysis_, plan, loop.tail_end, loop.fpu_constants,
                                              loop.fpu_constant_bits, false, lasting_spans(analysis_, s.f, plan),
                                              false, true, {loop.proof.k.low, loop.proof.proven_ops}));
    if (!passes && !proof.empty()) loop.condition += count;
    // The kept way in past the head enters the proven copy too where what holds there is proven.
    if (!proof.empty() && passes)
        for (auto& [at, check] : loop.mid_checks) {
            const std::string mid = mid_proof_test(s, plan, loop.proof, at);
            const std::string tail = textf("))) goto F_%08X;\n    }\n", at);
            if (mid.empty() || check.size() < tail.size() || check.compare(check.size() - tail.size(), tail.size(), tail))
                continue;
            check.resize(check.size() - tail.size());
            // A branch before the loop goes on in the loop's own copy where the proof fails: the head's check
            // after that pass may enter the proven copy, which the copy with every test never leaves for.
            // Only for few passes: a loop of many loses nothing by its first pass in its own copy, and the
            // proof's scans there cost what the head's do.
            if (entered_from_before(s, plan, at)) {
                std::string before = check;
                const std::string test = "        if (KIRO_LIKELY((n && ";
                if (const size_t t = before.find(test); t != std::string::npos)
                    before.insert(t + test.size(), textf("n <= %uu && ", kFewBeforePasses));
                loop.before_checks[at] = before + textf("))) {\n            if (%s) goto P_%08X;\n        }\n    }\n", mid.c_str(), at);
            }
            check += textf("))) {\n            if (%s) goto P_%08X;\n            goto F_%08X;\n        }\n    }\n",
                           mid.c_str(), at, at);
        }
    // Without a proven copy a branch before the loop takes the way in to the copy with every test; with one, it
    // enters past the head only where that way in may enter the proven copy too.
    for (auto it = loop.mid_checks.begin(); it != loop.mid_checks.end();) {
        if (proof.empty() && entered_from_before(s, plan, it->first)) loop.before_checks[it->first] = it->second;
        it = it->first != back_to && !loop.before_checks.count(it->first) ? loop.mid_checks.erase(it) : std::next(it);
    }
    // A pass that leaves by the tail for code that comes back into the body (a rare side way, run in the loop's
    // own copy) takes this way in again: there the measured copy's scans cost more than its sums gain
    // (measured: a 4x4 inverse's loop ran 25% slower with it).
    if (plan.returns) {
        loop.proof.measured_spans.clear();
        loop.proof.measured_loads.clear();
        loop.proof.near = {};
    }
    // Where the way in also finds the tables' words with bit 1 clear, the measured copy.
    std::string measured;
    for (const size_t i : loop.proof.measured_spans) {
        const LoopSpan& sp = plan.spans[i];
        measured += textf("%sloop_words_bit1_clear<%d, %d>(rdram, %s)", measured.empty() ? "" : " && ", sp.lo, sp.hi,
                          span_value(sp, s.regs).c_str());
    }
    // And where it finds the sums' operands near, measured from their words.
    if (const std::string near = near_test(s, plan, loop.proof); !near.empty())
        measured += (measured.empty() ? "" : " && ") + near;
    if (measured.empty()) {
        loop.proof.measured_loads.clear();
        loop.proof.near = {};
    }
    const std::string into =
        measured.empty() ? textf("goto P_%08X;", head)
                         : textf("{\n                if (%s) goto T_%08X;\n                goto P_%08X;\n            }",
                                 measured.c_str(), head, head);
    // A loop whose copy with every test alone runs slower than its own copy (nested copies) goes on in its own
    // where the proof's way in fails (words out of range, spans that meet).
    const std::string checked = nests ? std::string() : textf("            goto F_%08X;\n", head);
    const std::string wide =
        wide_proof.empty() ? std::string() : textf("            if (KIRO_LIKELY((%s))) goto G_%08X;\n", wide_proof.c_str(), head);
    loop.condition += textf("        if (KIRO_LIKELY((%s%s))) {\n%s%s%s        }\n    }\n",
                            passes ? "n" : "true", checks.c_str(),
                            proof.empty() ? "" : textf("            if (KIRO_LIKELY((%s))) %s\n", proof.c_str(), into.c_str()).c_str(),
                            wide.c_str(), checked.c_str());
    return true;
}

// A span's reach over the passes, as the runtime's LoopBytes: one bounded by its index's words only up to where
// the largest of them reaches. value: the word a span's check reads; n: the passes.
std::string span_reach(const LoopPlan& plan, const LoopSpan& sp, const std::function<std::string(const LoopSpan&)>& value,
                       const char* n) {
    if (!bounded_by_index(sp))
        return textf("loop_bytes<%d, %d, %d>(%s, %s)", sp.lo, sp.hi, sp.step, value(sp).c_str(), sp.step ? n : "1u");
    const LoopSpan& ix = plan.spans[static_cast<size_t>(sp.index_span)];
    const int32_t rest = sp.hi - sp.index_scale * (sp.index_size == 1 ? 0xFF : 0xFFFF);
    return textf("loop_index_bytes<%d, %d, %d, %d, %d, %d, %d>(rdram, %s, %s, %s)", sp.lo, rest, sp.index_scale,
                 sp.index_size, ix.lo, ix.hi, ix.step, value(sp).c_str(), value(ix).c_str(), ix.step ? n : "1u");
}
// The scan of a span's words and the test that two spans lie apart, as the way in's terms.
// picked: only the words its loads read (scan_picks.h).
std::string span_scan(const LoopPlan& plan, const LoopSpan& sp, const LoopProof& proof,
                      const std::function<std::string(const LoopSpan&)>& value, const char* n,
                      const ScanRuns* picked = nullptr) {
    const std::string low = width_low(proof.k), high = width_high(proof.k);
    if (picked) {
        if (picked->empty()) return {};
        std::string runs;
        for (const auto& [from, to] : *picked)
            runs += textf(", %d, %d", from, to);
        return textf(" && (loop_words_proven<%s, %d, %d, %d%s>(rdram, %s, %s) || loop_words_picked<%d, %d, %d%s>(rdram, %s, %s))",
                     low.c_str(), sp.lo, sp.hi, sp.step, high.c_str(), value(sp).c_str(), sp.step ? n : "1u",
                     proof.k.low, proof.k.high, sp.step, runs.c_str(), value(sp).c_str(), sp.step ? n : "1u");
    }
    if (!bounded_by_index(sp))
        return textf(" && loop_words_proven<%s, %d, %d, %d%s>(rdram, %s, %s)", low.c_str(), sp.lo, sp.hi, sp.step,
                     high.c_str(), value(sp).c_str(), sp.step ? n : "1u");
    const int per_pass = kIndexBytesPerProvenOp * (proof.proven_ops + proof.proven_loads);
    return textf(" && loop_reach_proven<%s, %d, %d%s>(rdram, %s, %s)", low.c_str(), kMostBoundedIndexBytes, per_pass,
                 high.c_str(), span_reach(plan, sp, value, n).c_str(), n);
}
std::string spans_apart(const LoopPlan& plan, const LoopSpan& a, const LoopSpan& b,
                        const std::function<std::string(const LoopSpan&)>& value, const char* n) {
    if (!bounded_by_index(a) && !bounded_by_index(b))
        return textf(" && loop_bytes_apart<%d, %d, %d, %d, %d, %d>(%s, %s, %s)", a.lo, a.hi, a.step, b.lo, b.hi,
                     b.step, value(a).c_str(), value(b).c_str(), n);
    return textf(" && loop_reaches_apart(%s, %s)", span_reach(plan, a, value, n).c_str(),
                 span_reach(plan, b, value, n).c_str());
}

// The way in's test that the counter, whose value at the head of the pass is word, stays within the reach
// the proof rests on over the n passes.
// The scans of the spans a range memo keeps (span_memo.h), where the function keeps its memos, and after them
// the loop's stores' reaches, which end a memo they reach.
std::string CodeEmitter::stencil_scans(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof,
                                       const std::vector<size_t>& stencils,
                                       const std::function<std::string(const LoopSpan&)>& value, const char* n) {
    std::string t, apart;
    for (size_t i : stencils) {
        const LoopSpan& sp = plan.spans[i];
        const std::string memo = span_memo_name(plan.head, i);
        s.memo_heads.insert(plan.head);
        s.memo_tables[memo] = {sp.lo, sp.hi};
        if (!s.memos_on) {
            s.memos_wanted = true;
            t += span_scan(plan, sp, proof, value, n);
            continue;
        }
        s.memos.insert(memo);
        std::string stores;
        for (const LoopSpan& st : plan.spans)
            if (st.store) {
                const std::string reach = span_reach(plan, st, value, n);
                stores += ", " + reach;
                apart += textf(" && memo_kept_apart(%s, %s)", memo.c_str(), reach.c_str());
            }
        // A span that each pass reads only near its step is kept because every way in reads the same words
        // (span_memo.h): no scans past them.
        if (int64_t(sp.hi) - sp.lo <= 2 * std::abs(int64_t(sp.step)))
            t += textf(" && loop_words_again<%s, %d, %d, %d%s>(rdram, %s, %s, %s, scan_era)", width_low(proof.k).c_str(),
                       sp.lo, sp.hi, sp.step, width_high(proof.k).c_str(), value(sp).c_str(), n, memo.c_str());
        else
            t += textf(" && loop_words_covered<%s, %d, %d, %d%s>(rdram, %s, %s, %s, scan_era%s)",
                       width_low(proof.k).c_str(), sp.lo, sp.hi, sp.step, width_high(proof.k).c_str(),
                       value(sp).c_str(), n, memo.c_str(), stores.c_str());
    }
    return t + apart;
}

namespace {
std::string counter_test(const LoopPlan& plan, const std::string& word) {
    return textf(" && loop_counter_within<%d, %d, %d>(%s, n)", plan.step, plan.reach_lo, plan.reach_hi, word.c_str());
}
} // namespace

// The way in's test of what a proof rests on (see loop_ranges.h): the registers' words, the words of the
// scanned spans over every pass, and the reaches that must lie apart. Empty where there is no proof.
std::string CodeEmitter::proof_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof,
                                    bool passes) const {
    // Only a loop of passes enough to pay for the test's words: one that counts them.
    const uint32_t least = proof.k && passes ? proof_passes(plan, proof) : 0;
    if (!least) return {};
    const bool nested = enclosing_loop_range(analysis_, s.f, plan).second != 0;
    std::string t = textf("n >= %uu && %s", least, s.host_mode_test(nested).c_str());
    const char* n = passes ? "n" : "1u";
    auto reg = [&](const LoopSpan& sp) { return span_value(sp, s.regs); };
    for (int r = 0; r < 32; ++r)
        if ((proof.tested >> r) & 1) {
            const ScanWidth& w = (proof.carried >> r) & 1 ? proof.carried_k : proof.k;
            t += textf(" && fpu_word_proven<%s%s>(%s)%s", width_low(w).c_str(), width_high(w).c_str(),
                       register_f32(r, s.regs).c_str(),
                       (proof.nonzero >> r) & 1 ? textf(" && uint32_t(%s << 1) != 0u", register_f32(r, s.regs).c_str()).c_str() : "");
        }
    const std::vector<size_t> stencils = passes ? stencil_spans(analysis_, s.f, plan, proof) : std::vector<size_t>{};
    for (size_t i : proof.scanned) {
        const LoopSpan& sp = plan.spans[i];
        if (std::find(stencils.begin(), stencils.end(), i) != stencils.end()) continue;
        if (std::find(proof.kept.begin(), proof.kept.end(), i) == proof.kept.end()) {
            const auto picked = proof.picked.find(i);
            add_term(t, span_scan(plan, sp, proof, reg, n, picked == proof.picked.end() ? nullptr : &picked->second));
            continue;
        }
        // Only where the function keeps its memos up to date (FunctionScope::memos_on).
        s.memo_heads.insert(plan.head);
        s.memo_tables[scan_memo_name(plan.head, i)] = {sp.lo, sp.hi};
        if (!s.memos_on) {
            s.memos_wanted = true;
            return {};
        }
        const std::string memo = scan_memo_name(plan.head, i);
        t += textf(" && loop_words_kept<%s, %d, %d%s>(rdram, %s, %s, scan_era)", width_low(proof.k).c_str(), sp.lo,
                   sp.hi, width_high(proof.k).c_str(), reg(sp).c_str(), memo.c_str());
        s.memos.insert(memo);
    }
    for (const auto& [i, j] : proof.apart)
        t += spans_apart(plan, plan.spans[i], plan.spans[j], reg, n);
    t += reloaded_constants_test(analysis_, plan, proof.exact_loads, [&](int r) { return register_u32(r, s.regs); });
    t += parked_constants_test(plan, proof.parked, [&](int r) { return register_u32(r, s.regs); });
    if (proof.reach) t += counter_test(plan, register_u32(plan.counter, s.regs));
    return t + stencil_scans(s, plan, proof, stencils, reg, n);
}

// The proof's test at a way in past the head (mid_entry_checks): the scans from the values the bases had at the
// head of the pass, and every FPU register the proof bounds there inside that bound (so that the rest of the
// pass and the passes after it hold what the proof says). Empty where a bound there cannot be tested.
std::string CodeEmitter::mid_proof_test(const FunctionScope& s, const LoopPlan& plan, const LoopProof& proof,
                                        uint32_t at) const {
    auto state = proof.at.find(at);
    const uint32_t least = proof_passes(plan, proof);
    if (state == proof.at.end() || !least || !proof.kept.empty() || proof.stored_held.count(at)) return {};
    const RegisterForms forms{s.resident_at(at), s.assumed(at)};
    auto before = [&](int r) { return r > 0 && plan.step_at[r] && plan.step_at[r] < at; };
    auto word_at_head = [&](int r) {
        if (r < 0) return std::string("0u");
        return before(r) ? textf("uint32_t(%s - %uu)", register_u32(r, forms).c_str(), static_cast<uint32_t>(plan.step_by[r]))
                         : register_u32(r, forms);
    };
    const bool nested = enclosing_loop_range(analysis_, s.f, plan).second != 0;
    std::string t = textf("n >= %uu && %s", least, s.host_mode_test(nested).c_str());
    const uint64_t live = s.live_at(at);
    for (int r = 0; r < 32; ++r) {
        const FpuBound& b = state->second[r];
        // What is dead there is written before it is read.
        if (!b.known || !((live >> (32 + r)) & 1)) continue;
        // A running sum's bound rests on the passes from the head's way in.
        if ((proof.sums >> r) & 1) return {};
        const bool zero = b.lo > b.hi;
        // Past the range test a word's own exponent gives its grid.
        if (!zero && b.grid > b.lo - 23) return {};
        t += zero ? textf(" && fpu_word_within<1, 0>(%s)", register_f32(r, forms).c_str())
                  : textf(" && fpu_word_within<%d, %d>(%s)", b.lo, b.hi, register_f32(r, forms).c_str());
        // (The range lets a zero in, and a sign: what a compare proved before the way in holds there too.)
        if (!zero && b.nonzero) t += textf(" && uint32_t(%s << 1) != 0u", register_f32(r, forms).c_str());
        if (b.sign_clear) t += textf(" && (%s >> 31) == 0u", register_f32(r, forms).c_str());
    }
    auto head_word = [&](const LoopSpan& sp) { return word_at_head(sp.by); };
    const std::vector<size_t> stencils = stencil_spans(analysis_, s.f, plan, proof);
    for (size_t i : proof.scanned)
        if (std::find(stencils.begin(), stencils.end(), i) == stencils.end()) {
            const auto picked = proof.picked.find(i);
            add_term(t, span_scan(plan, plan.spans[i], proof, head_word, "n",
                                  picked == proof.picked.end() ? nullptr : &picked->second));
        }
    for (const auto& [i, j] : proof.apart)
        t += spans_apart(plan, plan.spans[i], plan.spans[j], head_word, "n");
    t += reloaded_constants_test(analysis_, plan, proof.exact_loads, [&](int r) { return register_u32(r, forms); });
    t += parked_constants_test(plan, proof.parked, [&](int r) { return register_u32(r, forms); });
    if (proof.reach) t += counter_test(plan, word_at_head(plan.counter));
    return t + stencil_scans(s, plan, proof, stencils, head_word, "n");
}

// The straight block right past the back branch that goes on a pass in place of the body's part before a label
// (what mid_entry_checks lets in there), ending in a branch back to that label: the checked copy may hold its
// own copy of it when every pass through it is one that the head's check covers. It steps each stepped
// register of the check once where the body's part steps it (by the same amount), writes no other register the
// check reads, and reaches only the checked bases at offsets inside their spans; where the counter's test lies
// in the part it replaces, its branch is that test (BNE against the bound after the step). Its way out must be
// a label. Such a block may instead end the pass and go round to the head. 0 where there is no such block.
uint32_t CodeEmitter::plan_tail(const FunctionScope& s, const LoopPlan& plan, const LoopCheck& loop) const {
    if (!plan.counted || plan.bound <= 0) return 0;
    uint32_t close = 0;
    for (uint32_t x = plan.end; x + 8 <= s.f.end && x - plan.end < 4 * 32; x += 4) {
        const Instruction* in = analysis_.instruction_at(x);
        if (!in || s.resident_at(x) != s.resident_at(plan.head) || (x != plan.end && s.labels.count(x))) return 0;
        if (in->has_delay_slot()) {
            close = x;
            break;
        }
    }
    if (!close) return 0;
    const Instruction& br = *analysis_.instruction_at(close);
    const uint32_t at = br.target;
    // Or a block that ends the pass another way and goes round to the head (gcc's else part past the loop): it
    // steps nothing and writes no register the check reads, its accesses where the whole pass has stepped.
    const bool round = at == plan.head;
    if (round && (plan.paced || plan.region || !plan.carried.empty() ||
                  std::any_of(plan.spans.begin(), plan.spans.end(), [](const LoopSpan& sp) { return sp.by != sp.base; })))
        return 0;
    // A likely branch round to the head: its slot runs only on the way round.
    if (br.flow != Flow::Branch || (br.likely && !round) || br.link || jumps_by_register(br) || (!round && !loop.mid_checks.count(at)) ||
        s.labels.count(close + 4) || !s.labels.count(close + 8) || s.resident_at(close + 4) != s.resident_at(plan.head))
        return 0;
    const Instruction* slot = analysis_.instruction_at(close + 4);
    bool member = false;
    if (!slot) return 0;
    run_member_writes(*slot, member);
    if (!member) return 0;
    // The registers the check reads: the counter, the bound and the bases.
    uint32_t checked = 1u << plan.counter | 1u << plan.bound;
    for (const LoopSpan& sp : plan.spans)
        checked |= 1u << sp.base;
    uint32_t stepped_here = 0, counter_stepped_before_close = 0;
    for (uint32_t x = plan.end; x < close + 8; x += 4) {
        if (x == close) continue;
        const Instruction& in = *analysis_.instruction_at(x);
        bool m = false;
        const uint32_t w = run_member_writes(in, m) & ~1u;
        if (!m || (float_registers(in, op_facts(in.op).writes) & loop.fpu_constants)) return 0;
        MemoryAccess acc;
        if (plain_access(in, acc)) {
            const LoopSpan* span = nullptr;
            for (const LoopSpan& sp : plan.spans)
                if (sp.base == acc.base) span = &sp;
            if (!span || (acc.store && !span->store) || acc.size > span->align || acc.offset % int32_t(acc.size))
                return 0;
            const bool stepped = round ? plan.step_at[acc.base] != 0 : ((stepped_here >> acc.base) & 1) != 0;
            const int64_t from = int64_t(acc.offset) + (stepped ? span->step : 0);
            if (from < span->lo || from + acc.size > span->hi) return 0;
        } else if (in.op == Op::LW || in.op == Op::SW || in.op == Op::LWC1 || in.op == Op::SWC1 || in.op == Op::LD ||
                   in.op == Op::SD || in.op == Op::LQ || in.op == Op::SQ) {
            return 0;
        }
        for (int r = 1; r < 32; ++r) {
            if (!((w >> r) & 1) || !((checked >> r) & 1)) continue;
            // A checked register: only its one step, where the body's part steps it.
            if (in.op != Op::ADDIU || in.rs != r || in.rt != r || !plan.step_at[r] || in.simm() != plan.step_by[r] ||
                ((stepped_here >> r) & 1) || plan.step_at[r] >= at)
                return 0;
            stepped_here |= 1u << r;
            if (r == plan.counter && x < close) counter_stepped_before_close = 1;
        }
    }
    for (int r = 1; r < 32; ++r)
        if ((checked >> r) & 1 && plan.step_at[r] && plan.step_at[r] < at && !((stepped_here >> r) & 1)) return 0;
    if (plan.test_at < at) {
        const bool test = br.op == Op::BNE && ((br.rs == plan.counter && br.rt == plan.bound) ||
                                               (br.rt == plan.counter && br.rs == plan.bound));
        if (!test || plan.test != LoopWhile::Ne || !counter_stepped_before_close) return 0;
    }
    return close + 8;
}

// Whether code past the tail's way out branches back into the loop's body: the pass that left there comes back.
bool CodeEmitter::side_way_returns(const FunctionScope& s, const LoopPlan& plan, uint32_t tail_end) const {
    for (uint32_t z = tail_end; z < s.f.end; z += 4)
        if (const Instruction* in = analysis_.instruction_at(z);
            in && in->has_delay_slot() && !in->link && !jumps_by_register(*in) && in->target >= plan.head &&
            in->target < plan.end)
            return true;
    return false;
}

// Whether a branch of the function before the loop's head (not a call, not by register) goes to the label from
// inside an enclosing loop (a branch back past the loop to before it): the way in runs once a pass of that loop,
// as a row's loop inside a loop over rows. A loop entered once a call gains one pass at most there.
bool CodeEmitter::entered_from_before(const FunctionScope& s, const LoopPlan& plan, uint32_t at) const {
    auto stays = [&](const Instruction* in) {
        return in && in->has_delay_slot() && !in->link && !jumps_by_register(*in) &&
               (in->flow == Flow::Branch || in->flow == Flow::Jump);
    };
    for (uint32_t z = s.f.start; z < plan.head; z += 4) {
        const Instruction* in = analysis_.instruction_at(z);
        if (!stays(in) || in->target != at) continue;
        for (uint32_t y = plan.end; y < s.f.end; y += 4) {
            const Instruction* back = analysis_.instruction_at(y);
            if (stays(back) && back->target <= z && back->target >= s.f.start) return true;
        }
    }
    return false;
}

// Branches from outside a loop into its body past the head (gcc's copy of the pass's first part after the back
// branch, which jumps back into the body) enter the checked copy at that label through a check of their own: the
// head's check on the values the registers had at the head of a pass that came there the same way (a base or
// counter whose step lies before the label, less its step), and, where the pass's counter test also lies before
// the label, that the test lets the pass go on. Then every pass from the label is one that the head's check
// covers. Only for copies that tick as the loop's own copy does, and for bases that step or stay; not the
// labels that a detour goes back to (the detours' own way already stays in the copy).
std::map<uint32_t, std::string> CodeEmitter::mid_entry_checks(const FunctionScope& s, const LoopPlan& plan,
                                                             const LoopCheck& loop) const {
    std::map<uint32_t, std::string> out;
    // A register that steps at several places has no one value at the head to take from a label's; the blocks
    // a whole pass goes through are in the checked copy already.
    if (!plan.carried.empty() || plan.paced || plan.region) return out;
    for (const LoopSpan& sp : plan.spans)
        if (sp.by != sp.base) return out;
    std::set<uint32_t> targets;
    for (uint32_t z = s.f.start; z < s.f.end; z += 4) {
        const Instruction* in = analysis_.instruction_at(z);
        if (!in || !in->has_delay_slot() || jumps_by_register(*in) || in->link || (z >= plan.head && z < plan.end))
            continue;
        bool closes = false;
        for (const LoopPlan::Detour& d : plan.detours)
            closes = closes || z == d.end - 8;
        if (!closes && in->target > plan.head && in->target < plan.end && s.labels.count(in->target))
            targets.insert(in->target);
    }
    for (const LoopPlan::Detour& d : plan.detours)
        targets.erase(analysis_.instruction_at(d.end - 8)->target);
    for (uint32_t at : targets) {
        const RegisterForms forms{s.resident_at(at), s.assumed(at)};
        if (forms.cached != s.resident_at(plan.head)) continue;
        // A register's value at the head of the pass: less its step where the step comes before the label.
        auto before = [&](int r) { return r > 0 && plan.step_at[r] && plan.step_at[r] < at; };
        auto word_at_head = [&](int r) {
            return before(r) ? textf("uint32_t(%s - %uu)", register_u32(r, forms).c_str(),
                                     static_cast<uint32_t>(plan.step_by[r]))
                             : register_u32(r, forms);
        };
        bool passes = false;
        for (const LoopSpan& sp : plan.spans)
            passes |= sp.step != 0;
        std::string terms, cond = "true";
        if (passes) {
            const bool test_before = plan.test_at < at;
            if (test_before && (plan.test != LoopWhile::Ne || plan.late || !before(plan.counter))) continue;
            const std::string bound = plan.bound < 0 ? textf("uint64_t(int64_t(%d))", plan.bound_value)
                                                     : register_u64(plan.bound, forms);
            const std::string counter =
                before(plan.counter) ? textf("uint64_t(int64_t(int32_t(%s)))", word_at_head(plan.counter).c_str())
                                     : register_u64(plan.counter, forms);
            terms += textf("        const uint32_t n = loop_passes<%s, %s, %d, %s>(%s, %s);\n",
                           loop_test_name(plan.test), plan.is_unsigned ? "true" : "false", plan.step,
                           plan.late ? "true" : "false", counter.c_str(), bound.c_str());
            cond = "n";
            // The pass under way took its step and passed its test already: its counter as the step left it,
            // a sign-extended word that differs from the bound.
            if (before(plan.counter)) {
                const std::string c64 = register_u64(plan.counter, forms);
                cond += textf(" && uint64_t(int64_t(int32_t(uint32_t(%s)))) == %s", c64.c_str(), c64.c_str());
                if (test_before) cond += textf(" && %s != %s", c64.c_str(), bound.c_str());
            }
        }
        terms += "        if (KIRO_LIKELY((" + cond;
        for (const LoopSpan& sp : plan.spans)
            terms += textf(" && loop_span<%uu, %d, %d, %s, %d>(%s, %s)", sp.align, sp.lo, sp.hi,
                           sp.store ? "true" : "false", sp.step, sp.by < 0 ? "0u" : word_at_head(sp.by).c_str(),
                           sp.step ? "n" : "1u");
        for (int r = 0; r < 32; ++r)
            if ((loop.fpu_constants >> r) & 1)
                terms += textf(" && %s == 0x%08Xu", register_f32(r, forms).c_str(), loop.fpu_constant_bits[r]);
        out[at] = "    {\n" + terms + textf("))) goto F_%08X;\n    }\n", at);
    }
    return out;
}

// Groups of four passes at each batch's start of a counted copy, where its body allows (lane_copy.h), with the
// forms its instructions see there and the forms the copy's own instructions took (facts, recorded as the copy
// was emitted): the call takes the place of the copy's mark.
void CodeEmitter::emit_lane_group(FunctionScope& s, const LoopCheck& loop, const RegisterForms& at_start,
                                  const LaneFacts& facts, const std::string& mark, bool zero_sums) {
    RegisterForms at = at_start;
    at.direct |= s.loop_direct;
    at.rising = 0;
    LaneLoop lanes{loop.head, loop.end, loop.back, loop.counter, loop.step, loop.lane_bases};
    lanes.inner = loop.unrolled;
    lanes.calls = loop.calls;
    // The proven copy's way in read the host's mode, and nothing in the copy changes it but its running sums'
    // rounding.
    lanes.mode_found = s.copy != 'F' && !zero_sums;
    if (const RotatedPass* r = s.rotated_pass) {
        lanes.head = r->entry;
        lanes.counter = r->counter;
        lanes.step = r->step[r->counter];
        lanes.rotated = r;
    }
    // Past the back branch, where a group that ran the batch's last pass goes on (the back branch's mark).
    const std::string end_mark = textf("/*lane end %c%08X*/", s.copy, loop.head);
    const size_t end_at = s.out.rfind(end_mark);
    lanes.may_end = !s.rotated_pass && s.lane_end.known && end_at != std::string::npos;
    const LaneText text = lane_group_text(analysis_, lanes, at, s.fcr31_local ? "fcr31" : "c->fcr31", s.copy, &facts);
    const size_t place = s.out.rfind(mark);
    if (place == std::string::npos) return;
    // The lanes may store.
    const bool noted = s.memos_on && !s.memo_own_copy();
    std::string call = text.call.empty() || !noted ? text.call : text.call + "    " + s.memo_clear() + "\n";
    if (const size_t end = call.find(kLaneEnd); end != std::string::npos) {
        // From the call's forms to those past the back branch, which then tests and goes round as the copy does.
        const RegisterForms keep = s.regs;
        s.regs = at_start;
        const std::string moves = s.move_to(s.lane_end.forms.cached, s.lane_end.forms.word);
        s.regs = keep;
        const std::string past = textf("X%c_%08X", s.copy, loop.head);
        call.replace(end, std::string(kLaneEnd).size(),
                     (noted ? "            " + s.memo_clear() + "\n" : std::string()) + "            " + moves +
                         "\n            {\n                const bool t = " + s.lane_end.cond + ";\n" + s.lane_end.rest +
                         "            }\n            goto " + past + ";");
        s.out.replace(end_at, end_mark.size(), past + ":;\n");
    }
    // The leaves run in the lanes only while the runtime's slots hold them: the copy runs the passes otherwise.
    if (!call.empty() && !lanes.calls.empty()) {
        std::string own;
        for (const LoopLeafCall& c : lanes.calls)
            own += textf("%sslot(rt, 0x%08Xu) == &%s", own.empty() ? "" : " && ", c.start,
                         symbol_of(*in_place_.at(c.start).f).c_str());
        call = "    if (KIRO_LIKELY(" + own + ")) {\n" + call + "    }\n";
    }
    s.out.replace(place, mark.size(), call);
    if (text.call.empty()) return;
    s.lane_waits = true;
    s.lane_measures = s.lane_measures || text.call.find("lane_measure_wait") != std::string::npos;
    s.rotated_waits = s.rotated_waits || lanes.rotated;
    // A copy made again (with other flags) replaces its groups' function.
    // (Its text starts at the #if before its name, which a namespace may stand between: lane_floats.h.)
    const std::string head = textf("static uint32_t lanes_%c%08X(", s.copy, lanes.head);
    const size_t named = s.helpers.find(head);
    const size_t old = named == std::string::npos ? named : s.helpers.rfind("#if KIRO_PASS_LANES\n", named);
    if (old == std::string::npos) {
        s.helpers += text.helper;
        return;
    }
    static const std::string kEnd = "\n#endif\n";
    s.helpers.replace(old, s.helpers.find(kEnd, old) + kEnd.size() - old, text.helper);
}

// One checked copy of the loop: the one with every test, or the one whose ranges the way in proved (proven;
// flags: it may leave O and U clear from its way in on; measured: the one whose tables' words it also found
// with bit 1 clear).
// The most instructions a pass (its inner copies counted) may have to run in a second body (emit_loop_copy).
constexpr uint32_t kQuietPassWords = 256;

void CodeEmitter::emit_loop_copy(FunctionScope& s, const LoopCheck& loop, bool proven, bool flags, bool measured) {
    const size_t count = s.count, diagnostics = s.diagnostics.size();
    const std::string start_text = s.out;
    const auto start_incoming = s.incoming;
    const auto start_exit_blocks = s.exit_blocks;
    const bool start_exit_used = s.exit_used;
    s.regs = {s.resident_at(loop.head), s.assumed(loop.head)};
    s.reachable = true;
    s.lane_end = {};
    s.copy = !proven ? 'F' : measured ? 'T' : s.wide_copy ? 'G' : 'P';
    s.measured = measured;
    s.proof = proven ? &loop.proof : nullptr;
    s.proof_broken = false;
    s.fast_head = loop.head;
    s.fast_end = loop.end;
    s.fast_detours = loop.detours;
    s.loop_direct = loop.bases;
    s.loop_direct_at = loop.direct_at;
    s.loop_constants = loop.fpu_constants;
    s.loop_index_bases = loop.index_bases;
    s.loop_offset_from = loop.offset_from;
    s.loop_rising = loop.rising;
    s.loop_constant_bits = loop.fpu_constant_bits;
    // A quiet counted proven copy (its one way out past its back branch) may hold its running sums as floats;
    // not one with inner copies, whose inner ticks leave inside a pass.
    const uint32_t zero_sums = proven && loop.back && loop.quiet && loop.unrolled.empty() && !s.zero_off
                                   ? zero_rounding_sums(analysis_, loop.head, loop.end, loop.detours, loop.proof.sums) &
                                         static_cast<uint32_t>(s.regs.cached >> 32)
                                   : 0;
    if (loop.back) {
        // Up to the next checkpoint or the last pass, whichever comes first: the countdown moves on by
        // those passes at once, and loop_stop is the counter's value at that pass's test.
        s.counted_back = loop.back;
        s.counted_counter = loop.counter;
        s.counted_step = loop.step;
        s.counted_step_at = loop.step_at;
        s.ahead = loop.quiet;
        s.counts = true;
        // A pass of T ticks (its inner loops' back branches tick too, live): a batch of k passes takes k * T
        // of the countdown, k - 1 of them (the back branch's but the last) at once; the inner ticks then never
        // meet the checkpoint but where a batch is one pass, which ticks as the loop's own copy does.
        const uint32_t ticks = pass_ticks(loop.unrolled);
        const std::string batch =
            ticks == 1 ? "loop_left < passes ? loop_left : passes"
                       : textf("loop_left < passes / %uu ? loop_left : passes >= %uu ? passes / %uu : 1u", ticks,
                               ticks, ticks);
        // Where its groups run, a quiet copy takes the loop's rest at once where the checkpoints it reaches find
        // nothing due (the mark; emit_lane_group).
        s.out += textf("%s:;\n    {\n        %sconst uint32_t k = %s;\n"
                       "        loop_left -= k;\n        passes -= k - 1u;\n"
                       "        loop_stop = %s + (k%s) * uint32_t(%d);\n    }\n",
                       s.restart_label(loop.head).c_str(), loop.quiet ? textf("/*lane rest %c%08X*/", s.copy, loop.head).c_str() : "",
                       batch.c_str(), register_u32(loop.counter, s.regs).c_str(), loop.late ? " - 1u" : "", loop.step);
        // A copy whose instructions reach FCR31 only as their FPU forms' argument keeps it in a local, which
        // the ways out (past the back branch, a fault) store: the flags then cost no access to the context.
        bool by_argument = true, named = false;
        for (uint32_t a = loop.head; a < loop.end && by_argument; a += 4) {
            const Instruction* in = analysis_.instruction_at(a);
            by_argument = in && fcr31_by_argument(*in);
            named = named || (in && ((op_facts(in->op).reads | op_facts(in->op).writes) & operand::Fcr));
        }
        // Not where inner ticks leave inside a pass: those ways out hold the context's FCR31.
        if (by_argument && named && loop.unrolled.empty()) {
            s.fcr31_local = s.fcr31_used = true;
            s.out += "    fcr31 = c->fcr31;\n";
            // Proven ranges: the first pass's first form clears O and U and none sets them again.
            s.proof_flags = proven && flags && loop.proof.flags_clear;
            if (s.proof_flags) s.out += "    fcr31 &= ~kFpuOverUnder;\n";
            // A quiet copy leaves only past its back branch, where the pass's last O and U writer decides.
            s.pass_writer = loop.quiet && !s.proof_flags ? last_over_under_writer(s, loop) : 0;
            if (s.pass_writer) {
                s.pass_used = true;
                s.counted_step = loop.step;
                // The counter's value at the end of the pass before: no pass of this batch ends with it.
                s.out += "    fcr31_slow_pass = " + register_u32(loop.counter, s.regs) + ";\n";
            }
        }
    }
    // The groups' call goes where this mark is once the copy's own forms are known.
    const bool lanes = loop.back && loop.quiet && !loop.proof.table_sums;
    const std::string lane_mark = textf("/*lanes %c%08X*/", s.copy, loop.head);
    const RegisterForms lane_start = s.regs;
    LaneFacts lane_facts;
    if (lanes) {
        s.out += lane_mark;
        s.lane_facts = &lane_facts;
    }
    // A copy that ticks as the loop's own does may hold a rotated pass: its call goes at the pass's entry.
    RotatedPass rotated;
    RegisterForms rotated_start;
    const std::string rotated_mark = textf("/*rotated lanes %c%08X*/", s.copy, loop.head);
    const bool rotation = !loop.back && loop.unrolled.empty() && plan_rotation(s, loop, rotated) &&
                          !(proven && loop.proof.retested && rotated.entry != loop.head);
    if (rotation) s.lane_facts = &lane_facts;
    // A proven copy that ticks as the loop's own copy does, entered only at its head and running no leaves:
    // the whole copy under round toward zero, where its code allows it, so that its products and sums take
    // the host's float forms (zero_mode.h).
    // Entered past the head only where the copy holds a recurrence, whose sums and products the mode is for.
    const bool entered = !loop.mid_checks.empty() || !loop.before_checks.empty();
    s.zero_mode = proven && !loop.back && !rotation && !s.zero_mode_off &&
                  (!entered || (loop.proof.retested &&
                                holds_recurrence(analysis_, loop.head, loop.tail_end ? loop.tail_end : loop.end))) &&
                  loop.calls.empty() && zero_mode_fits(analysis_, loop.head, loop.end, loop.detours, loop.tail_end);
    // A proven copy that ticks as the loop's own copy does, and that nothing enters past its head: where every O
    // and U writer in it is one whose result cannot clamp or flush, the pass's first writer clears them and none
    // sets them again, so the others need not clear them (ways out before the first writer see what came in,
    // as the loop's own copy leaves them).
    if (proven && flags && (!loop.back || !loop.unrolled.empty()) && loop.mid_checks.empty()) {
        s.first_clear = first_over_under_writer(s, loop);
        s.proof_flags = s.first_clear != 0;
    }
    // A quiet copy's written registers, all words at its head, go to locals of its own for its passes; if
    // one leaves the word form the copy is made again without them.
    // Not where inner ticks leave inside a pass.
    const uint32_t strip = loop.back && loop.quiet && loop.unrolled.empty()
                               ? loop.written & s.regs.word & static_cast<uint32_t>(s.regs.cached)
                               : 0;
    // Of those, the bases the check covers take 64-bit locals: a rising base's steps and an indexed base's
    // sum never wrap there, so the host folds them into its addresses (a word local would be truncated and
    // zero-extended again for every access). Their words go back at the same places as the others'.
    uint32_t wide = loop.rising;
    for (int r = 1; r < 32; ++r)
        if (loop.offset_from[r] && loop.offset_from[r] != r) wide |= 1u << r;
    const std::string before = s.out;
    const auto incoming = s.incoming;
    const auto exit_blocks = s.exit_blocks;
    const bool exit_used = s.exit_used;
    const RegisterForms at_head = s.regs;
    for (uint32_t shadow : {strip, 0u}) {
        s.cc_emitted.clear();
        s.cc_leaving.clear();
        s.cc_read.clear();
        s.strip = shadow;
        s.strip_broken = false;
        std::string open, in, out, back;
        for (int r = 1; r < 32; ++r)
            if ((shadow >> r) & 1) {
                const bool w = (wide >> r) & 1;
                open += textf(" uint32_t loop_w%d = uint32_t(r%d);", r, r);
                in += textf(" %s r%d = loop_w%d;", w ? "uint64_t" : "uint32_t", r, r);
                out += textf(w ? " loop_w%d = uint32_t(r%d);" : " loop_w%d = r%d;", r, r);
                back += textf(" r%d = loop_w%d;", r, r);
            }
        if (shadow) s.out += "    {\n       " + open + "\n        bool loop_again;\n        {\n           " + in + "\n";
        // Each batch enters at the head and leaves past the back branch (its only way out): the rounding is set
        // for the batch's passes there and restored before anything else runs (FunctionScope::zero_leave). The
        // floats live in a block of their own, which nothing outside the copy enters.
        s.zero_sums = zero_sums;
        if (s.zero_sums) {
            s.out += shadow ? "           " : "    {\n           ";
            s.out += " const uint32_t loop_mxcsr = fpu_round_zero_enter();";
            for (int r = 0; r < 32; ++r)
                if ((s.zero_sums >> r) & 1) s.out += textf(" float loop_z%d = static_cast<float>(d%d);", r, r);
            s.out += "\n";
        }
        const size_t copy_at = s.out.size();
        s.out += textf("%c_%08X:;\n", s.copy, loop.head);
        if (rotation && rotated.entry == loop.head) {
            s.out += rotated_mark;
            rotated_start = s.regs;
        }
        // Past the lanes, which give the pass back here.
        if (proven && !loop.back) s.out += carried_test(loop.proof, s.regs, textf("F_%08X", loop.head), s.zero_mode);
        auto emit_pass = [&] {
            for (uint32_t a = loop.head; a && a < loop.end;) {
                auto inner = std::find_if(loop.unrolled.begin(), loop.unrolled.end(),
                                          [&](const UnrolledLoop& u) { return u.head == a; });
                if (inner != loop.unrolled.end()) {
                    a = emit_unrolled(s, *inner, loop.unrolled);
                    continue;
                }
                if (a != loop.head && s.labels.count(a)) place_label(s, a);
                if (rotation && a == rotated.entry && a != loop.head) {
                    s.out += rotated_mark;
                    rotated_start = s.regs;
                }
                a = emit_step(s, a);
            }
            // Its copy of the block past the back branch that goes on a pass: back in the copy, or out of the loop.
            if (loop.tail_end && s.reachable) {
                for (uint32_t a = loop.end; a && a < loop.tail_end;)
                    a = emit_step(s, a);
                if (s.reachable) s.out += "    " + s.edge(loop.tail_end) + "goto " + s.label_of(loop.tail_end) + ";\n";
                s.reachable = false;
            }
            // The detours, after the copy's way out past its back branch.
            if (!loop.detours.empty()) {
                const RegisterForms out_forms = s.regs;
                const bool falls = s.reachable;
                const std::string past = textf("%s%s_%08X", !proven ? "V" : measured ? "Y" : s.wide_copy ? "K" : "W",
                                               s.copy_mark ? "q" : "", loop.head);
                // A back branch that falls into blocks of the pass goes on in the copy's own of them.
                const bool into = falls && s.in_copy(loop.end);
                if (falls) s.out += "    " + (into ? s.edge(loop.end) : std::string()) + "goto " + (into ? s.label_of(loop.end) : past) + ";\n";
                for (const LoopPlan::Detour& d : loop.detours) {
                    s.reachable = false;
                    place_label(s, d.start);
                    for (uint32_t a = d.start; a && a < d.end;) {
                        if (a != d.start && s.labels.count(a)) place_label(s, a);
                        a = emit_step(s, a);
                    }
                    // The instructions before the head that a way round runs go on at the head.
                    if (s.reachable) s.out += "    " + s.edge(d.end) + "goto " + s.label_of(d.end) + ";\n";
                }
                s.out += past + ":;\n";
                s.regs = out_forms;
                s.reachable = falls && !into;
            }
        };
        // Where the countdown cannot meet a checkpoint at the pass's inner ticks (more passes left than those
        // ticks), or the one it meets finds nothing due, the pass runs in a body whose inner ticks only count;
        // the other body, the copy's own labels, ticks as the loop's own copy does. Both go round to the head,
        // which picks.
        // Only a pass short enough to be held twice (a second body of a long one cost more in the host's code
        // cache than its inner ticks).
        uint32_t pass_words = (loop.end - loop.head) / 4;
        for (const UnrolledLoop& u : loop.unrolled)
            pass_words += (u.passes - 1) * ((u.end - u.head) / 4);
        // (Not with inner loops inside inner loops' copies: their ticks as one count are not the pass's.)
        const bool nests = std::any_of(loop.unrolled.begin(), loop.unrolled.end(), [](const UnrolledLoop& u) { return u.holds; });
        const uint32_t quiet = proven && !loop.back && !rotation && !s.quiet_off && loop.calls.empty() && !nests &&
                                       pass_words <= kQuietPassWords
                                   ? pass_ticks(loop.unrolled) - 1u
                                   : 0u;
        // A checkpoint with something due at an inner tick leaves the copy (for the loop's own copy, once the
        // host ran): where nothing enters the copy past its head, that pass runs in the loop's own copy whole,
        // and the copy holds no ticking body.
        const bool own_pass = loop.mid_checks.empty() && loop.before_checks.empty();
        if (quiet && own_pass) {
            s.out += textf("    if (KIRO_UNLIKELY(!loop_quiet_pass(rt, passes, %uu))) goto F_%08X;\n", quiet, loop.head);
            s.quiet_ticks = true;
            s.copy_mark = 'q';
            emit_pass();
            s.quiet_ticks = false;
            s.copy_mark = 0;
        } else if (quiet) {
            const RegisterForms at = s.regs;
            const std::string live = textf("%c_%08X_live", s.copy, loop.head), fall = textf("%c_%08X_fall", s.copy, loop.head);
            s.out += textf("    if (KIRO_UNLIKELY(!loop_quiet_pass(rt, passes, %uu))) goto %s;\n", quiet, live.c_str());
            s.quiet_ticks = true;
            s.copy_mark = 'q';
            emit_pass();
            s.quiet_ticks = false;
            s.copy_mark = 0;
            const RegisterForms quiet_end = s.regs;
            const bool quiet_falls = s.reachable;
            if (quiet_falls) s.out += "    goto " + fall + ";\n";
            s.out += live + ":;\n";
            s.regs = at;
            s.reachable = true;
            emit_pass();
            // The bodies must leave with the same forms, and place each label once.
            const std::vector<std::string> placed = placed_labels(s.out.substr(copy_at));
            const std::set<std::string> once(placed.begin(), placed.end());
            if (quiet_falls != s.reachable || once.size() != placed.size() ||
                (quiet_falls && (quiet_end.cached != s.regs.cached || quiet_end.word != s.regs.word)))
                s.quiet_broken = true;
            if (quiet_falls) s.out += fall + ":;\n";
        } else {
            emit_pass();
        }
        // Nothing enters past the head: the condition bit in its bool, written on the ways out (not where a
        // rotated pass's lanes, which read and write FCR31 whole, would take it back every pass).
        if (proven && s.fcr31_function && !lanes && !rotation && loop.mid_checks.empty() && loop.before_checks.empty())
            if (const std::optional<std::string> kept =
                    deferred_condition_copy(s.out.substr(copy_at), textf("%c_%08X", s.copy, loop.head), s.reachable))
                s.out.replace(copy_at, std::string::npos, *kept);
        if (s.zero_mode) {
            const std::optional<std::string> zero =
                zero_mode_copy(s.out.substr(copy_at), textf("%c_%08X", s.copy, loop.head), s.reachable, entered,
                               [&](const std::string& label) -> uint32_t {
                                   // An exit block stores the bits alone; a label of the function's code reads
                                   // what is live at its address.
                                   if (label.compare(0, 9, "kiro_exit") == 0) return 0;
                                   const size_t at = label.find('_');
                                   if (at != 1 || label.size() != 10) return ~0u;
                                   const uint32_t a = static_cast<uint32_t>(std::stoul(label.substr(2), nullptr, 16));
                                   if (a < s.f.start || (a - s.f.start) / 4 >= s.live.size()) return ~0u;
                                   return static_cast<uint32_t>(s.live[(a - s.f.start) / 4] >> 32);
                               });
            if (zero)
                s.out.replace(copy_at, std::string::npos, *zero);
            else
                s.zero_mode_broken = true;
        }
        // Nothing enters past the head and the pass goes round to it: registers kept as doubles alone.
        if (proven && !s.zero_mode && !entered && !lanes && !rotation && !shadow && !loop.back)
            if (const std::optional<std::string> late = late_bits_copy(
                    s.out.substr(copy_at), textf("%c_%08X", s.copy, loop.head), s.reachable, textf("F_%08X", loop.head)))
                s.out.replace(copy_at, std::string::npos, *late);
        if (s.zero_sums && !shadow) s.out += "    }\n";
        s.zero_sums = 0;
        if (shadow && !s.strip_broken) {
            s.out += "           " + out + "\n        }\n       " + back + "\n";
            const size_t again = s.out.size();
            s.out += "        if (loop_again) {\n";
            s.strip = 0;
            emit_tick(s, loop.back, loop.head, "            ");
            s.out += textf("            %sgoto %s;\n        }\n", s.edge(loop.head).c_str(),
                           s.restart_label(loop.head).c_str());
            // Past the copy's own locals: where a group that ran the batch's last pass goes on, its test as t.
            if (!s.lane_end.cond.empty()) {
                s.lane_end.rest += "        if (t) {\n" + s.out.substr(again + std::string("        if (loop_again) {\n").size());
                s.lane_end.forms = s.regs;
                s.lane_end.known = true;
            }
            s.out += textf("    }\n/*lane end %c%08X*/", s.copy, loop.head);
            s.reachable = true;
        }
        s.strip = 0;
        if (!shadow || !s.strip_broken) break;
        s.lane_end = {};
        s.out = before;
        s.incoming = incoming;
        s.exit_blocks = exit_blocks;
        s.exit_used = exit_used;
        s.regs = at_head;
        s.reachable = true;
        s.count = count;
        s.diagnostics.resize(diagnostics);
    }
    s.lane_facts = nullptr;
    if (proven) drop_dead_conditions(s, loop);
    if (lanes) emit_lane_group(s, loop, lane_start, lane_facts, lane_mark, zero_sums != 0);
    // The batch's rest at once where groups run (their call follows the batch's start).
    if (const std::string rest_mark = textf("/*lane rest %c%08X*/", s.copy, loop.head); s.out.rfind(rest_mark) != std::string::npos) {
        const size_t at = s.out.rfind(rest_mark);
        const bool grouped = s.out.find(textf("lanes_%c%08X(rdram", s.copy, loop.head), at) != std::string::npos;
        if (grouped) {
            s.out.erase(at, rest_mark.size() + std::string("const ").size());
            s.out.insert(s.out.find('\n', at) + 1,
                         textf("        if (k < loop_left && loop_rest_free(rt, passes, loop_ahead, loop_left, %uu)) k = loop_left;\n",
                               pass_ticks(loop.unrolled)));
        } else {
            s.out.erase(at, rest_mark.size());
        }
    }
    // The back branch's mark where no group goes on past it.
    if (const std::string end_mark = textf("/*lane end %c%08X*/", s.copy, loop.head); s.out.rfind(end_mark) != std::string::npos)
        s.out.erase(s.out.rfind(end_mark), end_mark.size());
    s.lane_end = {};
    if (rotation) {
        s.rotated_pass = &rotated;
        emit_lane_group(s, loop, rotated_start, lane_facts, rotated_mark, zero_sums != 0);
        s.rotated_pass = nullptr;
    }
    s.fast_head = s.fast_end = s.counted_back = s.counted_step_at = 0;
    s.fast_detours.clear();
    s.fcr31_local = false;
    s.pass_writer = 0;
    s.copy = 'F';
    s.measured = false;
    s.proof = nullptr;
    auto again = [&] {
        s.proof_flags = false;
        s.first_clear = 0;
        s.out = start_text;
        s.incoming = start_incoming;
        s.exit_blocks = start_exit_blocks;
        s.exit_used = start_exit_used;
        s.count = count;
        s.diagnostics.resize(diagnostics);
    };
    const bool zero_mode_broken = s.zero_mode_broken, quiet_broken = s.quiet_broken;
    s.zero_mode = s.zero_mode_broken = s.quiet_broken = false;
    // The pass's two bodies did not agree (the copy again with one), or the copy's text may reach the host or
    // gains nothing from the mode (again, in the host's mode).
    if (quiet_broken || zero_mode_broken) {
        bool& off = quiet_broken ? s.quiet_off : s.zero_mode_off;
        off = true;
        again();
        emit_loop_copy(s, loop, proven, flags, measured);
        off = false;
        return;
    }
    if (s.zero_broken) {
        // A held sum took another form: the copy again, with no sum held.
        s.zero_broken = false;
        s.zero_off = true;
        again();
        emit_loop_copy(s, loop, proven, flags, measured);
        s.zero_off = false;
        return;
    }
    if (s.proof_flags && s.proof_broken) {
        // A form that writes O and U kept its own test after all: the copy again, each form with its flags.
        again();
        emit_loop_copy(s, loop, proven, false, measured);
        return;
    }
    s.proof_flags = false;
    s.first_clear = 0;
    s.ahead = false;
    s.loop_direct = s.loop_constants = s.loop_index_bases = s.loop_rising = 0;
    s.loop_direct_at.clear();
    s.loop_offset_from = {};
    s.regs.direct = 0;
    s.regs.facts = {};
}

// The loop's checked copies, after its own copy; all go on at the same place with the same forms.
void CodeEmitter::emit_checked_loop(FunctionScope& s, const LoopCheck& loop) {
    const RegisterForms own = s.regs;
    const bool own_reachable = s.reachable;
    const size_t count = s.count, diagnostics = s.diagnostics.size();
    const Instruction* last = s.last;
    std::string text;
    std::swap(text, s.out);
    // The proven copies first (the narrow one, the one of measured tables beside it, entered where the way in
    // found their words so, and the wide one), their texts and where they end kept aside.
    struct Copy {
        std::string text;
        RegisterForms end;
        bool reachable = false;
    };
    std::vector<Copy> copies;
    auto emit_proven = [&](const LoopCheck& l, bool measured) {
        emit_loop_copy(s, l, true, true, measured);
        copies.push_back({std::move(s.out), s.regs, s.reachable});
        s.out.clear();
    };
    if (loop.proof.k) emit_proven(loop, false);
    if (loop.proof.k && (!loop.proof.measured_loads.empty() || !loop.proof.near.empty())) emit_proven(loop, true);
    if (loop.wide.k) {
        LoopCheck wide = loop;
        wide.proof = loop.wide;
        wide.wide = {};
        s.wide_copy = true;
        emit_proven(wide, false);
        s.wide_copy = false;
    }
    emit_loop_copy(s, loop, false, false);
    std::swap(text, s.out);
    const RegisterForms checked = s.regs;
    const bool checked_reachable = s.reachable;
    uint32_t word = ~0u;
    bool any = own_reachable || checked_reachable;
    if (own_reachable) word &= own.word;
    if (checked_reachable) word &= checked.word;
    uint64_t cached = own_reachable ? own.cached : checked.cached;
    for (const Copy& c : copies) {
        if (!c.reachable) continue;
        word &= c.end.word;
        if (!any) cached = c.end.cached;
        any = true;
    }
    if (!any) word = checked.word;
    const std::string join = textf("J_%08X", loop.head);
    if (own_reachable) s.out += "    " + widen_registers(own.word & ~word) + "goto " + join + ";\n";
    // The proven copies last, so that the others keep their places; each but the last goes on at the join.
    s.out += text;
    if (checked_reachable) {
        s.regs = checked;
        s.out += "    " + s.move_to(cached, word) + (copies.empty() ? "\n" : "goto " + join + ";\n");
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        s.out += copies[i].text;
        if (!copies[i].reachable) continue;
        s.regs = copies[i].end;
        s.out += "    " + s.move_to(cached, word) + (i + 1 == copies.size() ? "\n" : "goto " + join + ";\n");
    }
    s.out += join + ":;\n";
    s.regs = {cached, word};
    s.reachable = any;
    s.count = count;
    s.diagnostics.resize(diagnostics);
    s.last = last;
}

// A dot-product nest run whole (see dot_nest.h): on success the registers it writes take the values its
// plain loops would leave, and the code goes on past the lane loop; otherwise the loops run as they are.
void CodeEmitter::emit_dot_nest(FunctionScope& s) {
    const DotNest& n = s.nest;
    const RegisterForms before = s.regs;
    auto counted = [&](LoopWhile test, int32_t step, bool late, int counter, int bound) {
        const bool words = sign_extended_word(counter, s.regs) && sign_extended_word(bound, s.regs);
        return textf("loop_passes<%s, false, %d, %s%s>(%s, %s)", loop_test_name(test), step, late ? "true" : "false",
                     words ? ", true" : "", register_u64(counter, s.regs).c_str(), register_u64(bound, s.regs).c_str());
    };
    auto word = [&](int r) { return register_u32(r, s.regs); };
    std::string t = "    {\n";
    t += "        const uint32_t nest_lanes = " + counted(n.test, n.step, n.late, n.counter, n.bound) + ";\n";
    t += "        const uint32_t nest_k = " + counted(n.inner_test, n.a_step, n.inner_late, n.a_from, n.inner_bound) + ";\n";
    t += "        DotLast nest_last;\n";
    t += textf("        if (KIRO_LIKELY((nest_lanes && nest_k && fpu_dot_nest<%d, %d, %s>(rdram, rt, passes, "
               "%s + %du, %s + %du, "
               "%s + %du, nest_k, nest_lanes, nest_last)))) {\n",
               n.a_step, n.b_step, n.a_is_ft ? "true" : "false", word(n.a_from).c_str(), n.a_offset,
               word(n.b_from).c_str(), n.b_offset, word(n.out).c_str(), n.out_offset);
    // Every new value from the old ones first.
    std::vector<std::pair<int, std::string>> values = {
        {n.a, textf("%s + nest_k * %du", word(n.a_from).c_str(), n.a_step)},
        {n.b, textf("%s + (nest_lanes - 1u) * 4u + nest_k * %du", word(n.b_from).c_str(), n.b_step)}};
    for (const auto& [r, by] : n.steps)
        values.emplace_back(r, textf("%s + nest_lanes * %du", word(r).c_str(), by));
    for (const auto& [r, v] : values)
        t += textf("            const uint32_t nest_r%d = %s;\n", r, v.c_str());
    t += "            ";
    for (const auto& [r, v] : values)
        t += set_register_s32(r, textf("nest_r%d", r), s.regs) + " ";
    t += "\n";
    const std::pair<int, const char*> fpu[] = {{n.fa, "a"}, {n.fb, "b"}, {n.product, "product"}, {n.sum, "sum"}};
    for (const auto& [r, field] : fpu)
        t += textf("            f%d = nest_last.%s; d%d = fpu_value(f%d);\n", r, field, r, r);
    t += "            c->fcr31 &= ~kFpuOverUnder; " + s.memo_clear() + "\n";
    t += textf("            @N_%08X@goto N_%08X;\n        }\n    }\n", n.head, n.head);
    s.out += t;
    s.nest_forms = {s.regs.cached, s.regs.word};
    s.nest_open = true;
    s.regs = before;
}

// Past the lane loop, where its plain loops and the nest run whole meet with the same forms.
void CodeEmitter::join_dot_nest(FunctionScope& s) {
    const RegisterForms whole = s.nest_forms;
    const uint32_t word = s.reachable ? s.regs.word & whole.word : whole.word;
    if (s.reachable) s.out += "    " + s.move_to(whole.cached, word) + "\n";
    const std::string token = textf("@N_%08X@", s.nest.head);
    s.out.replace(s.out.find(token), token.size(), widen_registers(whole.word & ~word));
    s.out += textf("N_%08X:;\n", s.nest.head);
    s.regs = {whole.cached, word};
    s.reachable = true;
    s.nest_open = false;
}

} // namespace kiro
