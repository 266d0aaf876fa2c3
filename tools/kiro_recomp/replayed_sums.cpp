/*
 * Turns the generated text of one loop pass into two copies, so that the test of its sums can wait
 * until the pass ends. body_state lists the locals a pass may change and refuses a body with names
 * it cannot place. The deferred copy saves those locals at its start, keeps the old memory of each
 * store and gathers a mark in loop_r_far. Where the mark is set at the pass's end or a way out,
 * stores and locals are put back and the tested copy runs from the same start. All of this matches
 * exact text, so the emitters' spelling and this code must change together.
 */
#include "tools/kiro_recomp/replayed_sums.h"

#include "tools/kiro_recomp/text_format.h"

#include <cctype>
#include <map>
#include <vector>

namespace kiro {

namespace {

// The most stores a pass may put back (each its own slot).
constexpr int kMostStores = 16;

// Needs at least one digit: from position 1, "r31" passes, while "r" and "ra1" do not.
bool digits_from(const std::string& n, size_t k) {
    return n.size() > k && n.find_first_not_of("0123456789", k) == std::string::npos;
}

bool type_name(const std::string& n) {
    static const std::set<std::string> kTypes = {"uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t", "int16_t",
                                                 "int32_t", "int64_t",  "double",   "float",    "int",    "unsigned",
                                                 "bool",    "auto"};
    return kTypes.count(n) != 0;
}

// The generated function's locals that a pass may change: registers, FCR31's forms, the loop's counts.
bool state_name(const std::string& n) {
    static const std::set<std::string> kNamed = {"fcr31",  "fcr31_f",  "fcr31_slow_pass", "fpu_cc",
                                                 "passes", "host_era", "host_mode",       "host_mode_era"};
    if (kNamed.count(n)) return true;
    if ((n[0] == 'r' || n[0] == 'f' || n[0] == 'd') && digits_from(n, 1)) return true;
    if ((n.compare(0, 2, "lo") == 0 || n.compare(0, 2, "hi") == 0) && digits_from(n, 2)) return true;
    // loop_r_ names are the replay's own locals; saving them would put back the very marks that
    // steer it.
    return n.compare(0, 5, "loop_") == 0 && n != "loop_mxcsr" && n.compare(0, 7, "loop_r_") != 0;
}

// Names that change nothing a replay must put back: words of the language, the memory's and runtime's
// pointers (their uses are checked apart), constants.
bool inert_name(const std::string& n) {
    static const std::set<std::string> kWords = {"const", "if", "else", "goto", "true", "false", "nullptr",
                                                 "rdram", "rt", "loop_mxcsr"};
    return kWords.count(n) || type_name(n) || (n.size() > 1 && n[0] == 'k' && std::isupper(static_cast<unsigned char>(n[1])));
}

// The word before `at` (past one space), or "".
std::string word_before(const std::string& text, size_t at) {
    // For "double d4" and the position of d4 this gives "double". A pointer's star before the
    // space gives "", so "uint8_t* p" does not count as a declaration here.
    if (at < 2 || text[at - 1] != ' ' || !name_char(text[at - 2])) return "";
    size_t from = at - 2;
    while (from && name_char(text[from - 1])) --from;
    return text.substr(from, at - 1 - from);
}

// The locals of the function the body reads or changes, or nothing where it names anything else that could
// hold state: a context access but the pc's store before a way out, a local of its own named as a register.
std::optional<std::set<std::string>> body_state(const std::string& body) {
    std::set<std::string> state, declared;
    for (size_t at = 0; at < body.size();) {
        const char ch = body[at];
        // A number is passed whole, with its letters, so that the end of 0x1Fu or 1.0f is not read
        // as a name.
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            while (at < body.size() && (name_char(body[at]) || body[at] == '.')) ++at;
            continue;
        }
        if (body.compare(at, 2, "/*") == 0) {
            const size_t close = body.find("*/", at + 2);
            if (close == std::string::npos) return std::nullopt;
            at = close + 2;
            continue;
        }
        if (!name_char(ch)) {
            ++at;
            continue;
        }
        const size_t to = name_end(body, at);
        const std::string n = body.substr(at, to - at);
        const bool member = (at >= 1 && body[at - 1] == '.') || (at >= 2 && body.compare(at - 2, 2, "->") == 0);
        // The bracket must touch the name: "f<" is a template, while "r4 < r5" is a comparison and
        // leaves r4 as state.
        const bool call = to < body.size() && (body[to] == '(' || body[to] == '<' || body.compare(to, 2, "::") == 0);
        const bool label = (at >= 5 && body.compare(at - 5, 5, "goto ") == 0) || body.compare(to, 2, ":;") == 0;
        const bool declares = type_name(word_before(body, at));
        at = to;
        if (member || label) continue;
        // Comes before the fpu_ prefix is passed over below, since fpu_cc is state in spite of
        // that prefix.
        if (state_name(n) && !call) {
            // Saves and restores stand outside the body's own scopes and would reach the
            // function's local, not this one.
            if (declares) return std::nullopt;
            state.insert(n);
            continue;
        }
        // The forms named as template arguments (a fast form, a slow path) are functions too.
        if (call || inert_name(n) || n.compare(0, 4, "fpu_") == 0) continue;
        if (declares) {
            declared.insert(n);
            continue;
        }
        if (n == "c" && body.compare(to, 7, "->pc = ") == 0) continue;
        // The FCR31 that the function's text names in the context (its own local later, where it has one).
        if (n == "c" && body.compare(to, 7, "->fcr31") == 0 && !name_char(body[to + 7])) {
            state.insert("c->fcr31");
            continue;
        }
        // The scan runs in text order, so a local must be declared before its use. Any other name
        // could be state that a replay would not put back, so the whole body is refused.
        if (!declared.count(n)) return std::nullopt;
    }
    return state;
}

// The local that holds n's value at the pass's start.
std::string saved(const std::string& n) {
    // r4 becomes loop_r_s_r4; c->fcr31 has to lose its arrow to be an identifier and becomes
    // loop_r_s_c_fcr31.
    std::string name = "loop_r_s_" + n;
    if (const size_t arrow = name.find("->"); arrow != std::string::npos) name.replace(arrow, 2, "_");
    return name;
}

// Whether `at` starts a statement: the text before it (past spaces and newlines) ends one or opens a block.
bool statement_start(const std::string& text, size_t at) {
    // Asked before a check is put in front of a statement. After a bare "if (x)" the check would
    // become the conditional part and the old statement would run every time.
    const size_t before = text.find_last_not_of(" \n", at ? at - 1 : 0);
    return at == 0 || before == std::string::npos || text[before] == ';' || text[before] == '{' || text[before] == '}';
}

// from is the exact text of a call up to its open parenthesis. to takes its place with loop_r_far
// as an added first argument; the other arguments and the closing parenthesis stay as they are.
struct Sum {
    const char* from;
    const char* to;
};
// The tested sums and their deferred forms.
constexpr Sum kSums[] = {
    {"fpu_zero_mode_bounded<fpu_add_zero_fast, fpu_add_slow, false>(", "fpu_add_replayed<false>(loop_r_far, "},
    {"fpu_zero_mode_bounded<fpu_add_zero_fast, fpu_add_slow>(", "fpu_add_replayed<true>(loop_r_far, "},
    {"fpu_sub_zero_mode_bounded<fpu_add_zero_fast, false>(", "fpu_sub_replayed<false>(loop_r_far, "},
    {"fpu_sub_zero_mode_bounded<fpu_add_zero_fast>(", "fpu_sub_replayed<true>(loop_r_far, "},
};

} // namespace

// Returns nothing where the body has a form the rewriting does not cover or no sum to defer.
// inside is the label of the tested copy, and a jump to it in the body means the next pass; tail
// is appended to both copies.
std::optional<ReplayedPass> replayed_pass(const std::string& body, const std::string& head, const std::string& inside,
                                          const std::set<std::string>& labels, bool entered, const std::string& tail,
                                          uint32_t unsaved) {
    const std::optional<std::set<std::string>> state = body_state(body);
    if (!state) return std::nullopt;
    // The copy's labels as the body places them, where.
    std::map<std::string, size_t> placed;
    for (const std::string& label : labels)
        if (label != head) {
            // With entered, the body's labels end in _z, and deferred_name swaps that for _d: L_z
            // becomes L_d. Otherwise _d is just appended. Both copies share one function, so their
            // labels must differ.
            const std::string name = entered ? label + "_z" : label;
            for (size_t at = 0; (at = body.find(name + ":;", at)) != std::string::npos; ++at)
                if (word_at(body, at, name) && (at == 0 || body[at - 1] == '\n' || body[at - 1] == ' '))
                    placed[name] = at;
        }
    auto deferred_name = [&](const std::string& name) {
        return (entered ? name.substr(0, name.size() - 2) : name) + "_d";
    };
    std::string saves;
    std::string restores;
    for (const std::string& n : *state) {
        // Bit n of unsaved leaves dn out of saves and restores: with bit 12 set, d12 keeps
        // whatever the abandoned pass put there. Only d0 to d31 have a bit.
        if (n[0] == 'd' && digits_from(n, 1) && n.size() <= 3 && std::stoi(n.substr(1)) < 32 &&
            (unsaved >> std::stoi(n.substr(1)) & 1))
            continue;
        saves += " " + saved(n) + " = " + n + ";";
        restores += " " + n + " = " + saved(n) + ";";
    }
    // Sends a marked pass to the replay. It has to run before anything that cannot be taken back,
    // such as a way out or a new start that overwrites the saves.
    const std::string far = "if (KIRO_UNLIKELY(loop_r_far)) goto " + head + "_r; ";
    std::vector<std::string> starts{inside}; // where a marked pass runs again, by loop_r_from
    // Text that opens a new stretch to replay: it clears mark and undo bits, notes the start and
    // saves the locals. The stores before it then stand for good. Both copies number their starts
    // in the same list, so loop_r_from means the same in each.
    auto begin = [&](const std::string& at) {
        size_t k = 0;
        while (k < starts.size() && starts[k] != at) ++k;
        if (k == starts.size()) starts.push_back(at);
        return textf("loop_r_far = 0; loop_r_undo = 0; loop_r_from = %zu;", k) + saves;
    };
    std::vector<std::string> stored; // each store's type, by slot
    int sums = 0;
    std::string tested, deferred;
    bool fits = true;
    // Copies the body from left to right, replacing the forms it knows. Without defer only the
    // jumps change; with it, labels, checks, stores and sums do too. Once fits is false the text
    // is useless and the caller drops it.
    auto rewrite = [&](bool defer) {
        std::string out;
        for (size_t at = 0; at < body.size() && fits;) {
            if (at == 0 || body[at - 1] == '\n') {
                const size_t from = body.find_first_not_of(' ', at);
                const size_t line_end = body.find('\n', at);
                const std::string line = body.substr(at, line_end - at);
                if (from != std::string::npos && from < line_end) {
                    const size_t to = name_end(body, from);
                    if (defer && placed.count(body.substr(from, to - from)) && body.compare(to, 2, ":;") == 0) {
                        out += body.substr(at, from - at) + deferred_name(body.substr(from, to - from));
                        at = to;
                        continue;
                    }
                    // A checkpoint's count moves the loop's counts: only a pass that stands.
                    if (defer && (line.find("loop_tick_seen_zero(") != std::string::npos ||
                                  line.find("loop_quiet_") != std::string::npos)) {
                        if (!statement_start(body, from)) fits = false;
                        out += body.substr(at, from - at) + far;
                        at = from;
                    }
                }
            }
            // The pc is stored on the way out of the loop, where the locals may be written back,
            // so the pass has to stand first.
            if (defer && body.compare(at, 8, "c->pc = ") == 0 && (at == 0 || !name_char(body[at - 1]))) {
                if (!statement_start(body, at)) fits = false;
                out += far + "c->pc = ";
                at += 8;
                continue;
            }
            static const std::string kLeave = "fpu_round_zero_leave(loop_mxcsr);";
            if (defer && body.compare(at, kLeave.size(), kLeave) == 0) {
                if (!statement_start(body, at)) fits = false;
                out += far + kLeave;
                at += kLeave.size();
                continue;
            }
            if (word_at(body, at, "goto")) {
                const size_t from = at + 5, to = name_end(body, from);
                const std::string target = body.substr(from, to - from);
                if (body.compare(to, 1, ";") != 0) {
                    fits = false;
                    break;
                }
                // Four cases. A jump to inside starts the next pass in the deferred copy, from
                // either copy. A target outside the body keeps its name. A forward jump stays in
                // its own copy. A backward one is an inner loop's turn: it opens a new stretch at
                // the target and goes on in the deferred copy, so a replay repeats one inner turn
                // and not the whole pass. The braces keep the added statements together under a
                // bare "if".
                const auto label = placed.find(target);
                if (target == inside)
                    out += defer ? "{ " + far + "goto " + head + "_d; }" : "goto " + head + "_d;";
                else if (label == placed.end())
                    out += "goto " + target + ";";
                else if (label->second > at)
                    out += "goto " + (defer ? deferred_name(target) : target) + ";";
                else
                    out += "{ " + (defer ? far : "") + begin(target) + " goto " + deferred_name(target) + "; }";
                at = to + 1;
                continue;
            }
            // A store is rewritten only as a plain statement of an unsigned type, which fits a
            // uint64_t slot. The slot limit also keeps the undo bits within the 32 of loop_r_undo.
            if (defer && word_at(body, at, "ram_put")) {
                const size_t open_type = at + 7, close_type = body.find('>', open_type);
                const size_t open = close_type + 1, close = closing_paren(body, open);
                const std::string type = body.substr(open_type + 1, close_type - open_type - 1);
                if (body.compare(open_type, 1, "<") != 0 || body.compare(open, 1, "(") != 0 ||
                    close == std::string::npos || body.compare(close + 1, 1, ";") != 0 ||
                    (type != "uint8_t" && type != "uint16_t" && type != "uint32_t" && type != "uint64_t") ||
                    stored.size() >= kMostStores) {
                    fits = false;
                    break;
                }
                size_t comma = std::string::npos;
                // Finds the comma between address and value, passing those inside nested calls: in
                // "(f(a, b), v)" the one after a is at depth 1 and does not count.
                for (size_t p = open + 1, depth = 0; p < close; ++p) {
                    if (body[p] == '(') ++depth;
                    else if (body[p] == ')') --depth;
                    else if (body[p] == ',' && depth == 0 && comma == std::string::npos) comma = p;
                }
                if (comma == std::string::npos) {
                    fits = false;
                    break;
                }
                const size_t k = stored.size();
                stored.push_back(type);
                // The address is evaluated once and the old value read before the store. The undo
                // bit is set only where the store runs, so a store on a branch not taken leaves
                // its unset slot unused.
                out += textf("{ uint8_t* const loop_r_at = %s; loop_r_p[%zu] = loop_r_at; loop_r_v[%zu] = "
                             "ram_at<%s>(loop_r_at); loop_r_undo |= 1u << %zu; ram_put<%s>(loop_r_at,%s); }",
                             body.substr(open + 1, comma - open - 1).c_str(), k, k, type.c_str(), k, type.c_str(),
                             body.substr(comma + 1, close - comma - 1).c_str());
                at = close + 2;
                continue;
            }
            if (defer && body.compare(at, 4, "fpu_") == 0 && (at == 0 || !name_char(body[at - 1]))) {
                bool replaced = false;
                for (const Sum& sum : kSums)
                    if (body.compare(at, std::char_traits<char>::length(sum.from), sum.from) == 0) {
                        out += sum.to;
                        at += std::char_traits<char>::length(sum.from);
                        ++sums;
                        replaced = true;
                        break;
                    }
                if (replaced) continue;
            }
            out += body[at++];
        }
        return out;
    };
    // Tested first, deferred second; slots and sums are counted only in the second.
    tested = rewrite(false);
    deferred = rewrite(true);
    if (!fits || sums == 0) return std::nullopt;
    ReplayedPass pass;
    // One element more than the stores need, as an array of length zero is not allowed.
    pass.decls = textf("        uint32_t loop_r_far, loop_r_undo, loop_r_from;\n        [[maybe_unused]] uint8_t* "
                       "loop_r_p[%zu];\n        [[maybe_unused]] uint64_t loop_r_v[%zu];\n",
                       stored.size() + 1, stored.size() + 1);
    // Only locals that are saved get a copy; those left out through unsaved have no save text to
    // find.
    for (const std::string& n : *state)
        if (saves.find(" " + saved(n) + " ") != std::string::npos)
            pass.decls += "        decltype(" + n + ") " + saved(n) + ";\n";
    // The loop is entered at the deferred copy; the tested one runs only after a replay, until its
    // next jump back.
    pass.start = head + "_d";
    std::string again = head + "_r:;\n";
    // Undone from last to first, for stores to the same place. If memory held 1 and the pass
    // stored 5 and then 9, the slots hold 1 and 5: putting back 5 and then 1 restores it, while
    // the other order would leave 5.
    for (size_t k = stored.size(); k-- > 0;)
        again += textf("        if (loop_r_undo >> %zu & 1u) ram_put<%s>(loop_r_p[%zu], %s(loop_r_v[%zu]));\n", k,
                       stored[k].c_str(), k, stored[k].c_str(), k);
    again += "       " + restores + "\n";
    // Start 0 is inside itself and needs no test: the jump after these takes it.
    for (size_t k = 1; k < starts.size(); ++k) again += textf("        if (loop_r_from == %zu) goto %s;\n", k, starts[k].c_str());
    again += "        goto " + inside + ";\n";
    // Either copy's end (where the text falls through) leaves the block past the other.
    const std::string end = head + "_e";
    // Each copy has its own braces, so locals the body declares do not clash. The replay lies
    // between them and is reached only by its label, since the tested copy jumps over it to the
    // end. The deferred copy checks its mark once more before its tail, for a pass that falls
    // through.
    pass.text = "        {\n" + inside + ":;\n" + tested + tail + "        goto " + end + ";\n        }\n" + again +
                "        {\n" + head + "_d:;\n        " + begin(inside) + "\n" + deferred + "        " + far + "\n" +
                tail + "        }\n" + end + ":;\n";
    return pass;
}

} // namespace kiro
