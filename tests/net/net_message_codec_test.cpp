/*
 * Pins the datagram format byte for byte by running messages through encode_message() and
 * decode_message(), without a socket. Helpers build valid messages and raw datagrams, and the
 * refusal tests then break one rule at a time. The encoder refuses with an empty result, the
 * decoder with false and an untouched output message. A change to a field's width, a type number
 * or the version makes these tests fail, as it would stop peers from understanding each other.
 */
#include "net/datagrams/net_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qor_net;
using Bytes = std::vector<uint8_t>;

// A datagram with a valid header of the given type and length, body filled with fill.
Bytes datagram(uint8_t type, size_t length, uint8_t fill = 0) {
    Bytes b(length, fill);
    // Four magic bytes, version 3, the type, then session id 0x1234 with its low byte first.
    const uint8_t header[8] = {'Q', 'O', 'R', 'N', 3, type, 0x34, 0x12};
    // For a length below 8 the header itself is cut, so the copy stays inside b.
    std::copy(header, header + std::min<size_t>(8, length), b.begin());
    return b;
}

// The seed shows in the buttons, axes and pressures, so records that are swapped or shifted in a
// list no longer compare equal.
NetInput some_input(uint8_t seed) {
    NetInput x;
    x.buttons = static_cast<uint16_t>(0xF0F0 ^ seed);
    x.axes = {seed, uint8_t(seed + 1), uint8_t(seed + 2), uint8_t(seed + 3)};
    x.present = 1;
    x.pressure_flag = 1;
    for (size_t i = 0; i < x.pressures.size(); ++i) x.pressures[i] = uint8_t(seed + i);
    return x;
}

// Builds players * frames inputs without checking limits, so the tests can also ask for forbidden
// sizes such as 13 frames or 1 player.
NetRelay relay(uint8_t players, size_t frames) {
    NetRelay r;
    r.players = players;
    r.first_frame = 40;
    for (size_t i = 0; i < players * frames; ++i) r.inputs.push_back(some_input(uint8_t(i)));
    return r;
}

NetInputs inputs(size_t n) {
    NetInputs m;
    m.player_index = 2;
    m.first_frame = 7;
    for (size_t i = 0; i < n; ++i) m.inputs.push_back(some_input(uint8_t(i)));
    return m;
}

// Row i gets slot i, a ping of 20 * i and the name p followed by i, so a mixed-up row or field
// shows.
NetPlayers players(size_t n) {
    NetPlayers m;
    for (size_t i = 0; i < n; ++i) m.rows.push_back({uint8_t(i), uint16_t(20 * i), "p" + std::to_string(i)});
    return m;
}

struct RoundTrip {
    const char* name;
    NetBody body;
    size_t length;
};

TEST(NetMessageCodec, EveryTypeEncodesToItsExactLengthAndDecodesBack) {
    // Lists set the length of three types: input takes 14 + 20 * n bytes, relay 14 + 20 * players
    // * frames and players 9 + 19 * n. A 3x12 relay is thus 14 + 720 = 734. The other types have
    // one fixed length whatever their texts hold. A refuse code outside the known list still
    // passes, so a peer can receive reasons it does not know.
    const RoundTrip cases[] = {
        {"join", NetJoin{"qor 0.1 abc", 0x1122334455667788ull, "alice", "mod-1234"}, 144},
        {"welcome", NetWelcome{3, 4, 1, 0, 120, 1767225600ull, "host"}, 38},
        {"welcome delay 10", NetWelcome{1, 2, 0, 10, 0, 0, ""}, 38},
        {"refuse", NetRefuse{2, "the host uses other game data (another language variant)"}, 73},
        {"refuse code outside the list", NetRefuse{9, "x"}, 73},
        {"start", NetStart{1, 4, 1, 3, 3}, 16},
        {"input 1", inputs(1), 34},
        {"input 16", inputs(16), 334},
        {"relay 2x1", relay(2, 1), 54},
        {"relay 3x12", relay(3, 12), 734},
        {"relay 4x12", relay(4, 12), 974},
        {"hash", NetHash{120, 0xDEADBEEFCAFEF00Dull}, 20},
        {"desync", NetDesync{240, 2}, 13},
        {"ping", NetPing{5, 123456789012ull}, 20},
        {"pong", NetPong{5, 123456789012ull}, 20},
        {"leave", NetLeave{0}, 9},
        {"missing", NetMissing{77, 0b101}, 13},
        {"players 1", players(1), 28},
        {"players 4", players(4), 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetMessage m{0x1234, c.body};
        const Bytes bytes = encode_message(m);
        ASSERT_EQ(bytes.size(), c.length);
        // The type byte is the position in the NetBody variant plus one, so reordering its
        // alternatives would renumber the protocol.
        EXPECT_EQ(bytes[5], m.body.index() + 1);
        NetMessage back;
        ASSERT_TRUE(decode_message(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back, m);
    }
}

TEST(NetMessageCodec, HeaderAndIntegersAreLittleEndian) {
    const Bytes b = encode_message(NetMessage{0x1234, NetHash{0x01020304, 0x1112131415161718ull}});
    const Bytes want = {'Q', 'O', 'R', 'N', 3, 7, 0x34, 0x12, 4, 3, 2, 1, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(b, want);
}

TEST(NetMessageCodec, EncoderRefusesMessagesThatBreakTheRules) {
    // A START needs a delay of 1 to 10, while a WELCOME may also carry 0. A guest's index runs
    // from 1 to players - 1, since 0 is the host, so index 3 of 3 players is refused. Inputs hold
    // 1 to 16 records and relays 1 to 12 frames for 2 to 4 players.
    const std::pair<const char*, NetBody> cases[] = {
        {"welcome index 0", NetWelcome{0, 2, 0, 0, 120, 0, ""}},
        {"welcome index 4", NetWelcome{4, 4, 0, 0, 120, 0, ""}},
        {"welcome players 1", NetWelcome{1, 1, 0, 0, 120, 0, ""}},
        {"welcome players 5", NetWelcome{1, 5, 0, 0, 120, 0, ""}},
        {"welcome multitap 2", NetWelcome{1, 2, 2, 0, 120, 0, ""}},
        {"welcome delay 11", NetWelcome{1, 2, 0, 11, 120, 0, ""}},
        {"start delay 0", NetStart{1, 2, 0, 0, 1}},
        {"start delay 11", NetStart{1, 2, 0, 11, 1}},
        {"start index 0", NetStart{1, 2, 0, 1, 0}},
        {"start index = players", NetStart{1, 3, 1, 1, 3}},
        {"start players 5", NetStart{1, 5, 1, 1, 1}},
        {"start multitap 2", NetStart{1, 2, 2, 1, 1}},
        {"input empty", inputs(0)},
        {"input 17", inputs(17)},
        {"relay empty", relay(2, 0)},
        {"relay 13 frames", relay(3, 13)},
        {"relay players 1", relay(1, 2)},
        {"relay players 5", relay(5, 1)},
        {"players empty", players(0)},
        {"players 5", players(5)},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(encode_message(NetMessage{1, body}).empty());
    }
    // Five inputs do not divide among 3 players, so there is no whole number of frames to send.
    NetRelay ragged = relay(3, 2);
    ragged.inputs.pop_back();
    EXPECT_TRUE(encode_message(NetMessage{1, ragged}).empty());
}

TEST(NetMessageCodec, TextFieldsAreCutAtTheirWidthAndAtAZeroByte) {
    // The build id is cut from 60 to 48 characters and the player name from 19 to 16; neither
    // makes the encoder refuse.
    NetJoin join{std::string(60, 'b'), 1, "twenty-byte-name-xx", "module"};
    NetMessage back;
    Bytes bytes = encode_message(NetMessage{0, join});
    ASSERT_TRUE(decode_message(bytes.data(), bytes.size(), back));
    const auto& got = std::get<NetJoin>(back.body);
    EXPECT_EQ(got.build_id, std::string(48, 'b'));
    EXPECT_EQ(got.player_name, "twenty-byte-name");
    EXPECT_EQ(got.module_text, "module");

    bytes = encode_message(NetMessage{0, NetRefuse{1, std::string(100, 'r')}});
    // The text field is always 64 bytes wide, so cutting 100 characters leaves the usual 8 + 1 +
    // 64 bytes.
    ASSERT_EQ(bytes.size(), 73u);
    ASSERT_TRUE(decode_message(bytes.data(), bytes.size(), back));
    EXPECT_EQ(std::get<NetRefuse>(back.body).text, std::string(64, 'r'));

    // The explicit length of 5 gets the zero byte into the string; a bare literal would already
    // end at it.
    join.player_name = std::string("ab\0cd", 5);
    bytes = encode_message(NetMessage{0, join});
    ASSERT_TRUE(decode_message(bytes.data(), bytes.size(), back));
    EXPECT_EQ(std::get<NetJoin>(back.body).player_name, "ab");
}

struct Refusal {
    const char* name;
    Bytes bytes;
};

// Takes the datagram by value, so the shared start and welcome bases stay intact between cases.
// at() throws on an offset outside the datagram instead of writing past its end.
Bytes with(Bytes b, size_t at, uint8_t value) {
    b.at(at) = value;
    return b;
}

TEST(NetMessageCodec, DecoderRefusesShortLongAndForgedDatagrams) {
    const Bytes start = encode_message(NetMessage{1, NetStart{1, 3, 1, 2, 1}});
    const Bytes welcome = encode_message(NetMessage{1, NetWelcome{1, 2, 0, 0, 120, 0, ""}});
    // Where a count is under test the length is made to fit it, so that the limit alone can cause
    // the refusal: a 3x13 relay really has 14 + 20 * 39 bytes. The short, long and off-by-one
    // cases do the reverse, with an allowed count and a length that disagrees with it.
    const Refusal cases[] = {
        {"7 bytes", datagram(11, 7)},
        {"1201 bytes", datagram(6, 1201)},
        {"wrong magic", with(datagram(11, 9), 0, 'X')},
        {"version 2", with(datagram(11, 9), 4, 2)},
        {"version 4", with(datagram(11, 9), 4, 4)},
        {"type 0", datagram(0, 9)},
        {"type 14", datagram(14, 9)},
        {"leave of 10 bytes", datagram(11, 10)},
        {"join of 143 bytes", datagram(1, 143)},
        {"hash of 21 bytes", datagram(7, 21)},
        {"players of 8 bytes", datagram(13, 8)},
        {"players n 0", with(datagram(13, 9), 8, 0)},
        {"players n 5", with(datagram(13, 9 + 19 * 5), 8, 5)},
        {"players n 4 short", with(datagram(13, 84), 8, 4)},
        {"players n 1 long", with(datagram(13, 29), 8, 1)},
        {"input of 13 bytes", datagram(5, 13)},
        {"input n 17 fitting length", with(datagram(5, 14 + 20 * 17), 9, 17)},
        {"input n 0", with(datagram(5, 14), 9, 0)},
        {"input n 2 one record", with(datagram(5, 34), 9, 2)},
        {"relay 3x13", with(with(datagram(6, 14 + 20 * 39), 8, 3), 9, 13)},
        {"relay players 1", with(with(datagram(6, 34), 8, 1), 9, 1)},
        {"relay frames 0", with(with(datagram(6, 14), 8, 2), 9, 0)},
        {"relay length off by one", with(with(datagram(6, 55), 8, 2), 9, 1)},
        {"start index 0", with(start, 15, 0)},
        {"start index = players", with(start, 15, 3)},
        {"start delay 0", with(start, 14, 0)},
        {"start delay 11", with(start, 14, 11)},
        {"start multitap 2", with(start, 13, 2)},
        {"welcome index 4", with(welcome, 8, 4)},
        {"welcome players 5", with(welcome, 9, 5)},
        {"welcome delay 11", with(welcome, 11, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recognizable message that must survive the call: the decoder may not write part of a
        // datagram it then refuses.
        NetMessage untouched{77, NetLeave{9}};
        EXPECT_FALSE(decode_message(c.bytes.data(), c.bytes.size(), untouched));
        EXPECT_EQ(untouched, (NetMessage{77, NetLeave{9}}));
    }
    NetMessage m;
    EXPECT_FALSE(decode_message(nullptr, 0, m));
    // A welcome with delay 0 is the host's normal one.
    EXPECT_TRUE(decode_message(welcome.data(), welcome.size(), m));
}

TEST(NetMessageCodec, EveryPrefixOfAValidDatagramIsRefused) {
    for (const NetBody& body : {NetBody{relay(4, 12)}, NetBody{players(3)}, NetBody{inputs(5)},
                                NetBody{NetJoin{"b", 1, "n", "m"}}}) {
        const Bytes full = encode_message(NetMessage{9, body});
        // Some prefixes end exactly on a record: 47 bytes would fit two player rows, but the count
        // byte still says 3. The length must therefore be checked against the count, not just for
        // whole records.
        for (size_t n = 0; n < full.size(); ++n) {
            NetMessage m;
            EXPECT_FALSE(decode_message(full.data(), n, m)) << "type " << int(full[5]) << " length " << n;
        }
    }
}

} // namespace
