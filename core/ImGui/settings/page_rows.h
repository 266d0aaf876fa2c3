#pragma once
// What the graphics, on-screen display, BIOS and folder pages share: the row label of an icon and a
// translated text, and the integer a running game would see of a key (the game's store when it holds the key,
// else the base layer), which decides what rows show and never what they write. GS thread, under the
// settings lock.

#include "core/ImGui/settings/settings_icons.h"

#include "common/Types.h"

#include <string>
#include <string_view>

class SettingsInterface;

namespace FullscreenUI {

// Font glyphs (UTF-8) the rows of these pages start with; the window's own where it has one.
namespace PageIcons {
inline constexpr const char* kTv = Icons::kGraphics;
inline constexpr const char* kImage = Icons::kImage;
inline constexpr const char* kMicrochip = Icons::kMicrochip;
inline constexpr const char* kFolder = Icons::kFolders;
inline constexpr const char* kWrench = Icons::kAdvanced;
inline constexpr const char* kWarning = Icons::kWarning;
inline constexpr const char* kList = Icons::kChoice;
inline constexpr const char* kClock = Icons::kClock;
inline constexpr const char* kPaintBrush = "\xef\x87\xbc"; // U+F1FC
inline constexpr const char* kMagic = "\xef\x83\x90";      // U+F0D0
inline constexpr const char* kSliders = "\xef\x87\x9e";    // U+F1DE
inline constexpr const char* kFolderOpen = "\xef\x81\xbc"; // U+F07C
inline constexpr const char* kExpand = "\xef\x81\xa5";     // U+F065
inline constexpr const char* kCrop = "\xef\x84\xa5";       // U+F125
inline constexpr const char* kCamera = "\xef\x80\xb0";     // U+F030
inline constexpr const char* kBolt = "\xef\x83\xa7";       // U+F0E7
inline constexpr const char* kFont = "\xef\x80\xb1";       // U+F031
inline constexpr const char* kEraser = "\xef\x84\xad";     // U+F12D
inline constexpr const char* kEye = "\xef\x81\xae";        // U+F06E
inline constexpr const char* kForward = "\xef\x81\x8e";    // U+F04E
} // namespace PageIcons

// "{icon} {translated text}", context "FullscreenUI".
std::string RowLabel(const char* icon, std::string_view text);
// The translated text, context "FullscreenUI"; stays valid for the process.
const char* PageText(std::string_view text);

// The text before the last '/' or '\' (empty without one), and the text after it (all without one): a
// stored path may come from either kind of system.
std::string_view DirectoryOf(std::string_view path);
std::string_view FileNameOf(std::string_view path);

// The store's value when it is a game's store holding the key, else the base layer's, else fallback (the
// integer form of GetEffectiveBoolSetting).
s32 EffectiveInt(SettingsInterface* bsi, const char* section, const char* key, s32 fallback);

} // namespace FullscreenUI
