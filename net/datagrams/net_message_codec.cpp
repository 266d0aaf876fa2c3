/*
 * Turns a NetMessage into one datagram and back. Integers go out low byte first, strings as
 * zero-padded fields of fixed width. Encoding writes the header, then std::visit picks the
 * write_body overload for the body held by the message. Decoding checks magic, version, type and
 * length before a Reader touches the body, because the Reader has no bounds checks of its own.
 * write_body and read_body must agree on the order and width of the fields.
 */
#include "net/datagrams/net_message.h"

#include <cstring>

namespace qor_net {
namespace {

constexpr size_t kNameWidth = 16;
constexpr size_t kBuildWidth = 48;
constexpr size_t kModuleWidth = 64;
constexpr size_t kRefuseWidth = 64;
constexpr size_t kMaxInputs = 16;
constexpr size_t kMaxRelayFrames = 12;
constexpr size_t kMaxPlayerRows = 4;

class Writer {
public:
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Takes up width bytes whatever the size of s: a longer string is cut, a shorter one is padded
    // with zeros. A 5-byte name in a 16-byte field gets 11 zeros, while a 16-byte name fills it
    // with no terminator.
    void text(const std::string& s, size_t width) {
        const size_t n = s.size() < width ? s.size() : width;
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        out.insert(out.end(), width - n, 0);
    }
    // The bytes written here must add up to kNetInputSize, since read_body works out the expected
    // datagram length from that constant.
    void input(const NetInput& x) {
        u16(x.buttons);
        out.insert(out.end(), x.axes.begin(), x.axes.end());
        u8(x.present);
        u8(x.pressure_flag);
        out.insert(out.end(), x.pressures.begin(), x.pressures.end());
    }
    std::vector<uint8_t> out;
};

// Reads within a length already checked against the message type, so no read runs past the end.
class Reader {
public:
    explicit Reader(const uint8_t* p) : p_(p) {}
    uint8_t u8() { return *p_++; }
    uint16_t u16() {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated; two reads in one expression could swap the bytes.
        // u32 and u64 do the same.
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    std::string text(size_t width) {
        // The search stops at width, so a field without a zero yields all its bytes. The pointer
        // then moves on by the full width, not by n, to land on the next field.
        const void* zero = std::memchr(p_, 0, width);
        const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p_) : width;
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += width;
        return s;
    }
    NetInput input() {
        NetInput x;
        x.buttons = u16();
        for (auto& a : x.axes) a = u8();
        x.present = u8();
        x.pressure_flag = u8();
        for (auto& a : x.pressures) a = u8();
        return x;
    }

private:
    const uint8_t* p_;
};

bool write_body(Writer& w, const NetJoin& m) {
    w.text(m.build_id, kBuildWidth);
    w.u64(m.data_digest);
    w.text(m.player_name, kNameWidth);
    w.text(m.module_text, kModuleWidth);
    return true;
}
bool write_body(Writer& w, const NetWelcome& m) {
    // Delay 0 passes here, while start_valid asks for at least 1. The same test stands in
    // read_body, so change the two together.
    if (m.player_index < 1 || m.player_index > 3 || m.players < 2 || m.players > 4 || m.multitap > 1 ||
        m.delay > 10)
        return false;
    w.u8(m.player_index);
    w.u8(m.players);
    w.u8(m.multitap);
    w.u8(m.delay);
    w.u16(m.hash_window);
    w.u64(m.session_epoch);
    w.text(m.host_name, kNameWidth);
    return true;
}
bool write_body(Writer& w, const NetRefuse& m) {
    w.u8(m.reason);
    w.text(m.text, kRefuseWidth);
    return true;
}
// Shared by the writer and the reader of START. Index 0 is refused, so with 2 players just index 1
// is valid, and with 4 players 1 to 3.
bool start_valid(const NetStart& m) {
    return m.players >= 2 && m.players <= 4 && m.multitap <= 1 && m.delay >= 1 && m.delay <= 10 &&
           m.player_index >= 1 && m.player_index < m.players;
}
bool write_body(Writer& w, const NetStart& m) {
    if (!start_valid(m)) return false;
    w.u32(m.first_frame);
    w.u8(m.players);
    w.u8(m.multitap);
    w.u8(m.delay);
    w.u8(m.player_index);
    return true;
}
bool write_body(Writer& w, const NetInputs& m) {
    if (m.inputs.empty() || m.inputs.size() > kMaxInputs) return false;
    w.u8(m.player_index);
    w.u8(static_cast<uint8_t>(m.inputs.size()));
    w.u32(m.first_frame);
    for (const auto& x : m.inputs) w.input(x);
    return true;
}
bool write_body(Writer& w, const NetRelay& m) {
    // The range of players is tested first so that the modulo and the division cannot see zero.
    // The inputs must make whole frames: with 3 players, 6 inputs are 2 frames and 7 are refused.
    if (m.players < 2 || m.players > 4 || m.inputs.empty() || m.inputs.size() % m.players != 0 ||
        m.inputs.size() / m.players > kMaxRelayFrames)
        return false;
    w.u8(m.players);
    w.u8(static_cast<uint8_t>(m.inputs.size() / m.players));
    w.u32(m.first_frame);
    for (const auto& x : m.inputs) w.input(x);
    return true;
}
bool write_body(Writer& w, const NetHash& m) {
    w.u32(m.frame);
    w.u64(m.hash);
    return true;
}
bool write_body(Writer& w, const NetDesync& m) {
    w.u32(m.frame);
    w.u8(m.player_index);
    return true;
}
bool write_body(Writer& w, const NetPing& m) {
    w.u32(m.sequence);
    w.u64(m.time_us);
    return true;
}
bool write_body(Writer& w, const NetPong& m) {
    w.u32(m.sequence);
    w.u64(m.time_us);
    return true;
}
bool write_body(Writer& w, const NetLeave& m) {
    w.u8(m.reason);
    return true;
}
bool write_body(Writer& w, const NetMissing& m) {
    w.u32(m.frame);
    w.u8(m.mask);
    return true;
}
bool write_body(Writer& w, const NetPlayers& m) {
    if (m.rows.empty() || m.rows.size() > kMaxPlayerRows) return false;
    w.u8(static_cast<uint8_t>(m.rows.size()));
    for (const auto& r : m.rows) {
        w.u8(r.slot);
        w.u16(r.ping_ms);
        w.text(r.name, kNameWidth);
    }
    return true;
}

// The exact length of a fixed-size type, 0 for the types whose length follows from their counts.
size_t fixed_length(uint8_t type) {
    // Indexed by the type byte, which the caller must have limited to 13. The lengths include the
    // 8-byte header: START is 8 + 4 + 1 + 1 + 1 + 1 = 16. When a fixed-size body gains a field its
    // entry must grow too, or decode_message turns the new datagrams away.
    static constexpr size_t lengths[14] = {0, 144, 38, 73, 16, 0, 0, 20, 13, 20, 20, 9, 13, 0};
    return lengths[type];
}

// Expects r to stand just past the header and length to be the size of the whole datagram, header
// included.
bool read_body(Reader& r, size_t length, uint8_t type, NetBody& body) {
    switch (static_cast<NetMessageType>(type)) {
    case NetMessageType::JOIN: {
        NetJoin m;
        m.build_id = r.text(kBuildWidth);
        m.data_digest = r.u64();
        m.player_name = r.text(kNameWidth);
        m.module_text = r.text(kModuleWidth);
        body = std::move(m);
        return true;
    }
    case NetMessageType::WELCOME: {
        NetWelcome m;
        m.player_index = r.u8();
        m.players = r.u8();
        m.multitap = r.u8();
        m.delay = r.u8();
        m.hash_window = r.u16();
        m.session_epoch = r.u64();
        m.host_name = r.text(kNameWidth);
        if (m.player_index < 1 || m.player_index > 3 || m.players < 2 || m.players > 4 || m.multitap > 1 ||
            m.delay > 10)
            return false;
        body = std::move(m);
        return true;
    }
    case NetMessageType::REFUSE: {
        NetRefuse m;
        m.reason = r.u8();
        m.text = r.text(kRefuseWidth);
        body = std::move(m);
        return true;
    }
    case NetMessageType::START: {
        NetStart m;
        m.first_frame = r.u32();
        m.players = r.u8();
        m.multitap = r.u8();
        m.delay = r.u8();
        m.player_index = r.u8();
        if (!start_valid(m)) return false;
        body = m;
        return true;
    }
    case NetMessageType::INPUT: {
        NetInputs m;
        m.player_index = r.u8();
        const size_t n = r.u8();
        m.first_frame = r.u32();
        // 14 is the 8-byte header plus player, count and first frame (1 + 1 + 4). n comes from the
        // peer, so the exact length is demanded before the loop; that keeps r.input() within the
        // datagram.
        if (n < 1 || n > kMaxInputs || length != 14 + kNetInputSize * n) return false;
        m.inputs.reserve(n);
        for (size_t i = 0; i < n; ++i) m.inputs.push_back(r.input());
        body = std::move(m);
        return true;
    }
    case NetMessageType::RELAY: {
        NetRelay m;
        m.players = r.u8();
        const size_t frames = r.u8();
        m.first_frame = r.u32();
        // With 2 players and 3 frames the datagram must be 14 + 6 * kNetInputSize bytes long. The
        // bounds keep the list at 4 * 12 = 48 inputs or fewer.
        if (m.players < 2 || m.players > 4 || frames < 1 || frames > kMaxRelayFrames ||
            length != 14 + kNetInputSize * m.players * frames)
            return false;
        m.inputs.reserve(m.players * frames);
        for (size_t i = 0; i < m.players * frames; ++i) m.inputs.push_back(r.input());
        body = std::move(m);
        return true;
    }
    case NetMessageType::HASH: {
        NetHash m;
        m.frame = r.u32();
        m.hash = r.u64();
        body = m;
        return true;
    }
    case NetMessageType::DESYNC: {
        NetDesync m;
        m.frame = r.u32();
        m.player_index = r.u8();
        body = m;
        return true;
    }
    case NetMessageType::PING: {
        NetPing m;
        m.sequence = r.u32();
        m.time_us = r.u64();
        body = m;
        return true;
    }
    case NetMessageType::PONG: {
        NetPong m;
        m.sequence = r.u32();
        m.time_us = r.u64();
        body = m;
        return true;
    }
    case NetMessageType::LEAVE:
        body = NetLeave{r.u8()};
        return true;
    case NetMessageType::MISSING: {
        NetMissing m;
        m.frame = r.u32();
        m.mask = r.u8();
        body = m;
        return true;
    }
    case NetMessageType::PLAYERS: {
        NetPlayers m;
        const size_t n = r.u8();
        // 9 is the header plus the count byte, and a row is slot, ping and name: 1 + 2 + 16 = 19.
        // Two rows therefore make 47 bytes.
        if (n < 1 || n > kMaxPlayerRows || length != 9 + 19 * n) return false;
        for (size_t i = 0; i < n; ++i) {
            NetPlayerRow row;
            row.slot = r.u8();
            row.ping_ms = r.u16();
            row.name = r.text(kNameWidth);
            m.rows.push_back(std::move(row));
        }
        body = std::move(m);
        return true;
    }
    }
    return false;
}

} // namespace

// Returns an empty vector when write_body refuses the body or the result is larger than
// kNetMaxDatagram, so an empty result means there is nothing to send.
std::vector<uint8_t> encode_message(const NetMessage& message) {
    Writer w;
    w.out.reserve(kNetMaxDatagram);
    w.out.insert(w.out.end(), {'Q', 'O', 'R', 'N', kNetVersion, static_cast<uint8_t>(message.type())});
    w.u16(message.session);
    const bool ok = std::visit([&w](const auto& body) { return write_body(w, body); }, message.body);
    if (!ok || w.out.size() > kNetMaxDatagram) return {};
    // w.out is a member of a local object, so a plain return would copy it; std::move hands the
    // buffer over.
    return std::move(w.out);
}

// Fills message once the whole datagram has been accepted and otherwise leaves it untouched. The
// session number is passed on without a check.
bool decode_message(const uint8_t* data, size_t length, NetMessage& message) {
    if (!data || length < kNetHeaderSize || length > kNetMaxDatagram) return false;
    if (std::memcmp(data, "QORN", 4) != 0 || data[4] != kNetVersion) return false;
    const uint8_t type = data[5];
    // Must come before fixed_length, which uses type as an array index.
    if (type < 1 || type > 13) return false;
    const size_t fixed = fixed_length(type);
    if (fixed != 0 && length != fixed) return false;
    const auto kind = static_cast<NetMessageType>(type);
    // Types of variable length have passed no length test of their own yet. read_body reads their
    // counts before it can work out the exact length, so those leading bytes must be there: 14 for
    // INPUT and RELAY, 9 for PLAYERS.
    if ((kind == NetMessageType::INPUT || kind == NetMessageType::RELAY) && length < 14) return false;
    if (kind == NetMessageType::PLAYERS && length < 9) return false;
    Reader r(data + 6);
    const uint16_t session = r.u16();
    NetBody body;
    if (!read_body(r, length, type, body)) return false;
    message.session = session;
    message.body = std::move(body);
    return true;
}

} // namespace qor_net
