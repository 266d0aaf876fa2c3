// The setup screens drawn from the model and its view, the error card over them, and SDL input as commands.
#pragma once

#include "setup/model/setup_model.h"
#include "setup/view/setup_view.h"

#include <SDL.h>
#include <imgui.h>

namespace qor_host {

void setup_screen_draw(qor_setup::SetupModel& model, const qor_setup::View& view);
void draw_setup_error_card(qor_setup::SetupModel& model, const qor_setup::View& view, ImVec2 window_size);
void setup_screen_handle_event(qor_setup::SetupModel& model, const SDL_Event& event);
bool setup_screen_handle_action(qor_setup::SetupModel& model, const qor_setup::ActionRequest& request);
void draw_disc_browser(qor_setup::SetupModel& model, ImVec2 window_size);
// This SDL has no system file dialog: the result says so, and the in-window browser opens instead.
void show_system_file_dialog(uint64_t serial);

} // namespace qor_host
