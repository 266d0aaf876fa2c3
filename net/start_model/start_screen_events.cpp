/*
 * Applies one network event to the start screen model; start_screen_tick passes in the polled
 * events one after another. Player events change the lobby list and start or stop the countdown,
 * failures lead to the error page, and a start event sets the outcome and finishes the screen.
 */
#include "net/messages/online_messages.h"
#include "net/start_model/start_screen_pages.h"

namespace qor_net {
namespace {

// For texts that are already complete: they are shown as they are, without network_error_text.
void fail_to_join_setup(StartScreenModel& m, const std::string& text) {
    go_to(m, StartScreenPage::error);
    m.return_page = int(StartScreenPage::join_setup);
    m.starting = false;
    m.countdown_ms = -1;
    m.error_text = text;
}

int entries_plus_one(const StartScreenModel& m) {
    return int(m.lobby.size()) + 1;
}

} // namespace

void apply_net_event(StartScreenModel& m, const StartScreenNetEvent& e) {
    switch (e.kind) {
    case net_lobby_open:
        m.lobby_open = true;
        if (!e.text3.empty()) m.local_address = e.text3;
        break;
    // Code 0 is replaced by 1 before the message is looked up.
    case net_host_failed: show_network_error(m, e.code == 0 ? 1 : e.code, e.text, StartScreenPage::menu); break;
    case net_port_opened:
        m.public_address = e.text3;
        m.router_opened = true;
        if (!e.text2.empty()) m.local_address = e.text2;
        m.router_message.clear();
        break;
    case net_port_not_opened:
        m.router_opened = false;
        if (!e.text3.empty()) m.local_address = e.text3;
        // Built after local_address is updated, because the advice takes that address.
        m.router_message = router_advice(e.text, m.port, m.local_address);
        break;
    case net_player:
        add_lobby_entry(m, e.id, e.text2, e.ping);
        // With online_players at 4, the third entry starts the 3000 ms countdown. The test for a
        // negative value keeps later player events, such as new pings, from restarting it.
        if (m.countdown_ms < 0 && !m.lobby.empty() && entries_plus_one(m) >= m.online_players) m.countdown_ms = 3000;
        break;
    case net_player_left:
        remove_lobby_entry(m, e.id);
        // Falling below the wanted number stops a running countdown.
        if (entries_plus_one(m) < m.online_players) m.countdown_ms = -1;
        break;
    case net_notice:
        m.notice = e.text;
        m.notice_ms = 5000;
        break;
    case net_joined:
        m.session_name = e.text2;
        // Slots outside 0 to 3 are stored as -1.
        m.own_slot = e.id >= 0 && e.id <= 3 ? e.id : -1;
        m.notice.clear();
        go_to(m, StartScreenPage::client_lobby);
        break;
    case net_refused:
        show_network_error(m, join_refused, refusal_detail(e.reason, e.text), StartScreenPage::join_setup);
        break;
    case net_failed:
        if (e.code == detail_only) fail_to_join_setup(m, e.text);
        else show_network_error(m, e.code, e.text, StartScreenPage::join_setup);
        break;
    case net_host_left: fail_to_join_setup(m, "The host left the lobby."); break;
    case net_started: {
        // Read before go_to below changes the page, since the page tells host from guest.
        const bool host_lobby = on_page(m, StartScreenPage::host_lobby);
        m.hosting = host_lobby;
        // Numbers below 3 become 2 at first. A host that was given 1 or less then counts its list
        // instead, so two entries make 3 players.
        m.players_at_start = e.players >= 3 ? e.players : 2;
        if (host_lobby && e.players <= 1) m.players_at_start = entries_plus_one(m);
        m.outcome = outcome_online;
        go_to(m, StartScreenPage::finished);
        break;
    }
    default: break;
    }
}

} // namespace qor_net
