#pragma once
// The modal popup of the range, stepper and margins rows: centred, of a fixed size, its content a menu list
// that ends with an "OK" button; and the stepper line's four glyph buttons.

#include "core/ImGui/widgets/FullscreenSettingEdits.h"

namespace FullscreenUI {

// Draws nothing and answers false while the popup is closed; otherwise EndSettingPopup must follow.
bool BeginSettingPopup(const char* title, float width, float height, bool scrollbar);
void EndSettingPopup();
void PushSliderStyle();
void PopSliderStyle();
// The value's text on a 26-unit line with step up, step down, typed entry and reset at its right.
StepperButtons draw_stepper_buttons(const char* text);

} // namespace FullscreenUI
