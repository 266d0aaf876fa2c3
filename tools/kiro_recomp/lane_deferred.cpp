/*
 * Turns the generated text of a float group into a deferred version and puts it in front of the
 * untouched one. defer_forms swaps the calls and their mark arguments; lane_deferred_groups then
 * patches the group's one exit test and joins both versions in a branch on lane_deferring. Where
 * the text lacks a shape these edits rely on, the caller gets its group back unchanged.
 */
#include "tools/kiro_recomp/lane_deferred.h"

#include "tools/kiro_recomp/text_format.h"

namespace kiro {

namespace {

// The products with a short test and the sums with a far test as deferred ones, their marks into lane_ft_bits
// and lane_far (a proven copy's tag of the host's nearest rounding says nothing to the float forms); how many
// there were.
int defer_forms(std::string& text) {
    struct Form {
        const char *name, *deferred, *mark;
    };
    // The entry with kLaneNearest must come before the plain lane_add_apart one: it drops the tag,
    // which would otherwise stay as the first argument. As an example, lane_mul(a, b, lane_bad)
    // becomes lane_mul_deferred(a, b, lane_ft_bits).
    static constexpr Form kForms[] = {{"lane_mul_short(", "lane_mul_deferred(", ", lane_ft_bits"},
                                      {"lane_mul(", "lane_mul_deferred(", ", lane_ft_bits"},
                                      {"lane_add_apart(kLaneNearest, ", "lane_add_deferred(", ", lane_far"},
                                      {"lane_add_apart(", "lane_add_deferred(", ", lane_far"},
                                      {"lane_add(", "lane_add_deferred(", ", lane_far"}};
    int count = 0;
    for (const Form& form : kForms) {
        const std::string name = form.name;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            if (at > 0 && name_char(text[at - 1])) continue;
            const size_t close = closing_paren(text, text.find('(', at));
            // Earlier calls may already be rewritten when this gives up, so the text is then of no
            // use and the caller drops it.
            if (close == std::string::npos) return -1;
            const size_t end = close + 1;
            std::string call = text.substr(at, end - at);
            const size_t bad = call.find(", lane_bad");
            if (bad == std::string::npos) return -1;
            call.replace(bad, 10, form.mark);
            call.replace(0, name.size(), form.deferred);
            text.replace(at, end - at, call);
            ++count;
        }
    }
    return count;
}

} // namespace

DeferredGroups lane_deferred_groups(const std::string& group) {
    std::string deferred = group;
    if (defer_forms(deferred) <= 0) return {{}, group};
    const std::string range = "LaneRange lane_range;\n";
    const size_t declared = deferred.find(range);
    const std::string fits = "if (!lane_fits(";
    const size_t test = deferred.find(fits);
    if (declared == std::string::npos || test == std::string::npos ||
        deferred.find(fits, test + 1) != std::string::npos)
        return {{}, group};
    const size_t line = deferred.rfind('\n', test) + 1;
    const std::string pad(test - line, ' ');
    const size_t leave = deferred.find(") break;\n", test);
    if (leave == std::string::npos) return {{}, group};
    // These edits go from the back of the text to the front, so that the offsets found above stay
    // right.
    deferred.replace(leave, 9,
                     ") {\n" + pad + "    lane_deferring = false;\n" + pad +
                         "    goto lane_every_form_test;\n" + pad + "}\n");
    deferred.insert(test + 4, "!lane_defer_fits(lane_ft_bits, lane_far) || ");
    deferred.insert(declared + range.size(),
                    std::string(pad) + "LaneW lane_ft_bits = {}, lane_far = {};\n");
    // The label opens the else branch, so the goto enters it past no declaration.
    return {"    bool lane_deferring = true;\n",
            "        if (lane_deferring) {\n" + indented(deferred) + "        } else {\n" +
                "        lane_every_form_test:\n" + indented(group) + "        }\n"};
}

} // namespace kiro
