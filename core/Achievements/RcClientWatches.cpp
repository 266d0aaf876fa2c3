// Triggers without counts are pure in their inputs: each condition's outcome is kept, with a tally per
// trigger, and a frame looks again only at the conditions whose reference changed.
#include "core/Achievements/RcClientInternal.h"

#include <algorithm>
#include <utility>

namespace rc_kit {

namespace {

struct Readers {
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // reference, watched condition

    // The pairs as one list per reference, in the reference's order.
    void Lay(uint32_t memrefs, std::vector<uint32_t>* first, std::vector<uint32_t>* list) {
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        first->assign(memrefs + 1, 0);
        list->clear();
        for (const auto& [m, k] : pairs) {
            ++(*first)[m + 1];
            list->push_back(k);
        }
        for (uint32_t i = 0; i < memrefs; ++i) (*first)[i + 1] += (*first)[i];
    }
};

} // namespace

void RegisterWatches(Game& game) {
    const uint32_t memrefs = static_cast<uint32_t>(game.memrefs.size());
    const uint32_t achievements = static_cast<uint32_t>(game.achievements.size());
    game.watched.clear();
    game.tallies.clear();
    game.every_frame.clear();
    game.due_next.clear();
    game.due.assign(achievements + game.leaderboards.size(), 0);
    game.due_list.assign(game.due.size(), 0);
    game.due_count = 0;
    Readers values, deltas;
    auto read_by = [&](const Operand& o, uint32_t k) {
        if (!o.memory) return;
        (o.read == Operand::Read::Delta ? deltas : values).pairs.emplace_back(static_cast<uint32_t>(o.memref), k);
    };
    auto watch = [&](const Operand& left, const Operand& right, uint32_t tally, WatchedCondition w) {
        w.left = left.slot;
        w.right = right.slot;
        w.tally = tally;
        const uint32_t k = static_cast<uint32_t>(game.watched.size());
        game.watched.push_back(w);
        read_by(left, k);
        read_by(right, k);
    };
    // A tally per trigger, watched or not, so that every owner has one.
    auto add = [&](Trigger& t, uint32_t owner) {
        t.tally = static_cast<uint32_t>(game.tallies.size());
        t.watched = !t.counts;
        TriggerTally tally;
        tally.owner = owner;
        tally.empty = t.conditions.empty();
        game.tallies.push_back(tally);
        if (!t.watched) return false;
        for (const Condition& c : t.conditions) {
            WatchedCondition w{};
            // Plain, trigger and measured conditions count when they fail, pauses and resets when they hold.
            const uint8_t failing = static_cast<uint8_t>(~c.accepts & 7);
            switch (c.flag) {
            case Condition::Flag::None: w.kind = TriggerTally::kFailingCore, w.counted_outcomes = failing; break;
            case Condition::Flag::Measured:
                w.kind = TriggerTally::kFailingCore, w.counted_outcomes = failing, w.counted = 2;
                game.tallies[t.tally].measured = true;
                game.tallies[t.tally].measured_left = c.left.slot;
                game.tallies[t.tally].measured_right = c.right.slot;
                break;
            case Condition::Flag::Trigger:
                w.kind = TriggerTally::kFailingTrigger, w.counted_outcomes = failing;
                game.tallies[t.tally].has_trigger = true;
                break;
            case Condition::Flag::PauseIf: w.kind = TriggerTally::kPausing, w.counted_outcomes = c.accepts; break;
            case Condition::Flag::ResetIf: w.kind = TriggerTally::kResetting, w.counted_outcomes = c.accepts; break;
            }
            watch(c.left, c.right, t.tally, w);
        }
        return true;
    };
    for (uint32_t i = 0; i < achievements; ++i)
        if (!add(game.achievements[i]->trigger, i)) game.every_frame.push_back(i);
    for (uint32_t i = 0; i < game.leaderboards.size(); ++i) {
        Leaderboard& lb = *game.leaderboards[i];
        const uint32_t owner = achievements + i;
        const bool start = add(lb.start, owner), cancel = add(lb.cancel, owner), submit = add(lb.submit, owner);
        if (!start || !cancel || !submit) game.every_frame.push_back(owner);
        // The shown value: its owner looks again whenever it changes.
        if (!lb.value.memory) continue;
        WatchedCondition w{};
        w.kind = TriggerTally::kShownValue;
        w.counted = 2;
        watch(lb.value, lb.value, lb.start.tally, w);
    }
    // Each condition under the first reference whose value it reads (its primary), the watched list
    // ordered by it: a changed value walks its primaries in place, and the few others through a list.
    const uint32_t none = memrefs;
    std::vector<uint32_t> primary(game.watched.size(), none);
    for (const auto& [m, k] : values.pairs) primary[k] = std::min(primary[k], m);
    std::vector<uint32_t> order(game.watched.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return primary[a] < primary[b]; });
    std::vector<uint32_t> moved_to(order.size());
    std::vector<WatchedCondition> ordered;
    ordered.reserve(order.size());
    for (uint32_t k : order) {
        moved_to[k] = static_cast<uint32_t>(ordered.size());
        ordered.push_back(game.watched[k]);
    }
    game.watched = std::move(ordered);
    for (MemRef& m : game.memrefs) m.primary_first = m.primary_end = 0;
    for (uint32_t n = 0; n < order.size(); ++n) {
        const uint32_t m = primary[order[n]];
        if (m == none) continue;
        if (game.memrefs[m].primary_end == 0) game.memrefs[m].primary_first = n;
        game.memrefs[m].primary_end = n + 1;
    }
    Readers others;
    for (const auto& [m, k] : values.pairs)
        if (primary[k] != m) others.pairs.emplace_back(m, moved_to[k]);
    for (auto& pair : deltas.pairs) pair.second = moved_to[pair.second];
    std::vector<uint32_t> first;
    others.Lay(memrefs, &first, &game.value_readers);
    for (uint32_t i = 0; i < memrefs; ++i) {
        game.memrefs[i].readers_first = first[i];
        game.memrefs[i].readers_end = first[i + 1];
    }
    deltas.Lay(memrefs, &game.delta_readers_first, &game.delta_readers);
    game.all_due = true;
}

void RecountWatches(Game& game) {
    for (TriggerTally& t : game.tallies) std::fill(std::begin(t.count), std::end(t.count), 0u);
    for (WatchedCondition& c : game.watched) {
        const uint8_t counted = CountedNow(game.slots.data(), c);
        c.counted = static_cast<uint8_t>((c.counted & 2) | counted);
        game.tallies[c.tally].count[c.kind] += counted;
    }
}

} // namespace rc_kit
