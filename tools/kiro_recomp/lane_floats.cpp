#include "tools/kiro_recomp/lane_floats.h"

#include "tools/kiro_recomp/text_format.h"

#include <string_view>

namespace kiro {

namespace {

// The lane forms with a float twin in kiro_guest::lane_floats, and those the same in both namespaces.
constexpr std::string_view kFloatForms[] = {
    "lane_abs",   "lane_neg",       "lane_pick",         "lane_pick_w",      "lane_enter",   "lane_enter_proven",
    "lane_splat", "lane_opaque",    "lane_bits",         "lane_mul",         "lane_mul_short", "lane_mul_exact",
    "lane_mul_bounded", "lane_short", "lane_note",       "lane_add",         "lane_sub",     "lane_add_near",
    "lane_add_apart", "lane_far",   "lane_cvt_w",        "lane_cvt_w_tested", "lane_cvt_s",  "lane_fits",
    "lane_round_zero_enter", "lane_round_zero_leave", "lane_any", "lane_put_triples", "lane_last_written",
    "lane_div", "lane_div_bounded", "lane_within", "lane_last_word", "lane_least",
    // Words only.
    "lane_columns", "lane_evens",   "lane_pairs",        "lane_apart",       "lane_canonical", "lane_less_s",
    "lane_less_u", "lane_min_w",    "lane_max_w",        "lane_low",         "lane_high",    "lane_keep", "lane_as",
    "lane_triples", "lane_untriple", "lane_mul_hi_s", "lane_mul_hi_u", "lane_record",
};

} // namespace

bool lane_floats_take(const std::string& text) {
    for (size_t at = text.find("lane_"); at != std::string::npos; at = text.find("lane_", at + 1)) {
        if (at > 0 && name_char(text[at - 1])) continue;
        size_t end = at;
        while (end < text.size() && name_char(text[end]))
            ++end;
        size_t open = end;
        while (open < text.size() && text[open] == ' ')
            ++open;
        // A name called (a form), not a local.
        if (open >= text.size() || text[open] != '(') continue;
        const std::string_view name(text.data() + at, end - at);
        bool known = false;
        for (const std::string_view f : kFloatForms)
            known = known || f == name;
        if (!known) return false;
    }
    return true;
}

LaneFloatsText lane_floats_text(bool floats, bool mode_found) {
    if (!floats) return {};
    return {"namespace kiro_guest::lane_floats {\n", "} // namespace kiro_guest::lane_floats\n",
            mode_found ? "    const uint32_t lane_mode = lane_round_zero_enter(host_mode);\n"
                       : "    const uint32_t lane_mode = lane_round_zero_enter();\n",
            "    lane_round_zero_leave(lane_mode);\n", "lane_floats::", mode_found};
}

} // namespace kiro
