// The guest values a loaded set reads: one reference per address and size, read once a frame in runs of
// adjacent bytes, with each reference's value, value of the frame before and prior value in flat slots.
#include "core/Achievements/RcClientInternal.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rc_kit {

namespace {

// Where a reference lies in a lent region, and how many bytes of the region lie from there on.
struct Placement {
    const uint8_t* host = nullptr;
    uint64_t room = 0;
};
Placement in_place(const rc_client_t* client, const MemRef& m) {
    for (const rc_client_memory_region_t& r : client->regions)
        if (m.address >= r.start && static_cast<uint64_t>(m.address) + m.size <= static_cast<uint64_t>(r.start) + r.size)
            return {r.host + (m.address - r.start), static_cast<uint64_t>(r.start) + r.size - m.address};
    return {};
}

uint32_t round_up16(uint32_t n) { return (n + 15) & ~15u; }

// Runs of adjacent or overlapping references, each in one lent region or in none and at most a cache line
// long. The snapshot and the values start at zero together, so each value is always its snapshot bytes.
void lay_out_peeks(const rc_client_t* client, Game& game) {
    std::vector<PeekRun> runs;
    std::vector<uint64_t> rooms;
    for (uint32_t i = 0; i < game.memrefs.size(); ++i) {
        MemRef& m = game.memrefs[i];
        const Placement at = client ? in_place(client, m) : Placement{};
        m.host = at.host;
        const uint64_t end = static_cast<uint64_t>(m.address) + m.size;
        PeekRun* run = runs.empty() ? nullptr : &runs.back();
        const bool joins = run && m.address >= run->address &&
                           m.address <= static_cast<uint64_t>(run->address) + run->length &&
                           end - run->address <= kLongestRun &&
                           (m.host ? run->host && run->host + (m.address - run->address) == m.host : !run->host);
        if (joins) {
            const uint64_t run_end = static_cast<uint64_t>(run->address) + run->length;
            if (end > run_end) run->length = static_cast<uint32_t>(end - run->address);
            run->end_memref = i + 1;
        } else {
            PeekRun r;
            r.address = m.address;
            r.length = m.size;
            r.host = m.host;
            r.first_memref = i;
            r.end_memref = i + 1;
            runs.push_back(r);
            rooms.push_back(at.room);
        }
    }
    game.runs.clear();
    game.singles.clear();
    game.run_starts.clear();
    uint32_t peek_size = 0, longest = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        PeekRun& r = runs[k];
        if (r.end_memref - r.first_memref == 1) {
            SingleRun s;
            s.host = r.host;
            s.memref = r.first_memref;
            s.size = static_cast<uint8_t>(r.length);
            s.mask = r.length == 4 ? 0xFFFFFFFFu : (1u << (8 * r.length)) - 1;
            s.wide = r.host && rooms[k] >= 4;
            game.singles.push_back(s);
            longest = std::max(longest, r.length);
            continue;
        }
        // Each run's snapshot padded to whole 16-byte blocks, which the compare reads.
        r.offset = peek_size;
        peek_size += round_up16(r.length);
        r.wide = !r.host || rooms[k] >= round_up16(r.length);
        longest = std::max(longest, r.length);
        r.starts = static_cast<uint32_t>(game.run_starts.size());
        // run_starts[o]: the run's references that start before byte offset o.
        uint32_t i = r.first_memref;
        for (uint32_t o = 0; o <= r.length; ++o) {
            while (i < r.end_memref && game.memrefs[i].address - r.address < o) ++i;
            game.run_starts.push_back(static_cast<uint16_t>(i - r.first_memref));
        }
        r.reach = 0;
        for (uint32_t j = r.first_memref; j < r.end_memref; ++j) {
            game.memrefs[j].offset = r.offset + (game.memrefs[j].address - r.address);
            r.reach = std::max<uint32_t>(r.reach, game.memrefs[j].size - 1u);
        }
        game.runs.push_back(r);
    }
    game.peek.assign(peek_size, 0);
    game.scratch.assign(round_up16(longest), 0);
    std::fill(game.slots.begin(), game.slots.begin() + 3 * game.memrefs.size(), 0u);
    game.changed.assign(game.memrefs.size(), 0);
    game.changed_count = 0;
}

void bind_memory_view(rc_client_t* client, Game& game) {
    lay_out_peeks(client, game);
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
    lay_out_peeks(nullptr, game);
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
        // Bounds in locals: the due marks' byte stores could otherwise alias them.
        const uint32_t primary_end = m.primary_end, readers_first = m.readers_first, readers_end = m.readers_end;
        for (uint32_t k = m.primary_first; k < primary_end; ++k) LookAgain(k);
        for (uint32_t k = readers_first; k < readers_end; ++k) [[unlikely]] LookAgain(value_readers[k]);
    }
};

// Bit k set where byte k of the run (at most a cache line) differs from the snapshot. A wide run may be
// read in whole 16-byte blocks: its region, the scratch buffer and the snapshot hold them.
uint64_t differing_bytes(const uint8_t* a, const uint8_t* b, uint32_t length, bool wide) {
    const uint64_t in_run = length >= 64 ? ~0ull : (1ull << length) - 1;
#if defined(__SSE2__)
    if (wide) {
        uint64_t same = 0;
        for (uint32_t o = 0; o < length; o += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + o));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + o));
            same |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << o;
        }
        return ~same & in_run;
    }
#endif
    uint64_t bits = 0;
    for (uint32_t w = 0; w < length; w += 8) {
        uint64_t x = 0, y = 0;
        const uint32_t n = std::min<uint32_t>(8, length - w);
        std::memcpy(&x, a + w, n);
        std::memcpy(&y, b + w, n);
        uint64_t t = x ^ y;
        // Each nonzero byte to its lowest bit, then the eight bits gathered into the top byte.
        t |= t >> 4;
        t |= t >> 2;
        t |= t >> 1;
        t &= 0x0101010101010101ull;
        bits |= ((t * 0x0102040810204080ull) >> 56) << w;
    }
    return bits & in_run;
}

// A run's bytes into its snapshot; a wide one in whole 16-byte blocks (the snapshot is padded to them).
void copy_run(uint8_t* to, const uint8_t* from, uint32_t length, bool wide) {
#if defined(__SSE2__)
    if (wide) {
        for (uint32_t o = 0; o < length; o += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + o)));
        return;
    }
#endif
    std::memcpy(to, from, length);
}

// Whether at most limit bits are set.
bool few_bits(uint64_t bits, uint32_t limit) {
    for (uint32_t n = 0; n <= limit; ++n) {
        if (!bits) return true;
        bits &= bits - 1;
    }
    return false;
}

// A run of several references whose bytes differ from the snapshot: taken into it, and the references over
// the changed bytes decoded, or all of them when most bytes changed.
void take_changed_run(Watcher& w, Game& game, const PeekRun& r, const uint8_t* bytes, uint64_t changed) {
    uint8_t* peek = game.peek.data();
    copy_run(peek + r.offset, bytes, r.length, r.wide);
    const MemRef* memrefs = game.memrefs.data() + r.first_memref;
    const uint32_t count = r.end_memref - r.first_memref;
    auto decode = [&](uint32_t k) __attribute__((always_inline)) {
        const uint32_t v = load(peek + memrefs[k].offset, memrefs[k].size);
        if (v != w.slots[r.first_memref + k]) w.Take(memrefs[k], r.first_memref + k, v);
    };
    // Few changed bytes: below a quarter of the references, as a byte changed costs about as much as a
    // reference decoded.
    if ((changed & (changed - 1)) != 0 && !few_bits(changed, count / 4)) {
        for (uint32_t k = 0; k < count; ++k) decode(k);
        return;
    }
    const uint16_t* starts = game.run_starts.data() + r.starts;
    uint32_t next = 0;
    while (changed) {
        // A reference over byte p starts at most its run's reach before it.
        const uint32_t p = static_cast<uint32_t>(__builtin_ctzll(changed));
        changed &= changed - 1;
        const uint32_t end = starts[p + 1];
        for (uint32_t k = std::max<uint32_t>(next, starts[p >= r.reach ? p - r.reach : 0]); k < end; ++k) decode(k);
        next = std::max(next, end);
    }
}

[[gnu::noinline]] uint32_t read_single(rc_client_t* client, const MemRef& m) {
    uint8_t bytes[4] = {};
    if (client->read_memory(m.address, bytes, m.size, client) != m.size) return 0;
    return load(bytes, m.size);
}

[[gnu::noinline]] const uint8_t* read_through(rc_client_t* client, Game& game, const PeekRun& r) {
    uint8_t* scratch = game.scratch.data();
    if (client->read_memory(r.address, scratch, r.length, client) != r.length) std::memset(scratch, 0, r.length);
    return scratch;
}

// Every reference read on its own, with no runs or snapshot: what the frame's runs must equal.
void read_every_reference(rc_client_t* client, Game& game) {
    uint32_t* values = game.values();
    uint32_t* deltas = game.deltas();
    uint32_t* priors = game.priors();
    for (uint32_t i = 0; i < game.memrefs.size(); ++i) {
        const MemRef& m = game.memrefs[i];
        deltas[i] = values[i];
        const uint32_t v = m.host ? load(m.host, m.size) : read_single(client, m);
        if (v == values[i]) continue;
        priors[i] = values[i];
        values[i] = v;
    }
}

} // namespace

void UpdateMemRefs(rc_client_t* client) {
    Game& game = *client->game;
    if (game.view_generation != client->view_generation) bind_memory_view(client, game);
    if (game.evaluate_everything) {
        read_every_reference(client, game);
        return;
    }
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
    const MemRef* memrefs = game.memrefs.data();
    for (const SingleRun& s : game.singles) {
        uint32_t v;
        if (s.wide) [[likely]] {
            std::memcpy(&v, s.host, 4);
            v &= s.mask;
        } else {
            v = s.host ? load(s.host, s.size) : read_single(client, memrefs[s.memref]);
        }
        if (v != w.slots[s.memref]) [[unlikely]] w.Take(memrefs[s.memref], s.memref, v);
    }
    const uint8_t* peek = game.peek.data();
    for (const PeekRun& r : game.runs) {
        const uint8_t* bytes = r.host ? r.host : read_through(client, game, r);
        const uint64_t changed = differing_bytes(bytes, peek + r.offset, r.length, r.wide);
        if (changed) [[unlikely]] take_changed_run(w, game, r, bytes, changed);
    }
    w.Store(game);
}

void MarkAllDue(rc_client_t* client) {
    if (client && client->game) client->game->all_due = true;
}

} // namespace rc_kit
