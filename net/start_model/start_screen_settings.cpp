/*
 * Turns actions on the settings page into changes of the model. While a name or port is being
 * edited, settings_action hands each action to editing_action, which works on the edit text;
 * otherwise it moves the row, changes its value or opens an editor. Values are written to the
 * model at once, so Back has only the page to change.
 */
#include "net/settings/net_ini.h"
#include "net/start_model/start_screen_pages.h"

namespace qor_net {
namespace {

// Row 0 is the name, 1 to 7 are the cases of change_row, 8 is the port. build_settings lists its
// texts in this order and must change along with it.
constexpr int kSettingsRows = 9;

// Steps within [low, high], wrapping at both ends.
int step_wrapping(int value, int delta, int low, int high) {
    // An overshoot lands on the opposite end, whatever its size: with 1 to 8, 8 + 1 gives 1 and 1
    // - 1 gives 8.
    value += delta;
    if (value > high) return low;
    if (value < low) return high;
    return value;
}

void change_row(StartScreenModel& m, int delta) {
    switch (m.settings_row) {
    // Two-valued rows ignore delta, so left and right both flip them.
    case 1: m.fullscreen = m.fullscreen ? 0 : 1; break;
    case 2: m.renderer = m.renderer ? 0 : 1; break;
    case 3: m.upscale = step_wrapping(m.upscale, delta, 1, 8); break;
    case 4: m.texture_pack = !m.texture_pack; break;
    case 5: m.widescreen = !m.widescreen; break;
    case 6: m.vibration = !m.vibration; break;
    case 7: m.net_delay = step_wrapping(m.net_delay, delta, 0, 10); break;
    default: break;
    }
}

void editing_action(StartScreenModel& m, StartScreenAction action) {
    switch (action) {
    case StartScreenAction::left: m.edit.clear(); break;
    case StartScreenAction::erase:
        if (!m.edit.empty()) m.edit.pop_back();
        break;
    case StartScreenAction::accept:
        if (m.editing_name) {
            // A text equal to the name already in effect is not stored; otherwise accepting the
            // default unchanged would turn it into a stored name.
            if (m.edit != effective_player_name(m.config, m.name)) m.name = trim_line(m.edit);
        } else {
            uint16_t port = 0;
            // A text that does not parse keeps the old port, and editing ends either way.
            if (parse_settings_port(m.edit, port)) m.port = port;
        }
        m.editing_name = m.editing_port = false;
        break;
    case StartScreenAction::back: m.editing_name = m.editing_port = false; break;
    default: break;
    }
}

} // namespace

bool parse_settings_port(std::string_view text, uint16_t& port) {
    // Five digits give at most 99999, so the sum below cannot overflow an int.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Checked before the narrowing cast; port keeps its value on every false return.
    if (value < 1024 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

void settings_action(StartScreenModel& m, StartScreenAction action) {
    if (m.editing_name || m.editing_port) {
        editing_action(m, action);
        return;
    }
    switch (action) {
    // Adding the row count first keeps the remainder from going negative: row 0 gives (0 + 9 - 1)
    // % 9 = 8.
    case StartScreenAction::up: m.settings_row = (m.settings_row + kSettingsRows - 1) % kSettingsRows; break;
    case StartScreenAction::down: m.settings_row = (m.settings_row + 1) % kSettingsRows; break;
    case StartScreenAction::left: change_row(m, -1); break;
    case StartScreenAction::right: change_row(m, +1); break;
    case StartScreenAction::accept:
        if (m.settings_row == 0) {
            m.edit = effective_player_name(m.config, m.name);
            m.editing_name = true;
        } else if (m.settings_row == 8) {
            m.edit = std::to_string(m.port);
            m.editing_port = true;
        }
        break;
    case StartScreenAction::back: go_to(m, StartScreenPage::menu); break;
    default: break;
    }
}

} // namespace qor_net
