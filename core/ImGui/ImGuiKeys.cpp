/*
 * Collects key, pad and mouse events between frames and hands them to Dear ImGui 1.86 in the form
 * it reads. The Add functions store current values and mark presses and releases as pending;
 * BeginFrame turns the pending marks into this frame's edges and fills the key, mouse and
 * navigation inputs. It must therefore run once before each new frame, since a second run would
 * discard the edges. The state has no lock, so events, frames and queries belong on the thread
 * that owns the context.
 */
#include "core/ImGui/ImGuiKeys.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace ImGuiKeys {
namespace {

// Indexed by key minus kNamedKeyBegin, so the order must follow the key numbering exactly; an
// entry out of place would rename the keys after it.
constexpr const char* kNames[kNamedKeyCount] = {
    "Tab", "LeftArrow", "RightArrow", "UpArrow", "DownArrow", "PageUp", "PageDown", "Home", "End", "Insert",
    "Delete", "Backspace", "Space", "Enter", "Escape", "LeftCtrl", "LeftShift", "LeftAlt", "LeftSuper", "RightCtrl",
    "RightShift", "RightAlt", "RightSuper", "Menu", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C",
    "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
    "F18", "F19", "F20", "F21", "F22", "F23", "F24", "Apostrophe", "Comma", "Minus", "Period", "Slash", "Semicolon",
    "Equal", "LeftBracket", "Backslash", "RightBracket", "GraveAccent", "CapsLock", "ScrollLock", "NumLock",
    "PrintScreen", "Pause", "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7",
    "Keypad8", "Keypad9", "KeypadDecimal", "KeypadDivide", "KeypadMultiply", "KeypadSubtract", "KeypadAdd",
    "KeypadEnter", "KeypadEqual", "AppBack", "AppForward", "Oem102", "GamepadStart", "GamepadBack",
    "GamepadFaceLeft", "GamepadFaceRight", "GamepadFaceUp", "GamepadFaceDown", "GamepadDpadLeft",
    "GamepadDpadRight", "GamepadDpadUp", "GamepadDpadDown", "GamepadL1", "GamepadR1", "GamepadL2", "GamepadR2",
    "GamepadL3", "GamepadR3",
};

// Host names that differ from the key's own.
struct Rename {
    u16 key;
    const char* name;
    // Tried only when the host does not know the first name; null if there is no alternative.
    const char* second;
};
constexpr Rename kRenames[] = {
    {LeftArrow, "Left", nullptr},         {RightArrow, "Right", nullptr},       {UpArrow, "Up", nullptr},
    {DownArrow, "Down", nullptr},         {Enter, "Return", nullptr},           {LeftCtrl, "LeftCtrl", "Control"},
    {LeftShift, "LeftShift", "Shift"},    {LeftAlt, "LeftAlt", "Alt"},          {LeftSuper, "Meta", "Super_L"},
    {RightSuper, "Super_R", nullptr},     {LeftBracket, "BracketLeft", nullptr}, {RightBracket, "BracketRight", nullptr},
    {GraveAccent, "QuoteLeft", nullptr},  {KeypadDecimal, "KeypadPeriod", nullptr},
    {KeypadSubtract, "KeypadMinus", nullptr}, {KeypadAdd, "KeypadPlus", nullptr},
    {KeypadEnter, "KeypadReturn", nullptr},
};

std::array<HostKeyRow, 104> build_table() {
    std::array<HostKeyRow, 104> rows{};
    size_t n = 0;
    // LeftArrow to KeypadEqual is 116 keys; without the 12 from F13 to F24 they fill the 104 rows
    // exactly. Nothing checks the index, so a wider range needs a larger array.
    for (u16 k = LeftArrow; k <= KeypadEqual; ++k) {
        if (k >= F13 && k <= F24) continue;
        HostKeyRow row{k, kNames[k - kNamedKeyBegin], nullptr};
        for (const Rename& r : kRenames)
            if (r.key == k) row = {k, r.name, r.second};
        rows[n++] = row;
    }
    return rows;
}
// Built once from constants at start-up. HostKeyTable hands out a view of it, which stays valid
// for the life of the program.
const std::array<HostKeyRow, 104> kTable = build_table();

struct KeyState {
    std::array<float, kNamedKeyCount> value{};
    // Edges gathered since the last BeginFrame. Both can be set for one key if it went down and up
    // in between.
    std::array<bool, kNamedKeyCount> pending_press{}, pending_release{};
    // The edges of the current frame, unchanged until the next BeginFrame.
    std::array<bool, kNamedKeyCount> pressed{}, released{};
    // Keys shown down for one frame because they were pressed and released since the last one.
    std::array<bool, kNamedKeyCount> tap_held{};
    // The pointer's buttons, held the same way.
    std::array<bool, 5> mouse_down{}, mouse_pending_press{}, mouse_tap_held{};
    bool mod_ctrl = false, mod_shift = false, mod_alt = false, mod_super = false;
};
KeyState& keys() {
    static KeyState s;
    return s;
}

bool named(u16 key) { return key >= kNamedKeyBegin && key < NamedKeyEnd; }

// The 1.86 key map points its own keys at KeysDown slots numbered like ours.
void map_legacy_keys(ImGuiIO& io) {
    static constexpr std::pair<int, u16> kMap[] = {
        {ImGuiKey_Tab, Tab},         {ImGuiKey_LeftArrow, LeftArrow}, {ImGuiKey_RightArrow, RightArrow},
        {ImGuiKey_UpArrow, UpArrow}, {ImGuiKey_DownArrow, DownArrow}, {ImGuiKey_PageUp, PageUp},
        {ImGuiKey_PageDown, PageDown}, {ImGuiKey_Home, Home},       {ImGuiKey_End, End},
        {ImGuiKey_Insert, Insert},   {ImGuiKey_Delete, Delete},       {ImGuiKey_Backspace, Backspace},
        {ImGuiKey_Space, Space},     {ImGuiKey_Enter, Enter},         {ImGuiKey_Escape, Escape},
        {ImGuiKey_KeyPadEnter, KeypadEnter}, {ImGuiKey_A, A}, {ImGuiKey_C, C}, {ImGuiKey_V, V}, {ImGuiKey_X, X},
        {ImGuiKey_Y, Y},             {ImGuiKey_Z, Z},
    };
    // KeyMap holds indices into KeysDown: Tab, the first named key, gets slot 0. Because
    // BeginFrame repeats this, a newly created context is mapped before its first frame.
    for (const auto& [legacy, ours] : kMap) io.KeyMap[legacy] = ours - kNamedKeyBegin;
}

void set_value(u16 key, bool down, float value) {
    KeyState& s = keys();
    const size_t i = key - kNamedKeyBegin;
    const bool was = s.value[i] > 0.0f;
    // Held means a value above zero, so a press reported with strength 0 is stored as 0.000001 and
    // still counts as down.
    s.value[i] = down ? std::max(value, 1e-6f) : 0.0f;
    // Edges come only from a change of state: a repeated press updates the value without counting
    // as a new press, and a release of a key that was not down leaves no mark.
    if (down && !was) s.pending_press[i] = true;
    if (!down && was) s.pending_release[i] = true;
}

} // namespace

std::string_view KeyName(u16 key) { return named(key) ? kNames[key - kNamedKeyBegin] : std::string_view(); }

std::span<const HostKeyRow> HostKeyTable() { return kTable; }

std::unordered_map<u32, u16> BuildHostKeyMap(const KeyCodeConverter& convert) {
    std::unordered_map<u32, u16> map;
    for (const HostKeyRow& row : kTable) {
        // For LeftCtrl the host is asked for "LeftCtrl" first and then for "Control". A key with
        // no known name gets no entry, and if two keys give the same code, the later row wins.
        std::optional<u32> code = convert(row.name);
        if (!code && row.second_name) code = convert(row.second_name);
        if (code) map[*code] = row.key;
    }
    return map;
}

void AddKeyEvent(u16 key, bool down) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    KeyState& s = keys();
    // Modifier states go straight to Dear ImGui's flags and return here, so they have no value and
    // no press or release edge. The physical key arrives as an event of its own.
    switch (key) {
    case ModCtrl: io.KeyCtrl = s.mod_ctrl = down; return;
    case ModShift: io.KeyShift = s.mod_shift = down; return;
    case ModAlt: io.KeyAlt = s.mod_alt = down; return;
    case ModSuper: io.KeySuper = s.mod_super = down; return;
    default: break;
    }
    if (!named(key)) return;
    set_value(key, down, 1.0f);
    const size_t slot = key - kNamedKeyBegin;
    // Written at once for held keys; BeginFrame corrects the slot when the key was already
    // released again before the frame.
    if (slot < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[slot] = down;
}

void AddKeyAnalogEvent(u16 key, bool down, float value) {
    if (!ImGui::GetCurrentContext() || !named(key)) return;
    // Leaves KeysDown alone: the pad reaches Dear ImGui through the navigation inputs that
    // BeginFrame fills from these values.
    set_value(key, down, value);
}

void AddMouseButtonEvent(int button, bool down) {
    if (!ImGui::GetCurrentContext() || button < 0 || button >= IM_ARRAYSIZE(ImGuiIO::MouseDown)) return;
    KeyState& s = keys();
    const size_t b = static_cast<size_t>(button);
    if (b < s.mouse_down.size()) {
        // The real button state is kept apart from MouseDown, which BeginFrame may override to
        // show a short click.
        if (down && !s.mouse_down[b]) s.mouse_pending_press[b] = true;
        s.mouse_down[b] = down;
    }
    ImGui::GetIO().MouseDown[button] = down;
}

void AddMouseWheelEvent(float x, float y) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    // Added rather than assigned, so two notches of 1 between frames scroll by 2. Dear ImGui
    // resets the wheel at the end of a frame.
    io.MouseWheelH += x;
    io.MouseWheel += y;
}

void BeginFrame() {
    KeyState& s = keys();
    // The edges move over before the context check, so presses do not pile up while there is no
    // context.
    s.pressed = s.pending_press;
    s.released = s.pending_release;
    s.pending_press.fill(false);
    s.pending_release.fill(false);
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    map_legacy_keys(io);
    // Dear ImGui's own navigation reads held state: a tap whose press and release both came since the last
    // frame is shown down for this frame and up at the next, so that it is never lost.
    for (size_t i = 0; i < kNamedKeyCount; ++i) {
        // For a key pressed and released between frames, the press edge is set but the value is 0:
        // it is shown down now and marked in tap_held. Next frame the edge is gone, so the mark
        // brings the slot back to the real state, which is up unless the key has been pressed
        // again.
        const bool tapped = s.pressed[i] && s.value[i] <= 0.0f;
        if (i < IM_ARRAYSIZE(io.KeysDown) && (tapped || s.tap_held[i])) io.KeysDown[i] = tapped || s.value[i] > 0.0f;
        // Replaced only after the line above has read last frame's mark, and before the navigation
        // inputs below use the new one.
        s.tap_held[i] = tapped;
    }
    // A click whose press and release both came since the last frame is a press now and a release next.
    for (size_t b = 0; b < s.mouse_down.size(); ++b) {
        const bool tapped = s.mouse_pending_press[b] && !s.mouse_down[b];
        if (tapped || s.mouse_tap_held[b]) io.MouseDown[b] = tapped || s.mouse_down[b];
        s.mouse_tap_held[b] = tapped;
        // Cleared here, after its only use, since the mouse has no separate edge arrays like those
        // of the keys.
        s.mouse_pending_press[b] = false;
    }
    const auto v = [&](u16 k) {
        const size_t i = k - kNamedKeyBegin;
        // A tap's stored value is already back at 0, so it is reported at full strength for its
        // one frame.
        return s.tap_held[i] ? 1.0f : s.value[i];
    };
    // The pad drives Dear ImGui's navigation the way its own gamepad backends do.
    io.NavInputs[ImGuiNavInput_Activate] = v(GamepadFaceDown);
    // Dear ImGui zeroes these inputs at the end of a frame, so a held button has to be written
    // again each time.
    io.NavInputs[ImGuiNavInput_Cancel] = v(GamepadFaceRight);
    io.NavInputs[ImGuiNavInput_Input] = v(GamepadFaceUp);
    io.NavInputs[ImGuiNavInput_Menu] = v(GamepadFaceLeft);
    io.NavInputs[ImGuiNavInput_DpadLeft] = v(GamepadDpadLeft);
    io.NavInputs[ImGuiNavInput_DpadRight] = v(GamepadDpadRight);
    io.NavInputs[ImGuiNavInput_DpadUp] = v(GamepadDpadUp);
    io.NavInputs[ImGuiNavInput_DpadDown] = v(GamepadDpadDown);
    // Each shoulder button feeds two inputs: switching window focus, and slowing or speeding up
    // value changes.
    io.NavInputs[ImGuiNavInput_FocusPrev] = v(GamepadL1);
    io.NavInputs[ImGuiNavInput_FocusNext] = v(GamepadR1);
    io.NavInputs[ImGuiNavInput_TweakSlow] = v(GamepadL1);
    io.NavInputs[ImGuiNavInput_TweakFast] = v(GamepadR1);
}

// Reads the live value, whereas the pressed and released queries read the frame's edges. After a
// quick tap this is false while both of those are true.
bool IsKeyDown(u16 key) { return named(key) && keys().value[key - kNamedKeyBegin] > 0.0f; }
bool IsKeyPressed(u16 key) { return named(key) && keys().pressed[key - kNamedKeyBegin]; }
bool IsKeyReleased(u16 key) { return named(key) && keys().released[key - kNamedKeyBegin]; }
float GetKeyValue(u16 key) { return named(key) ? keys().value[key - kNamedKeyBegin] : 0.0f; }

// Also forgets held keys, so a release that arrives after the reset gives no release edge. The
// context's own input arrays are not touched.
void ResetKeys() { keys() = KeyState{}; }

} // namespace ImGuiKeys
