/*
 * Runs the online lobby for the start screen. host and join each end what came before, then build
 * a transport and a session on the calling thread; poll advances that session and turns what it
 * reports into events. The port mapping alone runs on a worker, which shares just queue_ and
 * mapping_held_ with the caller, both under mutex_. stopped_ means the session is no longer polled
 * or cancelled, because it failed or because the game started. A started session stays here until
 * take_session hands it over or reset drops it.
 */
#include "host/app/start_screen_net_layer.h"

#include "host/diag/log_format.h"
#include "host/game/data_identity.h"
#include "net/messages/online_messages.h"
#include "net/transport/udp_transport.h"
#include "net/upnp/upnp_port.h"

#include <SDL.h>

#include <algorithm>

namespace qor_host {
namespace {

using namespace qor_net;

StartScreenNetEvent make_event(int kind, int code = 0, std::string text = {}) {
    StartScreenNetEvent e;
    e.kind = kind;
    e.code = code;
    e.text = std::move(text);
    return e;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

StartScreenNetEvent lobby_failure_event(const std::string& text) {
    // The cut at 10 drops the 9 characters of the prefix and one separator: "rejected: full"
    // leaves "full" and gives refused_full. The first match wins, and a text that matches nothing
    // counts as refused_version.
    if (text.starts_with("rejected:")) {
        StartScreenNetEvent e = make_event(net_refused, 0, text.size() > 10 ? text.substr(10) : std::string());
        e.reason = contains(e.text, "another language variant") ? refused_data
                   : contains(e.text, "full")                    ? refused_full
                   : contains(e.text, "already started")         ? refused_started
                                                                 : refused_version;
        return e;
    }
    if (contains(text, "resolve")) return make_event(net_failed, cannot_resolve, text);
    if (contains(text, "host left")) return make_event(net_host_left, lobby_closed, text);
    return make_event(net_failed, 0, text);
}

StartScreenNetLayer::StartScreenNetLayer(std::string build_id, std::string boot_path, int delay_override)
    : build_id_(std::move(build_id)), boot_path_(std::move(boot_path)), delay_override_(delay_override) {}

StartScreenNetLayer::~StartScreenNetLayer() {
    wait_for_worker();
    reset();
}

// Assigning to a std::thread that is still joinable ends the process, so host must pass here
// before it starts a new worker. The call blocks for as long as open_upnp_port takes.
void StartScreenNetLayer::wait_for_worker() {
    if (worker_.joinable()) worker_.join();
}

// The worker must be joined before this runs; otherwise it could set mapping_held_ after it was
// cleared here, and the mapping would stay open.
void StartScreenNetLayer::reset() {
    if (session_) {
        if (!stopped_) session_->cancel();
        session_.reset();
    }
    bool held = false;
    {
        // The flag is taken under the lock but the mapping is closed after it, so mutex_ is not
        // held during the router call.
        std::lock_guard lock(mutex_);
        held = mapping_held_;
        mapping_held_ = false;
    }
    if (held) close_upnp_port();
    stopped_ = true;
    joined_announced_ = false;
    last_players_.clear();
    own_slot_ = -1;
}

void StartScreenNetLayer::queue(StartScreenNetEvent event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
}

// A failure is logged and gives 0, and the session is still set up with that value.
uint64_t StartScreenNetLayer::fingerprint() {
    std::string error;
    const uint64_t value = compute_data_identity(boot_path_, error);
    if (!error.empty()) log_printf(stderr, "[qor-net] %s\n", error.c_str());
    return error.empty() ? value : 0;
}

NetplayConfig StartScreenNetLayer::session_config(bool hosting, int players, int delay,
                                                  const std::string& address) const {
    NetplayConfig c;
    c.host = hosting;
    c.address = address;
    c.players = players;
    c.delay = delay;
    c.player_name = player_name_;
    c.build = build_id_;
    c.hash_window = 120;
    c.incomplete_log_ms = 3000;
    c.wait_ms = 30000;
    c.lobby_silence_ms = 10000;
    return c;
}

void StartScreenNetLayer::host(uint16_t port, int players, std::string name, int delay) {
    wait_for_worker();
    reset();
    hosting_ = true;
    stopped_ = false;
    player_name_ = std::move(name);
    own_slot_ = 0;
    start_ = StartInfo{};
    std::string error;
    std::unique_ptr<Transport> transport = make_udp_transport(port, error);
    if (!transport) {
        queue(make_event(net_host_failed, error.size() >= 6 && contains(error, "in use") ? port_in_use : 0, error));
        stopped_ = true;
        return;
    }
    // A delay override of 1 or more beats the delay chosen on the screen: override 3 with delay 2
    // gives 3, override 0 gives 2.
    NetplayConfig config = session_config(true, players, delay_override_ >= 1 ? delay_override_ : delay, {});
    config.port = port;
    config.data_hash = fingerprint();
    session_ = std::make_unique<Netplay>(std::move(config), std::move(transport));
    if (!session_->begin(error)) {
        queue(make_event(net_failed, 0, error));
        stopped_ = true;
        return;
    }
    // Queued before the worker starts, so the model hears of the open lobby before the result of
    // the port mapping.
    queue(make_event(net_lobby_open));
    worker_ = std::thread([this, port] {
        const UpnpResult r = open_upnp_port(port);
        const std::string here = r.lan_address.empty() ? local_ipv4_address() : r.lan_address;
        StartScreenNetEvent e = make_event(r.ok ? net_port_opened : net_port_not_opened, 0, r.error);
        e.text2 = here;
        e.text3 = r.ok ? r.external_address : here;
        // Locked only after the slow calls, so poll is not held up. The flag and its event change
        // under one lock.
        std::lock_guard lock(mutex_);
        mapping_held_ = r.ok;
        queue_.push_back(std::move(e));
    });
}

void StartScreenNetLayer::join(std::string address, std::string name) {
    wait_for_worker();
    reset();
    hosting_ = false;
    stopped_ = false;
    player_name_ = std::move(name);
    own_slot_ = -1;
    start_ = StartInfo{};
    std::string error;
    std::unique_ptr<Transport> transport = make_udp_transport(0, error);
    if (!transport) {
        queue(make_event(net_failed, 0, error));
        stopped_ = true;
        return;
    }
    NetplayConfig config = session_config(false, 0, delay_override_, address);
    config.port = 0;
    config.data_hash = fingerprint();
    session_ = std::make_unique<Netplay>(std::move(config), std::move(transport));
    if (!session_->begin(error)) {
        queue(make_event(net_failed, cannot_resolve, error));
        stopped_ = true;
    }
}

void StartScreenNetLayer::start_game() {
    if (session_) session_->startNow();
}

void StartScreenNetLayer::leave() {
    wait_for_worker();
    reset();
}

// Needs a live session, which poll has checked. Departures are reported before arrivals: with
// slots 1 and 2 kept from the last poll and 2 and 3 present now, slot 1 has left and slot 3 is
// new.
void StartScreenNetLayer::compare_players(std::vector<StartScreenNetEvent>& events) {
    const std::vector<LobbyPlayer> now = session_->players();
    const auto has_slot = [](const std::vector<LobbyPlayer>& list, int slot) {
        return std::any_of(list.begin(), list.end(), [slot](const LobbyPlayer& p) { return p.slot == slot; });
    };
    for (const LobbyPlayer& old : last_players_)
        if (old.slot != own_slot_ && !has_slot(now, old.slot)) {
            StartScreenNetEvent e = make_event(net_player_left);
            e.id = old.slot;
            events.push_back(std::move(e));
        }
    for (const LobbyPlayer& p : now) {
        if (p.slot == own_slot_) continue;
        // Whole records are compared, not slots, so a known player whose record changed is sent
        // again with the current name and ping.
        if (std::find(last_players_.begin(), last_players_.end(), p) != last_players_.end()) continue;
        StartScreenNetEvent e = make_event(net_player);
        e.id = p.slot;
        e.text2 = p.name;
        e.ping = p.ping_ms;
        events.push_back(std::move(e));
    }
    last_players_ = now;
}

void StartScreenNetLayer::poll(std::vector<StartScreenNetEvent>& events) {
    {
        std::lock_guard lock(mutex_);
        events.insert(events.end(), queue_.begin(), queue_.end());
        queue_.clear();
    }
    // The queue is emptied before this check, so failures queued by host or join still reach the
    // model although they set stopped_.
    if (!session_ || stopped_) return;
    StartInfo info;
    std::string error;
    const int state = session_->pollLobby(info, error);
    if (state == kLobbyFailed) {
        stopped_ = true;
        events.push_back(lobby_failure_event(error));
    } else if (state == kLobbyStarted) {
        start_ = info;
        // Ends the polling and keeps reset from cancelling the session, which is now the game's.
        stopped_ = true;
        StartScreenNetEvent e = make_event(net_started);
        e.players = info.players;
        events.push_back(std::move(e));
    } else if (state == int(SessionState::lobby)) {
        if (hosting_) {
            for (std::string& text : session_->takeLobbyEvents()) events.push_back(make_event(net_notice, 0, text));
        } else if (!joined_announced_) {
            joined_announced_ = true;
            // Must be known before compare_players runs, or the joiner would be announced to
            // itself as another player. A host has slot 0 from the start.
            own_slot_ = session_->localPlayer();
            StartScreenNetEvent e = make_event(net_joined);
            e.id = own_slot_;
            e.text2 = session_->hostName();
            e.players = session_->playerCount();
            events.push_back(std::move(e));
        }
        compare_players(events);
    }
}

// The worker is joined first so that mapping_held_ is final. Clearing it and moving session_ out
// leaves a later reset nothing to close.
std::unique_ptr<Netplay> StartScreenNetLayer::take_session() {
    wait_for_worker();
    {
        std::lock_guard lock(mutex_);
        mapping_held_ = false;
    }
    stopped_ = true;
    return std::move(session_);
}

// The box has no parent window and blocks until it is dismissed, so the log line is written first.
void show_online_error(const std::string& text, bool box) {
    log_printf(stderr, "[qor-net] %s\n", text.c_str());
    // A headless run has no one to click the box away.
    if (box) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ombrelune - online game", text.c_str(), nullptr);
}

} // namespace qor_host
