#pragma once
// The guest kernels' thread lists and the IOP's module list, read out of guest memory at the call: empty
// while no VM runs or while the kernel has not told where its list lives.

#include "core/debug/interfaces/BiosThread.h"

#include <memory>
#include <vector>

// The EE kernel's 256 thread slots of 76 bytes, from the table address the kernel gave (0 or 0xFFFFFFFF:
// not known).
std::vector<std::unique_ptr<BiosThread>> EeBiosThreads(u32 tableAddress);
// The IOP kernel's chain of thread-control blocks from the list head, whole or not at all.
std::vector<std::unique_ptr<BiosThread>> IopBiosThreads(u32 listHead);
std::vector<IopModuleInfo> IopBiosModules(u32 listHead);

// The longest chain a list may have; a longer one is taken as damaged.
inline constexpr u32 kMaxBiosListEntries = 1001;
