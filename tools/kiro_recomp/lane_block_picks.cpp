#include "tools/kiro_recomp/lane_block_picks.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/text_format.h"

#include <vector>

namespace kiro {

namespace {

constexpr const char* kIndent = "        ";

// The register of a line `ld<r> = lane_pick(mask, <value>, ld<r>);`, and where its value lies; -1 if the line
// is no such write.
int pick_of(const std::string& line, const std::string& mask, size_t& value_at, size_t& value_end) {
    const std::string head = std::string(kIndent) + "ld";
    if (line.compare(0, head.size(), head) != 0) return -1;
    size_t at = head.size();
    int r = 0, digits = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 3) {
        r = r * 10 + (line[at++] - '0');
        ++digits;
    }
    if (digits == 0) return -1;
    const std::string open = " = lane_pick(" + mask + ", ";
    if (line.compare(at, open.size(), open) != 0) return -1;
    const std::string close = textf(", ld%d);\n", r);
    if (line.size() < at + open.size() + close.size() ||
        line.compare(line.size() - close.size(), close.size(), close) != 0)
        return -1;
    value_at = at + open.size();
    value_end = line.size() - close.size();
    return r;
}

// Whether the line opens a scope or closes one (a name declared in it would not reach past it).
bool opens_or_closes(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    const size_t last = line.find_last_not_of(" \n");
    return first != std::string::npos && (line[first] == '}' || line[last] == '{');
}

// Whether the line writes ld<r> in any form.
bool writes(const std::string& line, int r) {
    const std::string head = textf("%sld%d = ", kIndent, r);
    return line.compare(0, head.size(), head) == 0;
}

bool has_name(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !name_char(text[at - 1])) && (end >= text.size() || !name_char(text[end]))) return true;
    }
    return false;
}

std::string renamed(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t last = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
        const size_t end = at + from.size();
        if ((at > 0 && name_char(text[at - 1])) || (end < text.size() && name_char(text[end]))) continue;
        out.append(text, last, at - last);
        out += to;
        last = end;
    }
    out.append(text, last, std::string::npos);
    return out;
}

// The FPU registers an instruction reads, and those it writes (as rotated_loop.cpp counts them).
uint32_t fpu_reads(const Instruction& in) {
    uint32_t r = float_registers(in, op_facts(in.op).reads);
    if (in.op == Op::SWC1) r |= 1u << in.rt;
    if (in.op == Op::MFC1) r |= 1u << in.fs();
    return r;
}
uint32_t fpu_writes(const Instruction& in) {
    uint32_t w = float_registers(in, op_facts(in.op).writes);
    if (in.op == Op::LWC1) w |= 1u << in.rt;
    if (in.op == Op::MTC1) w |= 1u << in.fs();
    return w;
}

// What a way leads to reads: a later block's live registers, the pass's end's. A lane leaving the copy marks
// its group bad and the counter's test never leaves in a group, so nothing of theirs is read.
uint32_t way_live(const RotatedWay& x, const std::vector<uint32_t>& live, uint32_t end) {
    switch (x.kind) {
    case RotatedWay::Block:
        return x.to >= 0 && size_t(x.to) < live.size() ? live[x.to] : ~0u;
    case RotatedWay::End:
        return end;
    default:
        return 0;
    }
}

} // namespace

std::vector<uint32_t> dead_beside(const ProgramAnalysis& analysis, const RotatedPass& pass,
                                  const std::set<uint32_t>& sunk, const std::vector<uint32_t>& first,
                                  uint32_t live_end) {
    const size_t n = pass.blocks.size();
    // Per block: what it reads before it writes it (its slot's reads all count, a sunk instruction's too on
    // the ways it left), and what it writes on every lane that runs it.
    std::vector<uint32_t> exposed(n, 0), killed(n, 0);
    for (size_t b = 0; b < n; ++b) {
        const RotatedBlock& k = pass.blocks[b];
        uint32_t ue = 0, kill = 0;
        auto run = [&](const Instruction& in, bool kills) {
            ue |= fpu_reads(in) & ~kill;
            if (kills) kill |= fpu_writes(in);
        };
        if (b < first.size() && first[b]) run(*analysis.instruction_at(first[b]), true);
        const uint32_t last = k.branch ? k.branch : k.end;
        for (uint32_t a = k.start; a < last; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in || in->word == 0 || pass.is_step_site(a)) continue;
            run(*in, !sunk.count(a));
        }
        if (k.branch) {
            if (const Instruction* br = analysis.instruction_at(k.branch)) ue |= fpu_reads(*br) & ~kill;
            if (const Instruction* sl = analysis.instruction_at(k.branch + 4)) ue |= fpu_reads(*sl);
        }
        exposed[b] = ue;
        killed[b] = kill;
    }
    // Live into each block, over the ways (a DAG but for the pass's end, which goes back to the entry).
    std::vector<uint32_t> live(n, 0);
    uint32_t end = live_end;
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t b = n; b-- > 0;) {
            uint32_t out = 0;
            for (const RotatedWay& x : pass.blocks[b].ways)
                out |= way_live(x, live, end);
            const uint32_t in = exposed[b] | (out & ~killed[b]);
            moved |= in != live[b];
            live[b] = in;
        }
        moved |= (end | live[0]) != end;
        end |= live[0];
    }
    // A lane outside block b last ran some block a before it: it goes on into the later block a leads to.
    std::vector<uint32_t> dead(n, 0);
    for (size_t b = 0; b < n; ++b) {
        uint32_t beside = 0;
        for (size_t a = 0; a < b; ++a)
            for (const RotatedWay& x : pass.blocks[a].ways)
                if (x.kind != RotatedWay::Block || size_t(x.to) > b) beside |= way_live(x, live, end);
        dead[b] = ~beside;
    }
    return dead;
}

void drop_dead_picks(std::string& body, const std::vector<BlockSpan>& spans, const std::vector<uint32_t>& dead,
                     std::array<size_t, 64>& last_at) {
    for (size_t b = spans.size(); b-- > 0;) {
        const BlockSpan& s = spans[b];
        if (s.mask.empty() || b >= dead.size() || !dead[b]) continue;
        size_t stop = s.end;
        for (size_t at = s.begin; at < stop && at < body.size();) {
            size_t end = body.find('\n', at);
            end = end == std::string::npos ? body.size() : end + 1;
            const std::string line = body.substr(at, end - at);
            size_t value_at = 0, value_end = 0;
            const int r = pick_of(line, s.mask, value_at, value_end);
            if (r < 0 || !((dead[b] >> r) & 1)) {
                at = end;
                continue;
            }
            const std::string kept = textf("%sld%d = %s;\n", kIndent, r, line.substr(value_at, value_end - value_at).c_str());
            body.replace(at, line.size(), kept);
            const size_t shrink = line.size() - kept.size();
            for (size_t& e : last_at)
                if (e >= end) e -= shrink;
            at += kept.size();
            stop -= shrink;
        }
    }
}

void keep_last_picks(std::string& body, size_t from, const std::string& mask, int& names,
                     std::array<size_t, 64>& last_at) {
    if (mask.empty() || from >= body.size()) return;
    std::vector<std::string> lines;
    std::vector<size_t> old_ends;
    for (size_t at = from; at < body.size();) {
        size_t end = body.find('\n', at);
        end = end == std::string::npos ? body.size() : end + 1;
        lines.push_back(body.substr(at, end - at));
        old_ends.push_back(end);
        at = end;
    }
    bool changed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t value_at = 0, value_end = 0;
        const int r = pick_of(lines[i], mask, value_at, value_end);
        if (r < 0) continue;
        const std::string reg = textf("ld%d", r), word = textf("lk%d", r);
        // The next write of the register, with nothing between that reads its other lanes as they were (its
        // word, which a recast keeps) or opens a scope.
        size_t j = i + 1;
        for (; j < lines.size(); ++j)
            if (writes(lines[j], r) || has_name(lines[j], word) || opens_or_closes(lines[j])) break;
        size_t next_at = 0, next_end = 0;
        if (j == lines.size() || pick_of(lines[j], mask, next_at, next_end) != r) continue;
        const std::string name = textf("lv%d", names++);
        lines[i] = textf("%sconst LaneD %s = %s;\n", kIndent, name.c_str(),
                         lines[i].substr(value_at, value_end - value_at).c_str());
        for (size_t k = i + 1; k < j; ++k)
            lines[k] = renamed(lines[k], reg, name);
        lines[j] = lines[j].substr(0, next_at) + renamed(lines[j].substr(next_at, next_end - next_at), reg, name) +
                   lines[j].substr(next_end);
        changed = true;
    }
    if (!changed) return;
    // Registers' last writes end lines: each old line's end moves to the new one's.
    std::string text;
    std::vector<size_t> new_ends;
    for (const std::string& l : lines) {
        text += l;
        new_ends.push_back(from + text.size());
    }
    for (size_t& e : last_at)
        for (size_t k = 0; k < lines.size(); ++k)
            if (e == old_ends[k]) {
                e = new_ends[k];
                break;
            }
    body.replace(from, std::string::npos, text);
}

} // namespace kiro
