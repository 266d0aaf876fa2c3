#include "tools/kiro_recomp/zero_mode.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/zero_rounding.h"

#include <algorithm>
#include <map>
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

// The fewest doubles a copy makes on its ways out (fewer cost more there than they save in the passes).
constexpr long kLeastRemade = 4;

// The FPU registers whose doubles the text reads: outside the float forms, which take their operands' doubles
// and never read them, and outside moves to registers whose doubles it does not read.
uint32_t doubles_read(const std::string& text) {
    std::set<size_t> unread; // the float forms' operands' doubles, and moves' sources
    static const std::string kForm = "zero_mode_bounded<";
    for (size_t at = 0; (at = text.find(kForm, at)) != std::string::npos; ++at) {
        size_t p = text.find('(', at), arg = 0;
        if (p == std::string::npos) break;
        for (int depth = 0; ++p < text.size();) {
            const char c = text[p];
            if (c == '(') ++depth;
            else if (c == ')' && depth-- == 0) break;
            else if (c == ',' && depth == 0) {
                ++arg;
                if (arg == 1 || arg == 3) unread.insert(text.find_first_not_of(' ', p + 1));
            }
        }
    }
    uint32_t read = 0;
    std::vector<std::pair<int, int>> moves; // to, from
    for (size_t at = 0; (at = text.find('d', at)) != std::string::npos; ++at) {
        const int r = register_named(text, at, 'd');
        if (r < 0 || unread.count(at)) continue;
        const size_t to = name_end(text, at);
        if (text.compare(to, 3, " = ") == 0) {
            const int from = register_named(text, to + 3, 'd');
            if (from >= 0 && text.compare(name_end(text, to + 3), 1, ";") == 0) {
                moves.emplace_back(r, from);
                unread.insert(to + 3);
            }
            continue;
        }
        if (text.compare(to, 7, ", fcr31") == 0 || text.compare(to, 10, ", c->fcr31") == 0) continue; // a result
        read |= 1u << r;
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [to, from] : moves)
            if ((read >> to & 1) && !(read >> from & 1)) read |= 1u << from, grew = true;
    }
    return read;
}

// The doubles of the FPU registers (of live) whose bits the text sets in locals (a statement "fN = ") and whose
// doubles it does not read, made anew from the bits on a way out, so that inside the host's compiler drops
// them. Not for held sums, whose bits are made apart. (Exact under either rounding.)
std::string remade_doubles(const std::string& text, uint32_t live) {
    uint32_t written = 0;
    for (size_t at = 0; (at = text.find('f', at)) != std::string::npos; ++at)
        if (const int r = register_named(text, at, 'f'); r >= 0 && text.compare(name_end(text, at), 3, " = ") == 0)
            written |= 1u << r;
    auto named = [&](const std::string& name) {
        for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; ++at)
            if (word_at(text, at, name)) return true;
        return false;
    };
    const uint32_t read = doubles_read(text);
    std::string made;
    for (int r = 0; r < 32; ++r)
        if ((written & live & ~read) >> r & 1 && !named(textf("loop_z%d", r)) && named(textf("d%d", r)))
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

std::optional<std::string> zero_mode_copy(const std::string& text, const std::string& head, bool falls, bool entered,
                                          const std::function<uint32_t(const std::string&)>& live) {
    const std::string head_line = head + ":;\n";
    if (text.compare(0, head_line.size(), head_line) != 0) return std::nullopt;
    if (text.find("zero_mode_bounded<") == std::string::npos) return std::nullopt;
    // The copy's labels: a goto to any other leaves it.
    const std::vector<std::string> placed = placed_labels(text);
    const std::set<std::string> labels(placed.begin(), placed.end());
    static const std::string kTick = "loop_tick_seen(rt, passes)", kZeroTick = "loop_tick_seen_zero(rt, passes, loop_mxcsr)";
    const std::string inside = head + "_z";
    std::string body, rest;
    std::map<std::string, std::string> left; // the ways out that make doubles, by label
    // Only the doubles that would cross the back branch pay for their making on the ways out: those of the
    // registers live at the head (a value a pass makes anew is dead there), and only where there are a few
    // (measured: a copy that left so two doubles ran 3% slower, one of 17 gained 12%).
    uint32_t carried = live(head);
    const std::string every = remade_doubles(text, carried);
    if (std::count(every.begin(), every.end(), ';') < kLeastRemade) carried = 0;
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
            else {
                // By a way out of its own where that makes doubles the code there may read.
                const std::string made = remade_doubles(text, live(target) & carried);
                if (!made.empty()) left[target] = made;
                body += "{ fpu_round_zero_leave(loop_mxcsr); goto " + target + (made.empty() ? "" : "_" + head) + "; }";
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
    for (const auto& [target, made] : left) ways += target + "_" + head + ":;\n       " + made + "\n        goto " + target + ";\n";
    std::string out = "    {\n        uint32_t loop_mxcsr;\n" + head_line + "        loop_mxcsr = fpu_round_zero_enter();\n" +
                      (ways.empty() ? "" : "        goto " + inside + ";\n" + ways) + inside + ":;\n" + body;
    if (falls) out += "       " + remade_doubles(text, carried) + " fpu_round_zero_leave(loop_mxcsr);\n";
    return out + "    }\n";
}

} // namespace kiro
