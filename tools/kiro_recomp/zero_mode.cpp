#include "tools/kiro_recomp/zero_mode.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/zero_rounding.h"

#include <set>
#include <string>

namespace kiro {

namespace {

// The call at `at` that reads or moves only the checkpoints' counts, if one stands there.
const std::string* counts_call(const std::string& text, size_t at) {
    static const std::string kCalls[] = {"loop_quiet_pass(rt, ", "loop_quiet_ticks(rt, "};
    if (at && name_char(text[at - 1])) return nullptr;
    for (const std::string& call : kCalls)
        if (text.compare(at, call.size(), call) == 0) return &call;
    return nullptr;
}

// The doubles of the FPU registers whose bits the text sets in locals (a statement "fN = "), made anew from
// the bits on its ways out, so that inside only the forms that read a double keep one (the host's compiler
// drops the rest). Not for held sums, whose bits are made apart. (Exact under either rounding.)
std::string remade_doubles(const std::string& text) {
    uint32_t written = 0;
    for (size_t at = 0; (at = text.find('f', at)) != std::string::npos; ++at) {
        if (at && name_char(text[at - 1])) continue;
        const size_t to = name_end(text, at);
        if (to == at + 1 || to - at > 3 || text.compare(to, 3, " = ") != 0) continue;
        const std::string digits = text.substr(at + 1, to - at - 1);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int r = std::stoi(digits);
        if (r < 32) written |= 1u << r;
    }
    auto named = [&](const std::string& name) {
        for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; ++at)
            if (word_at(text, at, name)) return true;
        return false;
    };
    std::string made;
    for (int r = 0; r < 32; ++r)
        if ((written >> r) & 1 && !named(textf("loop_z%d", r)) && named(textf("d%d", r)))
            made += textf(" d%d = fpu_value(f%d);", r, r);
    return made;
}

} // namespace

bool zero_mode_fits(const ProgramAnalysis& analysis, uint32_t head, uint32_t end,
                    const std::vector<LoopPlan::Detour>& detours, uint32_t tail_end) {
    if (!rounding_free(analysis, head, end, true) || (tail_end && !rounding_free(analysis, end, tail_end, true)))
        return false;
    for (const LoopPlan::Detour& d : detours)
        if (!rounding_free(analysis, d.start, d.end, true)) return false;
    return true;
}

std::optional<std::string> zero_mode_copy(const std::string& text, const std::string& head, bool falls, bool entered) {
    const std::string head_line = head + ":;\n";
    if (text.compare(0, head_line.size(), head_line) != 0) return std::nullopt;
    if (text.find("zero_mode_bounded<") == std::string::npos) return std::nullopt;
    // The copy's labels: a goto to any other leaves it.
    const std::vector<std::string> placed = placed_labels(text);
    const std::set<std::string> labels(placed.begin(), placed.end());
    static const std::string kTick = "loop_tick_seen(rt, passes)", kZeroTick = "loop_tick_seen_zero(rt, passes, loop_mxcsr)";
    const std::string inside = head + "_z";
    const std::string remade = remade_doubles(text);
    std::string body, rest;
    std::set<std::string> left;
    for (size_t at = head_line.size(); at < text.size();) {
        if (word_at(text, at, "return")) return std::nullopt;
        if (text.compare(at, kTick.size(), kTick) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            body += kZeroTick;
            at += kTick.size();
            continue;
        }
        // The quiet pass's count of its inner ticks moves only the counts, never reaching the host.
        if (const std::string* counts = counts_call(text, at)) {
            body += *counts;
            at += counts->size();
            continue;
        }
        if (word_at(text, at, "goto")) {
            const size_t from = text.find_first_not_of(' ', at + 4), to = name_end(text, from);
            const std::string target = text.substr(from, to - from);
            if (to >= text.size() || text[to] != ';') return std::nullopt;
            if (target == head)
                body += "goto " + inside + ";";
            else if (labels.count(target))
                body += "goto " + target + (entered ? "_z;" : ";");
            else if (remade.empty())
                body += "{ fpu_round_zero_leave(loop_mxcsr); goto " + target + "; }";
            else {
                // By a way out of its own, which makes the doubles.
                left.insert(target);
                body += "{ fpu_round_zero_leave(loop_mxcsr); goto " + target + "_" + head + "; }";
            }
            rest += ' ';
            at = to + 1;
            continue;
        }
        // Entered past the head: the copy's own labels inside, each way in from outside by one that sets the
        // mode first.
        if (entered && (at == 0 || text[at - 1] == '\n') && text[at] != ' ') {
            const size_t to = name_end(text, at);
            if (text.compare(to, 2, ":;") == 0 && labels.count(text.substr(at, to - at))) {
                body += text.substr(at, to - at) + "_z";
                at = to;
                continue;
            }
        }
        body += text[at];
        rest += text[at];
        ++at;
    }
    // Nothing but the ticks may reach the host inside.
    if (reaches_runtime(rest)) return std::nullopt;
    std::string ways;
    if (entered)
        for (const std::string& label : labels)
            if (label != head)
                ways += label + ":;\n        loop_mxcsr = fpu_round_zero_enter();\n        goto " + label + "_z;\n";
    for (const std::string& target : left) ways += target + "_" + head + ":;\n       " + remade + "\n        goto " + target + ";\n";
    std::string out = "    {\n        uint32_t loop_mxcsr;\n" + head_line + "        loop_mxcsr = fpu_round_zero_enter();\n" +
                      (ways.empty() ? "" : "        goto " + inside + ";\n" + ways) + inside + ":;\n" + body;
    if (falls) out += "       " + remade + " fpu_round_zero_leave(loop_mxcsr);\n";
    return out + "    }\n";
}

} // namespace kiro
