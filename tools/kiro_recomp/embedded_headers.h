// The support headers shipped inside the recompiler and written beside the generated sources.
#pragma once

#include <span>
#include <string_view>

namespace kiro {
struct EmbeddedHeader {
    std::string_view name, text;
};
// kiro_ops.h with the headers it includes, and kiro_guest.h.
std::span<const EmbeddedHeader> embedded_headers();
} // namespace kiro
