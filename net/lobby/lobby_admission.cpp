// The host's side of the lobby: admitting or refusing joiners, the player list and silent guests.
#include <algorithm>

#include "net/datagrams/peer_text.h"
#include "net/session/netplay_impl.h"

namespace qor_net {

// Takes a known address first, so a repeated JOIN neither adds a second entry nor runs the checks
// again. For a new address the first failed check decides the refusal: build, game data, module,
// game already started, then lobby full.
void Netplay::Impl::onJoin(const NetAddress& from, const NetJoin& join) {
    const int known = findPeer(from);
    if (known >= 0) {
        peers[known].last_heard = netplay_now_us();
        // A joiner still knocking after the start may have lost its WELCOME, without which it drops START.
        sendWelcome(static_cast<size_t>(known));
        if (state == SessionState::playing) sendStart(static_cast<size_t>(known));
        return;
    }
    // What a peer sends is shown and logged only after cleaning; the checks compare the bytes received.
    const std::string name = join.player_name.empty() ? "a player" : clean_peer_text(join.player_name);
    if (join.build_id != config.build) {
        refuse(from, RefuseReason::build, "host " + config.build + " / you " + clean_peer_text(join.build_id),
               "Refused " + name + ": another build (" + clean_peer_text(join.build_id) + ")");
        return;
    }
    if (join.data_digest != config.data_hash) {
        refuse(from, RefuseReason::data, "the host uses other game data (another language variant)",
               "Refused " + name + ": other game data (another language variant)");
        return;
    }
    if (join.module_text != config.module) {
        const std::string module = config.module.empty() ? "built-in" : "module " + config.module.substr(0, 8);
        refuse(from, RefuseReason::module, "The host's game was prepared differently (" + module + ").",
               "Refused " + name + ": game prepared differently");
        return;
    }
    if (state == SessionState::playing) {
        refuse(from, RefuseReason::started, "the game has already started",
               "Refused " + name + ": the game has already started");
        return;
    }
    // The host takes one of the `start.players` places: with 4 players, a newcomer is refused once
    // `peers` holds 3.
    if (static_cast<int>(peers.size()) >= start.players - 1) {
        refuse(from, RefuseReason::full, "the game is full", "Refused " + name + ": the game is full");
        return;
    }
    // The name is stored cleaned but may be empty; "a player" stands in only in the refusal texts.
    // Setting the time now makes `expireLobbyGuests` count silence from the moment of joining.
    peers.push_back({from, clean_peer_text(join.player_name), 0, netplay_now_us()});
    // Needs the entry just added, since the guest's index gives both its address and its player
    // index. The list sent next goes to the newcomer as well.
    sendWelcome(peers.size() - 1);
    broadcastPlayers();
    // The host is player 1: the joiners follow it.
    net_log("player %d (%s) joined the lobby\n", static_cast<int>(peers.size()) + 1, peers.back().name.c_str());
}

void Netplay::Impl::sendRefuse(const NetAddress& to, RefuseReason code, const std::string& text) {
    sendMessage(to, NetRefuse{static_cast<uint8_t>(code), text});
}

// Tells the joiner one text and the host another: `log_text` is queued for `takeLobbyEvents` and
// also logged.
void Netplay::Impl::refuse(const NetAddress& to, RefuseReason code, const std::string& text,
                           const std::string& log_text) {
    sendRefuse(to, code, text);
    lobby_events.push_back(log_text);
    // The text may hold a peer's name, so it is passed as an argument; used as the format itself,
    // a '%' in it would be read as a conversion.
    net_log("%s\n", log_text.c_str());
}

// The guest's index in `peers` plus one is its player index, the host being 0. Multitap and delay
// go out as 0 here, because `startGame` settles them and START carries them.
void Netplay::Impl::sendWelcome(size_t guest) {
    NetWelcome w;
    w.player_index = static_cast<uint8_t>(guest + 1);
    w.players = static_cast<uint8_t>(start.players);
    w.multitap = 0;
    w.delay = 0;
    // Limited to what 16 bits hold: 70000 is sent as 65535 and -5 as 0, where a bare cast would
    // wrap.
    w.hash_window = static_cast<uint16_t>(std::clamp(config.hash_window, 0, 65535));
    w.session_epoch = start.epoch;
    w.host_name = config.player_name;
    sendMessage(peers[guest].address, w);
}

// Reads what `startGame` stored in `start`, so a START repeated for a guest that is still knocking
// carries the same settings as the first.
void Netplay::Impl::sendStart(size_t guest) {
    NetStart s;
    s.first_frame = 1;
    s.players = static_cast<uint8_t>(start.players);
    s.multitap = static_cast<uint8_t>(start.multitap);
    s.delay = static_cast<uint8_t>(start.delay);
    s.player_index = static_cast<uint8_t>(guest + 1);
    sendMessage(peers[guest].address, s);
}

// Slots follow the order of `peers`, with the host in slot 0. They are not fixed in the lobby:
// when guest 0 is removed, the guest in slot 2 moves to slot 1.
std::vector<LobbyPlayer> Netplay::Impl::lobbyPlayers() const {
    std::vector<LobbyPlayer> rows{{0, config.player_name, 0}};
    for (size_t i = 0; i < peers.size(); ++i)
        rows.push_back({static_cast<int>(i + 1), peers[i].name, peers[i].ping_ms});
    return rows;
}

void Netplay::Impl::broadcastPlayers() {
    NetPlayers list;
    for (const LobbyPlayer& row : lobbyPlayers())
        list.rows.push_back(
            {static_cast<uint8_t>(row.slot), static_cast<uint16_t>(std::clamp(row.ping_ms, 0, 65535)), row.name});
    for (const LobbyPeer& peer : peers) sendMessage(peer.address, list);
}

// Removes guests not heard from for longer than the limit, then sends the shortened list once,
// however many went. A limit of 0 or less in the configuration means 10 seconds.
void Netplay::Impl::expireLobbyGuests() {
    const uint64_t limit_us = static_cast<uint64_t>(config.lobby_silence_ms > 0 ? config.lobby_silence_ms : 10000) * 1000;
    const uint64_t now = netplay_now_us();
    bool removed = false;
    for (size_t i = 0; i < peers.size();) {
        if (now - peers[i].last_heard > limit_us) {
            // Log numbers count from 1 with the host as player 1, so index 0 is player 2.
            net_log("player %d (%s) timed out in the lobby\n", static_cast<int>(i + 2), peers[i].name.c_str());
            peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            // Advances only when nothing was erased; after an erase the next guest already sits at
            // index i and would be skipped.
            ++i;
        }
    }
    if (removed) broadcastPlayers();
}

} // namespace qor_net
