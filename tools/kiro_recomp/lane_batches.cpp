/*
 * Writes the text that hands a batch's remaining passes back to the loop's count, and decides from
 * a copy's letter and its pass's work whether groups pay.
 */
#include "tools/kiro_recomp/lane_batches.h"

#include "tools/kiro_recomp/text_format.h"

namespace kiro {

std::string lane_retry_text(const std::string& enough, const std::string& at_back, int32_t step) {
    const uint32_t by = static_cast<uint32_t>(step > 0 ? step : -step);
    // The distance is taken along the step's direction: with step -8, a counter at 64 and
    // loop_stop at 0 give 64 / 8 = 8 passes.
    const std::string rest = step > 0 ? textf("uint32_t(loop_stop - %s) / %uu", at_back.c_str(), by)
                                      : textf("uint32_t(%s - loop_stop) / %uu", at_back.c_str(), by);
    return "        if (" + enough + ") {\n" +
           textf("            const uint32_t lane_give = lane_give_back(%s, lane_groups, lane_wait);\n",
                 rest.c_str()) +
           textf("            loop_stop %s= lane_give * %uu;\n", step > 0 ? "-" : "+", by) +
           "            loop_left += lane_give;\n            passes += lane_give;\n        }\n";
}

bool lanes_pay(char copy, const LaneWork& work) {
    if (copy == 'F') return true;
    return (work.word_work || work.choices) && !work.fpu_sums;
}

} // namespace kiro
