/*
 * Replaces a translated function that is too long by consecutive pieces that together cover the
 * same addresses, in its place in the list. It first counts, per instruction, the loops that a cut
 * there would divide, then walks from the start and takes the latest allowed place within each
 * stretch of the limit's length. Only the first piece copies the function's other fields; those
 * after it start from a default GuestFunction with their own addresses.
 */
#include "tools/kiro_recomp/function_pieces.h"

namespace kiro {

namespace {

// Per instruction of f: how many loop bodies hold both it and the instruction before it. A loop body runs
// from a backward branch's target to its delay slot.
std::vector<int> loop_depth_before(const ProgramAnalysis& a, const GuestFunction& f) {
    const size_t n = (f.end - f.start) / 4;
    std::vector<int> diff(n + 1, 0);
    for (uint32_t at = f.start; at < f.end; at += 4) {
        const Instruction* in = a.instruction_at(at);
        if (!in || !(in->flow == Flow::Branch || in->flow == Flow::Jump) || in->link) continue;
        if (in->target > at || in->target < f.start) continue;
        // One past the target, since a cut right at the target leaves the body whole. A branch at
        // index 5 back to index 2 marks 3 to 6, its delay slot included.
        const size_t first = (in->target - f.start) / 4 + 1;
        const size_t end = std::min(n, static_cast<size_t>((at + 8 - f.start) / 4));
        if (first >= end) continue;
        ++diff[first];
        --diff[end];
    }
    std::vector<int> depth(n, 0);
    int d = 0;
    for (size_t i = 0; i < n; ++i)
        depth[i] = d += diff[i];
    return depth;
}

bool slot_free(const ProgramAnalysis& a, uint32_t at) {
    const Instruction* in = a.instruction_at(at);
    return in && !in->has_delay_slot();
}

} // namespace

std::vector<GuestFunction> cut_long_functions(const ProgramAnalysis& a, uint32_t limit) {
    std::vector<GuestFunction> out;
    for (const GuestFunction& f : a.functions) {
        if (f.kind != FunctionKind::Translated || (f.end - f.start) / 4 <= limit) {
            out.push_back(f);
            continue;
        }
        const std::vector<int> depth = loop_depth_before(a, f);
        // A cut at c: neither of the two instructions before it has a delay slot.
        auto cut_at = [&](uint32_t c) {
            return c - 8 >= f.start && slot_free(a, c - 4) && slot_free(a, c - 8) && a.instruction_at(c);
        };
        auto outside_loops = [&](uint32_t c) { return depth[(c - f.start) / 4] == 0; };
        std::vector<uint32_t> cuts;
        for (uint32_t from = f.start; (f.end - from) / 4 > limit;) {
            // With a limit of 100, places outside loops are sought from 100 instructions down to
            // 75; failing that, the second search takes any allowed place down to 2.
            const uint32_t last = from + 4 * limit, lowest = from + 4 * std::max<uint32_t>(1, limit * 3 / 4);
            uint32_t cut = 0;
            for (uint32_t c = last; c >= lowest && !cut; c -= 4)
                if (cut_at(c) && outside_loops(c)) cut = c;
            for (uint32_t c = last; c > from + 4 && !cut; c -= 4)
                if (cut_at(c)) cut = c;
            if (!cut) break;
            cuts.push_back(cut);
            from = cut;
        }
        GuestFunction piece = f;
        for (uint32_t c : cuts) {
            piece.end = c;
            out.push_back(piece);
            piece = GuestFunction();
            piece.start = c;
            piece.end = f.end;
        }
        out.push_back(piece);
    }
    return out;
}

} // namespace kiro
