#pragma once
// Byte buffers on 32-byte boundaries, released with the matching aligned delete.

#include "common/Types.h"

#include <cstddef>
#include <memory>
#include <new>

struct GSAlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(32)); }
};
using GSAlignedBytes = std::unique_ptr<u8[], GSAlignedDelete>;

inline GSAlignedBytes GSAllocateAligned(size_t n) { return GSAlignedBytes(new (std::align_val_t(32)) u8[n]); }
