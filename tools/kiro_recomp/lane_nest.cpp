/*
 * Builds the text by which a loop holding unrolled inner loops runs in groups of four passes. One
 * function lays the pass out place by place, two write the tests that inner loops run as often as
 * their copies do, and one finds which byte ranges of gathered accesses must not meet. The call
 * and what follows it share the countdown in passes and the wait in loop_left, so both must be
 * given the same ticks, those of lane_pass_ticks.
 */
#include "tools/kiro_recomp/lane_nest.h"

#include "tools/kiro_recomp/code_emitter_scope.h"
#include "tools/kiro_recomp/text_format.h"

#include <algorithm>

namespace kiro {

std::vector<LanePlace> lane_pass_order(uint32_t head, uint32_t end, const std::vector<UnrolledLoop>& inner) {
    std::vector<LanePlace> order;
    for (uint32_t a = head; a < end;) {
        auto it = std::find_if(inner.begin(), inner.end(), [&](const UnrolledLoop& u) { return u.head == a; });
        if (it == inner.end()) {
            order.push_back({a, 0, nullptr});
            a += 4;
            continue;
        }
        // For a pass from 0x100 to 0x120 with an inner loop of head 0x108, back 0x110, end 0x118
        // and two passes, the order is 0x100, 0x104, then 0x108, 0x10C, 0x114 twice, then 0x118,
        // 0x11C. The starts pointer refers into the caller's vector, which must outlive the order.
        for (uint32_t copy = 1; copy <= it->passes; ++copy) {
            for (uint32_t b = it->head; b < it->back; b += 4)
                order.push_back({b, copy, copy == 1 && b == it->head ? &*it : nullptr});
            order.push_back({it->back + 4, copy, nullptr});
        }
        a = it->end;
    }
    return order;
}

std::string lane_inner_count_test(const UnrolledLoop& inner, const std::string& counter, const std::string& bound) {
    std::string lanes;
    // Each lane's words are sign extended to 64 bits before counting; a lane whose count differs
    // sets all its bits in lane_bad_words.
    for (int k = 0; k < 4; ++k)
        lanes += textf("%sloop_passes<%s, %s, %d, %s, true>(uint64_t(int64_t(int32_t(%s[%d]))), "
                       "uint64_t(int64_t(int32_t(%s[%d])))) != %uu ? ~0u : 0u",
                       k ? ", " : "", loop_test_name(inner.test), inner.is_unsigned ? "true" : "false", inner.step,
                       inner.late ? "true" : "false", counter.c_str(), k, bound.c_str(), k, inner.passes);
    return "        lane_bad_words |= LaneW{" + lanes + "};\n";
}

std::string lane_inner_count_shared(const UnrolledLoop& inner, const std::string& counter, const std::string& bound) {
    // Here the condition is true where the counts agree, the opposite sense of the lanes' test,
    // and it reads whole registers.
    return textf("loop_passes<%s, %s, %d, %s>(%s, %s) == %uu", loop_test_name(inner.test),
                 inner.is_unsigned ? "true" : "false", inner.step, inner.late ? "true" : "false", counter.c_str(),
                 bound.c_str(), inner.passes);
}

uint32_t lane_pass_ticks(const std::vector<UnrolledLoop>& inner) {
    uint32_t ticks = 1;
    // An inner loop of n passes takes its back branch n - 1 times, so inner loops of 3 and 4
    // passes give 1 + 2 + 3 = 6.
    for (const UnrolledLoop& u : inner)
        ticks += u.passes - 1;
    return ticks;
}

std::string lane_gathered_ranges(const std::vector<std::string>& gathered_loads,
                                 const std::vector<std::string>& gathered_stores,
                                 const std::vector<std::pair<std::string, std::string>>& loads,
                                 const std::vector<std::pair<std::string, std::string>>& stores, std::string& refuse) {
    std::string body, apart;
    // Needs at least one address. The high end is exclusive and counts four bytes an access, so
    // lanes at 0x100 to 0x10C give 0x100 to 0x110.
    auto bytes = [&](const std::vector<std::string>& at, const char* name) {
        std::string lo = at[0], hi = at[0];
        for (size_t i = 1; i < at.size(); ++i) {
            lo = textf("lane_min_w(%s, %s)", lo.c_str(), at[i].c_str());
            hi = textf("lane_max_w(%s, %s)", hi.c_str(), at[i].c_str());
        }
        body += textf("        const uint32_t %s_lo = lane_low(%s), %s_hi = lane_high(%s) + 4u;\n", name, lo.c_str(), name,
                      hi.c_str());
    };
    auto test = [&](const std::string& a, const std::string& a_end, const std::string& b, const std::string& b_end) {
        apart += textf("%slane_apart(%s, %s, %s, %s)", apart.empty() ? "" : " && ", a.c_str(), a_end.c_str(), b.c_str(),
                       b_end.c_str());
    };
    if (!gathered_stores.empty()) {
        bytes(gathered_stores, "lane_gs");
        for (const auto& [lo, hi] : loads)
            test("lane_gs_lo", "lane_gs_hi", lo, hi);
    }
    if (!gathered_loads.empty()) {
        bytes(gathered_loads, "lane_gl");
        for (const auto& [lo, hi] : stores)
            test(lo, hi, "lane_gl_lo", "lane_gl_hi");
        // Both pairs of names are declared in the body by now, so the two gathered ranges can be
        // compared. Loads are not tested against loads, as neither changes memory.
        if (!gathered_stores.empty()) test("lane_gs_lo", "lane_gs_hi", "lane_gl_lo", "lane_gl_hi");
    }
    // The leading || lets the caller append this to a condition it already has.
    refuse = apart.empty() ? "" : " || !(" + apart + ")";
    return body;
}

std::string lane_nest_call(const LaneNestLoop& loop, uint32_t ticks, const RegisterForms& forms,
                           const std::string& call) {
    // The shorter count is asked for only where the counter and any bound register are known to be
    // sign-extended words.
    const bool words =
        sign_extended_word(loop.counter, forms) && (loop.bound < 0 || sign_extended_word(loop.bound, forms));
    const std::string bound =
        loop.bound < 0 ? textf("uint64_t(int64_t(%d))", loop.bound_value) : register_u64(loop.bound, forms);
    // The wait is set before anything is tested, so a try that runs no group also costs 16 pass
    // heads; lane_nest_after lowers it to 4 where groups ran.
    std::string t = "#if KIRO_PASS_LANES\n    if (loop_left) {\n        --loop_left;\n    } else {\n"
                    "        loop_left = 16u;\n";
    t += textf("        const uint32_t lane_n = loop_passes<%s, %s, %d, %s%s>(%s, %s);\n", loop_test_name(loop.test),
               loop.is_unsigned ? "true" : "false", loop.step, loop.late ? "true" : "false", words ? ", true" : "",
               register_u64(loop.counter, forms).c_str(), bound.c_str());
    t += textf("        if (lane_n > 4u) loop_lane_ahead(rt, passes, lane_n * %uu);\n", ticks);
    // The 1 taken off keeps the countdown above zero: 31 left at 6 ticks a pass gives room for 5
    // passes and leaves 1. The subtraction is unsigned, so passes must be at least 1 here.
    t += textf("        const uint32_t lane_room = (passes - 1u) / %uu;\n", ticks);
    t += "        const uint32_t lane_k = lane_n < lane_room ? lane_n : lane_room;\n        if (lane_k > 4u) {\n";
    // A negative step works by wrapping: counter 10, step -1 and 6 passes give 4, or 5 where the
    // test is late.
    t += textf("            loop_stop = %s + (lane_k%s) * uint32_t(%d);\n", register_u32(loop.counter, forms).c_str(),
               loop.late ? " - 1u" : "", loop.step);
    // Preprocessor lines keep their column and the others are indented. The call's text must end
    // in a newline, as the search for the next line relies on finding one.
    for (size_t at = 0; at < call.size();) {
        const size_t nl = call.find('\n', at);
        const std::string line = call.substr(at, nl - at);
        t += (line.rfind("#", 0) == 0 ? line : "        " + line) + "\n";
        at = nl + 1;
    }
    t += "        }\n    }\n#endif\n";
    return t;
}

std::string lane_nest_after(uint32_t ticks) {
    // A group is four passes, so at 6 ticks a pass each takes 24 off the countdown.
    return textf("        passes -= lane_groups * %uu;\n        if (lane_groups) loop_left = 4u;\n", 4 * ticks);
}

} // namespace kiro
