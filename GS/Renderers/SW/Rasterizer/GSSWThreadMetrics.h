#pragma once
// The software-renderer thread slots of the performance figures and the processors set aside for them.

#include "common/Threading.h"
#include "common/Types.h"

#include <vector>

namespace PerformanceMetrics {
// Closes the handles held and leaves count empty slots (0 leaves none).
void ResetSWThreadSlots(u32 count);
void RegisterSWThread(u32 slot, Threading::ThreadHandle handle);
// Processor time of each slot's thread so far, in nanoseconds (0 for an empty slot).
std::vector<u64> GetSWThreadTimes();
} // namespace PerformanceMetrics

// Processors the thread-pinning setup set aside for software-renderer threads.
std::vector<u32> GetSWThreadProcessors();
void SetSWThreadProcessors(std::vector<u32> processors);
