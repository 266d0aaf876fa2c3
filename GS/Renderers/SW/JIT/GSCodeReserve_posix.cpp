/*
 * Maps the code reserve's block as private anonymous pages, turning mmap's MAP_FAILED into the
 * null that ResetMemory tests for.
 */
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"

#include <sys/mman.h>

namespace GSCodeReservePlatform {

u8* AllocateExecutable(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
}

void ReleaseExecutable(u8* base, size_t size) { munmap(base, size); }

} // namespace GSCodeReservePlatform
