#pragma once
// What the start screen asks of online play, and what online play tells it back, one event at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace qor_net {

enum StartScreenNetEventKind : int {
    net_lobby_open = 0,
    net_host_failed = 1,
    net_port_opened = 2,
    net_port_not_opened = 3,
    net_player = 4,
    net_player_left = 5,
    net_notice = 6,
    net_joined = 7,
    net_refused = 8,
    net_failed = 9,
    net_host_left = 10,
    net_started = 11,
};

struct StartScreenNetEvent {
    int kind = 0;
    int code = 0;
    int id = 0;
    int players = 0;
    int reason = 0;
    int ping = -1;
    std::string text;
    std::string text2;
    std::string text3;
};

class StartScreenNet {
public:
    virtual ~StartScreenNet() = default;
    virtual void host(uint16_t port, int players, std::string name, int delay) = 0;
    virtual void join(std::string address, std::string name) = 0;
    virtual void start_game() = 0;
    virtual void leave() = 0;
    // Appends the events that came since the last call.
    virtual void poll(std::vector<StartScreenNetEvent>& events) = 0;
};

} // namespace qor_net
