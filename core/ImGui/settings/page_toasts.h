#pragma once
// A page's message translated before its one argument is put in.

#include "core/FullscreenUI/FullscreenUIText.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace FullscreenUI {

inline std::string FormatTr(std::string_view text, std::string_view arg) {
    return fmt::format(fmt::runtime(Tr(text)), arg);
}

} // namespace FullscreenUI
