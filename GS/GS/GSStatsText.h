#pragma once
// The on-screen statistics lines about the renderer.

#include "common/Types.h"

#include <string>

std::string GSGetStatsText();
// Empty while there is no texture cache.
std::string GSGetMemoryUsageText();

// What the texture cache holds, in bytes.
struct GSTextureMemoryUsage {
    u64 targets = 0, sources = 0, hash_cache = 0, pool = 0;
};
// The memory line; the hash cache is shown only with full texture preloading.
std::string GSFormatMemoryUsage(const GSTextureMemoryUsage& usage, bool show_hash_cache);
// A byte count in MB as the memory line prints it.
std::string GSFormatMegabytes(u64 bytes);
// The fill-rate part of the software line: value and unit letter.
std::string GSFormatFillRate(double pixels_per_second);
