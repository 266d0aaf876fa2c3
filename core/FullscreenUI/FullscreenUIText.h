#pragma once
// The interface's texts: every label through the translation layer in its context, and "{icon} {label}".

#include "common/Host.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace FullscreenUI {

inline std::string Tr(std::string_view text) { return Host::TranslateStdString("FullscreenUI", text); }
inline std::string IconText(const char* icon, std::string_view text) { return fmt::format("{} {}", icon, Tr(text)); }

} // namespace FullscreenUI
