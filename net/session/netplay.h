#pragma once
// One online session of 2 to 4 players over a transport: lobby, start, per-frame input exchange and desync checks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/datagrams/net_message.h"
#include "net/transport/transport.h"

namespace qor_net {

struct NetplayConfig {
    bool host = false;
    uint16_t port = 7877;
    // Joiner: the host as "host" or "host:port".
    std::string address;
    int players = 2;
    // 0: measured from round trips at the start; otherwise a fixed delay limited to 1..10.
    int delay = 0;
    std::string player_name;
    std::string build;
    uint64_t data_hash = 0;
    std::string module;
    int hash_window = 120;
    int incomplete_log_ms = 3000;
    int wait_ms = 30000;
    int lobby_silence_ms = 10000;
};

// What the lobby yields; epoch is the host's wall clock (seconds since 1970) when its lobby opened.
struct StartInfo {
    int local_player = 0;
    int players = 0;
    int multitap = 0;
    int delay = 0;
    uint64_t epoch = 0;
    bool operator==(const StartInfo&) const = default;
};

struct LobbyPlayer {
    int slot = 0;
    std::string name;
    int ping_ms = 0;
    bool operator==(const LobbyPlayer&) const = default;
};

enum class SessionState : int { joining = 0, lobby = 1, playing = 2, failed = 3 };

// True asks the waiting operation to give up.
using StopFunction = std::function<bool()>;

// pollLobby's result besides the session states.
inline constexpr int kLobbyStarted = 2;
inline constexpr int kLobbyFailed = 3;

class Netplay {
public:
    Netplay(NetplayConfig config, std::unique_ptr<Transport> transport);
    // Sends nothing; a name still being resolved finishes on its own.
    ~Netplay();
    Netplay(const Netplay&) = delete;
    Netplay& operator=(const Netplay&) = delete;

    // The first call opens the lobby (host) or starts joining; later calls only report.
    bool begin(std::string& error);
    // One lobby step that never blocks: kLobbyStarted (out filled), kLobbyFailed (error filled), else the state.
    int pollLobby(StartInfo& out, std::string& error);
    // Host: starts the game with the joiners present.
    void startNow();
    std::vector<LobbyPlayer> players() const;
    int playerCount() const;
    std::string hostName() const;
    // Host 0; a joiner its player number once welcomed, else -1.
    int localPlayer() const;
    std::vector<std::string> takeLobbyEvents();
    void cancel();

    // Hands in this vblank's pad and waits until frame `frame` is complete; out holds 4 inputs.
    bool exchangeFrame(uint32_t frame, const NetInput& local, NetInput out[], std::string& error,
                       const StopFunction& stop);
    bool submitFrameHash(uint32_t frame, uint64_t hash, std::string& error, const StopFunction& stop);
    // Lets the last frames go out, then says goodbye.
    void leave(uint8_t reason);

    struct Impl;

private:
    friend bool netplay_wait_for_start(Netplay&, StartInfo&, std::string&, const StopFunction&);
    std::unique_ptr<Impl> impl_;
};

// Blocks in the lobby until the game starts (true), fails or is stopped.
bool netplay_wait_for_start(Netplay& session, StartInfo& out, std::string& error, const StopFunction& stop);

} // namespace qor_net
