#pragma once
// The pages' results that are not settings: a toast with an icon as its title, for 10 seconds, over a message
// translated before its one argument is put in.

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenNotifications.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace FullscreenUI {

inline std::string FormatTr(std::string_view text, std::string_view arg) {
    return fmt::format(fmt::runtime(Tr(text)), arg);
}

inline void PageToast(const char* icon, std::string message) {
    ImGuiFullscreen::ShowToast(icon, std::move(message), 10.0f);
}

} // namespace FullscreenUI
