#pragma once
// Binding texts: chords of "source/sub" parts joined by "&", their keys, and their printed and display forms.
// The manager owns the chord, keyboard and pointer forms; the rest of a device source's text is that
// source's own.

#include "core/Input/InputSource.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Host {
// The host's keyboard names; the graphics library's host has none, so keyboard bindings neither parse nor
// print there.
std::optional<u32> ConvertKeyStringToCode(std::string_view str);
std::optional<std::string> ConvertKeyCodeToString(u32 code);
const char* ConvertKeyCodeToIcon(u32 code);
// A host input device came or went (the key holds its source type and index); nothing in this library.
void NotifyDeviceConnected(std::string_view identifier, std::string_view display_name);
void NotifyDeviceDisconnected(InputBindingKey key, std::string_view identifier);
// A notice for the user (the SDL source's binding conversion).
void ReportInfoAsync(std::string_view title, std::string_view message);
// Relative pointer motion and a hidden cursor while pointer axes are bound; nothing in this library.
void SetMouseMode(bool relative, bool hide_cursor);
} // namespace Host

namespace InputManager {

const char* GetSourceName(InputSourceType type);

// The controller glyph style the user forced for the UI's button hints (0 none, 1 Xbox, 2 PlayStation,
// 3 Nintendo, 4 generic); any thread.
u8 GetGlyphStyleOverride();
void SetGlyphStyleOverride(u8 style);
bool IsSourceEnabledByDefault(InputSourceType type);

// The device source of a type (SDL, DInput, XInput), or null. The source polling creates them from the
// settings; until then nothing installs one but tests.
InputSource* GetInputSource(InputSourceType type);
void SetInputSource(InputSourceType type, std::unique_ptr<InputSource> source);

// The generic mapping of one device: a fixed table for "Keyboard", else the first device source that knows
// it.
GenericInputBindingMapping GetGenericBindingMapping(std::string_view device);
// (identifier, display name) of every device a binding can name: the keyboard, the mouse, then the devices
// of each initialised source.
std::vector<std::pair<std::string, std::string>> EnumerateDevices();

std::vector<std::string_view> SplitChordParts(std::string_view binding);
std::optional<InputBindingKey> ParseBindingKey(std::string_view part);
std::optional<std::pair<InputBindingKey, InputSource*>> ParseBindingKeyAndSource(std::string_view part);
std::optional<InputBindingKey> ParsePointerBindingKey(std::string_view source, std::string_view sub);

std::string KeyboardKeyToString(InputBindingKey key, bool display);
std::string PointerKeyToString(InputBindingKey key, bool display);
std::string BindingKeyToString(InputBindingInfo::Type kind, InputBindingKey key, bool migrate);
std::string BindingKeysToString(InputBindingInfo::Type kind, const InputBindingKey* keys, size_t count,
                                bool migrate);

bool FormatBindingForDisplay(std::string& binding, bool use_icons);
void FormatBindingPartForDisplay(std::string_view part, std::string& out, bool& changed, bool use_icons);

} // namespace InputManager
