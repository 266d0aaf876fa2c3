#pragma once
// Placement of resources inside one block of device memory: first fit over a free list that merges on free.
// Linear resources (buffers, linear images) and optimal images never share a bufferImageGranularity page.

#include "common/Types.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>

enum class VKResourceTiling : u8 { Linear, Optimal };

class VKBlockSpace {
public:
    using Size = std::uint64_t;

    // granularity: the device's bufferImageGranularity (a power of two, 1 for none).
    VKBlockSpace(Size size, Size granularity);

    // The offset of size bytes aligned to alignment (a power of two), or nothing when no free range fits.
    std::optional<Size> Allocate(Size size, Size alignment, VKResourceTiling tiling);
    // Returns the range that Allocate placed at offset.
    void Free(Size offset);

    Size size() const { return m_size; }
    Size used() const { return m_used; }
    bool empty() const { return m_taken.empty(); }
    std::size_t free_ranges() const { return m_free.size(); }

private:
    struct Taken {
        Size size;
        VKResourceTiling tiling;
    };
    bool SharesPage(Size a_last, Size b_first) const { return a_last / m_granularity == b_first / m_granularity; }

    Size m_size;
    Size m_granularity;
    Size m_used = 0;
    std::map<Size, Size> m_free;   // offset -> size, never two adjacent
    std::map<Size, Taken> m_taken; // offset -> what lies there
};
