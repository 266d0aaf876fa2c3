#include "core/Achievements/RcClientInternal.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace rc_kit {

namespace {

bool parse_number(const std::string& text, uint32_t* out) {
    if (text.empty()) return false;
    const bool hex = text[0] == 'h' || text[0] == 'H';
    const std::string digits = hex ? text.substr(1) : text;
    if (digits.empty()) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != 0 || v > 0xFFFFFFFFul) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool ParseOperand(const std::string& text, Operand* out) {
    if (text.size() > 3 && text[0] == 'd' && text[1] == '0') {
        if (!ParseOperand(text.substr(1), out) || !out->memory) return false;
        out->delta = true;
        return true;
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string rest = text.substr(2);
        uint8_t size = 2;
        if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) size = 1, rest.erase(0, 1);
        else if (!rest.empty() && (rest[0] == 'X' || rest[0] == 'x')) size = 4, rest.erase(0, 1);
        else if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        uint32_t address;
        if (!parse_number("h" + rest, &address)) return false;
        *out = Operand{};
        out->memory = true;
        out->size = size;
        out->value = address;
        return true;
    }
    uint32_t value;
    if (!parse_number(text, &value)) return false;
    *out = Operand{};
    out->size = 4;
    out->value = value;
    return true;
}

Trigger ParseTrigger(const std::string& text) {
    Trigger t;
    if (text.empty()) return t;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('_', pos);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(pos, end - pos);
        Condition c;
        static const struct {
            const char* prefix;
            Condition::Flag flag;
        } flags[] = {{"T:", Condition::Flag::Trigger}, {"M:", Condition::Flag::Measured},
                     {"R:", Condition::Flag::ResetIf}, {"P:", Condition::Flag::PauseIf}};
        for (const auto& f : flags)
            if (part.compare(0, 2, f.prefix) == 0) c.flag = f.flag, part.erase(0, 2);
        // ".N." at the end: the count the condition needs.
        if (part.size() > 3 && part.back() == '.') {
            const size_t dot = part.rfind('.', part.size() - 2);
            uint32_t target = 0;
            if (dot == std::string::npos || !parse_number(part.substr(dot + 1, part.size() - dot - 2), &target) ||
                target == 0 || c.flag == Condition::Flag::ResetIf || c.flag == Condition::Flag::PauseIf)
                return Trigger{};
            c.hit_target = target;
            part.erase(dot);
        }
        static const struct {
            const char* text;
            Condition::Compare compare;
        } ops[] = {{"!=", Condition::Compare::NotEqual}, {"<=", Condition::Compare::LessEqual},
                   {">=", Condition::Compare::GreaterEqual}, {"=", Condition::Compare::Equal},
                   {"<", Condition::Compare::Less}, {">", Condition::Compare::Greater}};
        bool parsed = false;
        for (const auto& op : ops) {
            const size_t at = part.find(op.text);
            if (at == std::string::npos) continue;
            c.compare = op.compare;
            static constexpr uint8_t kAccepts[] = {2, 5, 1, 3, 4, 6}; // in the order of Condition::Compare
            c.accepts = kAccepts[static_cast<int>(op.compare)];
            parsed = ParseOperand(part.substr(0, at), &c.left) &&
                     ParseOperand(part.substr(at + std::char_traits<char>::length(op.text)), &c.right);
            break;
        }
        if (!parsed) return Trigger{};
        t.conditions.push_back(c);
        pos = end + 1;
    }
    for (const Condition& c : t.conditions) {
        if (c.flag == Condition::Flag::ResetIf) t.resets = true;
        else if (c.flag == Condition::Flag::PauseIf) t.pauses = true;
        t.measured = t.measured || c.flag == Condition::Flag::Measured;
        t.counts = t.counts || c.hit_target > 0;
        t.stateful = t.stateful || c.hit_target > 0 || c.left.delta || c.right.delta;
    }
    // Something besides the pauses and resets must hold.
    t.valid = std::any_of(t.conditions.begin(), t.conditions.end(), [](const Condition& c) {
        return c.flag != Condition::Flag::ResetIf && c.flag != Condition::Flag::PauseIf;
    });
    return t;
}

void ResetHits(Trigger& t) {
    for (Condition& c : t.conditions) c.hits = 0;
}

uint32_t ReadOperand(rc_client_t* client, const Operand& operand) {
    if (!operand.memory) return operand.value;
    if (operand.memref >= 0 && client->game) {
        const size_t i = static_cast<size_t>(operand.memref);
        return operand.delta ? client->game->deltas[i] : client->game->values[i];
    }
    uint8_t bytes[4] = {};
    if (client->read_memory(operand.value, bytes, operand.size, client) != operand.size) return 0;
    uint32_t v = 0;
    for (int i = operand.size - 1; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
}

namespace {

// Runs of adjacent or overlapping references, each in one lent region or in none. The snapshot and the
// values start at zero together, so each value is always its snapshot bytes.
void lay_out_peeks(Game& game) {
    game.runs.clear();
    uint32_t peek_size = 0, longest = 0;
    for (uint32_t i = 0; i < game.memrefs.size(); ++i) {
        MemRef& m = game.memrefs[i];
        const uint64_t end = static_cast<uint64_t>(m.address) + m.size;
        PeekRun* run = game.runs.empty() ? nullptr : &game.runs.back();
        const bool joins = run && m.address >= run->address &&
                           m.address <= static_cast<uint64_t>(run->address) + run->length &&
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
    std::fill(game.values.begin(), game.values.end(), 0u);
    std::fill(game.deltas.begin(), game.deltas.end(), 0u);
    game.changed.clear();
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

} // namespace

void RegisterMemRefs(Game& game) {
    // Each memory operand with the index of the achievement or leaderboard that reads it.
    std::vector<std::pair<Operand*, uint32_t>> operands;
    auto collect = [&](Trigger& t, uint32_t reader) {
        for (Condition& c : t.conditions)
            for (Operand* o : {&c.left, &c.right})
                if (o->memory) operands.emplace_back(o, reader);
    };
    const uint32_t achievements = static_cast<uint32_t>(game.achievements.size());
    for (uint32_t i = 0; i < achievements; ++i) collect(game.achievements[i]->trigger, i);
    for (uint32_t i = 0; i < game.leaderboards.size(); ++i) {
        Leaderboard& lb = *game.leaderboards[i];
        collect(lb.start, achievements + i);
        collect(lb.cancel, achievements + i);
        collect(lb.submit, achievements + i);
        if (lb.value.memory) operands.emplace_back(&lb.value, achievements + i);
    }
    std::vector<std::tuple<uint64_t, Operand*, uint32_t>> keyed;
    for (const auto& [o, reader] : operands) keyed.emplace_back(static_cast<uint64_t>(o->value) << 8 | o->size, o, reader);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<2>(a) < std::get<2>(b);
    });
    game.memrefs.clear();
    game.readers_first.clear();
    game.readers.clear();
    for (size_t i = 0; i < keyed.size(); ++i) {
        const auto& [key, o, reader] = keyed[i];
        if (i == 0 || key != std::get<0>(keyed[i - 1])) {
            game.memrefs.push_back({o->value, o->size, 0, nullptr});
            game.readers_first.push_back(static_cast<uint32_t>(game.readers.size()));
        }
        if (game.readers.size() == game.readers_first.back() || game.readers.back() != reader) game.readers.push_back(reader);
        o->memref = static_cast<int32_t>(game.memrefs.size() - 1);
    }
    game.readers_first.push_back(static_cast<uint32_t>(game.readers.size()));
    game.due.assign(achievements + game.leaderboards.size(), 0);
    game.every_frame.clear();
    for (uint32_t i = 0; i < achievements; ++i)
        if (game.achievements[i]->trigger.stateful) game.every_frame.push_back(i);
    for (uint32_t i = 0; i < game.leaderboards.size(); ++i) {
        const Leaderboard& lb = *game.leaderboards[i];
        if (lb.start.stateful || lb.cancel.stateful || lb.submit.stateful) game.every_frame.push_back(achievements + i);
    }
    game.all_due = true;
    game.view_generation = 0;
    // Sized once: the packed conditions point into them.
    game.values.assign(game.memrefs.size(), 0);
    game.deltas.assign(game.memrefs.size(), 0);
    lay_out_peeks(game);
    game.packed.clear();
    auto bind = [&](Trigger& t) {
        t.packed_first = static_cast<uint32_t>(game.packed.size());
        for (Condition& c : t.conditions) {
            // Each side is the reference's value (or its value in the frame before), or the constant.
            auto side = [&](Operand& o) -> const uint32_t* {
                if (!o.memory) return &o.value;
                const size_t i = static_cast<size_t>(o.memref);
                return o.delta ? &game.deltas[i] : &game.values[i];
            };
            game.packed.push_back({side(c.left), side(c.right), c.hit_target ? &c.hits : nullptr, c.hit_target,
                                   c.accepts, c.flag});
        }
        t.packed_count = static_cast<uint32_t>(t.conditions.size());
    };
    for (auto& a : game.achievements) bind(a->trigger);
    for (auto& lb : game.leaderboards) {
        bind(lb->start);
        bind(lb->cancel);
        bind(lb->submit);
    }
}

namespace {

// A run whose bytes differ from the snapshot: taken into it, and the readers of each value that changed
// marked. Kept out of the frame's loop, which most runs leave by the compare.
[[gnu::noinline]] void take_changed_run(Game& game, const PeekRun& r, const uint8_t* bytes) {
    uint8_t* peek = game.peek.data();
    copy_bytes(peek + r.offset, bytes, r.length);
    const MemRef* memrefs = game.memrefs.data();
    uint32_t* values = game.values.data();
    const uint32_t* first = game.readers_first.data();
    const uint32_t* readers = game.readers.data();
    uint8_t* due = game.due.data();
    for (uint32_t i = r.first_memref; i < r.end_memref; ++i) {
        const uint32_t v = load(peek + memrefs[i].offset, memrefs[i].size);
        if (v == values[i]) continue;
        values[i] = v;
        game.changed.push_back(i);
        for (uint32_t k = first[i]; k < first[i + 1]; ++k) due[readers[k]] = 1;
    }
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
    // Those that changed in the last frame have that frame's value as their value before.
    for (uint32_t i : game.changed) game.deltas[i] = game.values[i];
    game.changed.clear();
    const uint8_t* peek = game.peek.data();
    for (const PeekRun& r : game.runs) {
        const uint8_t* bytes = r.host ? r.host : read_through(client, game, r);
        if (!same_bytes(bytes, peek + r.offset, r.length)) take_changed_run(game, r, bytes);
    }
}

void MarkAllDue(rc_client_t* client) {
    if (client && client->game) client->game->all_due = true;
}

void FormatValue(uint8_t format, int32_t value, char* buffer, size_t size) {
    switch (format) {
    case RC_CLIENT_LEADERBOARD_FORMAT_TIME: {
        // Frames at 60 a second.
        const uint32_t frames = value < 0 ? 0 : static_cast<uint32_t>(value);
        const uint32_t seconds = frames / 60, hundredths = (frames % 60) * 100 / 60;
        std::snprintf(buffer, size, "%u:%02u.%02u", seconds / 60, seconds % 60, hundredths);
        break;
    }
    case RC_CLIENT_LEADERBOARD_FORMAT_SCORE: std::snprintf(buffer, size, "%06d", value); break;
    default: std::snprintf(buffer, size, "%d", value); break;
    }
}

} // namespace rc_kit
