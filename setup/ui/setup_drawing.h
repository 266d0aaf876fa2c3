#pragma once
// The drawing operations the setup screens, the error card and the disc-image browser share.
#include "setup/ui/setup_ui_kit.h"
#include "setup/view/setup_view.h"

#include <string>
#include <vector>

namespace qor_setup {

ImU32 colour_white();
ImU32 colour_green();
ImU32 colour_grey();
ImU32 colour_soft();

void draw_tick(ImVec2 pos, float size);
// Draws a text at pos and returns its vertical advance; 0 for an empty text.
float draw_text_block(ImVec2 pos, ImU32 colour, const std::string& text, float wrap_width, bool heading);
float body_text_width(const std::string& text);
float draw_stepper(ImVec2 pos, const std::vector<StepItem>& items);
void draw_step_dot(ImVec2 centre, float radius, StepState state);
float draw_side_items(ImVec2 pos, float width, const std::vector<StepItem>& items);
void draw_progress_bar(ImVec2 pos, float width, double fraction);
void draw_setup_rows(SetupModel& model, const View& view, float width);

} // namespace qor_setup
