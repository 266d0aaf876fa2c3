#pragma once
// The decoded form of one online datagram: a session id and one of thirteen message bodies.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qor_net {

inline constexpr uint8_t kNetVersion = 3;
inline constexpr size_t kNetHeaderSize = 8;
inline constexpr size_t kNetMaxDatagram = 1200;
inline constexpr size_t kNetInputSize = 20;

struct NetPacketHeader {
    std::array<uint8_t, 4> magic{'Q', 'O', 'R', 'N'};
    uint8_t version = kNetVersion;
    uint8_t type = 0;
    uint16_t session = 0;
};

enum class NetMessageType : uint8_t {
    JOIN = 1,
    WELCOME,
    REFUSE,
    START,
    INPUT,
    RELAY,
    HASH,
    DESYNC,
    PING,
    PONG,
    LEAVE,
    MISSING,
    PLAYERS,
};

// One player's pad for one frame, byte for byte as on the wire; a set button bit means released.
struct NetInput {
    uint16_t buttons = 0xFFFF;
    std::array<uint8_t, 4> axes{0x80, 0x80, 0x80, 0x80};
    uint8_t present = 1;
    uint8_t pressure_flag = 0;
    std::array<uint8_t, 12> pressures{};
    bool operator==(const NetInput&) const = default;
};

// The input used wherever a player's input of a frame is not known.
inline NetInput neutral_input() { return NetInput{}; }

struct NetJoin {
    std::string build_id;
    uint64_t data_digest = 0;
    std::string player_name;
    std::string module_text;
    bool operator==(const NetJoin&) const = default;
};
struct NetWelcome {
    uint8_t player_index = 1;
    uint8_t players = 2;
    uint8_t multitap = 0;
    uint8_t delay = 0;
    uint16_t hash_window = 120;
    uint64_t session_epoch = 0;
    std::string host_name;
    bool operator==(const NetWelcome&) const = default;
};
enum class RefuseReason : uint8_t { build = 1, data = 2, full = 3, started = 4, module = 5 };
struct NetRefuse {
    uint8_t reason = 0;
    std::string text;
    bool operator==(const NetRefuse&) const = default;
};
struct NetStart {
    uint32_t first_frame = 1;
    uint8_t players = 2;
    uint8_t multitap = 0;
    uint8_t delay = 1;
    uint8_t player_index = 1;
    bool operator==(const NetStart&) const = default;
};
struct NetInputs {
    uint8_t player_index = 0;
    uint32_t first_frame = 0;
    std::vector<NetInput> inputs;
    bool operator==(const NetInputs&) const = default;
};
// Groups of `players` inputs, one group per frame from first_frame on.
struct NetRelay {
    uint8_t players = 2;
    uint32_t first_frame = 0;
    std::vector<NetInput> inputs;
    bool operator==(const NetRelay&) const = default;
};
struct NetHash {
    uint32_t frame = 0;
    uint64_t hash = 0;
    bool operator==(const NetHash&) const = default;
};
struct NetDesync {
    uint32_t frame = 0;
    uint8_t player_index = 0;
    bool operator==(const NetDesync&) const = default;
};
struct NetPing {
    uint32_t sequence = 0;
    uint64_t time_us = 0;
    bool operator==(const NetPing&) const = default;
};
struct NetPong {
    uint32_t sequence = 0;
    uint64_t time_us = 0;
    bool operator==(const NetPong&) const = default;
};
struct NetLeave {
    uint8_t reason = 0;
    bool operator==(const NetLeave&) const = default;
};
struct NetMissing {
    uint32_t frame = 0;
    uint8_t mask = 0;
    bool operator==(const NetMissing&) const = default;
};
struct NetPlayerRow {
    uint8_t slot = 0;
    uint16_t ping_ms = 0;
    std::string name;
    bool operator==(const NetPlayerRow&) const = default;
};
struct NetPlayers {
    std::vector<NetPlayerRow> rows;
    bool operator==(const NetPlayers&) const = default;
};

// The wire type of an alternative is its index plus one.
using NetBody = std::variant<NetJoin, NetWelcome, NetRefuse, NetStart, NetInputs, NetRelay, NetHash, NetDesync,
                             NetPing, NetPong, NetLeave, NetMissing, NetPlayers>;

struct NetMessage {
    uint16_t session = 0;
    NetBody body;
    NetMessageType type() const { return static_cast<NetMessageType>(body.index() + 1); }
    bool operator==(const NetMessage&) const = default;
};

// The datagram of a message, or empty when the message breaks a rule of the format.
std::vector<uint8_t> encode_message(const NetMessage& message);
// Fills message from a datagram; false, with message untouched, for any datagram that breaks a rule.
bool decode_message(const uint8_t* data, size_t length, NetMessage& message);

} // namespace qor_net
