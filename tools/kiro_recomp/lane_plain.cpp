#include "tools/kiro_recomp/lane_plain.h"

#include <cctype>
#include <set>
#include <vector>

namespace kiro {

namespace {

constexpr const char* kFunction = "static uint32_t lanes_";
constexpr const char* kShort = "lane_mul_short(";

// The arguments of the call whose "(" is at open, split at its top-level commas; end: past its ")".
std::vector<std::string> arguments(const std::string& t, size_t open, size_t& end) {
    std::vector<std::string> args(1);
    int depth = 0;
    for (size_t i = open + 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) {
            end = i + 1;
            return args;
        }
        if (c == ',' && depth == 0) {
            args.emplace_back();
            continue;
        }
        if (c != ' ' || !args.back().empty()) args.back() += c;
    }
    end = std::string::npos;
    return {};
}

// The register of a lane value that holds a register no pass writes (const LaneD ldN = lane_splat(fN)), -1
// otherwise.
int invariant(const std::set<int>& splats, const std::string& lane) {
    if (lane.size() < 3 || lane.compare(0, 2, "ld") != 0) return -1;
    for (size_t i = 2; i < lane.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(lane[i]))) return -1;
    const int r = std::stoi(lane.substr(2));
    return splats.count(r) ? r : -1;
}

// The function with its short-tested products by a register no pass writes chosen at its start: a plain
// product where the register's bits say it is never short (as fs: a mantissa other than 1.0 and 1.5; as ft:
// bit 1 clear). Empty where it has no such product.
std::string plain_chosen(const std::string& fn) {
    const size_t name_at = fn.find(kFunction);
    const size_t body = fn.find(") {\n", name_at);
    if (name_at == std::string::npos || body == std::string::npos) return {};
    std::set<int> splats;
    for (size_t at = fn.find("= lane_splat(f"); at != std::string::npos; at = fn.find("= lane_splat(f", at + 1)) {
        const size_t lane = fn.rfind(" ld", at - 2);
        if (lane == std::string::npos) continue;
        const std::string ld = fn.substr(lane + 3, at - 1 - lane - 3);
        const size_t close = fn.find(')', at);
        if (ld == fn.substr(at + 14, close - at - 14)) splats.insert(std::stoi(ld));
    }
    std::set<int> as_fs, as_ft;
    std::string out = fn;
    for (size_t at = out.find(kShort); at != std::string::npos; at = out.find(kShort, at + 1)) {
        size_t end = 0;
        const std::vector<std::string> a = arguments(out, at + std::string(kShort).size() - 1, end);
        if (a.size() != 4 || end == std::string::npos) continue;
        const int fs = invariant(splats, a[0]), ft = invariant(splats, a[1]);
        if (fs < 0 && ft < 0) continue;
        const std::string plain = fs >= 0 ? "lane_plain_fs" + std::to_string(fs) : "lane_plain_ft" + std::to_string(ft);
        (fs >= 0 ? as_fs : as_ft).insert(fs >= 0 ? fs : ft);
        const std::string form = "(" + plain + " ? lane_mul_bounded(" + a[0] + ", " + a[1] + ") : " +
                                 out.substr(at, end - at) + ")";
        out.replace(at, end - at, form);
        at += form.size() - 1;
    }
    if (as_fs.empty() && as_ft.empty()) return {};
    std::string choices;
    for (int r : as_fs)
        choices += "    const bool lane_plain_fs" + std::to_string(r) + " = (f" + std::to_string(r) +
                   " & 0x7FFFFFu) != 0u && (f" + std::to_string(r) + " & 0x7FFFFFu) != 0x400000u;\n";
    for (int r : as_ft)
        choices += "    const bool lane_plain_ft" + std::to_string(r) + " = (f" + std::to_string(r) + " & 2u) == 0u;\n";
    out.insert(body + 4, choices);
    return out;
}

} // namespace

std::string lane_plain_choices(const std::string& helper) {
    std::string out;
    size_t from = 0;
    for (size_t at = helper.find(kFunction); at != std::string::npos; at = helper.find(kFunction, from)) {
        // From the start of its line (its attributes) to its closing brace at the line's start.
        const size_t line = helper.rfind('\n', at);
        const size_t start = line == std::string::npos ? 0 : line + 1;
        const size_t close = helper.find("\n}\n", at);
        if (close == std::string::npos || start < from) break;
        const size_t end = close + 3;
        const std::string fn = helper.substr(start, end - start);
        const std::string chosen = plain_chosen(fn);
        out += helper.substr(from, start - from) + (chosen.empty() ? fn : chosen);
        from = end;
    }
    return out + helper.substr(from);
}

} // namespace kiro
