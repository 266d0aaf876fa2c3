// Sizes and bases of the guest memories, shared by guest memory and its register units, the kernel's
// guest-pointer checks and the CPU GS back end.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRdramSize = 0x2000000;
inline constexpr uint32_t kGsLocalMemorySize = 0x400000;
inline constexpr uint32_t kScratchpadBase = 0x70000000;
inline constexpr uint32_t kScratchpadSize = 0x4000;
