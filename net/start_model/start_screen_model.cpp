/*
 * Drives the start screen as a state machine whose current page decides what an input means. After
 * init_start_screen_model has filled the model, input comes in through start_screen_action and
 * start_screen_text_input, while start_screen_tick polls the network and runs the timers. These
 * three mark the model dirty on every call, even if nothing else changes. The network object is
 * held as a plain pointer that may be null; calls to it are then skipped and the pages still work.
 */
#include "net/start_model/start_screen_model.h"

#include "net/messages/online_messages.h"
#include "net/settings/net_ini.h"
#include "net/start_model/start_screen_pages.h"

namespace qor_net {
namespace {

// Gives the fallback and does not clamp: a port of 80 becomes 7877, not 1024.
int in_range_or(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}

void leave_net(StartScreenModel& m) {
    if (m.net) m.net->leave();
}

void menu_action(StartScreenModel& m, StartScreenAction action) {
    switch (action) {
    // Adding 4 modulo 5 steps back by one without going negative, so entry 0 wraps to entry 4.
    case StartScreenAction::up: m.menu_index = (m.menu_index + 4) % 5; break;
    case StartScreenAction::down: m.menu_index = (m.menu_index + 1) % 5; break;
    case StartScreenAction::back:
        m.outcome = outcome_quit;
        go_to(m, StartScreenPage::finished);
        break;
    case StartScreenAction::accept:
        switch (m.menu_index) {
        case 0:
            m.outcome = outcome_local;
            go_to(m, StartScreenPage::finished);
            break;
        case 1:
            // Hosting from the menu asks for 4 players, whatever number the configuration gave.
            m.online_players = 4;
            open_host_lobby(m);
            break;
        case 2:
            // The text field starts with the known address, so it can be accepted or edited.
            m.edit = m.address;
            go_to(m, StartScreenPage::join_setup);
            break;
        case 3:
            m.settings_row = 0;
            m.editing_name = m.editing_port = false;
            go_to(m, StartScreenPage::settings);
            break;
        default:
            m.outcome = outcome_quit;
            go_to(m, StartScreenPage::finished);
            break;
        }
        break;
    default: break;
    }
}

void host_lobby_action(StartScreenModel& m, StartScreenAction action) {
    if (action == StartScreenAction::back) {
        // Ends the network session along with the page; the countdown is stopped too, so it cannot
        // start a game later.
        leave_net(m);
        m.lobby.clear();
        m.starting = false;
        m.countdown_ms = -1;
        go_to(m, StartScreenPage::menu);
    } else if (action == StartScreenAction::accept && !m.lobby.empty() && !m.starting) {
        // This flag keeps a second accept, or the countdown in start_screen_tick, from calling
        // start_game again.
        m.starting = true;
        m.countdown_ms = -1;
        if (m.net) m.net->start_game();
    }
}

void join_setup_action(StartScreenModel& m, StartScreenAction action) {
    switch (action) {
    case StartScreenAction::left: m.edit.clear(); break;
    case StartScreenAction::erase:
        // pop_back on an empty string is undefined behaviour, hence the test.
        if (!m.edit.empty()) m.edit.pop_back();
        break;
    case StartScreenAction::accept: connect_to_host_address(m); break;
    case StartScreenAction::back: go_to(m, StartScreenPage::menu); break;
    default: break;
    }
}

// Bytes in [low, high] appended until the buffer holds max_bytes; the rest is dropped.
void take_text(std::string& buffer, std::string_view text, size_t max_bytes, char low, char high) {
    for (const char c : text) {
        // Tested before each byte, so a full buffer takes nothing more. Bytes above 126 fail the
        // range test below whether char is signed or not.
        if (buffer.size() >= max_bytes) return;
        if (c >= low && c <= high) buffer.push_back(c);
    }
}

} // namespace

std::string effective_player_name(const StartScreenConfig& config, const std::string& name) {
    // An empty result is not possible: the entered name comes first, then the configured default,
    // then "Player".
    if (!name.empty()) return name;
    if (!config.default_name.empty()) return config.default_name;
    return "Player";
}

void init_start_screen_model(StartScreenModel& m, StartScreenNet* net, const StartScreenConfig& config) {
    // Resets the whole model, so net and config have to be stored after this line.
    m = StartScreenModel{};
    m.net = net;
    m.config = config;
    m.name = trim_line(config.name);
    m.address = trim_line(config.address);
    m.online_players = in_range_or(config.players, 2, 4, 2);
    m.port = uint16_t(in_range_or(config.port, 1024, 65535, 7877));
    m.fullscreen = config.fullscreen ? 1 : 0;
    m.renderer = in_range_or(config.renderer, 0, 1, 0);
    m.upscale = in_range_or(config.upscale, 1, 8, 1);
    m.texture_pack = config.textures;
    m.widescreen = config.widescreen;
    m.vibration = config.vibration;
    m.net_delay = in_range_or(config.net_delay, 0, 10, 0);
}

void open_host_lobby(StartScreenModel& m) {
    // Clears what an earlier lobby left behind before host() is called; the events that follow
    // fill these fields again.
    m.lobby.clear();
    m.lobby_open = m.starting = false;
    m.countdown_ms = -1;
    m.local_address.clear();
    m.public_address.clear();
    m.router_message.clear();
    m.notice.clear();
    m.router_opened = false;
    go_to(m, StartScreenPage::host_lobby);
    if (m.net) m.net->host(m.port, m.online_players, effective_player_name(m.config, m.name), m.net_delay);
}

void start_screen_action(StartScreenModel& m, int code) {
    m.dirty = true;
    const auto action = StartScreenAction(code);
    // Quit is handled ahead of the page switch, so it works on every page.
    if (action == StartScreenAction::quit) {
        m.outcome = outcome_quit;
        go_to(m, StartScreenPage::finished);
        return;
    }
    switch (StartScreenPage(m.page)) {
    case StartScreenPage::menu: menu_action(m, action); break;
    case StartScreenPage::host_lobby: host_lobby_action(m, action); break;
    case StartScreenPage::join_setup: join_setup_action(m, action); break;
    case StartScreenPage::connecting:
    case StartScreenPage::client_lobby:
        // Accept and back both cancel here, and the network is left before the page changes.
        if (action == StartScreenAction::accept || action == StartScreenAction::back) {
            leave_net(m);
            go_to(m, StartScreenPage::join_setup);
        }
        break;
    case StartScreenPage::settings: settings_action(m, action); break;
    case StartScreenPage::error:
        // return_page was set by the code that opened the error page.
        if (action == StartScreenAction::accept || action == StartScreenAction::back) m.page = m.return_page;
        break;
    default: break;
    }
}

void start_screen_text_input(StartScreenModel& m, std::string_view text) {
    m.dirty = true;
    // The address, name and port share one edit buffer; the page and the editing flags decide
    // which limits apply. A port takes at most five digits, and its range is not checked here.
    if (on_page(m, StartScreenPage::join_setup)) take_text(m.edit, text, 63, 32, 126);
    else if (on_page(m, StartScreenPage::settings) && m.editing_name) take_text(m.edit, text, 15, 32, 126);
    else if (on_page(m, StartScreenPage::settings) && m.editing_port) take_text(m.edit, text, 5, '0', '9');
}

void start_screen_tick(StartScreenModel& m, int elapsed_ms) {
    m.dirty = true;
    if (m.net) {
        // Events are handled before the timers, so an answer that arrives in this tick can leave
        // the connecting page before the timeout is tested.
        std::vector<StartScreenNetEvent> events;
        m.net->poll(events);
        for (const StartScreenNetEvent& e : events) apply_net_event(m, e);
    }
    if (on_page(m, StartScreenPage::connecting)) {
        m.connecting_ms += elapsed_ms;
        if (m.connecting_ms >= 10000) {
            // Drops the attempt before the error page appears, so that it does not go on behind
            // it.
            leave_net(m);
            show_network_error(m, cannot_reach, "", StartScreenPage::join_setup);
        }
    }
    if (on_page(m, StartScreenPage::host_lobby) && m.countdown_ms >= 0) {
        const int before = m.countdown_ms;
        m.countdown_ms -= elapsed_ms;
        // Compares with the value before the subtraction: with 200 ms left, a tick of 250 ms
        // starts the game, while one of 16 ms leaves 184.
        if (elapsed_ms >= before && !m.starting) {
            m.starting = true;
            m.countdown_ms = -1;
            if (m.net) m.net->start_game();
        }
    }
    if (!m.notice.empty() && m.notice_ms >= 0) {
        m.notice_ms -= elapsed_ms;
        // A notice set to 5000 ms is still shown when exactly 0 is left and goes once the value
        // drops below that.
        if (m.notice_ms < 0) m.notice.clear();
    }
}

} // namespace qor_net
