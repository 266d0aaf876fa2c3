/*
 * Describes the current page for drawing and caches the result in the model. start_screen_view
 * calls build_start_screen_view while dirty is set; that resets the view and lets one builder per
 * page fill it. Builders therefore set just what their page shows, and the fields of other pages
 * stay at their defaults.
 */
#include "net/start_view/start_screen_view.h"

#include "net/start_view/start_lobby_pages.h"

namespace qor_net {
namespace {

const char* on_off(bool on) {
    return on ? "On" : "Off";
}

void build_menu(const StartScreenModel& m, StartScreenView& v) {
    v.title = "Ombrelune";
    // menu_index counts in this order, and the loop bound must match the number of items.
    const char* items[] = {"Play", "Host an online game", "Join an online game", "Settings", "Quit"};
    for (int i = 0; i < 5; ++i) v.rows.push_back({items[i], i == m.menu_index, false});
    v.status = "Player: " + effective_player_name(m.config, m.name);
    if (!m.config.build_id.empty()) v.status += "\n" + m.config.build_id;
}

// 0 gives "Auto", 1 gives "1 frame", 3 gives "3 frames".
std::string delay_text(int frames) {
    if (frames == 0) return "Auto";
    return std::to_string(frames) + " frame" + (frames == 1 ? "" : "s");
}

void build_settings(const StartScreenModel& m, StartScreenView& v) {
    v.title = "Settings";
    // The raw values accompany the row texts on this page alone. Elsewhere they hold the view's
    // defaults, so a reader must check page before using them.
    v.fullscreen = m.fullscreen;
    v.renderer = m.renderer;
    v.upscale = m.upscale;
    v.texture_pack = m.texture_pack;
    v.widescreen = m.widescreen;
    v.vibration = m.vibration;
    v.net_delay = m.net_delay;
    v.settings_row = m.settings_row;
    v.editing_name = m.editing_name;
    v.editing_port = m.editing_port;
    // The order must match the row numbers in settings_action and change_row, and the loop below
    // must not run past the last text. The std::string wraps are needed because two character
    // pointers cannot be added. The trailing "_" marks the text being edited.
    const std::string texts[] = {
        "Name: " + (m.editing_name ? m.edit + "_" : effective_player_name(m.config, m.name)),
        std::string("Fullscreen: ") + on_off(m.fullscreen != 0),
        std::string("Renderer: ") + (m.renderer == 1 ? "Software" : "Vulkan"),
        "Upscale: " + (m.upscale == 1 ? std::string("Native") : std::to_string(m.upscale) + "x"),
        std::string("Texture pack: ") + on_off(m.texture_pack),
        std::string("Widescreen: ") + on_off(m.widescreen),
        std::string("Vibration: ") + on_off(m.vibration),
        "Online input delay: " + delay_text(m.net_delay),
        "Host port: " + (m.editing_port ? m.edit + "_" : std::to_string(m.port)),
    };
    for (int i = 0; i < 9; ++i) v.rows.push_back({texts[i], i == m.settings_row, false});
    v.hint = "Up/Down: pick a setting. Left/Right: change it. Enter: edit. Esc: back (saves).";
}

} // namespace

void build_start_screen_view(StartScreenModel& m) {
    StartScreenView& v = m.view;
    // Without this reset the rows of earlier builds would pile up, since the builders append.
    v = StartScreenView{};
    v.page = m.page;
    // The finished page, and a number that names no page, fall to the default and leave a view
    // with nothing but its page number.
    switch (StartScreenPage(m.page)) {
    case StartScreenPage::menu: build_menu(m, v); break;
    case StartScreenPage::host_lobby: build_host_lobby_view(m, v); break;
    case StartScreenPage::join_setup:
        v.title = "Join an online game";
        // Shows the text being typed; the connecting page shows the model's address instead.
        v.rows.push_back({"Address: " + m.edit + "_", true, false});
        v.hint = "Type the host's address (an IP address or a domain name, optional :port). Enter: connect. Esc: "
                 "back.";
        break;
    case StartScreenPage::connecting:
        v.title = "Join an online game";
        v.rows.push_back({"Connecting to " + m.address + "...", false, false});
        // Whole seconds, rounded down: 1999 ms reads 1 s.
        v.hint = std::to_string(m.connecting_ms / 1000) + " s (Esc: cancel)";
        break;
    case StartScreenPage::client_lobby: build_client_lobby_view(m, v); break;
    case StartScreenPage::settings: build_settings(m, v); break;
    case StartScreenPage::error:
        v.title = "Could not continue";
        v.rows.push_back({"Back", true, false});
        v.hint = m.error_text;
        break;
    default: break;
    }
}

// The reference points into the model, so the next rebuild changes it in place; a caller that
// compares views needs a copy.
const StartScreenView& start_screen_view(StartScreenModel& m) {
    if (m.dirty) {
        build_start_screen_view(m);
        // Cleared after the build, so a build that throws is tried again on the next call.
        m.dirty = false;
    }
    return m.view;
}

} // namespace qor_net
