#include "tools/kiro_recomp/reloaded_constants.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_facts.h"

#include <set>
#include <utility>

namespace kiro {

// gcc builds the data's address once for several loads set up around a loop nest.
constexpr size_t kBaseReach = 400;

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
        if (in->op != Op::LWC1 || !((fixed >> in->rs) & 1) || !plan.span_of.count(a)) continue;
        // No pass writes the base: its value is the head's, which the straight code before the head builds.
        const std::optional<uint32_t> base = built_constant(analysis, plan.head, static_cast<uint8_t>(in->rs), kBaseReach);
        const std::optional<uint32_t> word =
            base ? read_only_data_word(analysis, *base + static_cast<uint32_t>(in->simm())) : std::nullopt;
        // Only a normal float: its bound and span are then exact.
        if (word && float_range(*word).known()) loads[a] = *word;
    }
    return loads;
}

std::string reloaded_constants_test(const ProgramAnalysis& analysis, const std::map<uint32_t, uint32_t>& loads,
                                    const std::function<std::string(int)>& base) {
    std::string t;
    std::set<std::pair<int, int32_t>> words;
    for (const auto& [at, bits] : loads) {
        const Instruction& in = *analysis.instruction_at(at);
        if (!words.insert({in.rs, in.simm()}).second) continue;
        // (The scan of the word's span found it inside RAM.)
        t += textf(" && ram_at<uint32_t>(rdram + uint64_t(uint32_t(%s + %uu))) == 0x%08Xu", base(in.rs).c_str(),
                   static_cast<uint32_t>(in.simm()), bits);
    }
    return t;
}

} // namespace kiro
