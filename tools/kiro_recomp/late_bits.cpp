#include "tools/kiro_recomp/late_bits.h"

#include "tools/kiro_recomp/text_format.h"

#include <cstdint>
#include <set>
#include <vector>

namespace kiro {

namespace {

// The forms whose result is a zero or a float of exponent 1-254 whose double they give beside it, on every
// path (kiro_fpu_exact.h, kiro_guest.h): their bits are the float of that double.
const char* const kKeptForms[] = {"fpu_mul_bounded", "fpu_add_bounded", "fpu_sub_bounded", "fpu_div_bounded",
                                  "fpu_sqrt_bounded", "fpu_mul_exact", "fpu_add_exact", "fpu_sub_exact",
                                  "fpu_cvt_s_w_exact"};

bool kept_form(const std::string& rhs) {
    for (const char* form : kKeptForms) {
        const std::string name = form;
        if (rhs.compare(0, name.size(), name) == 0 && rhs.size() > name.size() &&
            (rhs[name.size()] == '<' || rhs[name.size()] == '('))
            return true;
    }
    return false;
}

// The ';' that ends the statement going on at `at`, outside parentheses.
size_t statement_end(const std::string& text, size_t at) {
    for (int depth = 0; at < text.size(); ++at) {
        if (text[at] == '(') ++depth;
        else if (text[at] == ')') --depth;
        else if (text[at] == ';' && depth <= 0) return at;
    }
    return std::string::npos;
}

// The name of the innermost call whose parentheses hold `at`, or "" where none does inside its statement.
std::string enclosing_call(const std::string& text, size_t at) {
    for (int depth = 0; at-- > 0;) {
        const char c = text[at];
        if (c == ')') ++depth;
        else if ((c == ';' || c == '{' || c == '}') && depth == 0) return "";
        else if (c == '(' && depth-- == 0) {
            size_t end = at;
            // Past template arguments.
            if (end && text[end - 1] == '>')
                for (int angle = 0; end-- > 0;) {
                    if (text[end] == '>') ++angle;
                    else if (text[end] == '<' && --angle == 0) break;
                }
            size_t from = end;
            while (from && name_char(text[from - 1])) --from;
            return text.substr(from, end - from);
        }
    }
    return "";
}

// The register of the last "dN" in the text, -1 where none stands there, and how many there are.
int last_double(const std::string& text, int& count) {
    int last = -1;
    count = 0;
    for (size_t at = 0; (at = text.find('d', at)) != std::string::npos; ++at)
        if (const int r = register_named(text, at, 'd'); r >= 0) last = r, ++count;
    return last;
}

// A constant's bits (as "uint32_t(N)" gives them) that are a zero or a float of exponent 1-254.
bool kept_constant(const std::string& rhs) {
    static const std::string kOpen = "uint32_t(";
    if (rhs.compare(0, kOpen.size(), kOpen) != 0 || rhs.back() != ')') return false;
    std::string digits = rhs.substr(kOpen.size(), rhs.size() - kOpen.size() - 1);
    if (!digits.empty() && digits.back() == 'u') digits.pop_back();
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEFx") != std::string::npos ||
        !isdigit(static_cast<unsigned char>(digits[0])))
        return false;
    const uint64_t b = std::stoull(digits, nullptr, 0);
    return b <= 0xFFFFFFFFu && ((((b + 0x00800000u) & 0x7F000000u) != 0) || ((b << 1) & 0xFFFFFFFFu) == 0);
}

bool compound_assignment(const std::string& text, size_t to) {
    const size_t op = text.find_first_not_of(' ', to);
    if (op == std::string::npos) return false;
    static const char* const kOps[] = {"+=", "-=", "*=", "/=", "|=", "&=", "^=", "<<=", ">>=", "++", "--"};
    for (const char* o : kOps)
        if (text.compare(op, std::string(o).size(), o) == 0) return true;
    return false;
}

// A declaration (a block's own register of that name) or an address taken at `at`: not followed.
bool declared_or_taken(const std::string& text, size_t at) {
    size_t before = at;
    while (before && text[before - 1] == ' ') --before;
    return before && (text[before - 1] == '&' || (before < at && name_char(text[before - 1])));
}

// Whether the call whose template arguments go on at `at` takes a kept register as its third argument.
bool kept_ft(const std::string& text, size_t at, uint32_t kept) {
    size_t p = text.find('(', at);
    if (p == std::string::npos) return false;
    for (int depth = 0, arg = 0; ++p < text.size();) {
        const char c = text[p];
        if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) return false;
        else if (c == ',' && depth == 0 && ++arg == 2) {
            const size_t from = text.find_first_not_of(' ', p + 1);
            const int r = register_named(text, from, 'f');
            return r >= 0 && (kept >> r & 1) && text.compare(name_end(text, from), 1, ",") == 0;
        }
    }
    return false;
}

// The forms that never read their operands' bits (their fast paths and slow paths take the doubles).
const char* const kBitsUnread[] = {"fpu_add_bounded", "fpu_sub_bounded", "fpu_div_bounded", "fpu_sqrt_bounded",
                                   "fpu_add_exact",   "fpu_sub_exact",   "fpu_mul_exact"};

// Whether the register named at `at` is read there only as a way out (set_f) or as an operand whose bits the
// form leaves unread: a product's fs, and its ft where the product tests ft's double (fpu_mul_kept_fast, which
// a kept ft gets) or never tests it.
bool bits_unread(const std::string& text, size_t at) {
    const std::string call = enclosing_call(text, at);
    // (fpu_value: the double made beside a write's bits, which that write decides on.)
    if (call == "set_f" || call == "fpu_value") return true;
    for (const char* form : kBitsUnread)
        if (call == form) return true;
    if (call != "fpu_mul_bounded") return false;
    const size_t name = text.rfind("fpu_mul_bounded<", at);
    if (name == std::string::npos) return false;
    const size_t fast = name + std::string("fpu_mul_bounded<").size();
    return text.compare(fast, 21, "fpu_mul_bounded_fast,") == 0 || text.compare(fast, 21, "fpu_mul_bounded_fast>") == 0 ||
           text.compare(fast, 24, "fpu_product_bounded_fast") == 0;
}

// A write the copy leaves straight after: the goto at `to` is the first thing past it but plain statements.
struct Leaving {
    int reg;
    size_t from, to;
};

} // namespace

std::optional<std::string> late_bits_copy(const std::string& text, const std::string& head, bool falls,
                                          const std::string& fallback) {
    const std::string head_line = head + ":;\n";
    if (text.compare(0, head_line.size(), head_line) != 0) return std::nullopt;
    for (const char* held : {"loop_z", "lanes_", "fpu_round_zero"})
        if (text.find(held) != std::string::npos) return std::nullopt;
    const std::vector<std::string> placed = placed_labels(text);
    const std::set<std::string> inside(placed.begin(), placed.end());
    auto goto_target = [&](size_t at) {
        const size_t from = text.find_first_not_of(' ', at + 4), to = name_end(text, from);
        return to < text.size() && text[to] == ';' ? text.substr(from, to - from) : std::string();
    };

    uint32_t written = 0, barred = 0;
    std::vector<std::pair<int, int>> moves; // to, from
    std::vector<Leaving> leaving;
    std::set<size_t> paired; // the double statements that go with a write of their register's bits
    for (size_t at = 0; (at = text.find('f', at)) != std::string::npos; ++at) {
        const int r = register_named(text, at, 'f');
        if (r < 0) continue;
        const uint32_t bit = 1u << r;
        const size_t to = name_end(text, at);
        if (declared_or_taken(text, at)) {
            barred |= bit;
            continue;
        }
        if (text.compare(to, 3, " = ") != 0) {
            // Bits the pass reads itself (a store, a move, MFC1, a test) stay as they are: keeping the double to
            // the ways out instead would only hold it longer.
            if (compound_assignment(text, to) || !bits_unread(text, at)) barred |= bit;
            continue;
        }
        const size_t end = statement_end(text, to + 3);
        if (end == std::string::npos) return std::nullopt;
        const std::string rhs = text.substr(to + 3, end - to - 3);
        const std::string dname = textf("d%d", r);
        const size_t next = text.find_first_not_of(' ', end + 1);
        std::string drhs;
        size_t after = end + 1;
        if (next != std::string::npos && register_named(text, next, 'd') == r &&
            text.compare(next + dname.size(), 3, " = ") == 0) {
            const size_t dend = statement_end(text, next);
            if (dend == std::string::npos) return std::nullopt;
            drhs = text.substr(next + dname.size() + 3, dend - next - dname.size() - 3);
            paired.insert(next);
            after = dend + 1;
        }
        int doubles = 0;
        const int out = last_double(rhs, doubles);
        if (kept_form(rhs) && out == r) {
            written |= bit;
            continue;
        }
        if ((rhs == "v" && drhs == "fpu_host(v)") || (kept_constant(rhs) && drhs == textf("fpu_value(f%d)", r))) {
            written |= bit;
            continue;
        }
        if (const int from = register_named(rhs, 0, 'f'); from >= 0 && name_end(rhs, 0) == rhs.size() &&
                                                           drhs == textf("d%d", from)) {
            moves.emplace_back(r, from);
            written |= bit;
            continue;
        }
        // Anything else: followed only where the copy leaves straight after (a call's reloads).
        const size_t go = text.find("goto ", after);
        if (go != std::string::npos && word_at(text, go, "goto")) {
            const std::string between = text.substr(after, go - after), target = goto_target(go);
            bool plain = !target.empty() && !inside.count(target);
            for (const char* mark : {"{", "}", ":;", "return", "if (", "goto", "?"})
                plain = plain && between.find(mark) == std::string::npos;
            if (plain) {
                leaving.push_back({r, at, go});
                continue;
            }
        }
        barred |= bit;
    }
    // The doubles: written only beside their bits, and never handed to a call that may write them.
    for (size_t at = 0; (at = text.find('d', at)) != std::string::npos; ++at) {
        const int r = register_named(text, at, 'd');
        if (r < 0) continue;
        const uint32_t bit = 1u << r;
        const size_t to = name_end(text, at);
        if (declared_or_taken(text, at)) {
            barred |= bit;
            continue;
        }
        if (text.compare(to, 3, " = ") == 0) {
            if (!paired.count(at)) barred |= bit;
            continue;
        }
        const std::string call = enclosing_call(text, at);
        if (compound_assignment(text, to) ||
            !(call.empty() || call.compare(0, 4, "fpu_") == 0 || call == "set_fpu_condition" || call == "static_cast"))
            barred |= bit;
    }
    // A form's double out is its result's register.
    for (size_t at = 0; (at = text.find('f', at)) != std::string::npos; ++at) {
        const int r = register_named(text, at, 'f');
        if (r < 0 || text.compare(name_end(text, at), 3, " = ") != 0) continue;
        const size_t from = name_end(text, at) + 3, end = statement_end(text, from);
        if (end == std::string::npos) return std::nullopt;
        int doubles = 0;
        const int out = last_double(text.substr(from, end - from), doubles);
        if (out >= 0 && out != r && doubles > 1) barred |= 1u << out | 1u << r;
    }
    uint32_t kept = written & ~barred;
    for (bool shrank = true; shrank;) {
        shrank = false;
        for (const auto& [to, from] : moves)
            if ((kept >> to & 1) && !(kept >> from & 1)) kept &= ~(1u << to), shrank = true;
    }
    if (!kept) return std::nullopt;

    auto leaves_at = [&](int r, size_t at) {
        for (const Leaving& l : leaving)
            if (l.reg == r && l.from <= at && at <= l.to) return true;
        return false;
    };
    auto made = [&](size_t go) {
        std::string bits;
        for (int r = 0; r < 32; ++r)
            if ((kept >> r & 1) && !leaves_at(r, go)) bits += textf("f%d = fpu_float_bits(d%d); ", r, r);
        return bits;
    };
    // The registers the pass sets before anything can leave it or branch: their bits at the way in go unread.
    // (A label on the way goes on: what else reaches it comes from inside, where every register is kept.)
    uint32_t early = 0;
    for (size_t at = head_line.size(); at < text.size(); ++at) {
        bool stop = false;
        for (const char* mark : {"if (", "goto", "set_f(", "return", "else", "?", "switch", "while", "for (", "call("})
            stop = stop || text.compare(at, std::string(mark).size(), mark) == 0;
        if (stop) break;
        if (const int r = register_named(text, at, 'f'); r >= 0 && text.compare(name_end(text, at), 3, " = ") == 0 &&
                                                        !leaves_at(r, at))
            early |= 1u << r;
    }
    const std::string inner = head + "_k";
    std::string test;
    for (int r = 0; r < 32; ++r)
        if ((kept & ~early) >> r & 1) test += textf("%sfpu_bits_remade(f%d, d%d)", test.empty() ? "" : " && ", r, r);
    std::string out = head_line + (test.empty() ? "" : "    if (KIRO_UNLIKELY(!(" + test + "))) goto " + fallback + ";\n") +
                      inner + ":;\n";
    for (size_t at = head_line.size(); at < text.size();) {
        if (word_at(text, at, "goto")) {
            const std::string target = goto_target(at);
            if (target.empty()) return std::nullopt;
            const size_t past = text.find(';', at) + 1;
            if (target == head)
                out += "goto " + inner + ";";
            else if (inside.count(target))
                out += text.substr(at, past - at);
            else if (const std::string bits = made(at); bits.empty())
                out += text.substr(at, past - at);
            else
                out += "{ " + bits + "goto " + target + "; }";
            at = past;
            continue;
        }
        // A product whose ft is kept tests ft's bit 1 on its double.
        static const std::string kProduct = "fpu_mul_bounded<fpu_mul_bounded_fast";
        if (text.compare(at, kProduct.size(), kProduct) == 0 && kept_ft(text, at + kProduct.size(), kept)) {
            out += "fpu_mul_bounded<fpu_mul_kept_fast";
            at += kProduct.size();
            continue;
        }
        static const std::string kSet = "set_f(c, ";
        if (text.compare(at, kSet.size(), kSet) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            const size_t comma = text.find(", ", at + kSet.size());
            const int r = register_named(text, comma + 2, 'f');
            if (r >= 0 && (kept >> r & 1) && !leaves_at(r, at) && text.compare(name_end(text, comma + 2), 1, ")") == 0) {
                out += text.substr(at, comma + 2 - at) + textf("fpu_float_bits(d%d)", r);
                at = name_end(text, comma + 2);
                continue;
            }
        }
        out += text[at++];
    }
    if (falls) {
        const std::string bits = made(text.size());
        if (!bits.empty()) out += "    " + bits + "\n";
    }
    return out;
}

} // namespace kiro
