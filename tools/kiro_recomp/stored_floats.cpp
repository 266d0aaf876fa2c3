#include "tools/kiro_recomp/stored_floats.h"

namespace kiro {

bool stored_floats_hold(uint32_t a, uint32_t b, const std::vector<LoopLeafCall>& calls) {
    if (b > a) return true;
    for (const LoopLeafCall& c : calls)
        if ((a == c.at + 4 && b == c.start) || (c.holds(a) && b == c.at + 8)) return true;
    return false;
}

ReloadedFloats reloaded_floats(const std::map<uint32_t, const Instruction*>& code,
                               const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head,
                               const std::set<uint32_t>& direct, const std::vector<LoopLeafCall>& calls) {
    // Which words are known matters here, not what they hold.
    struct None {};
    using Stored = StoredFloats<None>;
    std::map<uint32_t, Stored> before;
    before[head] = Stored{};
    std::vector<uint32_t> work{head};
    while (!work.empty()) {
        const uint32_t a = work.back();
        work.pop_back();
        const Instruction& in = *code.at(a);
        Stored after = before.at(a);
        after.step(in, direct.count(a) != 0, None{});
        auto it = next.find(a);
        if (it == next.end()) continue;
        for (uint32_t b : it->second) {
            Stored on = after;
            if (b == head || !stored_floats_hold(a, b, calls)) on.clear();
            auto [slot, fresh] = before.emplace(b, on);
            if (fresh || slot->second.meet(on, [](None&, const None&) { return false; })) work.push_back(b);
        }
    }
    ReloadedFloats r;
    for (const auto& [a, st] : before)
        if (st.reload(*code.at(a))) r.reloads.insert(a);
    // Held: a word is known there and a reload lies ahead in the pass (a superset, which is enough).
    for (const auto& [a, st] : before) {
        if (st.words.empty()) continue;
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
