#pragma once
// File names of the install's tools on this platform.

namespace qor_setup {

#if defined(_WIN32)
inline constexpr const char* kRecompilerFileName = "kiro_recomp.exe";
#else
inline constexpr const char* kRecompilerFileName = "kiro_recomp";
#endif

} // namespace qor_setup
