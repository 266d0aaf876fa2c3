#pragma once
// The on-screen statistics lines about the renderer.

#include <string>

std::string GSGetStatsText();
// Empty while there is no texture cache.
std::string GSGetMemoryUsageText();
// The fill-rate part of the software line: value and unit letter.
std::string GSFormatFillRate(double pixels_per_second);
