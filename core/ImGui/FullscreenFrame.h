#pragma once
// The frame of the full-screen layer: the queued focus reset, the close-menu state machine that makes
// Escape (on release) and the pad's cancel button (on press) one close request, and the footer bar whose
// hint text cross-fades when it changes.

#include "common/Types.h"

#include <imgui.h>

#include <span>
#include <string>
#include <string_view>

namespace ImGuiFullscreen {

enum class FocusResetType : u8 { None = 0, PopupOpened = 1, PopupClosed = 2, ViewChanged = 3, Other = 4 };
enum class CloseButtonState : u8 { None = 0, KeyboardPressed = 1, GamepadPressed = 2, Released = 3 };

void QueueResetFocus(FocusResetType type);
bool ApplyQueuedFocusReset();
// The dialogs' form: inside their popup, without the answer.
void ApplyQueuedFocusResetInPopup();
bool IsFocusResetQueued();
FocusResetType GetQueuedFocusResetType();
bool IsGamepadInputActive();
void ForceKeyboardNavigation();

// This frame's key edges as the state machine sees them.
struct CloseKeys {
    bool escape_pressed = false, escape_released = false;
    bool cancel_pressed = false, cancel_released = false;
};
CloseButtonState StepCloseMenu(CloseButtonState state, const CloseKeys& keys);
inline bool CloseRequested(CloseButtonState s) {
    return s == CloseButtonState::GamepadPressed || s == CloseButtonState::Released;
}
// Advances the layer's state with this frame's keys; at most once per frame per screen.
bool IsCloseMenuRequested();
void ResetCloseMenuIfNeeded();
CloseButtonState GetCloseButtonState();
// Dear ImGui's swap of the pad's activate and cancel buttons (the full-screen interface's Nintendo option).
void SetSwapGamepadButtons(bool swap);
bool GetSwapGamepadButtons();

struct FooterTextPair {
    const char* glyph;
    std::string_view label;
};
std::string BuildFooterText(std::span<const FooterTextPair> pairs);
void SetFooterText(std::string_view text);
void SetFooterTextFromPairs(std::span<const FooterTextPair> pairs);
void AppendFooterTextFromPairs(std::span<const FooterTextPair> pairs);
void QueueFooterTextPairs(std::span<const FooterTextPair> pairs);
const std::string& GetFooterText();

// The cross-fade between the previous and the current footer text.
struct FooterFade {
    std::string previous;
    float timer = 0.0f;
};
inline constexpr float kFooterFadeTime = 0.15f;
// One frame of dt seconds with this current text: the fade fraction f (previous drawn at f, current at 1 - f
// while f < 1).
float StepFooterFade(FooterFade& fade, const std::string& current, float dt);

void DrawFooter();
void DrawShadowedText(ImDrawList* dl, ImFont* font, float size, const ImVec2& pos, u32 color, const char* begin,
                      const char* end, float wrap_width, const ImVec4* clip, u32 shadow, bool hide_after_hashes);
// The end of a full-screen frame: the footer, then the reset layout popped and the footer cleared.
void EndLayout();

} // namespace ImGuiFullscreen
