/*
 * Decides from a helper's text whether its lanes can be host floats, and supplies the namespace,
 * mode and scope text such a helper needs. Both checks share forms_take, which scans for called
 * names starting with lane_ and looks each up in the fixed lists here; one unlisted name refuses
 * the whole text. A form added to either float namespace has to be listed here before helpers that
 * call it are accepted.
 */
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

// Of those, the ones without an eight-lane twin; and the eight lanes' own, which a whole helper names.
constexpr std::string_view kEightLacks[] = {
    "lane_any",   "lane_last_written", "lane_evens", "lane_pairs",    "lane_untriple", "lane_min_w",
    "lane_max_w", "lane_low",          "lane_high",  "lane_within", "lane_last_word", "lane_record",
};
// The deferred forms stand here and not in kFloatForms, so lane_floats_take refuses a text that
// lane_deferred_groups has already rewritten, while lane_eight_take accepts it.
constexpr std::string_view kEightOwn[] = {"lane_rows", "lane_mul_deferred", "lane_add_deferred", "lane_defer_fits"};

template <size_t N>
bool listed(std::string_view name, const std::string_view (&forms)[N]) {
    for (const std::string_view f : forms)
        if (f == name) return true;
    return false;
}

// Whether every form the text calls is one known takes.
bool forms_take(const std::string& text, bool (*known)(std::string_view)) {
    for (size_t at = text.find("lane_"); at != std::string::npos; at = text.find("lane_", at + 1)) {
        // A match inside a longer name is no form of its own.
        if (at > 0 && name_char(text[at - 1])) continue;
        size_t end = at;
        while (end < text.size() && name_char(text[end]))
            ++end;
        size_t open = end;
        while (open < text.size() && text[open] == ' ')
            ++open;
        // A name called (a form), not a local.
        if (open >= text.size() || text[open] != '(') continue;
        if (!known(std::string_view(text.data() + at, end - at))) return false;
    }
    // A text that calls no lane form at all passes too.
    return true;
}

} // namespace

bool lane_floats_take(const std::string& text) {
    return forms_take(text, [](std::string_view name) { return listed(name, kFloatForms); });
}

bool lane_eight_take(const std::string& text) {
    // For example lane_low is in kFloatForms but also in kEightLacks, so four lanes take it and
    // eight do not.
    return forms_take(text, [](std::string_view name) {
        return (listed(name, kFloatForms) && !listed(name, kEightLacks)) || listed(name, kEightOwn);
    });
}

LaneFloatsText lane_floats_text(bool floats, bool mode_found, int lanes) {
    // For doubles every piece is empty and found is false.
    if (!floats) return {};
    const std::string space = lanes == 8 ? "lane_floats8" : "lane_floats";
    // lane_eight_first recognizes a four-lane float helper by this exact opening line, brace
    // included, so the two must change together. The leave text reads the lane_mode local that the
    // enter text declares, so both belong in one function body.
    return {"namespace kiro_guest::" + space + " {\n", "} // namespace kiro_guest::" + space + "\n",
            mode_found ? "    const uint32_t lane_mode = lane_round_zero_enter(host_mode);\n"
                       : "    const uint32_t lane_mode = lane_round_zero_enter();\n",
            "    lane_round_zero_leave(lane_mode);\n", space + "::", mode_found};
}

} // namespace kiro
