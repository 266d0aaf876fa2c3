/*
 * Keeps a block's offsets in two maps ordered by offset, one of free and one of taken ranges, so
 * the neighbours of a range are one step away. Allocate cuts a piece out of the lowest free range
 * that can hold it, and Free puts the piece back and merges it.
 */
#include "GS/Renderers/Vulkan/Memory/VKBlockSpace.h"

namespace {

// The mask works only when a is a power of two: align_up(100, 64) is 163 & ~63 = 128.
VKBlockSpace::Size align_up(VKBlockSpace::Size v, VKBlockSpace::Size a) {
    return (v + a - 1) & ~(a - 1);
}

} // namespace

VKBlockSpace::VKBlockSpace(Size size, Size granularity) : m_size(size), m_granularity(granularity ? granularity : 1) {
    if (size) m_free.emplace(0, size);
}

std::optional<VKBlockSpace::Size> VKBlockSpace::Allocate(Size size, Size alignment, VKResourceTiling tiling) {
    if (size == 0) size = 1;
    if (alignment == 0) alignment = 1;
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        const Size start = it->first;
        const Size end = start + it->second;
        Size offset = align_up(start, alignment);
        // A free range's neighbours are taken ranges (ranges merge), so only they can share a page with it.
        auto next = m_taken.lower_bound(start);
        if (next != m_taken.begin()) {
            const auto prev = std::prev(next);
            // With a granularity of 1024, a linear range whose last byte is 1099 and an image at
            // 1100 both lie in page 1, so the image moves up to 2048.
            if (prev->second.tiling != tiling && SharesPage(prev->first + prev->second.size - 1, offset))
                offset = align_up(offset, std::max(alignment, m_granularity));
        }
        // offset < start catches an align_up that wrapped, and offset > end is ruled out before
        // end - offset could underflow.
        if (offset < start || offset > end || end - offset < size) continue;
        // Moving further up cannot cure a clash with the range behind, so this free range is
        // passed over.
        if (next != m_taken.end() && next->second.tiling != tiling && SharesPage(offset + size - 1, next->first))
            continue;

        const Size after = end - (offset + size);
        m_free.erase(it);
        if (offset > start) m_free.emplace(start, offset - start);
        if (after) m_free.emplace(offset + size, after);
        m_taken.emplace(offset, Taken{size, tiling});
        m_used += size;
        return offset;
    }
    return std::nullopt;
}

void VKBlockSpace::Free(Size offset) {
    const auto t = m_taken.find(offset);
    // An offset that Allocate did not hand out is ignored.
    if (t == m_taken.end()) return;
    Size start = offset;
    Size size = t->second.size;
    m_used -= size;
    m_taken.erase(t);
    auto next = m_free.lower_bound(start);
    if (next != m_free.end() && next->first == start + size) {
        size += next->second;
        next = m_free.erase(next);
    }
    if (next != m_free.begin()) {
        const auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            size += prev->second;
            m_free.erase(prev);
        }
    }
    m_free.emplace(start, size);
}
