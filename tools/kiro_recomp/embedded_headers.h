// The support headers shipped inside the recompiler and written beside the generated sources.
#pragma once

#include <string_view>

namespace kiro {
std::string_view embedded_kiro_ops_h();
std::string_view embedded_kiro_guest_h();
} // namespace kiro
