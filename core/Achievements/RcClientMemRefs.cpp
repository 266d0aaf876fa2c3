// The guest values a loaded set reads: one reference per address and size, read once a frame in runs of
// adjacent bytes, with each reference's value, value of the frame before and prior value in flat slots.
#include "core/Achievements/RcClientInternal.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace rc_kit {

namespace {

// Runs of adjacent or overlapping references, each in one lent region or in none and at most a cache line
// long. The snapshot and the values start at zero together, so each value is always its snapshot bytes.
void lay_out_peeks(Game& game) {
    game.runs.clear();
    uint32_t peek_size = 0, longest = 0;
    for (uint32_t i = 0; i < game.memrefs.size(); ++i) {
        MemRef& m = game.memrefs[i];
        const uint64_t end = static_cast<uint64_t>(m.address) + m.size;
        PeekRun* run = game.runs.empty() ? nullptr : &game.runs.back();
        const bool joins = run && m.address >= run->address &&
                           m.address <= static_cast<uint64_t>(run->address) + run->length &&
                           end - run->address <= kLongestRun &&
                           (m.host ? run->host && run->host + (m.address - run->address) == m.host : !run->host);
        if (joins) {
            const uint64_t run_end = static_cast<uint64_t>(run->address) + run->length;
            if (end > run_end) {
                peek_size += static_cast<uint32_t>(end - run_end);
                run->length = static_cast<uint32_t>(end - run->address);
            }
            run->end_memref = i + 1;
        } else {
            game.runs.push_back({m.address, m.size, peek_size, m.host, i, i + 1});
            peek_size += m.size;
        }
        const PeekRun& r = game.runs.back();
        m.offset = r.offset + (m.address - r.address);
        longest = std::max(longest, r.length);
    }
    game.peek.assign(peek_size, 0);
    game.scratch.assign(longest, 0);
    std::fill(game.slots.begin(), game.slots.begin() + 3 * game.memrefs.size(), 0u);
    game.changed.assign(game.memrefs.size(), 0);
    game.changed_count = 0;
}

const uint8_t* in_place(const rc_client_t* client, const MemRef& m) {
    for (const rc_client_memory_region_t& r : client->regions)
        if (m.address >= r.start && static_cast<uint64_t>(m.address) + m.size <= static_cast<uint64_t>(r.start) + r.size)
            return r.host + (m.address - r.start);
    return nullptr;
}

void bind_memory_view(rc_client_t* client, Game& game) {
    for (MemRef& m : game.memrefs) m.host = in_place(client, m);
    lay_out_peeks(game);
    game.view_generation = client->view_generation;
    // Values read another way may differ.
    game.all_due = true;
}

uint32_t load(const uint8_t* p, uint8_t size) {
    switch (size) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void copy_bytes(uint8_t* to, const uint8_t* from, uint32_t length) {
    switch (length) {
    case 1: *to = *from; break;
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    default: std::memcpy(to, from, length); break;
    }
}

bool same_bytes(const uint8_t* a, const uint8_t* b, uint32_t length) {
    switch (length) {
    case 1: return *a == *b;
    case 2: return load(a, 2) == load(b, 2);
    case 4: return load(a, 4) == load(b, 4);
    default: return std::memcmp(a, b, length) == 0;
    }
}

// Each operand's slot: its reference's value, value of the frame before or prior value, or a constant
// appended after them.
void assign_slots(Game& game) {
    const uint32_t m = static_cast<uint32_t>(game.memrefs.size());
    std::vector<uint32_t> constants;
    auto place = [&](Operand& o) {
        if (!o.memory) {
            o.slot = 3 * m + static_cast<uint32_t>(constants.size());
            constants.push_back(o.value);
            return;
        }
        const uint32_t i = static_cast<uint32_t>(o.memref);
        o.slot = o.read == Operand::Read::Value ? i : o.read == Operand::Read::Delta ? m + i : 2 * m + i;
        if (o.read == Operand::Read::Delta) game.memrefs[i].delta_read = true;
    };
    auto place_all = [&](Trigger& t) {
        for (Condition& c : t.conditions) {
            place(c.left);
            place(c.right);
        }
    };
    for (auto& a : game.achievements) place_all(a->trigger);
    for (auto& lb : game.leaderboards) {
        place_all(lb->start);
        place_all(lb->cancel);
        place_all(lb->submit);
        place(lb->value);
    }
    // Sized once: the packed conditions point into them.
    game.slots.assign(3 * m, 0);
    game.slots.insert(game.slots.end(), constants.begin(), constants.end());
}

} // namespace

void RegisterMemRefs(Game& game) {
    std::vector<Operand*> operands;
    auto collect = [&](Trigger& t) {
        for (Condition& c : t.conditions)
            for (Operand* o : {&c.left, &c.right})
                if (o->memory) operands.push_back(o);
    };
    for (auto& a : game.achievements) collect(a->trigger);
    for (auto& lb : game.leaderboards) {
        collect(lb->start);
        collect(lb->cancel);
        collect(lb->submit);
        if (lb->value.memory) operands.push_back(&lb->value);
    }
    std::vector<std::pair<uint64_t, Operand*>> keyed;
    for (Operand* o : operands) keyed.emplace_back(static_cast<uint64_t>(o->value) << 8 | o->size, o);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    game.memrefs.clear();
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& [key, o] = keyed[i];
        if (i == 0 || key != keyed[i - 1].first) {
            MemRef m;
            m.address = o->value;
            m.size = o->size;
            game.memrefs.push_back(m);
        }
        o->memref = static_cast<int32_t>(game.memrefs.size() - 1);
    }
    assign_slots(game);
    game.all_due = true;
    game.view_generation = 0;
    lay_out_peeks(game);
    game.packed.clear();
    auto bind = [&](Trigger& t) {
        t.packed_first = static_cast<uint32_t>(game.packed.size());
        for (Condition& c : t.conditions)
            game.packed.push_back({&game.slots[c.left.slot], &game.slots[c.right.slot], c.hit_target ? &c.hits : nullptr,
                                   c.hit_target, c.accepts, c.flag});
        t.packed_count = static_cast<uint32_t>(t.conditions.size());
    };
    for (auto& a : game.achievements) bind(a->trigger);
    for (auto& lb : game.leaderboards) {
        bind(lb->start);
        bind(lb->cancel);
        bind(lb->submit);
    }
    RegisterWatches(game);
}

namespace {

// The frame's view of the game while it reads memory: plain pointers, so that the loops keep them in
// registers across the byte stores of the due marks.
struct Watcher {
    uint32_t* slots;
    uint32_t* priors;
    WatchedCondition* watched;
    TriggerTally* tallies;
    uint8_t* due;
    uint32_t* due_list;
    uint32_t due_count;
    const uint32_t* value_readers;
    uint32_t* changed;
    uint32_t changed_count;

    explicit Watcher(Game& game)
        : slots(game.slots.data()), priors(game.priors()), watched(game.watched.data()), tallies(game.tallies.data()),
          due(game.due.data()), due_list(game.due_list.data()), due_count(game.due_count),
          value_readers(game.value_readers.data()), changed(game.changed.data()), changed_count(game.changed_count) {}
    void Store(Game& game) const {
        game.due_count = due_count;
        game.changed_count = changed_count;
    }

    [[gnu::always_inline]] void MarkDue(uint32_t owner) {
        if (due[owner]) return;
        due[owner] = 1;
        due_list[due_count++] = owner;
    }
    // A watched condition whose input changed: its outcome now, and its owner due when its tally crosses
    // zero (or, for a shown value, always).
    [[gnu::always_inline]] void LookAgain(uint32_t k) {
        WatchedCondition& c = watched[k];
        const uint8_t counted = CountedNow(slots, c);
        if (counted != (c.counted & 1)) [[unlikely]] {
            c.counted ^= 1;
            TriggerTally& t = tallies[c.tally];
            uint32_t& n = t.count[c.kind];
            const bool crossed = counted ? n++ == 0 : --n == 0;
            if (crossed) MarkDue(t.owner);
        }
        if (c.counted & 2) [[unlikely]] MarkDue(tallies[c.tally].owner);
    }
    // A reference's new value.
    [[gnu::always_inline]] void Take(const MemRef& m, uint32_t i, uint32_t v) {
        priors[i] = slots[i];
        slots[i] = v;
        if (m.delta_read) changed[changed_count++] = i;
        for (uint32_t k = m.readers_first; k < m.readers_end; ++k) LookAgain(value_readers[k]);
    }
};

// A run of several references whose bytes differ from the snapshot: taken into it, and the references
// whose value changed taken. Kept out of the frame's loop, which most runs leave by the compare.
[[gnu::noinline]] void take_changed_run(Watcher& watcher, Game& game, const PeekRun& r, const uint8_t* bytes) {
    Watcher w = watcher; // a local copy stays in registers
    uint8_t* peek = game.peek.data();
    copy_bytes(peek + r.offset, bytes, r.length);
    const MemRef* memrefs = game.memrefs.data();
    for (uint32_t i = r.first_memref; i < r.end_memref; ++i) {
        const uint32_t v = load(peek + memrefs[i].offset, memrefs[i].size);
        if (v != w.slots[i]) w.Take(memrefs[i], i, v);
    }
    watcher = w;
}

[[gnu::noinline]] const uint8_t* read_through(rc_client_t* client, Game& game, const PeekRun& r) {
    uint8_t* scratch = game.scratch.data();
    if (client->read_memory(r.address, scratch, r.length, client) != r.length) std::memset(scratch, 0, r.length);
    return scratch;
}

} // namespace

void UpdateMemRefs(rc_client_t* client) {
    Game& game = *client->game;
    if (game.view_generation != client->view_generation) bind_memory_view(client, game);
    Watcher w(game);
    // Those that changed in the last frame have that frame's value as their value before.
    {
        const uint32_t* values = game.values();
        uint32_t* deltas = game.deltas();
        const uint32_t* first = game.delta_readers_first.data();
        const uint32_t* readers = game.delta_readers.data();
        for (uint32_t n = 0; n < w.changed_count; ++n) {
            const uint32_t i = w.changed[n];
            deltas[i] = values[i];
            for (uint32_t k = first[i]; k < first[i + 1]; ++k) w.LookAgain(readers[k]);
        }
        w.changed_count = 0;
    }
    const uint8_t* peek = game.peek.data();
    const MemRef* memrefs = game.memrefs.data();
    for (const PeekRun& r : game.runs) {
        const uint8_t* bytes = r.host ? r.host : read_through(client, game, r);
        if (r.end_memref - r.first_memref == 1) {
            // Its value is its snapshot.
            const uint32_t v = load(bytes, static_cast<uint8_t>(r.length));
            if (v != w.slots[r.first_memref]) [[unlikely]] w.Take(memrefs[r.first_memref], r.first_memref, v);
        } else if (!same_bytes(bytes, peek + r.offset, r.length)) [[unlikely]] {
            take_changed_run(w, game, r, bytes);
        }
    }
    w.Store(game);
}

void MarkAllDue(rc_client_t* client) {
    if (client && client->game) client->game->all_due = true;
}

} // namespace rc_kit
