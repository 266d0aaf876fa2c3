// Sizes and bases of the EE's guest memories, shared by guest memory and the kernel's guest-pointer checks.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRdramSize = 0x2000000;
inline constexpr uint32_t kScratchpadBase = 0x70000000;
inline constexpr uint32_t kScratchpadSize = 0x4000;
