// Dear ImGui's vector operators, before anything includes its internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "core/FullscreenUI/FullscreenUIBindings.h"

#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"
#include "common/Timer.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenRowObserver.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/Input/InputBindingTable.h"
#include "core/Input/InputManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace FullscreenUI {
namespace {


bool is_axis(InputBindingKey key) { return key.source_subtype == InputSubtype::Axis; }

// The capture in progress, shared by the drawing code and the input hook under its mutex. A type
// of Unknown means that none is running; section and key say where the result will be stored.
struct Capture {
    std::mutex mutex;
    InputBindingInfo::Type type = InputBindingInfo::Type::Unknown;
    std::string section, key, display_name;
    bool game_settings = false;
    BindingCapture rules;
    Timer timer;
};

Capture& capture() {
    static Capture c;
    return c;
}

// Under the capture mutex.
void clear_locked(Capture& c) {
    // This value is what the hook and IsInputBindingActive test, so setting it ends the capture.
    c.type = InputBindingInfo::Type::Unknown;
    c.section.clear();
    c.key.clear();
    c.display_name.clear();
    c.rules.Reset();
}

// Feeds each intercepted event to the capture rules and stores the binding once they commit. The
// settings lock is taken before the capture mutex; code that holds both must keep this order, or
// two threads could deadlock.
InputInterceptHook::CallbackResult hook(InputBindingKey key, float value) {
    Capture& c = capture();
    auto settings = Host::LockSettings();
    std::lock_guard lock(c.mutex);
    // An event can still arrive after the capture was cleared; it is swallowed and nothing is
    // stored.
    if (c.type == InputBindingInfo::Type::Unknown) return InputInterceptHook::CallbackResult::StopProcessing;
    if (c.rules.Input(key, value) == BindingCapture::Step::Continue)
        return InputInterceptHook::CallbackResult::StopProcessing;
    // A per-game store closed meanwhile takes nothing: the edit was aimed at it.
    if (SettingsInterface* store = GetEditedStore(c.game_settings)) {
        // All collected keys go into one string, so a chord becomes a single binding.
        const std::vector<InputBindingKey>& keys = c.rules.Keys();
        store->SetStringValue(c.section.c_str(), c.key.c_str(),
                              InputManager::BindingKeysToString(c.type, keys.data(), keys.size(), false).c_str());
        MarkStoreChanged(store);
    }
    // The next DrawBindingCaptureWindow sees the idle type and resets the interface's own flag;
    // the hook leaves through its return value.
    clear_locked(c);
    return InputInterceptHook::CallbackResult::RemoveHookAndStop;
}

} // namespace

void BindingCapture::Reset() {
    m_keys.clear();
    m_ranges.clear();
}

BindingCapture::Step BindingCapture::Input(InputBindingKey key, float value) {
    // Each key keeps its first value, taken as its resting position, and the lowest value seen
    // since.
    auto range = std::find_if(m_ranges.begin(), m_ranges.end(), [&](const Range& r) { return r.key.bits == key.bits; });
    if (range != m_ranges.end())
        range->lowest = std::min(range->lowest, value);
    else
        range = m_ranges.insert(m_ranges.end(), Range{key, value, value});
    // An axis first seen above 0.5, such as a pedal that reports 1.0 when untouched, is pressed by
    // moving down, so it needs rules of its own.
    const bool resting_high = is_axis(key) && range->first > 0.5f;
    // Collected keys carry a modifier and invert flag set here, so they are matched through
    // MaskDirection instead of by all bits.
    auto collected = std::find_if(m_keys.begin(), m_keys.end(),
                                  [&](const InputBindingKey& k) { return k.MaskDirection() == key.MaskDirection(); });
    if (collected != m_keys.end()) {
        if (resting_high) {
            // Release means coming back to within 0.25 of the resting value. The sequence 1.0,
            // 0.4, -0.9, 0.8 collects at 0.4 and commits at 0.8 as a full axis, because the lowest
            // value passed -0.5; without the -0.9 it stays an inverted plain axis.
            if (range->first - value > 0.25f) return Step::Continue;
            if (range->lowest <= -0.5f) collected->modifier = InputModifier::FullAxis;
            return Step::Commit;
        }
        // Other inputs count as held while their magnitude is at least 0.5: after -0.7, a -0.6
        // continues and a -0.3 commits.
        return std::fabs(value) >= 0.5f ? Step::Continue : Step::Commit;
    }
    if (resting_high) {
        if (std::fabs(value) < 0.5f) {
            InputBindingKey k = key;
            k.modifier = InputModifier::None;
            k.invert = 1;
            m_keys.push_back(k);
        }
        return Step::Continue;
    }
    if (std::fabs(value) >= 0.5f) {
        InputBindingKey k = key;
        // The sign picks the half of the axis: -0.7 is stored with Negate, 0.7 without a modifier.
        k.modifier = value < 0.0f ? InputModifier::Negate : InputModifier::None;
        k.invert = 0;
        m_keys.push_back(k);
    }
    return Step::Continue;
}

void BeginInputBinding(SettingsInterface* bsi, InputBindingInfo::Type type, std::string_view section,
                       std::string_view key, std::string_view display_name) {
    Capture& c = capture();
    // Either sign of an earlier capture is enough, since the interface flag can stay set after the
    // hook has finished. IsInputBindingActive locks the mutex itself, so it is called before the
    // guard below.
    if (S().input_binding_active != 0 || IsInputBindingActive()) {
        InputManager::RemoveInterceptHook();
        std::lock_guard lock(c.mutex);
        clear_locked(c);
    }
    {
        std::lock_guard lock(c.mutex);
        c.type = type;
        c.section = section;
        c.key = key;
        c.display_name = display_name;
        // Only the kind of store is kept, not the pointer; the hook looks the store up again when
        // it commits. A null bsi counts as not per-game.
        c.game_settings = bsi && bsi == S().game_settings_interface.get();
        c.rules.Reset();
        c.timer.Reset();
    }
    S().input_binding_active = static_cast<u8>(type);
    // Installed last, so the first event already finds the target and empty rules.
    InputManager::SetInterceptHook(hook);
}

// Locks the capture mutex, which is not recursive, so it must not be called with that mutex held.
bool IsInputBindingActive() {
    std::lock_guard lock(capture().mutex);
    return capture().type != InputBindingInfo::Type::Unknown;
}

BindingCaptureText GetInputBindingText() {
    std::lock_guard lock(capture().mutex);
    return {capture().section, capture().display_name};
}

// Reaching the limit exactly counts as expired. The capture is dropped without storing anything,
// so the old binding stays.
bool ExpireInputBinding(double elapsed_seconds) {
    if (kBindingCaptureSeconds - elapsed_seconds > 0.0) return false;
    InputManager::RemoveInterceptHook();
    {
        std::lock_guard lock(capture().mutex);
        clear_locked(capture());
    }
    S().input_binding_active = 0;
    return true;
}

void DrawBindingCaptureWindow() {
    using namespace ImGuiFullscreen;
    // Copied out so that the mutex is free again before IsInputBindingActive and
    // ExpireInputBinding, which lock it themselves.
    double elapsed;
    {
        std::lock_guard lock(capture().mutex);
        elapsed = capture().timer.GetTimeSeconds();
    }
    // The hook ended the capture: the window goes with it.
    if (!IsInputBindingActive()) {
        S().input_binding_active = 0;
        return;
    }
    if (ExpireInputBinding(elapsed)) return;
    const BindingCaptureText text = GetInputBindingText();
    const std::string title = IconText("\uF11B", "Set Input Binding");
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(LayoutScale(500.0f), 0.0f));
    ImGui::SetNextWindowPos(display * 0.5f, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup(title.c_str());
    PushFontPair(LargeFont());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(15.0f, 10.0f));
    // The window takes neither mouse nor navigation input, so the button pushed for the binding
    // does not also operate it.
    if (ImGui::BeginPopupModal(title.c_str(), nullptr,
                               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNav)) {
        // The translated text is itself the format string, so translations must keep both %s
        // fields in this order, and the %.0f in the countdown below.
        ImGui::TextWrapped(Tr("Setting %s binding %s.").c_str(), text.section.c_str(), text.display_name.c_str());
        ImGui::TextUnformatted(Tr("Push a controller button or axis now.").c_str());
        ImGui::NewLine();
        ImGui::Text(Tr("Timing out in %.0f seconds...").c_str(), kBindingCaptureSeconds - elapsed);
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(4);
    PopFontPair();
}

// Draws one binding row. Pressing it starts a capture; a right click or the pad's left face button
// on the hovered row deletes the stored value.
void DrawInputBindingSetting(SettingsInterface* bsi, InputBindingInfo::Type type, const char* section, const char* key,
                             const char* display_name, const char* icon_name, bool show_type) {
    using namespace ImGuiFullscreen;
    // Built from section and key, so rows with the same title keep separate identities.
    const std::string id = fmt::format("{}/{}", section, key);
    std::string value;
    if (bsi) bsi->GetStringValue(section, key, &value);
    // Counted in the stored text, before it is formatted for display. Three keys joined by two '&'
    // signs get the tall row with the value under the title; two keys stay on one line.
    const size_t ands = static_cast<size_t>(std::count(value.begin(), value.end(), '&'));
    const bool two_lines = ands >= 2;
    bool visible, hovered;
    ImVec2 min, max;
    bool pressed = MenuButtonFrameWithBounds(id.c_str(), true, two_lines ? 50.0f : 26.0f, &visible, &hovered, &min,
                                             &max, 0, 0.7f);
    // Reported (scrolled into view or not) with the title the frame draws and the stored binding as its value.
    if (GetRowObserver()) {
        const std::string title = show_type && icon_name ? fmt::format("{} {}", icon_name, display_name) : display_name;
        pressed |= ObserveRow(RowKind::Button, title.c_str(), nullptr, value.c_str(), true);
    }
    // The row observer can report a press on a row that is scrolled out of view, so such a row
    // must not return here.
    if (!visible && !pressed) return;
    InputManager::FormatBindingForDisplay(value, !two_lines);
    std::string title = display_name;
    if (show_type) {
        // A given icon takes precedence over the glyph for the type; a type without a glyph shows
        // the bare name.
        if (icon_name) {
            title = fmt::format("{} {}", icon_name, display_name);
        } else {
            const char* glyph = nullptr;
            switch (type) {
            case InputBindingInfo::Type::Button: glyph = "\uF192"; break;
            case InputBindingInfo::Type::Axis:
            case InputBindingInfo::Type::HalfAxis: glyph = "\uF140"; break;
            case InputBindingInfo::Type::Motor: glyph = "\u221A"; break;
            case InputBindingInfo::Type::Macro: glyph = "\u235C"; break;
            default: break;
            }
            if (glyph) title = fmt::format("{} {}", glyph, display_name);
        }
    }
    const FontPair large = LargeFont(), medium = MediumFont();
    if (two_lines) {
        const ImRect title_bb(min, ImVec2(max.x, min.y + large.size));
        PushFontPair(large);
        RenderClippedText(title_bb.Min, title_bb.Max, title.c_str(), nullptr, nullptr, ImVec2(0.0f, 0.0f), &title_bb);
        PopFontPair();
        const std::string shown = value.empty() ? Tr("No Binding") : value;
        const ImRect value_bb(ImVec2(min.x, title_bb.Max.y + LayoutScale(4.0f)), max);
        PushFontPair(medium);
        RenderClippedText(value_bb.Min, value_bb.Max, shown.c_str(), nullptr, nullptr, ImVec2(0.0f, 0.0f), &value_bb);
        PopFontPair();
    } else {
        const std::string shown = value.empty() ? Tr("-") : value;
        PushFontPair(large);
        const ImVec2 vs = ImGui::CalcTextSize(shown.c_str());
        // The value is measured first and aligned right, and the title gets what remains: with
        // max.x at 900 and a value 200 wide, the title is clipped at 700 instead of running into
        // it.
        const ImRect value_bb(ImVec2(max.x - vs.x, min.y), max);
        RenderClippedText(value_bb.Min, value_bb.Max, shown.c_str(), nullptr, &vs, ImVec2(0.0f, 0.5f), &value_bb);
        const ImRect title_bb(min, ImVec2(value_bb.Min.x, max.y));
        RenderClippedText(title_bb.Min, title_bb.Max, title.c_str(), nullptr, nullptr, ImVec2(0.0f, 0.5f), &title_bb);
        PopFontPair();
    }
    if (pressed) {
        BeginInputBinding(bsi, type, section, key, display_name);
        return;
    }
    if (!hovered) return;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadFaceLeft)) {
        if (bsi) {
            // Held over both the deletion and the change mark. With a null bsi there is nothing to
            // clear.
            auto lock = Host::LockSettings();
            bsi->DeleteValue(section, key);
            MarkStoreChanged(bsi);
        }
        return;
    }
    // Reached only for a hovered row that was neither pressed nor cleared in this frame, so the
    // footer hint belongs to the row in focus.
    const ButtonGlyphs glyphs = GetButtonGlyphSet();
    const std::string label = Tr("Clear Binding");
    const FooterTextPair hint[] = {
        {IsGamepadInputActive() ? glyphs.glyph[ImGuiManager::IsNintendoButtonLayout() ? 3 : 2] : "\u27F6", label}};
    AppendFooterTextFromPairs(hint);
}

} // namespace FullscreenUI
