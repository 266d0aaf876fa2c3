/*
 * Translates SDL events into start screen actions and holds the small calculations behind the
 * window's place, row moves and the copied address. start_screen_input handles one event at a time
 * and touches no model: it returns what the event means, and the caller applies it. The only state
 * kept between events is the caller's StickLatch, so the same latch must be passed each time.
 */
#include "host/screens/start_screen.h"

#include <cstdio>

namespace qor_host {
namespace {

using qor_net::StartScreenAction;

int code(StartScreenAction a) {
    return int(a);
}

// A direction sends its action when it becomes latched; releasing sends nothing.
void latch(bool& held, float value, StartScreenAction action, std::vector<int>& actions) {
    if (!held && value > 0.5f) {
        held = true;
        actions.push_back(code(action));
    } else if (held && value <= 0.3f) {
        held = false;
    }
}

void key_down(const SDL_KeyboardEvent& key, StartInput& in) {
    // Repeats are dropped for every key handled here, so holding an arrow or Backspace acts once
    // per press.
    if (key.repeat) return;
    switch (key.keysym.sym) {
    case SDLK_BACKSPACE: in.actions.push_back(code(StartScreenAction::erase)); break;
    case SDLK_RETURN:
        // Alt+Enter switches fullscreen and must not also send accept, which would activate the
        // selected row.
        if (key.keysym.mod & KMOD_ALT) in.toggle_fullscreen = true;
        else in.actions.push_back(code(StartScreenAction::accept));
        break;
    case SDLK_F11: in.toggle_fullscreen = true; break;
    case SDLK_SPACE:
    case SDLK_KP_ENTER: in.actions.push_back(code(StartScreenAction::accept)); break;
    case SDLK_ESCAPE: in.actions.push_back(code(StartScreenAction::back)); break;
    case SDLK_UP: in.actions.push_back(code(StartScreenAction::up)); break;
    case SDLK_DOWN: in.actions.push_back(code(StartScreenAction::down)); break;
    case SDLK_LEFT: in.actions.push_back(code(StartScreenAction::left)); break;
    case SDLK_RIGHT: in.actions.push_back(code(StartScreenAction::right)); break;
    default: break;
    }
}

void button_down(uint8_t button, StartInput& in) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: in.actions.push_back(code(StartScreenAction::accept)); break;
    case SDL_CONTROLLER_BUTTON_B: in.actions.push_back(code(StartScreenAction::back)); break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: in.actions.push_back(code(StartScreenAction::up)); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: in.actions.push_back(code(StartScreenAction::down)); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: in.actions.push_back(code(StartScreenAction::left)); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: in.actions.push_back(code(StartScreenAction::right)); break;
    default: break;
    }
}

} // namespace

StartInput start_screen_input(const SDL_Event& e, StickLatch& stick) {
    StartInput in;
    switch (e.type) {
    case SDL_QUIT: in.actions.push_back(code(StartScreenAction::quit)); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.actions.push_back(code(StartScreenAction::quit));
        break;
    case SDL_KEYDOWN: key_down(e.key, in); break;
    case SDL_TEXTINPUT: in.text = e.text.text; break;
    case SDL_CONTROLLERAXISMOTION: {
        // SDL axis values run from -32768 to 32767. 16384 gives just over 0.5 and latches; the
        // direction re-arms at 9830 (just under 0.3) or lower, so jitter around one threshold does
        // not repeat the action.
        const float v = float(e.caxis.value) / 32767.0f;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            // Both directions see every value, one of them negated. A stick thrown from full left
            // to full right in one event therefore releases left and latches right. On the
            // vertical axis SDL reports up as negative.
            latch(stick.left, -v, StartScreenAction::left, in.actions);
            latch(stick.right, v, StartScreenAction::right, in.actions);
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            latch(stick.up, -v, StartScreenAction::up, in.actions);
            latch(stick.down, v, StartScreenAction::down, in.actions);
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN: button_down(e.cbutton.button, in); break;
    case SDL_CONTROLLERDEVICEADDED: in.add_gamepad = true; break;
    default: break;
    }
    return in;
}

WindowPlace start_window_place(const SDL_Rect* usable, const char* size_text) {
    WindowPlace p;
    if (usable && usable->w > 0 && usable->h > 0) {
        // A preset is taken only if both its sides fit in three quarters of the usable area. 2560
        // x 1400 gives 1920 x 1050, too low for 1080, so 1600 x 900 is used; smaller areas keep
        // the default 1280 x 720.
        const int w = int(usable->w * 0.75), h = int(usable->h * 0.75);
        if (w >= 1920 && h >= 1080) {
            p.width = 1920;
            p.height = 1080;
        } else if (w >= 1600 && h >= 900) {
            p.width = 1600;
            p.height = 900;
        }
        p.centred_by_sdl = false;
        p.x = usable->x + (usable->w - p.width) / 2;
        p.y = usable->y + (usable->h - p.height) / 2;
    }
    int w = 0, h = 0;
    // Both numbers must parse and be positive: "800x" or "0x600" keeps the size chosen above.
    if (size_text && std::sscanf(size_text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        p.width = w;
        p.height = h;
    }
    return p;
}

std::vector<int> start_moves(int from, int to, int count) {
    std::vector<int> moves;
    if (count <= 1 || from == to) return moves;
    // The second modulo keeps the distance positive. From 0 to 4 of 5 rows, ups is 1 and downs is
    // 4, so the result is one up. A tie goes down.
    const int ups = ((from - to) % count + count) % count;
    const int downs = ((to - from) % count + count) % count;
    const bool up = ups < downs;
    moves.assign(size_t(up ? ups : downs), up ? int(StartScreenAction::up) : int(StartScreenAction::down));
    return moves;
}

std::string address_to_copy(const std::string& line) {
    // "join at host:7877." gives "host:7877". Without "at " the search starts at the beginning of
    // the line.
    size_t at = line.find("at ");
    at = at == std::string::npos ? 0 : at + 3;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t end = line.find_first_of(" \n(),;", at);
    std::string address = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A full stop is cut only when the address runs to the end of the line, where it closes the
    // sentence.
    if (end == std::string::npos && !address.empty() && address.back() == '.') address.pop_back();
    return address;
}

} // namespace qor_host
