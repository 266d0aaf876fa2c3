#pragma once
// The one executable block that every generated set-up and span routine is written into: bump
// allocation, routines packed back to back, abandoned all at once by a reset.

#include "common/Types.h"

#include <cstddef>

namespace GSCodeReserve {

inline constexpr size_t kReserveSize = 0x4000000; // 64 MiB
// The most a function map lets one generator emit; a generation starts only with this much left.
inline constexpr size_t kMaxRoutineSize = 8192;

// Allocates the block on the first call; every call rewinds the write position to its start.
void ResetMemory();
// The write position when at least size bytes remain before the end, else null.
u8* AcquireCodeMemory(size_t size);
// Advances the write position by the bytes the generator really emitted.
void CommitCodeMemory(size_t size);
size_t GetCodeMemoryUsed();
bool HasCodeMemory();
// Releases the block; the next ResetMemory allocates a new one.
void FreeCodeMemory();
// Shrinks the reserve to this many bytes from now on, 0 for the whole block (for the overflow tests).
void LimitCodeMemory(size_t bytes);

} // namespace GSCodeReserve

// What the reserve needs of the platform: one readable, writable and executable block.
namespace GSCodeReservePlatform {
u8* AllocateExecutable(size_t size);
void ReleaseExecutable(u8* base, size_t size);
} // namespace GSCodeReservePlatform
