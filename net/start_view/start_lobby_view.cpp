/*
 * Builds the host's and the client's lobby pages from the model. Both list the players through
 * add_players and put a pending notice above the hint; the host page adds the Start row and a
 * status about how others can reach it. Rows are appended, so the view must arrive empty, as
 * build_start_screen_view passes it.
 */
#include "net/start_view/start_lobby_pages.h"
#include "net/start_view/start_screen_view.h"

namespace qor_net {
namespace {

void add_players(const StartScreenModel& m, StartScreenView& v, bool own_known, int own_slot) {
    // The own line comes first whatever its slot, since nothing is sorted here. Its ping of -1 is
    // not shown, because lobby_entry_line returns early for the own player.
    if (own_known) v.players.push_back({own_slot, effective_player_name(m.config, m.name), -1, true});
    v.players.insert(v.players.end(), m.lobby.begin(), m.lobby.end());
    // Walks the view's list, not the model's, so the own player gets a row too. The rows are
    // disabled because they only inform.
    for (const LobbyEntry& p : v.players) v.rows.push_back({lobby_entry_line(p.slot, p.name, p.ping, p.you), false, true});
}

std::string with_notice(const StartScreenModel& m, std::string hint) {
    return m.notice.empty() ? hint : m.notice + "\n" + hint;
}

std::string host_status(const StartScreenModel& m) {
    const std::string p = std::to_string(m.port);
    // The first case that holds wins, so a router message hides even a known public address.
    if (!m.router_message.empty()) return m.router_message;
    if (m.router_opened && !m.public_address.empty())
        return "Players can join at " + m.public_address + ":" + p + " (or your domain name).";
    if (m.router_opened)
        return "The router opened UDP " + p + " but did not say the public address" +
               (m.local_address.empty() ? "" : "; this PC is " + m.local_address) + ".";
    if (m.lobby_open && !m.local_address.empty())
        return "Players can join on your network at " + m.local_address + ":" + p +
               "; the router did not answer, so put the public address (or a domain) in yourself.";
    // Also shown when the lobby is open but no local address is known.
    return "Opening UDP port " + p + "...";
}

} // namespace

std::string lobby_entry_line(int slot, const std::string& name, int ping, bool you) {
    // Slot 1 with "Ann" and a ping of 31 gives "2 Ann   31 ms".
    std::string line = std::to_string(slot + 1) + " " + name;
    if (you) return line + " (you)";
    return line + "   " + (ping < 0 ? std::string("(ping not measured)") : std::to_string(ping) + " ms");
}

void build_host_lobby_view(const StartScreenModel& m, StartScreenView& v) {
    v.title = "Host an online game - lobby";
    add_players(m, v, true, 0);
    // Needs at least one other player, and turns false once the start is under way.
    v.can_start = !m.lobby.empty() && !m.starting;
    v.rows.push_back({"Start (" + std::to_string(m.lobby.size() + 1) + " of " + std::to_string(m.online_players) +
                          " players)",
                      v.can_start, !v.can_start});
    v.status = host_status(m);
    if (m.config.firewall_hint) {
        if (!v.status.empty()) v.status += "\n";
        v.status += "Windows: allow the game in the firewall prompt (private networks), or nobody can join.";
    }
    std::string hint;
    // The countdown is tested before starting. Its seconds round up, so 2001 ms reads 3 s, 1 ms
    // reads 1 s, and 0 s appears only at 0.
    if (m.countdown_ms >= 0)
        hint = "The lobby is full: starting in " + std::to_string((m.countdown_ms + 999) / 1000) + " s.";
    else if (m.starting)
        hint = "Starting the game...";
    else
        hint = "Enter: start with the players that are here (2 or more). Esc: close the lobby.";
    v.hint = with_notice(m, hint);
}

void build_client_lobby_view(const StartScreenModel& m, StartScreenView& v) {
    v.title = "Join an online game - lobby";
    add_players(m, v, m.own_slot >= 0, m.own_slot);
    v.hint = with_notice(m, "Connected to " + (m.session_name.empty() ? std::string("the host") : m.session_name) +
                                ". Waiting for the host to start.");
}

} // namespace qor_net
