#include "tools/kiro_recomp/chain_mode.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/zero_rounding.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kiro {

namespace {

// Dependent sums and products that a loop's pass holds before the chain forms pay for their mode's switches.
constexpr int kChainLength = 4;

// The arguments of the call whose opening parenthesis is at `open`, split at its own commas.
std::vector<std::string> arguments(const std::string& text, size_t open, size_t close) {
    std::vector<std::string> out;
    int depth = 0;
    size_t from = open + 1;
    for (size_t at = open + 1; at < close; ++at) {
        const char ch = text[at];
        if (ch == '(' || ch == '{' || ch == '<') ++depth;
        if (ch == ')' || ch == '}' || ch == '>') --depth;
        if (ch == ',' && depth == 0) {
            out.push_back(text.substr(from, at - from));
            from = at + 1;
        }
    }
    out.push_back(text.substr(from, close - from));
    for (std::string& a : out)
        a.erase(0, a.find_first_not_of(' '));
    return out;
}

// A register local's number where the text is exactly "f<n>" (prefix 'f') or "d<n>".
int local_of(const std::string& text, char prefix) {
    if (text.size() < 2 || text[0] != prefix) return -1;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return -1;
    return std::stoi(text.substr(1));
}

// The forms of the exact path that the chain forms stand for, with the operation and whether the fast path
// leaves O and U alone.
struct ChainForm {
    const char* name;
    const char* op;
    bool keeps;
};
constexpr std::array<ChainForm, 12> kForms = {{
    {"fpu_add_d", "add", false},
    {"fpu_add_d<false>", "add", true},
    {"fpu_sub_d", "sub", false},
    {"fpu_sub_d<false>", "sub", true},
    {"fpu_mul_d", "mul", false},
    {"fpu_mul_d<false>", "mul", true},
    {"fpu_add_same_sign_d", "add", false},
    {"fpu_add_same_sign_d<false>", "add", true},
    {"fpu_sub_other_sign_d", "sub", false},
    {"fpu_sub_other_sign_d<false>", "sub", true},
    {"fpu_mul_by<fpu_scale_fast>", "mul", false},
    {"fpu_mul_by<fpu_scale_fast, false>", "mul", true},
}};

// An operand's float: a local's own, else made from its bits.
std::string operand_float(const std::string& bits, const std::string& value) {
    const int r = local_of(bits, 'f');
    if (r >= 0 && local_of(value, 'd') == r) return textf("g%d", r);
    return "bit_cast<float>(" + bits + ")";
}

// The statement "f<n> = <rhs>;" at `at` (the f), its chain form or its float kept beside; npos where none.
// end: past the statement.
std::string with_float(const std::string& text, size_t at, int n, size_t& end, bool& chain) {
    const size_t rhs = at + textf("f%d = ", n).size();
    end = text.find(';', rhs);
    if (end == std::string::npos) return {};
    ++end;
    chain = false;
    for (const ChainForm& form : kForms) {
        const std::string call = std::string(form.name) + "(";
        if (text.compare(rhs, call.size(), call) != 0) continue;
        const size_t open = rhs + call.size() - 1, close = closing_paren(text, open);
        if (close == std::string::npos || close + 2 != end) break;
        const std::vector<std::string> args = arguments(text, open, close);
        if (args.size() < 6 || local_of(args[4], 'd') != n) break;
        std::string t = textf("f%d = fpu_chain_%s%s(%s, %s, %s, %s, d%d, g%d", n, form.op, form.keeps ? "<false>" : "",
                              args[0].c_str(), operand_float(args[0], args[1]).c_str(), args[2].c_str(),
                              operand_float(args[2], args[3]).c_str(), n, n);
        for (size_t i = 5; i < args.size(); ++i)
            t += ", " + args[i];
        chain = true;
        return t + ");";
    }
    const std::string statement = text.substr(at, end - at);
    // A move keeps its source's float.
    const int from = local_of(text.substr(rhs, end - 1 - rhs), 'f');
    if (from >= 0 && text.compare(end, textf(" d%d = d%d;", n, from).size(), textf(" d%d = d%d;", n, from)) == 0) {
        end += textf(" d%d = d%d;", n, from).size();
        return statement + textf(" d%d = d%d; g%d = g%d;", n, from, n, from);
    }
    return statement + textf(" g%d = bit_cast<float>(f%d);", n, n);
}

const std::string kLeave = "fpu_chain_leave(chain_mxcsr);";
const std::string kEnter = "fpu_chain_enter();";

// The loop's text under the mode, its labels in placed; nothing where it cannot be.
std::optional<std::string> chain_region(const std::string& text, std::set<std::string>& placed) {
    const std::vector<std::string> labels = placed_labels(text);
    placed.insert(labels.begin(), labels.end());
    std::string out, rest; // rest: what is left once the ways to the runtime the mode allows for are gone
    bool chains = false;
    for (size_t at = 0; at < text.size();) {
        if (word_at(text, at, "return")) {
            if (text.compare(at, 7, "return;") != 0) return std::nullopt;
            out += "{ " + kLeave + " return; }";
            at += 7;
            continue;
        }
        if (word_at(text, at, "goto")) {
            const size_t from = text.find_first_not_of(' ', at + 4), to = name_end(text, from);
            if (to >= text.size() || text[to] != ';') return std::nullopt;
            const std::string target = text.substr(from, to - from);
            out += placed.count(target) ? "goto " + target + ";" : "{ " + kLeave + " goto " + target + "; }";
            at = to + 1;
            continue;
        }
        if (word_at(text, at, "read") || word_at(text, at, "write")) {
            const size_t open = text.find('(', at), close = open == std::string::npos ? open : closing_paren(text, open);
            if (close == std::string::npos || text[name_end(text, at)] != '<') return std::nullopt;
            const size_t name = name_end(text, at);
            out += text.substr(at, name - at) + "_chain" + text.substr(name, close - name) + ", chain_mxcsr)";
            at = close + 1;
            continue;
        }
        if (static const std::string tick = "loop_tick(rt, passes)";
            text.compare(at, tick.size(), tick) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            out += "loop_tick_chain(rt, passes, chain_mxcsr)";
            at += tick.size();
            continue;
        }
        if (text.compare(at, 10, "if (!call(") == 0 && (at == 0 || !name_char(text[at - 1]))) {
            static const std::string fails = ")) return;";
            const size_t close = closing_paren(text, at + 9);
            if (close == std::string::npos || text.compare(close, fails.size(), fails) != 0) return std::nullopt;
            out += kLeave + " " + text.substr(at, close + 2 - at) + " { " + kLeave + " return; } " + kEnter;
            at = close + fails.size();
            continue;
        }
        if (text.compare(at, 9, "slot(rt, ") == 0 && word_at(text, at, "slot")) {
            out += "slot(rt, ";
            at += 9;
            continue;
        }
        if (text[at] == 'f' && (at == 0 || !name_char(text[at - 1])) && at + 1 < text.size() && text[at + 1] >= '0' &&
            text[at + 1] <= '9') {
            const size_t num_end = name_end(text, at);
            if (text.compare(num_end, 3, " = ") == 0 && local_of(text.substr(at, num_end - at), 'f') >= 0) {
                size_t end;
                bool chain;
                const std::string t = with_float(text, at, std::stoi(text.substr(at + 1, num_end - at - 1)), end, chain);
                if (t.empty()) return std::nullopt;
                chains = chains || chain;
                out += t;
                rest += text.substr(at, end - at);
                at = end;
                continue;
            }
        }
        out += text[at];
        rest += text[at];
        ++at;
    }
    // Lanes read the host's mode on their way in.
    if (!chains || reaches_runtime(rest) || rest.find("lane") != std::string::npos) return std::nullopt;
    return out;
}

// gotos into the loops' labels from outside take the mode and the floats on the way in.
std::string entering(const std::string& text, const std::set<std::string>& placed, const std::string& enter) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (word_at(text, at, "goto")) {
            const size_t from = text.find_first_not_of(' ', at + 4), to = name_end(text, from);
            if (to < text.size() && text[to] == ';' && placed.count(text.substr(from, to - from))) {
                out += "{ " + enter + " goto " + text.substr(from, to - from) + "; }";
                at = to + 1;
                continue;
            }
        }
        out += text[at];
        ++at;
    }
    return out;
}

} // namespace

std::map<uint32_t, uint32_t> chain_loops(const ProgramAnalysis& analysis, uint32_t start, uint32_t end) {
    // The branches back, and the heads they close.
    std::vector<std::pair<uint32_t, uint32_t>> back; // at, target
    std::set<uint32_t> heads;
    for (uint32_t a = start; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (in && in->flow == Flow::Branch && !in->link && in->target >= start && in->target <= a) {
            back.emplace_back(a, in->target);
            heads.insert(in->target);
        }
    }
    std::map<uint32_t, bool> callee_free;
    auto takes = [&](uint32_t head, uint32_t last) {
        if (!rounding_free(analysis, head, last)) return false;
        std::array<int, 32> depth{};
        int longest = 0;
        for (uint32_t a = head; a < last; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in) return false;
            // A callee's body may run in place, inside the mode.
            if (in->flow == Flow::Call) {
                const GuestFunction* callee = analysis.function_at(in->target);
                if (callee && !callee_free.count(callee->start))
                    callee_free[callee->start] = rounding_free(analysis, callee->start, callee->end);
                if (callee && !callee_free[callee->start]) return false;
            }
            if (in->op == Op::ADD_S || in->op == Op::SUB_S || in->op == Op::MUL_S) {
                depth[in->fd()] = std::max(depth[in->fs()], depth[in->ft()]) + 1;
                longest = std::max(longest, depth[in->fd()]);
            } else if (in->op == Op::MOV_S || in->op == Op::NEG_S || in->op == Op::ABS_S) {
                depth[in->fd()] = depth[in->fs()];
            } else {
                const uint32_t writes = float_registers(*in, op_facts(in->op).writes);
                for (int r = 0; r < 32; ++r)
                    if ((writes >> r) & 1) depth[r] = 0;
            }
        }
        return longest >= kChainLength;
    };
    std::map<uint32_t, uint32_t> loops; // every head whose loop would take the forms, to its end
    for (const uint32_t head : heads) {
        // Past the last branch back into the loop, to a fixed point: a rotated loop's other ways round stay in.
        uint32_t last = head;
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [at, target] : back)
                if ((target == head || (target > head && target < last)) && at + 8 > last) {
                    last = at + 8;
                    grew = true;
                }
        }
        if (last <= end && takes(head, last)) loops[head] = last;
    }
    // An inner loop that takes the forms takes them alone: the floats then live only across its passes.
    std::map<uint32_t, uint32_t> innermost;
    for (const auto& [head, last] : loops) {
        const auto inner = loops.upper_bound(head);
        if (inner == loops.end() || inner->first >= last) innermost[head] = last;
    }
    return innermost;
}

std::string chain_mode_locals(uint32_t fpu_locals) {
    std::string t = "    uint32_t chain_mxcsr = 0;\n";
    for (int r = 0; r < 32; ++r)
        if ((fpu_locals >> r) & 1) t += textf("    float g%d = 0;\n", r);
    return t;
}

std::string chain_mode_text(const std::string& text, uint32_t fpu_locals, bool& made) {
    made = false;
    std::string enter = "chain_mxcsr = " + kEnter;
    for (int r = 0; r < 32; ++r)
        if ((fpu_locals >> r) & 1) enter += textf(" g%d = bit_cast<float>(f%d);", r, r);
    // The function's text in pieces: the loops (with the labels each places) and what lies between them.
    struct Piece {
        std::string text;
        std::set<std::string> own;
    };
    std::vector<Piece> pieces;
    std::set<std::string> placed;
    size_t at = 0;
    while (true) {
        const size_t plain = text.find(kChainBegin, at), falls = text.find(kChainBeginFalls, at);
        const size_t begin = std::min(plain, falls);
        if (begin == std::string::npos) break;
        const bool falls_in = begin == falls;
        const size_t body = begin + std::string(falls_in ? kChainBeginFalls : kChainBegin).size();
        const size_t end_plain = text.find(kChainEnd, body), end_falls = text.find(kChainEndFalls, body);
        const size_t stop = std::min(end_plain, end_falls);
        if (stop == std::string::npos) break;
        const bool falls_out = stop == end_falls;
        pieces.push_back({text.substr(at, begin - at), {}});
        at = stop + std::string(falls_out ? kChainEndFalls : kChainEnd).size();
        const std::string region = text.substr(body, stop - body);
        Piece loop;
        if (std::optional<std::string> t = chain_region(region, loop.own)) {
            placed.insert(loop.own.begin(), loop.own.end());
            loop.text = (falls_in ? "    " + enter + "\n" : std::string()) + *t +
                        (falls_out ? "    " + kLeave + "\n" : std::string());
            made = true;
        } else {
            loop = {region, {}};
        }
        pieces.push_back(std::move(loop));
    }
    pieces.push_back({text.substr(at), {}});
    std::string out;
    for (const Piece& p : pieces) {
        std::set<std::string> others;
        std::set_difference(placed.begin(), placed.end(), p.own.begin(), p.own.end(),
                            std::inserter(others, others.end()));
        out += others.empty() ? p.text : entering(p.text, others, enter);
    }
    return out;
}

} // namespace kiro
