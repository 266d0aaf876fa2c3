#pragma once
// SVG documents rendered into RGBA images at a requested size (librsvg over cairo).

#include "common/Types.h"
#include "common/image/Image.h"

#include <optional>
#include <span>
#include <string>

namespace ImGuiFullscreen {

// 0 stretch to the box, 1 fit inside it (centred), 2 fill it (cut evenly); other modes draw untransformed.
enum class SvgScaleMode : u8 { Stretch = 0, Fit = 1, Fill = 2 };

// The document in a ceil(w) x ceil(h) image, straight (not premultiplied) alpha; the name is for messages.
std::optional<RGBA8Image> RenderSvgBytes(std::span<const u8> bytes, float w, float h, u8 mode, const std::string& name);

} // namespace ImGuiFullscreen
