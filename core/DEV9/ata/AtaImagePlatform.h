#pragma once
// What the image needs of the host's file system for sparse zero blocks.

#include "common/Types.h"

#include <cstdio>

// True when the open image has holes (it was made sparse); `block` gets the unit the file system frees in.
bool ImageIsSparse(std::FILE* image, u64* block);
// Frees [offset, offset + length) of the image, keeping its size; false when the file system refuses.
bool ImageDeallocate(std::FILE* image, u64 offset, u64 length);
// 1 when the range holds allocated data, 0 when it is a hole, -1 when that cannot be told.
int ImageRangeAllocated(std::FILE* image, u64 offset, u64 length);
// Seeks to a 64-bit offset; false on failure.
bool ImageSeek(std::FILE* image, u64 offset);
