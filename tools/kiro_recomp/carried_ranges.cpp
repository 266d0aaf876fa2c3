#include "tools/kiro_recomp/carried_ranges.h"

#include "tools/kiro_recomp/text_format.h"

namespace kiro {

std::string carried_test(const LoopProof& proof, const RegisterForms& forms, const std::string& to_all) {
    if (!proof.retested || !proof.k) return {};
    std::string t;
    for (int r = 0; r < 32; ++r)
        if ((proof.retested >> r) & 1)
            t += textf("%sfpu_word_proven<%d>(%s)", t.empty() ? "" : " && ", proof.k, register_f32(r, forms).c_str());
    return textf("    if (KIRO_UNLIKELY(!(%s))) goto %s;\n", t.c_str(), to_all.c_str());
}

} // namespace kiro
