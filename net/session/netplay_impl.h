#pragma once
// The session's private state, shared by the session's units (lobby, start, desync, exchange).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/datagrams/net_message.h"
#include "net/frames/frame_input_table.h"
#include "net/session/netplay.h"
#include "net/transport/transport.h"

namespace qor_net {

// Monotonic microseconds; never 0, since 0 means "not set".
uint64_t netplay_now_us();
// Writes one "[qor-net] " line to standard error.
void net_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct LobbyPeer {
    NetAddress address;
    std::string name;
    int ping_ms = 0;
    uint64_t last_heard = 0;
};

struct HashRecord {
    uint64_t host_hash = 0;
    bool host_present = false;
    std::vector<uint64_t> hashes;
    std::vector<bool> received;
    uint64_t deadline = 0;
};

struct PendingHash {
    uint32_t frame = 0;
    uint64_t hash = 0;
};

struct Netplay::Impl {
    // A lobby step handles at most this many datagrams, so that a flood cannot hold it.
    static constexpr int kMaxDrainPerStep = 256;
    // Round trips and pings in flight kept; older ones are forgotten.
    static constexpr size_t kMaxPingRecords = 64;
    static constexpr size_t kMaxPendingHashes = 16;

    struct ResolveState {
        std::mutex mutex;
        bool done = false;
        bool ok = false;
        NetAddress address;
        std::string error;
    };

    Impl(NetplayConfig config, std::unique_ptr<Transport> transport);

    NetplayConfig config;
    std::unique_ptr<Transport> transport;
    StartInfo start;
    uint16_t session = 0;
    bool started = false;
    bool ended = false;
    SessionState state = SessionState::joining;
    std::string failure;
    std::string end_reason;
    bool begun = false;
    bool start_sent = false;

    std::vector<LobbyPeer> peers;
    uint64_t last_roster = 0;
    std::vector<LobbyPlayer> roster;

    std::vector<NetAddress> peer_addresses;
    std::vector<uint64_t> peer_last_heard;
    std::map<uint32_t, HashRecord> hash_records;
    std::vector<PendingHash> pending_hashes;

    NetAddress host_address;
    bool welcomed = false;
    std::string host_text;
    uint64_t host_last_heard = 0;
    std::shared_ptr<ResolveState> resolve;

    std::vector<std::string> lobby_events;

    uint64_t ping_seq = 0;
    std::map<uint32_t, uint64_t> pings_in_flight;
    std::map<uint32_t, uint64_t> round_trips;
    std::map<uint32_t, int> ping_targets;
    uint64_t last_rtt = 0;
    uint64_t last_ping_round = 0;
    uint64_t last_join = 0;
    uint64_t join_started = 0;

    std::unique_ptr<FrameInputTable> frames;

    // Session (net/session).
    bool beginHost();
    bool beginJoin(std::string& error);
    bool receiveOne(int wait_ms);
    bool pollLobby(StartInfo& out, std::string& text);
    void handleHostMessage(const NetMessage& message);
    void handleGuestMessage(int player, const NetMessage& message);
    void fail(const std::string& text);
    void sendJoin();
    void sendPong(const NetAddress& to, const NetMessage& ping);
    void onPong(uint32_t sequence);
    void pingPeers();
    void pump(int ms);
    void sendLeave(uint8_t reason);
    bool sendMessage(const NetAddress& to, NetBody body);
    // With the session word the message carries (JOIN carries 0, PONG the PING's).
    bool sendEncoded(const NetAddress& to, const NetMessage& message);
    int findPeer(const NetAddress& address) const;
    // Failure text, or the end reason when nothing failed.
    const std::string& failureText() const { return failure.empty() ? end_reason : failure; }
    uint64_t waitUs() const { return static_cast<uint64_t>(config.wait_ms > 0 ? config.wait_ms : 0) * 1000; }

    // Lobby admission (net/lobby).
    void onJoin(const NetAddress& from, const NetJoin& join);
    void sendRefuse(const NetAddress& to, RefuseReason code, const std::string& text);
    void refuse(const NetAddress& to, RefuseReason code, const std::string& text, const std::string& log_text);
    void sendWelcome(size_t guest);
    void sendStart(size_t guest);
    std::vector<LobbyPlayer> lobbyPlayers() const;
    void broadcastPlayers();
    void expireLobbyGuests();

    // Input delay and start (net/game_start).
    void startGame(const StopFunction& stop);
    uint64_t measureRoundTrip(size_t guest, const StopFunction& stop);

    // Desync detection (net/desync).
    HashRecord& hashRecord(uint32_t frame);
    bool onHostHash(uint32_t frame, uint64_t hash);
    bool onGuestHash(int player, uint32_t frame, uint64_t hash);
    bool checkHashes(uint32_t frame, HashRecord& record);
    void expireHashes();
    bool findSilentPlayer(std::string& text);

    // Frame input exchange (net/exchange).
    void relayFrames();
    void requestMissing(uint32_t frame);
    void sendLocalInputs();
    void sendPendingHashes();
    void trimPendingHashes();
    void advanceFrames();
    void announceDesync(uint32_t frame, int player);
    void sendToJoiners(const NetBody& body);
    void onInput(int player, const NetInputs& inputs);
    void onRelay(const NetRelay& relay);
};

} // namespace qor_net
