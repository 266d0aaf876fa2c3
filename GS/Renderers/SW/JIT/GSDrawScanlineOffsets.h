#pragma once
// Field addresses of the span routine's records, relative to the registers that hold them.

#include "GS/Renderers/SW/Data/GSScanlineDrawParams.h"
#include "GS/Renderers/SW/JIT/GSScanlineConstants.h"

#include <cstddef>

// r10 the local data, r12 the global data, r14 the constant table, r9 the span's start vertex (then local memory).
#define QOR_LOCAL(field) ptr[r10 + offsetof(GSScanlineLocalData, field)]
#define QOR_GLOBAL(field) ptr[r12 + offsetof(GSScanlineDrawParams, field)]
#define QOR_CONST(field) ptr[r14 + offsetof(GSScanlineConstants, field)]

namespace gs_jit {
using Skip = GSScanlineLocalData::SkipOffsets;
using Step = GSScanlineLocalData::GroupStep;
constexpr size_t kSkip = offsetof(GSScanlineLocalData, skip_offsets);
constexpr size_t kStep = offsetof(GSScanlineLocalData, group_step);
// The span routine's stack: 16-byte slots from rsp (the test mask's, then the mipmapped stage's). The
// 8-pixel one aligns rsp to 32 itself: the test mask at 0, the top, the caller's rsp, then 32-byte slots.
constexpr int kStackSize = 24 + 144;
constexpr int kTop8 = 32, kSavedRsp8 = 40, kScratch8 = 64, kStackSize8 = kScratch8 + 9 * 32 + 32;
} // namespace gs_jit
