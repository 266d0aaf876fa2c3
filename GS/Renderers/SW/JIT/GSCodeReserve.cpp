/*
 * Hands out room for generated code from one block by moving a write pointer. A generator acquires
 * the write position, emits there and then commits the size it used; until that commit the next
 * acquire returns the same address, so an abandoned emission takes no space. ResetMemory has to
 * run first, and a later reset lets new code overwrite the routines written before it.
 */
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"

#include "common/Assertions.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Process-wide by design: used only on the thread that queues draws.
u8* s_block = nullptr;
u8* s_start = nullptr;
u8* s_end = nullptr;
u8* s_write = nullptr;
size_t s_limit = 0;

size_t capacity() { return s_limit ? std::min(s_limit, GSCodeReserve::kReserveSize) : GSCodeReserve::kReserveSize; }
} // namespace

namespace GSCodeReserve {

void ResetMemory() {
    if (!s_block) {
        s_block = GSCodeReservePlatform::AllocateExecutable(kReserveSize);
        if (!s_block) {
            ReportAssertionFailure("GS/Renderers/Common/GSFunctionMap", __LINE__, "ResetMemory",
                                   "Failed to allocate executable memory for the GS software renderer.");
            std::abort();
        }
    }
    s_start = s_block;
    s_end = s_start + capacity();
    s_write = s_start;
}

u8* AcquireCodeMemory(size_t size) {
    if (!s_write || static_cast<size_t>(s_end - s_write) < size) return nullptr;
    return s_write;
}

void CommitCodeMemory(size_t size) { s_write += std::min(size, static_cast<size_t>(s_end - s_write)); }

bool HasCodeMemory() { return s_block != nullptr; }

size_t GetCodeMemoryUsed() { return static_cast<size_t>(s_write - s_start); }

void FreeCodeMemory() {
    if (s_block) GSCodeReservePlatform::ReleaseExecutable(s_block, kReserveSize);
    s_block = s_start = s_end = s_write = nullptr;
}

void LimitCodeMemory(size_t bytes) {
    s_limit = bytes;
    // A limit below what is already written stops at s_write, so s_end - s_write cannot go
    // negative and the next acquire fails.
    if (s_start) s_end = std::max(s_write, s_start + capacity());
}

} // namespace GSCodeReserve
