#include "tools/kiro_recomp/reloaded_constants.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_facts.h"

#include <set>
#include <utility>

namespace kiro {

namespace {

// gcc builds the data's address once for several loads set up around a loop nest.
constexpr size_t kBaseReach = 400;

// A span of no register and no step over one word: every access of it is that word's.
bool fixed_word(const LoopSpan& sp) {
    return sp.by < 0 && !sp.tally && !sp.plus && sp.step == 0 && sp.index_span < 0 && sp.hi - sp.lo == 4 &&
           sp.lo >= 0;
}

} // namespace

std::map<uint32_t, uint32_t> reloaded_constants(const ProgramAnalysis& analysis,
                                                const std::map<uint32_t, const Instruction*>& code,
                                                const LoopPlan& plan) {
    uint32_t fixed = ~1u;
    for (const auto& [a, in] : code) {
        bool member = false;
        fixed &= ~(run_member_writes(*in, member) | general_registers(*in, op_facts(in->op).writes));
        MemoryAccess m;
        if (plain_access(*in, m) && m.store) fixed &= ~(1u << m.base);
    }
    std::map<uint32_t, uint32_t> loads;
    for (const auto& [a, in] : code) {
        const auto span = plan.span_of.find(a);
        if (in->op != Op::LWC1 || span == plan.span_of.end()) continue;
        std::optional<uint32_t> at;
        if (const LoopSpan& sp = plan.spans[span->second]; fixed_word(sp)) {
            at = static_cast<uint32_t>(sp.lo);
        } else if ((fixed >> in->rs) & 1) {
            // No pass writes the base: its value is the head's, which the straight code before the head builds.
            const std::optional<uint32_t> base =
                built_constant(analysis, plan.head, static_cast<uint8_t>(in->rs), kBaseReach);
            if (base) at = *base + static_cast<uint32_t>(in->simm());
        }
        const std::optional<uint32_t> word = at ? read_only_data_word(analysis, *at) : std::nullopt;
        // Only a normal float: its bound and span are then exact.
        if (word && float_range(*word).known()) loads[a] = *word;
    }
    return loads;
}

bool span_of_constants(const LoopPlan& plan, size_t i, const std::map<uint32_t, uint32_t>& loads) {
    bool any = false;
    for (const auto& [at, span] : plan.span_of) {
        if (span != i) continue;
        if (!loads.count(at)) return false;
        any = true;
    }
    return any && !plan.spans[i].store;
}

std::map<uint32_t, uint32_t> fixed_word_constants(const LoopPlan& plan, const std::map<uint32_t, uint32_t>& loads) {
    std::map<uint32_t, uint32_t> fixed;
    for (const auto& [at, bits] : loads)
        if (fixed_word(plan.spans[plan.span_of.at(at)])) fixed[at] = bits;
    return fixed;
}

std::string reloaded_constants_test(const ProgramAnalysis& analysis, const LoopPlan& plan,
                                    const std::map<uint32_t, uint32_t>& loads,
                                    const std::function<std::string(int)>& base) {
    std::string t;
    std::set<std::pair<int, int32_t>> words;
    for (const auto& [at, bits] : loads) {
        const Instruction& in = *analysis.instruction_at(at);
        // (The check of the word's span found it inside RAM.)
        if (const LoopSpan& sp = plan.spans[plan.span_of.at(at)]; fixed_word(sp)) {
            if (words.insert({-1, sp.lo}).second)
                t += textf(" && ram_at<uint32_t>(rdram + uint64_t(%uu)) == 0x%08Xu", static_cast<uint32_t>(sp.lo), bits);
            continue;
        }
        if (!words.insert({in.rs, in.simm()}).second) continue;
        t += textf(" && ram_at<uint32_t>(rdram + uint64_t(uint32_t(%s + %uu))) == 0x%08Xu", base(in.rs).c_str(),
                   static_cast<uint32_t>(in.simm()), bits);
    }
    return t;
}

} // namespace kiro
