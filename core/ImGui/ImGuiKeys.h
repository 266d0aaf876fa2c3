#pragma once
// Key names of the UI and the state Dear ImGui reads them from. The packaged Dear ImGui (1.86) has no input
// event queue and no gamepad keys, so the UI keeps its own numbering (the named keys of newer Dear ImGui,
// from Tab at 512) and writes what 1.86 understands: mouse buttons and wheel, KeysDown with its key map,
// the modifier flags, and the navigation inputs rebuilt from the held pad keys before every frame.

#include "common/Types.h"

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace ImGuiKeys {

enum Key : u16 {
    None = 0,
    Tab = 512, LeftArrow, RightArrow, UpArrow, DownArrow, PageUp, PageDown, Home, End, Insert, Delete, Backspace,
    Space, Enter, Escape, LeftCtrl, LeftShift, LeftAlt, LeftSuper, RightCtrl, RightShift, RightAlt, RightSuper, Menu,
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Apostrophe, Comma, Minus, Period, Slash, Semicolon, Equal, LeftBracket, Backslash, RightBracket, GraveAccent,
    CapsLock, ScrollLock, NumLock, PrintScreen, Pause,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter, KeypadEqual,
    AppBack, AppForward, Oem102,
    GamepadStart, GamepadBack, GamepadFaceLeft, GamepadFaceRight, GamepadFaceUp, GamepadFaceDown,
    GamepadDpadLeft, GamepadDpadRight, GamepadDpadUp, GamepadDpadDown,
    GamepadL1, GamepadR1, GamepadL2, GamepadR2, GamepadL3, GamepadR3,
    NamedKeyEnd,
    // Modifier keys as newer Dear ImGui names them.
    ModCtrl = 1 << 12, ModShift = 1 << 13, ModAlt = 1 << 14, ModSuper = 1 << 15,
};

inline constexpr u16 kNamedKeyBegin = Tab;
inline constexpr u16 kNamedKeyCount = NamedKeyEnd - Tab;

// The key's name ("LeftArrow", "GamepadFaceDown", "A"), empty for codes that name none.
std::string_view KeyName(u16 key);

// One row of the host key table: the key, the host's name for it and a second name tried when the first
// gives no code.
struct HostKeyRow {
    u16 key;
    const char* name;
    const char* second_name;
};
// 104 rows: every named key from LeftArrow to KeypadEqual except F13 to F24.
std::span<const HostKeyRow> HostKeyTable();
// Host key code -> key, from the rows whose names the converter knows.
using KeyCodeConverter = std::function<std::optional<u32>(std::string_view name)>;
std::unordered_map<u32, u16> BuildHostKeyMap(const KeyCodeConverter& convert);

// GS thread: the events Dear ImGui takes, applied to the current context.
void AddKeyEvent(u16 key, bool down);
void AddKeyAnalogEvent(u16 key, bool down, float value);
void AddMouseButtonEvent(int button, bool down);
void AddMouseWheelEvent(float x, float y);

// GS thread, before each Dear ImGui frame: the edges since the last frame become this frame's presses and
// releases, and the navigation inputs are written from the held keys.
void BeginFrame();
// This frame's view of a key (the widget layer reads pad keys here, 1.86 has none).
bool IsKeyDown(u16 key);
bool IsKeyPressed(u16 key);
bool IsKeyReleased(u16 key);
float GetKeyValue(u16 key);
// Forgets every held key and edge (a context went away).
void ResetKeys();

} // namespace ImGuiKeys
