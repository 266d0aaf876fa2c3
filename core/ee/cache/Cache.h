#pragma once
// The EE's data cache as an optional model: 64 sets of two 64-byte ways over host addresses, the loads and
// stores of cacheable addresses while the interpreter runs with it on, the CACHE instruction, and the
// write-back of dirty lines.

#include "common/Types.h"

inline constexpr u32 kCacheSets = 64, kCacheLineBytes = 64;

namespace CacheTag {
inline constexpr u64 L = 1u << 3, LRF = 1u << 4, V = 1u << 5, D = 1u << 6, F = 1u << 11;
}

struct CacheSet {
    u64 tag[2];
    alignas(16) u8 data[2][kCacheLineBytes];
};
extern CacheSet eeCache[kCacheSets];

// Turns the model on or off for the vtlb's accesses ("EnableEECache" under the interpreter).
void CacheSetEnabled(bool enabled);
bool CacheEnabled();

// The set of an address with its line found or allocated; the way through the out-argument.
u32 CacheLookup(u32 address, bool fill, int* way);
void CacheRead(u32 address, void* out, u32 bytes, bool fill);
void CacheWrite(u32 address, const void* in, u32 bytes, bool fill);
void CacheWritebackAll();
void CacheClear();
// The CACHE instruction: operation (rt) at an address.
void CacheOperation(u32 op, u32 address);
