// The start screen in a window of its own before the game: local play, hosting, joining and the settings.
#pragma once

#include "host/screens/setup_window.h"
#include "net/start_model/start_screen_model.h"
#include "net/start_records/start_screen_records.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace qor_host {

// Returns when the model has finished, or at once with the initial result when no window could be made.
qor_net::StartScreenResult run_start_screen(const qor_net::StartScreenConfig& config, qor_net::StartScreenNet* net);
// One frame of the view; clicks reach the model as the actions a keyboard user would send.
void draw_start_screen(qor_net::StartScreenModel& model, const qor_net::StartScreenView& view);

// From the display's usable area (when known) and QOR_START_SCREEN_SIZE ("WxH").
WindowPlace start_window_place(const SDL_Rect* usable, const char* size_text);

// The left stick's four directions: one action per push past 0.5, re-armed at 0.3 or less.
struct StickLatch {
    bool left = false, right = false, up = false, down = false;
};
// What one SDL event means to the start screen.
struct StartInput {
    std::vector<int> actions;
    std::string text;
    bool toggle_fullscreen = false;
    bool add_gamepad = false;
};
StartInput start_screen_input(const SDL_Event& event, StickLatch& stick);

// The actions that move the selection from row `from` to row `to` of `count` rows the shorter way round.
std::vector<int> start_moves(int from, int to, int count);
// The address in the host lobby's "join at" line, as the card copies it.
std::string address_to_copy(const std::string& line);

} // namespace qor_host
