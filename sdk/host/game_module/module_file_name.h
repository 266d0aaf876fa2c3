// The file name of a built game module on this platform, which the build installs and the loader opens.
#pragma once

#ifdef _WIN32
inline constexpr const char* kGameModuleFileName = "qor_game.dll";
#else
inline constexpr const char* kGameModuleFileName = "qor_game.so";
#endif
