/*
 * Turns the text form of a trigger into a list of conditions and reads the values those conditions
 * compare. ParseTrigger cuts the text at underscores and strips the flag and hit count from each
 * part, then hands both sides of the comparison to ParseOperand. One bad part discards the whole
 * trigger. ReadOperand later yields an operand's value as a constant, a game slot or a direct
 * memory read.
 */
#include "core/Achievements/RcClientInternal.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace rc_kit {

namespace {

// Decimal unless the text starts with h, so "h1F" gives 31 and "31" gives the same. The digits
// must run to the end of the text, and *out is written only on success.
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
    // The rest is parsed as an ordinary operand and then marked: "d0xH12" becomes the byte at 0x12
    // with a Delta read. A constant such as "d012" is refused, because only memory has an earlier
    // value.
    if (text.size() > 3 && (text[0] == 'd' || text[0] == 'p') && text[1] == '0') {
        if (!ParseOperand(text.substr(1), out) || !out->memory) return false;
        out->read = text[0] == 'd' ? Operand::Read::Delta : Operand::Read::Prior;
        return true;
    }
    // The letter after 0x picks the width: "0xH10" is one byte, "0x10" two and "0xX10" four, all
    // at address 0x10.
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
    // With <=, a trailing underscore still yields an empty last part, which has no operator and so
    // rejects the text.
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
            // In "0xH10=5.3." the search starts before the final dot and finds the one at index 7,
            // so the target is 3 and "0xH10=5" remains.
            const size_t dot = part.rfind('.', part.size() - 2);
            uint32_t target = 0;
            if (dot == std::string::npos || !parse_number(part.substr(dot + 1, part.size() - dot - 2), &target) ||
                target == 0 || c.flag == Condition::Flag::ResetIf || c.flag == Condition::Flag::PauseIf)
                return Trigger{};
            c.hit_target = target;
            part.erase(dot);
        }
        // Two-character operators come first; otherwise "<=" would be split at its "=" and leave
        // "<" on the left operand.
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
            // Indexed by the enum's numeric value, so reordering Compare means reordering this
            // table too. RegisterWatches inverts the three-bit mask to get the failing outcomes.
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
        // A single hit target is enough for RegisterWatches to leave the trigger unwatched and put
        // its owner on the every-frame list.
        t.counts = t.counts || c.hit_target > 0;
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
    // The index is the operand's slot, not its memref; memref only tells whether a slot was
    // assigned.
    if (operand.memref >= 0 && client->game) return client->game->slots[operand.slot];
    uint8_t bytes[4] = {};
    // A short read counts as 0, so callers can't tell it from a real zero.
    if (client->read_memory(operand.value, bytes, operand.size, client) != operand.size) return 0;
    uint32_t v = 0;
    // Little-endian: starting at the highest byte, 34 12 in memory becomes 0x1234.
    for (int i = operand.size - 1; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
}

void FormatValue(uint8_t format, int32_t value, char* buffer, size_t size) {
    switch (format) {
    case RC_CLIENT_LEADERBOARD_FORMAT_TIME: {
        // Frames at 60 a second.
        const uint32_t frames = value < 0 ? 0 : static_cast<uint32_t>(value);
        // 3725 frames are 62 seconds and 5 frames, shown as 1:02.08; the hundredths are rounded
        // down.
        const uint32_t seconds = frames / 60, hundredths = (frames % 60) * 100 / 60;
        std::snprintf(buffer, size, "%u:%02u.%02u", seconds / 60, seconds % 60, hundredths);
        break;
    }
    case RC_CLIENT_LEADERBOARD_FORMAT_SCORE: std::snprintf(buffer, size, "%06d", value); break;
    default: std::snprintf(buffer, size, "%d", value); break;
    }
}

} // namespace rc_kit
