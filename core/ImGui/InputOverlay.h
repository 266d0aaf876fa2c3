#pragma once
// The input overlay: one row per connected pad and per configured USB device in the bottom-left corner,
// listing the inputs that are active now. The rows are plain texts built from a binding list and a value
// reader; drawing reads the pad slots and USB ports on the GS thread.

#include "common/Types.h"
#include "core/Input/InputBindingKey.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ImGuiOverlays {

inline constexpr const char* kIconGamepad = "\uF11B";
inline constexpr const char* kIconUsb = "\u235A";
inline constexpr const char* kIconWarning = "\uF071";

using BindingValue = std::function<float(const InputBindingInfo& binding, u32 index)>;
// slot is 0-based; a null or empty name shows the warning sign. Buttons are valued 0..255, axes -1..1.
std::string PadOverlayRow(u32 slot, const char* type_name, std::span<const InputBindingInfo> bindings,
                          const BindingValue& value);
// USB values are 0..1; only positive axis values are shown.
std::string UsbOverlayRow(u32 port, const char* device_name, std::span<const InputBindingInfo> bindings,
                          const BindingValue& value);

// The rows of the connected pads, then of the configured USB ports.
std::vector<std::string> BuildInputOverlayRows();
// GS thread, inside the open frame: the rows from the bottom-left corner up.
void DrawInputOverlay(float margin, float spacing, float shadow_offset, float font_size);

} // namespace ImGuiOverlays
