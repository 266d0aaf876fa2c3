#include "tools/kiro_recomp/lane_eight.h"

#include "tools/kiro_recomp/lane_walk.h"
#include "tools/kiro_recomp/text_format.h"

namespace kiro {

namespace {

constexpr int kEight = 8;

// How often text holds a name starting with stem (a call or a type's use).
int uses(const std::string& text, const std::string& stem) {
    int n = 0;
    for (size_t at = text.find(stem); at != std::string::npos; at = text.find(stem, at + 1))
        n += at == 0 || !name_char(text[at - 1]);
    return n;
}

// Whether the groups of eight pay: the forms that take their eight lanes at once must outweigh what goes lane by
// lane (an access of each lane's own address, a carried chain's term), which costs the same a pass whatever the
// width. Measured: bodies of 11 to 46 such forms beside none to 12 accesses by lane ran a tenth to a seventh
// faster; bodies of one or two forms beside an access and a chain's term by lane (hashes of gathered words)
// slower, of two to five forms beside two accesses by lane no faster.
bool eight_pay(const std::string& eight) {
    int by_lane = uses(eight, "lane_cb[");
    for (const char* access : {"ram_at<uint32_t>(", "ram_at<uint16_t>(", "ram_at<uint8_t>(", "ram_at<LaneRow>(", "ram_put<uint"})
        by_lane += uses(eight, access);
    int forms = 0;
    for (const char* form : {"lane_mul", "lane_add", "lane_sub(", "lane_cvt", "lane_less_", "lane_pick"})
        forms += uses(eight, form);
    // by_lane counts each lane's own.
    return forms > 0 && kEight * forms >= 3 * by_lane;
}

} // namespace

LaneText lane_eight_first(const LaneText& four, const ProgramAnalysis& analysis, const LaneLoop& loop,
                          const RegisterForms& forms, const std::string& fcr31, char copy, const LaneFacts* facts) {
    if (four.helper.find("namespace kiro_guest::lane_floats {") == std::string::npos) return four;
    const LaneText eight =
        lane_walk::group_text(analysis, loop, forms, fcr31, copy, facts, false, nullptr, nullptr, kEight);
    const std::string open = "#if KIRO_PASS_LANES\n", close = "#endif\n";
    if (eight.helper.empty() || !eight_pay(eight.helper) || eight.helper.rfind(open, 0) != 0 || four.helper.size() < close.size() ||
        four.helper.compare(four.helper.size() - close.size(), close.size(), close) != 0)
        return four;
    // One block of helpers (the copy made again replaces it whole: code_emitter_loops.cpp), the groups of four first.
    LaneText t = four;
    t.helper = four.helper.substr(0, four.helper.size() - close.size()) + eight.helper.substr(open.size());
    t.call = eight.call + four.call;
    return t;
}

} // namespace kiro
