/*
 * Rewrites one loop copy's generated text in a single scan so that the condition bit lives in
 * fpu_cc while the loop runs. At each position the scan either copies a character or recognises a
 * form, replaces it and skips past it; a form it cannot account for gives up the whole rewrite
 * with nullopt. The result loads the bit ahead of the body and writes it back before a goto out of
 * the text and, where asked, at the text's end.
 */
#include "tools/kiro_recomp/deferred_condition.h"

#include "tools/kiro_recomp/text_format.h"

#include <set>
#include <vector>

namespace kiro {

namespace {

// The end of the statement's value that starts at `from`: the ')' that closes the call it stands in.
size_t value_end(const std::string& text, size_t from) {
    // The parenthesis that closes the enclosing call is met at depth 0: in `f(x));` the first ')'
    // only takes the depth from 1 to 0, the second ends the value. A ';' or line end met first
    // means there is no such end.
    int depth = 0;
    for (size_t at = from; at < text.size(); ++at) {
        if (text[at] == '(') ++depth;
        if (text[at] == ')' && depth-- == 0) return at;
        if (text[at] == ';' || text[at] == '\n') return std::string::npos;
    }
    return std::string::npos;
}

} // namespace

std::optional<std::string> deferred_condition_copy(const std::string& text, const std::string& head, bool falls) {
    static const std::string kFcr31 = "c->fcr31", kSet = "set_fpu_condition(c->fcr31, ",
                             kRead = "fpu_condition(c->fcr31)", kMark = "/*cc ", kMarkEnd = "/*cc*/";
    static const std::string kWrite = "set_fpu_condition(c->fcr31, fpu_cc);", kRotated = "/*rotated lanes ";
    const std::string head_line = head + ":;\n";
    if (text.compare(0, head_line.size(), head_line) != 0) return std::nullopt;
    if (text.find("fpu_cc") == std::string::npos) return std::nullopt;
    // The labels placed in the text tell a jump within it from one that leaves.
    const std::vector<std::string> placed = placed_labels(text);
    const std::set<std::string> labels(placed.begin(), placed.end());
    const std::string round = head + "_c";
    std::string body;
    for (size_t at = head_line.size(); at < text.size();) {
        if (word_at(text, at, "return") || word_at(text, at, "fcr31_to_context")) return std::nullopt;
        // Lanes take the place of their marks later and read and write FCR31 whole.
        if (text.compare(at, 6, "/*lane") == 0 || text.compare(at, kRotated.size(), kRotated) == 0) return std::nullopt;
        // A compare's write of the bit (marked, or plain where no branch reads the compare): its bool only.
        if (text.compare(at, kMark.size(), kMark) == 0) {
            const size_t end = text.find(kMarkEnd, at);
            if (end == std::string::npos || text.compare(end - kWrite.size(), kWrite.size(), kWrite) != 0)
                return std::nullopt;
            at = end + kMarkEnd.size();
            continue;
        }
        if (text.compare(at, kSet.size(), kSet) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            const size_t from = at + kSet.size(), end = value_end(text, from);
            if (end == std::string::npos || text.compare(end, 2, ");") != 0) return std::nullopt;
            const std::string value = text.substr(from, end - from);
            // Writing fpu_cc back from itself is dropped; `set_fpu_condition(c->fcr31, a < b);`
            // becomes `fpu_cc = a < b;`.
            if (value != "fpu_cc") body += "fpu_cc = " + value + ";";
            at = end + 2;
            continue;
        }
        if (text.compare(at, kRead.size(), kRead) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            body += "fpu_cc";
            at += kRead.size();
            continue;
        }
        // FCR31 elsewhere only as a form's last argument (the forms write flags, never the condition bit).
        if (text.compare(at, kFcr31.size(), kFcr31) == 0 && (at == 0 || !name_char(text[at - 1]))) {
            if (text.compare(at + kFcr31.size(), 1, ")") != 0) return std::nullopt;
            body += kFcr31;
            at += kFcr31.size();
            continue;
        }
        if (word_at(text, at, "goto")) {
            const size_t from = text.find_first_not_of(' ', at + 4), to = name_end(text, from);
            if (to >= text.size() || text[to] != ';') return std::nullopt;
            const std::string target = text.substr(from, to - from);
            // The braces keep the write and the jump one statement, so a goto under an unbraced if
            // stays wholly conditional.
            if (target == head)
                body += "goto " + round + ";";
            else if (labels.count(target))
                body += "goto " + target + ";";
            else
                body += "{ " + kWrite + " goto " + target + "; }";
            at = to + 1;
            continue;
        }
        body += text[at];
        ++at;
    }
    // Ways round must use the second label: through head they would reload fpu_cc from c->fcr31,
    // whose bit the loop no longer updates.
    std::string out = head_line + "    fpu_cc = " + kRead + ";\n" + round + ":;\n" + body;
    if (falls) out += "    " + kWrite + "\n";
    return out;
}

} // namespace kiro
