/*
 * Carries the public session calls over to `Impl`, which holds the state, and supplies the clock,
 * logging, sending and failure helpers the other units share. `begin` opens the lobby or starts
 * joining, `pollLobby` moves it on step by step, and `startGame` takes the host into play.
 * `netplay_wait_for_start` runs that same sequence in a blocking loop. Failures go through `fail`,
 * which sets the state that these calls then report.
 */
#include "net/session/netplay.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "net/session/netplay_impl.h"

namespace qor_net {

uint64_t netplay_now_us() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    // The added 1 rules out 0, which means "not set"; differences between two readings are
    // unaffected.
    return static_cast<uint64_t>(us) + 1;
}

// Adds no newline, so the format must end with one. Text beyond 511 characters is cut off.
void net_log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[qor-net] %s", line);
}

Netplay::Impl::Impl(NetplayConfig c, std::unique_ptr<Transport> t) : config(std::move(c)), transport(std::move(t)) {
    // A configured 0 becomes 2 players and 9 becomes 4.
    config.players = std::clamp(config.players, 2, 4);
}

Netplay::Netplay(NetplayConfig config, std::unique_ptr<Transport> transport)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(transport))) {}

Netplay::~Netplay() = default;

bool Netplay::begin(std::string& error) {
    Impl& s = *impl_;
    if (!s.begun) {
        if (s.config.host) return s.beginHost();
        return s.beginJoin(error);
    }
    if (s.state == SessionState::failed) {
        error = s.failureText();
        return false;
    }
    return true;
}

int Netplay::pollLobby(StartInfo& out, std::string& error) {
    Impl& s = *impl_;
    std::string text;
    if (s.pollLobby(out, text)) return kLobbyStarted;
    if (s.state == SessionState::failed) {
        error = text;
        return kLobbyFailed;
    }
    out = StartInfo{};
    // While the lobby goes on this is 0 for joining or 1 for lobby. `kLobbyStarted` and
    // `kLobbyFailed` equal the numbers of `playing` and `failed`, so renumbering one set means
    // renumbering the other.
    return static_cast<int>(s.state);
}

void Netplay::startNow() {
    // Never asks to stop, so with a measured delay the caller is blocked for about a second for a
    // guest that answers no ping.
    impl_->startGame([] { return false; });
}

std::vector<LobbyPlayer> Netplay::players() const {
    return impl_->config.host ? impl_->lobbyPlayers() : impl_->roster;
}

int Netplay::playerCount() const {
    return impl_->config.host ? 1 + static_cast<int>(impl_->peers.size()) : static_cast<int>(impl_->roster.size());
}

std::string Netplay::hostName() const {
    return impl_->config.host ? impl_->config.player_name : impl_->host_text;
}

int Netplay::localPlayer() const {
    if (impl_->config.host) return 0;
    return impl_->welcomed ? impl_->start.local_player : -1;
}

std::vector<std::string> Netplay::takeLobbyEvents() {
    std::vector<std::string> events;
    // The swap empties the queue, so each event is handed out once.
    events.swap(impl_->lobby_events);
    return events;
}

void Netplay::cancel() {
    impl_->sendLeave(0);
    impl_->fail("cancelled");
}

// Before a start it sends nothing and only marks the session ended. After one it keeps receiving
// for 200 ms before LEAVE goes out. No failure text is set.
void Netplay::leave(uint8_t reason) {
    Impl& s = *impl_;
    if (s.started) {
        s.pump(200);
        s.sendLeave(reason);
    }
    s.ended = true;
}

// A session already started returns its stored `start` at once, and one that ended returns its
// failure text. Otherwise it begins the session if needed and repeats lobby steps until a start, a
// failure, a stop or the deadline.
bool netplay_wait_for_start(Netplay& session, StartInfo& out, std::string& error, const StopFunction& stop) {
    Netplay::Impl& s = *session.impl_;
    if (s.started) {
        out = s.start;
        return true;
    }
    if (s.ended || s.state == SessionState::failed) {
        error = s.failureText();
        return false;
    }
    if (!session.begin(error)) return false;
    const uint64_t deadline = netplay_now_us() + s.waitUs();
    for (;;) {
        if (stop && stop()) {
            s.fail("stopped");
            error = "stopped";
            return false;
        }
        if (s.ended || s.state == SessionState::failed) {
            error = s.failureText();
            return false;
        }
        std::string text;
        if (s.pollLobby(out, text)) return true;
        // The host counts itself: for 3 players, two guests start the game.
        if (s.config.host && s.state == SessionState::lobby &&
            1 + static_cast<int>(s.peers.size()) >= s.start.players) {
            s.startGame(stop);
            // Skips the deadline, since measuring round trips may have used up the time; the next
            // pass reports the start or the failure.
            continue;
        }
        if (netplay_now_us() > deadline) {
            // With 4 players wanted and one guest present, 4 - 1 - 1 = 2 are reported missing.
            if (s.config.host)
                text = "timed out waiting for " + std::to_string(s.start.players - 1 - static_cast<int>(s.peers.size())) +
                       " player(s)";
            else
                text = s.state == SessionState::lobby ? "no START from the host" : "no WELCOME from the host";
            s.fail(text);
            error = text;
            return false;
        }
        // `pollLobby` does not block, so without this pause the loop would keep a processor core
        // busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The first text wins: a later call still sets the state but leaves an earlier failure or end
// reason in place.
void Netplay::Impl::fail(const std::string& text) {
    ended = true;
    state = SessionState::failed;
    if (failure.empty()) failure = text;
    if (end_reason.empty()) end_reason = text;
}

bool Netplay::Impl::sendMessage(const NetAddress& to, NetBody body) {
    return sendEncoded(to, NetMessage{session, std::move(body)});
}

bool Netplay::Impl::sendEncoded(const NetAddress& to, const NetMessage& message) {
    const std::vector<uint8_t> bytes = encode_message(message);
    // An empty encoding counts as a failed send and never reaches the transport.
    if (bytes.empty() || !transport) return false;
    return transport->send(to, bytes.data(), static_cast<int>(bytes.size()));
}

// Returns the index in `peers`, one below the player index, or -1 for an unknown address.
int Netplay::Impl::findPeer(const NetAddress& address) const {
    for (size_t i = 0; i < peers.size(); ++i)
        if (peers[i].address == address) return static_cast<int>(i);
    return -1;
}

void Netplay::Impl::pump(int ms) {
    const uint64_t until = netplay_now_us() + static_cast<uint64_t>(ms) * 1000;
    while (netplay_now_us() < until) receiveOne(1);
}

// The host tells every guest; a joiner tells the host, or nobody while `host_address` still has
// port 0.
void Netplay::Impl::sendLeave(uint8_t reason) {
    if (config.host) {
        for (const LobbyPeer& peer : peers) sendMessage(peer.address, NetLeave{reason});
    } else if (host_address.port != 0) {
        sendMessage(host_address, NetLeave{reason});
    }
}

} // namespace qor_net
