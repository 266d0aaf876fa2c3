/*
 * Moves the start screen to its error page or, for a valid address, on to the connecting page. A
 * bad address takes the first route, with the join page as the place to return to.
 */
#include "net/messages/online_messages.h"
#include "net/settings/net_ini.h"
#include "net/start_model/start_screen_pages.h"

namespace qor_net {

void show_network_error(StartScreenModel& m, int code, const std::string& detail, StartScreenPage return_page) {
    m.return_page = int(return_page);
    go_to(m, StartScreenPage::error);
    m.starting = false;
    // A negative value stops the countdown, which start_screen_tick runs only from 0 upwards.
    m.countdown_ms = -1;
    m.error_text = network_error_text(code, detail, m.port, m.address);
}

void connect_to_host_address(StartScreenModel& m) {
    if (m.edit.empty()) {
        if (m.address.empty()) {
            show_network_error(m, detail_only, address_help_text(), StartScreenPage::join_setup);
            return;
        }
        // Empty input falls back to the address used before.
        m.edit = m.address;
    }
    std::string reason;
    if (!check_address(m.edit, reason)) {
        show_network_error(m, detail_only, "That is not a valid address: " + reason + ".", StartScreenPage::join_setup);
        return;
    }
    m.address = trim_line(m.edit);
    // start_screen_tick adds up the waiting time from here and gives up at 10000 ms.
    m.connecting_ms = 0;
    m.session_name.clear();
    m.lobby.clear();
    m.notice.clear();
    go_to(m, StartScreenPage::connecting);
    if (m.net) m.net->join(m.address, effective_player_name(m.config, m.name));
}

} // namespace qor_net
