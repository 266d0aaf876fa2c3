#include "tools/kiro_recomp/scan_picks.h"

#include "tools/kiro_recomp/loop_ranges.h"

#include <algorithm>

namespace kiro {

std::optional<ScanRuns> picked_runs(const LoopPlan& plan, size_t i, const std::map<uint32_t, const Instruction*>& code,
                                    const std::set<uint32_t>& reloads) {
    const LoopSpan& sp = plan.spans[i];
    // A tally's step is only its most per pass, and an index's reach is its words' own.
    if (sp.tally || sp.index_span >= 0 || bounded_by_index(sp) || sp.lo % 4 || sp.hi % 4) return std::nullopt;
    ScanRuns runs;
    for (const auto& [a, in] : code) {
        MemoryAccess m;
        if (!plain_access(*in, m) || m.store || m.base != sp.base) continue;
        const auto of = plan.span_of.find(a);
        const auto bytes = plan.access_bytes.find(a);
        // A load the plan follows on no one span may read any of the base's words.
        if (of == plan.span_of.end() || bytes == plan.access_bytes.end()) return std::nullopt;
        if (of->second != i || (in->op == Op::LWC1 && reloads.count(a))) continue;
        if (bytes->second.first % 4 || bytes->second.second % 4) return std::nullopt;
        runs.push_back(bytes->second);
    }
    std::sort(runs.begin(), runs.end());
    ScanRuns joined;
    for (const auto& r : runs) {
        if (!joined.empty() && r.first <= joined.back().second) joined.back().second = std::max(joined.back().second, r.second);
        else joined.push_back(r);
    }
    if (joined.size() > kMostScanRuns || (joined.size() == 1 && joined[0] == std::pair{sp.lo, sp.hi}))
        return std::nullopt;
    // Where every word of a record is some pass's load, the picks leave out only a few at the reach's ends.
    const int64_t step = sp.step < 0 ? -int64_t(sp.step) : sp.step;
    if (step % 4) return std::nullopt;
    if (step) {
        std::vector<bool> read(size_t(step / 4));
        for (const auto& [from, to] : joined)
            for (int64_t o = from; o < to; o += 4)
                read[size_t(((o - sp.lo) % step) / 4)] = true;
        if (std::all_of(read.begin(), read.end(), [](bool b) { return b; })) return std::nullopt;
    }
    return joined;
}

} // namespace kiro
