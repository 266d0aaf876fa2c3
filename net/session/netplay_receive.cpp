// The receive step: one datagram, checked against who sent it and the session it names, then handled.
#include "net/datagrams/peer_text.h"
#include "net/session/netplay_impl.h"

namespace qor_net {

// False means that there is no transport or that nothing was received. A datagram that is
// malformed, from a stranger or of another session still gives true, so that a draining loop goes
// on to the next one.
bool Netplay::Impl::receiveOne(int wait_ms) {
    NetAddress from;
    std::vector<uint8_t> bytes;
    if (!transport || !transport->receive(from, bytes, wait_ms)) return false;
    NetMessage message;
    if (!decode_message(bytes.data(), bytes.size(), message)) return true;
    const NetMessageType type = message.type();

    if (config.host) {
        // Handled ahead of the peer and session checks, because a newcomer is not in the peer list
        // and cannot name the session yet.
        if (type == NetMessageType::JOIN) {
            onJoin(from, std::get<NetJoin>(message.body));
            return true;
        }
        const int peer = findPeer(from);
        if (peer < 0 || message.session != session) return true;
        if (state != SessionState::lobby) {
            // The host is player 0, so the peer at index 0 is player 1.
            handleGuestMessage(peer + 1, message);
            return true;
        }
        peers[peer].last_heard = netplay_now_us();
        if (type == NetMessageType::PING) {
            sendPong(from, message);
        } else if (type == NetMessageType::PONG) {
            onPong(std::get<NetPong>(message.body).sequence);
        } else if (type == NetMessageType::LEAVE) {
            // Logged before the erase, which destroys the name. Players are shown counting from 1,
            // so the peer at index 0 appears as player 2.
            net_log("player %d (%s) left the lobby\n", peer + 2, peers[peer].name.c_str());
            // Later peers move down one index and so one player number, which is why the list is
            // broadcast again.
            peers.erase(peers.begin() + peer);
            broadcastPlayers();
        }
        return true;
    }

    if (host_address.port == 0 || !(from == host_address)) return true;
    // Until the WELCOME there is no session number to compare with, so just these three message
    // types are handled, and only from the host's address.
    if (!welcomed) {
        if (type == NetMessageType::PING) {
            sendPong(from, message);
        } else if (type == NetMessageType::REFUSE) {
            // The text comes from the other side, so it goes through clean_peer_text before it is
            // shown, as do the host name and the roster names.
            fail("rejected: " + clean_peer_text(std::get<NetRefuse>(message.body).text));
        } else if (type == NetMessageType::WELCOME) {
            const auto& w = std::get<NetWelcome>(message.body);
            start.local_player = w.player_index;
            start.players = w.players;
            start.multitap = w.multitap;
            start.delay = w.delay;
            start.epoch = w.session_epoch;
            host_text = clean_peer_text(w.host_name);
            // Zero keeps the joiner's own hash window.
            if (w.hash_window != 0) config.hash_window = w.hash_window;
            // The number is taken from the message header; every later message from the host must
            // carry it.
            session = message.session;
            welcomed = true;
            host_last_heard = netplay_now_us();
            state = SessionState::lobby;
        }
        return true;
    }
    // This check comes before the clock below is updated, so a message of another session does not
    // make a silent host look alive.
    if (message.session != session) return true;
    host_last_heard = netplay_now_us();
    handleHostMessage(message);
    return true;
}

void Netplay::Impl::handleHostMessage(const NetMessage& message) {
    switch (message.type()) {
    case NetMessageType::START: {
        // A repeated START is ignored; handling it would replace the frame table and lose the
        // inputs it holds.
        if (started) return;
        const auto& s = std::get<NetStart>(message.body);
        start.local_player = s.player_index;
        start.players = s.players;
        start.multitap = s.multitap;
        start.delay = s.delay;
        // Built after the fields above are stored, because it takes three of them. The epoch is
        // not part of START and keeps its value from the WELCOME.
        frames = std::make_unique<FrameInputTable>(start.players, start.local_player, start.delay);
        started = true;
        state = SessionState::playing;
        return;
    }
    case NetMessageType::RELAY:
        onRelay(std::get<NetRelay>(message.body));
        return;
    case NetMessageType::DESYNC:
        ended = true;
        end_reason = "desync at frame " + std::to_string(std::get<NetDesync>(message.body).frame);
        return;
    case NetMessageType::PING:
        sendPong(host_address, message);
        return;
    case NetMessageType::PONG:
        onPong(std::get<NetPong>(message.body).sequence);
        return;
    case NetMessageType::LEAVE:
        fail("the host left the lobby");
        return;
    case NetMessageType::PLAYERS: {
        // Rows naming a slot beyond the game's players are not ours to show.
        const int players = start.players > 0 ? start.players : 4;
        // Each PLAYERS message replaces the whole roster. With start.players at 2, slots 0 and 1
        // are kept and slot 2 is dropped.
        roster.clear();
        for (const NetPlayerRow& row : std::get<NetPlayers>(message.body).rows)
            if (row.slot < players) roster.push_back({row.slot, clean_peer_text(row.name), row.ping_ms});
        return;
    }
    default:
        return;
    }
}

// Host side, once the lobby phase is over. The player number starts at 1 for guests and is
// compared with the size of each array before it is used as an index.
void Netplay::Impl::handleGuestMessage(int player, const NetMessage& message) {
    if (player < static_cast<int>(peer_last_heard.size())) peer_last_heard[player] = netplay_now_us();
    switch (message.type()) {
    case NetMessageType::INPUT:
        onInput(player, std::get<NetInputs>(message.body));
        return;
    case NetMessageType::HASH: {
        const auto& h = std::get<NetHash>(message.body);
        onGuestHash(player, h.frame, h.hash);
        return;
    }
    case NetMessageType::PING:
        if (player < static_cast<int>(peer_addresses.size())) sendPong(peer_addresses[player], message);
        return;
    case NetMessageType::PONG:
        onPong(std::get<NetPong>(message.body).sequence);
        return;
    case NetMessageType::LEAVE:
        // One guest leaving ends the game here. Player 1 is reported as "player 2 left".
        ended = true;
        end_reason = "player " + std::to_string(player + 1) + " left";
        return;
    default:
        return;
    }
}

} // namespace qor_net
