#pragma once
// Icon glyphs of the settings window and its pages (the icon font's private-use code points, UTF-8), shared
// so that a page's button and its rows show the same picture. Every one is in the build's icons.ttf.

namespace FullscreenUI::Icons {

inline constexpr const char* kBack = "\xef\x81\xa0";         // U+F060 arrow left
inline constexpr const char* kSummary = "\xef\x81\x9a";      // U+F05A info circle
inline constexpr const char* kInterface = "\xef\x8b\x90";    // U+F2D0 window
inline constexpr const char* kBIOS = "\xef\x8b\x9b";         // U+F2DB microchip
inline constexpr const char* kEmulation = "\xef\x80\x93";    // U+F013 cog
inline constexpr const char* kGraphics = "\xef\x89\xac";     // U+F26C screen
inline constexpr const char* kOSD = "\xef\x80\xbe";          // U+F03E picture
inline constexpr const char* kAudio = "\xef\x80\xa8";        // U+F028 speaker
inline constexpr const char* kMemoryCard = "\xef\x83\x87";   // U+F0C7 floppy
inline constexpr const char* kNetwork = "\xef\x83\xa8";      // U+F0E8 network
inline constexpr const char* kFolders = "\xef\x81\xbb";      // U+F07B folder
inline constexpr const char* kAchievements = "\xef\x82\x91"; // U+F091 trophy
inline constexpr const char* kController = "\xef\x84\x9b";   // U+F11B gamepad
inline constexpr const char* kHotkey = "\xef\x84\x9c";       // U+F11C keyboard
inline constexpr const char* kAdvanced = "\xef\x82\xad";     // U+F0AD wrench (also the game fixes)
inline constexpr const char* kPatches = "\xef\x84\xae";      // U+F12E puzzle piece
inline constexpr const char* kCheats = "\xef\x87\xa2";       // U+F1E2 bomb

inline constexpr const char* kHeading = "\xef\x80\x8b";      // U+F00B list
inline constexpr const char* kToggle = "\xef\x88\x85";       // U+F205 switch
inline constexpr const char* kChoice = "\xef\x80\xba";       // U+F03A list items
inline constexpr const char* kSpeed = "\xef\x83\xa4";        // U+F0E4 gauge
inline constexpr const char* kClock = "\xef\x80\x97";        // U+F017 clock
inline constexpr const char* kReset = "\xef\x83\xa2";        // U+F0E2 undo
inline constexpr const char* kWarning = "\xef\x81\xb1";      // U+F071 warning
inline constexpr const char* kSuccess = "\xef\x80\x8c";      // U+F00C check
inline constexpr const char* kCopy = "\xef\x83\x85";         // U+F0C5 copy
inline constexpr const char* kTrash = "\xef\x87\xb8";        // U+F1F8 trash
inline constexpr const char* kImage = "\xef\x80\xbe";        // U+F03E picture
inline constexpr const char* kPalette = "\xef\x87\xbc";      // U+F1FC brush
inline constexpr const char* kLanguage = "\xef\x86\xab";     // U+F1AB language
inline constexpr const char* kGlobe = "\xef\x82\xac";        // U+F0AC globe
inline constexpr const char* kUser = "\xef\x80\x87";         // U+F007 user
inline constexpr const char* kMicrochip = "\xef\x8b\x9b";    // U+F2DB microchip
inline constexpr const char* kTag = "\xef\x80\xab";          // U+F02B tag
inline constexpr const char* kDisc = "\xef\x82\xa0";         // U+F0A0 drive
inline constexpr const char* kFile = "\xef\x85\x9b";         // U+F15B file
inline constexpr const char* kFolderOpen = "\xef\x81\xbc";   // U+F07C open folder
inline constexpr const char* kSave = "\xef\x83\x87";         // U+F0C7 floppy
inline constexpr const char* kPlug = "\xef\x87\xa6";         // U+F1E6 plug

} // namespace FullscreenUI::Icons
