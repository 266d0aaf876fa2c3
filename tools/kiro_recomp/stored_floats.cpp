/*
 * Finds the float loads of a loop pass that get back a word the same pass stored. A worklist runs
 * StoredFloats forward from the head, keeping one state per address and copy, and merging ways
 * keeps only the words that both know. Edges over which memory may have changed drop the words
 * first. The settled states then give the reloads, and a search ahead from each address with a
 * known word gives the held places.
 */
#include "tools/kiro_recomp/stored_floats.h"

namespace kiro {

// A leaf may lie at a lower address than its call, so its two edges are allowed by name: for a
// call at 0x100, from the delay slot 0x104 to the leaf's start, and from inside the leaf to 0x108.
bool stored_floats_hold(uint32_t a, uint32_t b, const std::vector<LoopLeafCall>& calls, const CopyPlaces& places) {
    if (b > a || places.into_next_copy(a, b)) return true;
    for (const LoopLeafCall& c : calls)
        if ((a == c.at + 4 && b == c.start) || (c.holds(a) && b == c.at + 8)) return true;
    return false;
}

ReloadedFloats reloaded_floats(const std::map<uint32_t, const Instruction*>& code,
                               const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head,
                               const std::set<uint32_t>& direct, const std::vector<LoopLeafCall>& calls,
                               const std::vector<UnrolledLoop>& unrolled,
                               const std::set<std::pair<uint32_t, uint32_t>>* apart) {
    // Which words are known matters here, not what they hold.
    struct None {};
    using Stored = StoredFloats<None>;
    ReloadedFloats r;
    const CopyPlaces places(unrolled);
    std::map<uint64_t, Stored> before;
    Stored start;
    start.apart = apart;
    start.kept = &r.kept;
    before[CopyPlaces::place(head, 0)] = start;
    std::vector<uint64_t> work{CopyPlaces::place(head, 0)};
    while (!work.empty()) {
        const uint64_t p = work.back();
        work.pop_back();
        const uint32_t a = static_cast<uint32_t>(p), c = static_cast<uint32_t>(p >> 32);
        const Instruction& in = *code.at(a);
        Stored after = before.at(p);
        // The result can be ignored: where step returns false it has already cleared the words and
        // aliases.
        after.step(in, direct.count(a) != 0, None{});
        auto it = next.find(a);
        if (it == next.end()) continue;
        for (uint32_t b : it->second) {
            uint64_t q = 0;
            if (!places.edge_to(a, c, b, q)) continue;
            Stored on = after;
            if (b == head || !stored_floats_hold(a, b, calls, places)) on.clear();
            auto [slot, fresh] = before.emplace(q, on);
            // The join reports no change since None holds no value, so a place is queued again
            // only when it loses a word or an alias.
            if (fresh || slot->second.meet(on, [](None&, const None&) { return false; })) work.push_back(q);
        }
    }
    // A reload in every copy that reaches it.
    std::map<uint32_t, bool> every;
    // One address gets one answer for all its copies: a load that follows the store in the second
    // copy but not in the first is no reload.
    for (const auto& [p, st] : before) {
        const uint32_t a = static_cast<uint32_t>(p);
        const bool here = st.reload(*code.at(a)) != nullptr;
        auto [slot, fresh] = every.emplace(a, here);
        if (!fresh) slot->second = slot->second && here;
    }
    for (const auto& [a, all] : every)
        if (all) r.reloads.insert(a);
    // Held: a word is known there and a reload lies ahead in the pass (a superset, which is enough).
    std::set<uint32_t> known;
    for (const auto& [p, st] : before)
        if (!st.words.empty()) known.insert(static_cast<uint32_t>(p));
    // The search starts at the address itself, so the reload counts as held too, and it stops at
    // the head because words do not outlive the pass. With a store at 0x10 and its only reload at
    // 0x20 in straight code, 0x14 to 0x20 are held and 0x24 is not.
    for (const uint32_t a : known) {
        std::set<uint32_t> seen{a};
        std::vector<uint32_t> ahead{a};
        while (!ahead.empty() && !r.held.count(a)) {
            const uint32_t x = ahead.back();
            ahead.pop_back();
            if (r.reloads.count(x)) r.held.insert(a);
            if (auto it = next.find(x); it != next.end())
                for (uint32_t b : it->second)
                    if (b != head && seen.insert(b).second) ahead.push_back(b);
        }
    }
    return r;
}

} // namespace kiro
