// Which stepping spans keep their way-in scans as a range across ways in (see span_memo.h).
#include "tools/kiro_recomp/span_memo.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>
#include <cstdlib>

namespace kiro {

namespace {

// The fewest bytes a pass reads of a span kept because its ways in read the same words: a pass that reads a word
// or two of it scans little (measured: keeping those made game_cull 20% slower and the integer bench 30%, the
// function's count of its eras costing more than the scans).
constexpr int32_t kLeastRecordBytes = 12;

// The register a plain copy writes from (OR or ADDU with r0, ADDIU of 0); -1: the instruction is no copy.
int copied_from(const Instruction& in) {
    if ((in.op == Op::OR || in.op == Op::ADDU) && (in.rs == 0) != (in.rt == 0)) return in.rs ? in.rs : in.rt;
    if (in.op == Op::ADDIU && in.simm() == 0 && in.rs != 0) return in.rs;
    return -1;
}

// Whether every way into the loop from the code around it, [from, to), starts the span's register from the same
// value: the code there (the loop and the leaves it runs in place counted) calls nothing, and writes the register
// outside the loop only by copying one that none of it writes (a table's base set again for each pass of the
// outer loop). Its ways in then read the same words again, as long as nothing stores to them.
bool entered_alike(const ProgramAnalysis& analysis, const LoopPlan& plan, const LoopSpan& sp, uint32_t from,
                   uint32_t to) {
    if (sp.by <= 0 || sp.plus || sp.tally || sp.hi - sp.lo < kLeastRecordBytes) return false;
    std::vector<std::pair<uint32_t, uint32_t>> ranges{{from, to}};
    for (const auto& range : leaf_ranges(plan.calls))
        ranges.push_back(range);
    uint32_t written = 0;
    std::vector<int> sources;
    for (const auto& [lo, hi] : ranges)
        for (uint32_t a = lo; a < hi; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in) return false;
            const bool inside = a >= plan.head && a < plan.end;
            const bool call = std::any_of(plan.calls.begin(), plan.calls.end(), [&](const LoopLeafCall& c) { return c.at == a; });
            if (in->flow == Flow::CallRegister || (in->link && !call)) return false;
            if (in->flow == Flow::JumpRegister && lo == from) return false;
            const uint32_t w = general_registers(*in, op_facts(in->op).writes);
            written |= w;
            if (lo != from || inside || !((w >> sp.by) & 1)) continue;
            const int source = copied_from(*in);
            if (source < 0) return false;
            sources.push_back(source);
        }
    if (sources.empty()) return false;
    for (int r : sources)
        if ((written >> r) & 1) return false;
    return true;
}

} // namespace

std::vector<size_t> stencil_spans(const ProgramAnalysis& analysis, const GuestFunction& f, const LoopPlan& plan,
                                  const LoopProof& proof) {
    const auto [from, to] = enclosing_loop_range(analysis, f, plan);
    if (!to) return {};
    std::vector<size_t> out;
    for (size_t i : proof.scanned) {
        const LoopSpan& sp = plan.spans[i];
        if (std::find(proof.kept.begin(), proof.kept.end(), i) != proof.kept.end()) continue;
        if (!sp.load || sp.store || sp.step == 0 || bounded_by_index(sp)) continue;
        // A pass that reads only near its own step reads what no other way in reads again, unless every way in
        // starts from the same words, or a side way comes back through the way in past what it scanned.
        if (int64_t(sp.hi) - sp.lo <= 2 * std::abs(int64_t(sp.step)) && !entered_alike(analysis, plan, sp, from, to) &&
            !(plan.returns && sp.hi - sp.lo >= kLeastRecordBytes))
            continue;
        out.push_back(i);
    }
    return out;
}

std::string span_memo_name(uint32_t head, size_t span) {
    return textf("span_memo_%08X_%zu", head, span);
}

bool is_span_memo(const std::string& name) {
    return name.rfind("span_memo_", 0) == 0;
}

std::string bound_memo_name(uint32_t head, size_t span) {
    return textf("bound_memo_%08X_%zu", head, span);
}

const char* memo_type(const std::string& name) {
    return is_span_memo(name) ? "SpanMemo" : name.rfind("bound_memo_", 0) == 0 ? "BoundMemo" : "ScanMemo";
}

} // namespace kiro
