#include "core/Achievements/RcClientInternal.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string rest = text.substr(2);
        uint8_t size = 2;
        if (!rest.empty() && (rest[0] == 'H' || rest[0] == 'h')) size = 1, rest.erase(0, 1);
        else if (!rest.empty() && (rest[0] == 'X' || rest[0] == 'x')) size = 4, rest.erase(0, 1);
        else if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        uint32_t address;
        if (!parse_number("h" + rest, &address)) return false;
        *out = {true, size, address};
        return true;
    }
    uint32_t value;
    if (!parse_number(text, &value)) return false;
    *out = {false, 4, value};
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
        if (part.compare(0, 2, "T:") == 0) c.flag = Condition::Flag::Trigger, part.erase(0, 2);
        else if (part.compare(0, 2, "M:") == 0) c.flag = Condition::Flag::Measured, part.erase(0, 2);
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
    t.valid = !t.conditions.empty();
    for (const Condition& c : t.conditions) t.measured = t.measured || c.flag == Condition::Flag::Measured;
    return t;
}

uint32_t ReadOperand(rc_client_t* client, const Operand& operand) {
    if (!operand.memory) return operand.value;
    if (operand.memref >= 0 && client->game) return client->game->memrefs[static_cast<size_t>(operand.memref)].value;
    uint8_t bytes[4] = {};
    if (client->read_memory(operand.value, bytes, operand.size, client) != operand.size) return 0;
    uint32_t v = 0;
    for (int i = operand.size - 1; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
}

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
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    game.memrefs.clear();
    game.runs.clear();
    uint32_t peek_size = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        Operand* o = keyed[i].second;
        if (i == 0 || keyed[i].first != keyed[i - 1].first) {
            const uint64_t end = static_cast<uint64_t>(o->value) + o->size;
            PeekRun* run = game.runs.empty() ? nullptr : &game.runs.back();
            if (run && o->value >= run->address && o->value <= static_cast<uint64_t>(run->address) + run->length) {
                const uint64_t run_end = static_cast<uint64_t>(run->address) + run->length;
                if (end > run_end) {
                    peek_size += static_cast<uint32_t>(end - run_end);
                    run->length = static_cast<uint32_t>(end - run->address);
                }
            } else {
                game.runs.push_back({o->value, o->size, peek_size});
                peek_size += o->size;
            }
            const PeekRun& r = game.runs.back();
            game.memrefs.push_back({o->value, o->size, r.offset + (o->value - r.address), 0});
        }
        o->memref = static_cast<int32_t>(game.memrefs.size() - 1);
    }
    game.peek.assign(peek_size, 0);
    game.packed.clear();
    auto bind = [&](Trigger& t) {
        t.packed_first = static_cast<uint32_t>(game.packed.size());
        for (Condition& c : t.conditions) {
            // Each side is the peek's value, or the constant the condition holds.
            const uint32_t* left = c.left.memory ? &game.memrefs[static_cast<size_t>(c.left.memref)].value : &c.left.value;
            const uint32_t* right =
                c.right.memory ? &game.memrefs[static_cast<size_t>(c.right.memref)].value : &c.right.value;
            game.packed.push_back({left, right, c.accepts, c.flag});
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

void UpdateMemRefs(rc_client_t* client) {
    Game& game = *client->game;
    uint8_t* peek = game.peek.data();
    for (const PeekRun& r : game.runs)
        if (client->read_memory(r.address, peek + r.offset, r.length, client) != r.length)
            std::memset(peek + r.offset, 0, r.length);
    for (MemRef& m : game.memrefs) {
        const uint8_t* p = peek + m.offset;
        m.value = m.size == 1 ? p[0] : m.size == 2 ? static_cast<uint32_t>(p[0] | p[1] << 8)
                                                   : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                                         static_cast<uint32_t>(p[3]) << 24;
    }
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
