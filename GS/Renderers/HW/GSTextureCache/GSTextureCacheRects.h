#pragma once
// Rectangle tests the texture cache's files share (right and bottom exclusive).

#include "GS/Renderers/Common/GSTexture.h"

#include <algorithm>

namespace tc_rect {

inline bool contains(const GSVector4i& outer, const GSVector4i& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline GSVector4i intersect(const GSVector4i& a, const GSVector4i& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

inline bool intersects(const GSVector4i& a, const GSVector4i& b) { return !intersect(a, b).empty(); }

} // namespace tc_rect
