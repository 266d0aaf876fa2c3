/*
 * Keeps one state for the whole layer and steps it as screens draw. A screen queues a focus reset,
 * applies it inside its own window, polls the close request and sets its hint text; EndLayout then
 * draws dialogs, footer and notices and clears that text. Hint text thus lasts one frame and has
 * to be set again in the next, while the fade record, the close state and an unapplied focus reset
 * carry over.
 */
#include "core/ImGui/FullscreenFrame.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiKeys.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace ImGuiFullscreen {
namespace {

struct FrameState {
    FocusResetType focus_reset = FocusResetType::None;
    CloseButtonState close = CloseButtonState::None;
    bool swap_gamepad_buttons = false;
    std::string footer;
    FooterFade fade;
    // Owned copies, since a FooterTextPair only points at its text; they wait here until the next
    // DrawFooter.
    std::vector<std::pair<std::string, std::string>> queued_pairs;
};

FrameState& frame() {
    static FrameState f;
    return f;
}

// Four spaces part a pair from whatever is already in dest: {"A", "Select"} and {"B", "Back"} give
// "A Select    B Back". A null glyph counts as empty, but the space before the label stays.
void append_pairs(std::string& dest, std::span<const FooterTextPair> pairs) {
    for (const FooterTextPair& p : pairs) {
        if (!dest.empty()) dest += "    ";
        dest += p.glyph ? p.glyph : "";
        dest += ' ';
        dest += p.label;
    }
}

} // namespace

void QueueResetFocus(FocusResetType type) {
    frame().focus_reset = type;
    // Drops a half-finished Escape press too, so its release can't close the screen that takes the
    // focus next.
    frame().close = CloseButtonState::None;
}

bool ApplyQueuedFocusReset() {
    FrameState& f = frame();
    if (f.focus_reset == FocusResetType::None) return false;
    // A dialog keeps its focus against the screen beneath it.
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    // The request stays queued, for the modal's own call or, once it has closed, for the screen's.
    if (modal && modal != ImGui::GetCurrentWindowRead()) return false;
    f.focus_reset = FocusResetType::None;
    ImGui::SetWindowFocus();
    const ImGuiInputSource source = GImGui->NavInputSource;
    const bool keys = source == ImGuiInputSource_Keyboard || source == ImGuiInputSource_Gamepad;
    // A pointer used before leaves the highlight off, and Dear ImGui activates nothing without it: the keys'
    // next confirm would only bring it back.
    if (keys) GImGui->NavDisableHighlight = false;
    return keys;
}

void ApplyQueuedFocusResetInPopup() { ApplyQueuedFocusReset(); }

bool IsFocusResetQueued() { return frame().focus_reset != FocusResetType::None; }
FocusResetType GetQueuedFocusResetType() { return frame().focus_reset; }
bool IsGamepadInputActive() { return GImGui && GImGui->NavInputSource == ImGuiInputSource_Gamepad; }

void ForceKeyboardNavigation() {
    ImGuiContext& g = *GImGui;
    // Goes first because the next line may copy ActiveIdSource, which could otherwise bring Mouse
    // back as the navigation source.
    if (g.ActiveIdSource == ImGuiInputSource_Mouse) g.ActiveIdSource = ImGuiInputSource_Keyboard;
    g.NavInputSource = g.NavInputSource == ImGuiInputSource_Mouse ? ImGuiInputSource_Keyboard : g.ActiveIdSource;
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

// Escape pressed in frame 1 and released in frame 5 is KeyboardPressed, no request, through frame
// 4 and Released, a request, from frame 5. Cancel asks at once. Released holds until
// ResetCloseMenuIfNeeded or QueueResetFocus clears it; None looks for presses, so a release left
// over from a cleared press starts nothing.
CloseButtonState StepCloseMenu(CloseButtonState state, const CloseKeys& k) {
    switch (state) {
    case CloseButtonState::None:
        // A tap shorter than a frame brings both edges at once: the release would never come again.
        if (k.escape_pressed) return k.escape_released ? CloseButtonState::Released : CloseButtonState::KeyboardPressed;
        if (k.cancel_pressed) return CloseButtonState::GamepadPressed;
        return state;
    case CloseButtonState::KeyboardPressed: return k.escape_released ? CloseButtonState::Released : state;
    case CloseButtonState::GamepadPressed: return k.cancel_released ? CloseButtonState::Released : state;
    case CloseButtonState::Released: return state;
    }
    return state;
}

bool IsCloseMenuRequested() {
    FrameState& f = frame();
    const u16 cancel = f.swap_gamepad_buttons ? ImGuiKeys::GamepadFaceDown : ImGuiKeys::GamepadFaceRight;
    const CloseKeys keys{ImGuiKeys::IsKeyPressed(ImGuiKeys::Escape), ImGuiKeys::IsKeyReleased(ImGuiKeys::Escape),
                         ImGuiKeys::IsKeyPressed(cancel), ImGuiKeys::IsKeyReleased(cancel)};
    f.close = StepCloseMenu(f.close, keys);
    return CloseRequested(f.close);
}

void ResetCloseMenuIfNeeded() {
    CloseButtonState& s = frame().close;
    // KeyboardPressed is kept: Escape is still down, and its release has yet to make the request.
    if (s == CloseButtonState::GamepadPressed || s == CloseButtonState::Released) s = CloseButtonState::None;
}

CloseButtonState GetCloseButtonState() { return frame().close; }
void SetSwapGamepadButtons(bool swap) { frame().swap_gamepad_buttons = swap; }
bool GetSwapGamepadButtons() { return frame().swap_gamepad_buttons; }

std::string BuildFooterText(std::span<const FooterTextPair> pairs) {
    std::string text;
    append_pairs(text, pairs);
    return text;
}

void SetFooterText(std::string_view text) { frame().footer = text; }
void SetFooterTextFromPairs(std::span<const FooterTextPair> pairs) { frame().footer = BuildFooterText(pairs); }
void AppendFooterTextFromPairs(std::span<const FooterTextPair> pairs) { append_pairs(frame().footer, pairs); }

void QueueFooterTextPairs(std::span<const FooterTextPair> pairs) {
    for (const FooterTextPair& p : pairs) frame().queued_pairs.emplace_back(p.glyph ? p.glyph : "", p.label);
}

const std::string& GetFooterText() { return frame().footer; }

// With 0.05 s frames a changed text returns 1, then about 0.67, 0.33 and 0, at which point it
// becomes previous. Another change meanwhile only replaces the text fading in; the timer isn't
// restarted. An empty previous means nothing was shown, so the first text is adopted without a
// fade.
float StepFooterFade(FooterFade& fade, const std::string& current, float dt) {
    if (fade.previous.empty()) {
        fade.previous = current;
        return 0.0f;
    }
    if (fade.previous == current) return 0.0f;
    if (fade.timer != 0.0f) {
        fade.timer = std::max(0.0f, fade.timer - dt);
        if (fade.timer == 0.0f) fade.previous = current;
    } else {
        fade.timer = kFooterFadeTime;
    }
    return fade.timer / kFooterFadeTime;
}

void DrawShadowedText(ImDrawList* dl, ImFont* font, float size, const ImVec2& pos, u32 color, const char* begin,
                      const char* end, float wrap_width, const ImVec4* clip, u32 shadow, bool hide_after_hashes) {
    if (!end) end = begin + std::char_traits<char>::length(begin);
    if (hide_after_hashes) end = ImGui::FindRenderedTextEnd(begin, end);
    // LayoutScale rounds up, so the shadow stays at least one pixel off at small scales. It is
    // drawn first to lie under the text.
    const float one = LayoutScale(1.0f);
    dl->AddText(font, size, ImVec2(pos.x + one, pos.y + one), shadow, begin, end, wrap_width, clip);
    dl->AddText(font, size, pos, color, begin, end, wrap_width, clip);
}

void DrawFooter() {
    FrameState& f = frame();
    if (!f.queued_pairs.empty()) {
        std::vector<FooterTextPair> pairs;
        for (const auto& [glyph, label] : f.queued_pairs) pairs.push_back({glyph.c_str(), label});
        // The pairs point into queued_pairs, so the queue is cleared only after this. Appending at
        // draw time puts them behind the frame's text even if SetFooterText ran after they were
        // queued.
        AppendFooterTextFromPairs(pairs);
        f.queued_pairs.clear();
    }
    if (f.footer.empty()) {
        // Forgets the old text, so a footer that comes back doesn't fade from it.
        f.fade.previous.clear();
        return;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float m = LayoutScale(10.0f);
    const UIColors& c = Colors();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(ImVec2(0.0f, display.y - LayoutScale(34.0f)), display, PackColor(c.primary));
    const float fade = StepFooterFade(f.fade, f.footer, ImGui::GetIO().DeltaTime);
    ImFont* font = GetFont();
    const float size = GetFontSizes().medium;
    const auto draw = [&](const std::string& text, float a) {
        if (!font) return;
        const ImVec2 ts = font->CalcTextSizeA(size, display.x - 2.0f * m, 0.0f, text.c_str(), text.c_str() + text.size());
        // Right-aligned. At scale 1 the 34-pixel bar holds 14-pixel text whose top is 24 above the
        // bottom edge, leaving 10 over and 10 under it.
        const ImVec2 pos(display.x - 2.0f * m - ts.x, display.y - size - m);
        DrawShadowedText(dl, font, size, pos, PackColor(c.primary_text, a), text.c_str(), text.c_str() + text.size(), 0.0f,
                         nullptr, IM_COL32(0, 0, 0, static_cast<int>(64.0f * a)), false);
    };
    if (fade > 0.0f) draw(f.fade.previous, fade);
    if (fade >= 1.0f) return;
    draw(f.footer, 1.0f - fade);
}

// The dialogs run before DrawFooter, so hint text set while they draw still reaches this frame's
// bar. PopResetLayout needs a matching PushResetLayout earlier in the frame.
void EndLayout() {
    DrawFileSelector();
    DrawChoiceDialog();
    DrawInputDialog();
    DrawMessageDialog();
    DrawFooter();
    DrawProgressDialogs();
    DrawNotifications();
    DrawToast();
    PopResetLayout();
    frame().footer.clear();
    RollHighlightFlags();
}

} // namespace ImGuiFullscreen
