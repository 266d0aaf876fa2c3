/*
 * Gathers the whole start screen in one struct and declares the functions that feed it with
 * actions, typed text, elapsed time and net events. The view functions read the model's fields and
 * fill its view member. That view is a cache: start_screen_view rebuilds it while dirty is set and
 * then clears the flag, so a change made with dirty left false does not show.
 */
#pragma once
// The start screen's state machine: actions, typed text and time in; a view and an outcome out.
#include "net/start_model/start_screen_net.h"
#include "net/start_records/start_screen_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor_net {

// Slots count from 0 and are shown as slot + 1; a ping below 0 means not measured.
struct LobbyEntry {
    int slot = 0;
    std::string name;
    int ping = -1;
    bool you = false;
    bool operator==(const LobbyEntry&) const = default;
};

struct StartScreenRow {
    std::string text;
    bool selected = false;
    bool disabled = false;
    bool operator==(const StartScreenRow&) const = default;
};

struct StartScreenView {
    int page = 0;
    std::string title;
    std::vector<StartScreenRow> rows;
    std::string hint;
    std::string status;
    std::vector<LobbyEntry> players;
    bool can_start = false;
    int fullscreen = 0;
    int renderer = 0;
    int upscale = 1;
    bool texture_pack = false;
    bool widescreen = false;
    bool vibration = true;
    int net_delay = 0;
    int settings_row = 0;
    bool editing_name = false;
    bool editing_port = false;
    bool operator==(const StartScreenView&) const = default;
};

// Numbered differently from StartScreenMode, where quit is 1 and online is 2, so a value must be
// mapped between the two, not cast.
enum StartScreenOutcome : int { outcome_running = 0, outcome_local = 1, outcome_quit = 2, outcome_online = 3 };

struct StartScreenModel {
    StartScreenNet* net = nullptr;
    StartScreenConfig config;
    // An int holding a StartScreenPage value; the numbers 1 to 3 name no page.
    int page = int(StartScreenPage::menu);
    int return_page = int(StartScreenPage::menu);
    int menu_index = 0;
    std::string name;
    // One buffer for the name, the port and the join page's address, so starting one edit
    // overwrites the text of another.
    std::string edit;
    std::string address;
    int online_players = 2;
    uint16_t port = 7877;
    int fullscreen = 0;
    int renderer = 0;
    int upscale = 1;
    bool texture_pack = false;
    bool widescreen = false;
    bool vibration = true;
    // 0 is shown as "Auto"; the settings page steps through 0 to 10.
    int net_delay = 0;
    int settings_row = 0;
    bool editing_name = false;
    bool editing_port = false;
    // The other players only: the lobby pages add this player's own line, and the host's Start row
    // counts size() + 1.
    std::vector<LobbyEntry> lobby;
    std::string local_address;
    std::string public_address;
    std::string router_message;
    bool router_opened = false;
    std::string notice;
    int notice_ms = -1;
    std::string error_text;
    bool lobby_open = false;
    bool starting = false;
    // Below 0 no countdown runs; 0 still counts as running.
    int countdown_ms = -1;
    int connecting_ms = 0;
    // Below 0 the client lobby leaves out the own line.
    int own_slot = 0;
    std::string session_name;
    int outcome = outcome_running;
    bool hosting = false;
    int players_at_start = 2;
    StartScreenView view;
    // Starts true so that the first start_screen_view builds a view.
    bool dirty = true;
};

void init_start_screen_model(StartScreenModel& model, StartScreenNet* net, const StartScreenConfig& config);
void start_screen_action(StartScreenModel& model, int action);
void start_screen_text_input(StartScreenModel& model, std::string_view text);
void start_screen_tick(StartScreenModel& model, int elapsed_ms);

// The stored name, else the PC user's name, else "Player".
std::string effective_player_name(const StartScreenConfig& config, const std::string& name);
// 1 to 5 digits, 1024 to 65535.
bool parse_settings_port(std::string_view text, uint16_t& port);

void add_lobby_entry(StartScreenModel& model, int slot, const std::string& name, int ping);
void remove_lobby_entry(StartScreenModel& model, int slot);
void apply_net_event(StartScreenModel& model, const StartScreenNetEvent& event);

// The join page's accept: connects, or shows why the address will not do.
void connect_to_host_address(StartScreenModel& model);
// The error page with the failure's text; Back returns to return_page.
void show_network_error(StartScreenModel& model, int code, const std::string& detail, StartScreenPage return_page);

} // namespace qor_net
