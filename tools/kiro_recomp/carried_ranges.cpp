#include "tools/kiro_recomp/carried_ranges.h"

#include "tools/kiro_recomp/text_format.h"
#include <bit>

namespace kiro {

bool carried_proof_gains(const ProgramAnalysis& analysis, const LoopPlan& plan, uint32_t constants,
                         const std::array<uint32_t, 32>& constant_bits, const std::vector<size_t>& lasting) {
    const LoopProof with = plan_proof(analysis, plan, 0, constants, constant_bits, false, lasting, true);
    if (!with.retested) return false;
    return with.proven_ops > plan_proof(analysis, plan, 0, constants, constant_bits, false, lasting).proven_ops +
                                 std::popcount(with.retested);
}

std::string carried_test(const LoopProof& proof, const RegisterForms& forms, const std::string& to_all) {
    if (!proof.retested || !proof.k) return {};
    std::string t;
    for (int r = 0; r < 32; ++r)
        if ((proof.retested >> r) & 1)
            t += textf("%sfpu_word_proven<%d>(%s)", t.empty() ? "" : " && ", proof.k, register_f32(r, forms).c_str());
    return textf("    if (KIRO_UNLIKELY(!(%s))) goto %s;\n", t.c_str(), to_all.c_str());
}

} // namespace kiro
