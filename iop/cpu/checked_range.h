// The one check for untrusted offsets and sizes (IRX files, guest memory ranges).
#pragma once

#include <cstdint>

namespace kiro::iop {

// True when [offset, offset + length) lies inside [0, limit), without overflow.
constexpr bool range_within(uint64_t offset, uint64_t length, uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

} // namespace kiro::iop
