/*
 * Maintains the lobby list shown on the start screen, keyed by slot. Adding a slot that is already
 * listed updates its name and ping in place, and a name held by another slot gets a number
 * appended.
 */
#include "net/settings/net_ini.h"
#include "net/start_model/start_screen_model.h"

#include <algorithm>

namespace qor_net {
namespace {

bool name_taken(const StartScreenModel& m, int slot, const std::string& name) {
    // The slot's own entry is left out, so a repeated update with the same name does not clash
    // with itself.
    return std::any_of(m.lobby.begin(), m.lobby.end(),
                       [&](const LobbyEntry& e) { return e.slot != slot && e.name == name; });
}

} // namespace

void add_lobby_entry(StartScreenModel& m, int slot, const std::string& given, int ping) {
    std::string name = trim_line(given);
    if (name.empty()) name = "Player " + std::to_string(slot + 1); // seats from 0, players counted from 1
    if (name_taken(m, slot, name)) {
        // If "Ann" is taken, "Ann (2)" is tried, then "Ann (3)"; the list is finite, so a free
        // name is found.
        for (int n = 2;; ++n) {
            const std::string candidate = name + " (" + std::to_string(n) + ")";
            if (!name_taken(m, slot, candidate)) {
                name = candidate;
                break;
            }
        }
    }
    for (LobbyEntry& e : m.lobby) {
        if (e.slot == slot) {
            e.name = name;
            e.ping = ping;
            return;
        }
    }
    m.lobby.push_back({slot, name, ping, false});
}

void remove_lobby_entry(StartScreenModel& m, int slot) {
    std::erase_if(m.lobby, [slot](const LobbyEntry& e) { return e.slot == slot; });
}

} // namespace qor_net
