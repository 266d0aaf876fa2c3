/*
 * Maps one memfd several times back to back, so that a write through one view shows in every
 * other.
 */
#include "GS/GSLocalMemory/GSWrappedMemory.h"

#include "common/Console.h"

#include <sys/mman.h>
#include <unistd.h>

void* GSAllocateWrappedMemory(size_t size, size_t repeat) {
    const int fd = memfd_create("qor-gs-local-memory", MFD_CLOEXEC);
    if (fd < 0) {
        LogError("Failed to create file mapping of size %zu.", size);
        return nullptr;
    }
    void* result = nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        // The whole range is reserved first, so that MAP_FIXED below replaces only this
        // reservation and cannot overwrite unrelated mappings; with a size of 4 MiB and 2 repeats,
        // the views start at 0 and 4 MiB.
        void* base = mmap(nullptr, size * repeat, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            LogError("Failed to reserve VA space of size %zu.", size * repeat);
        } else {
            result = base;
            for (size_t i = 0; i < repeat; ++i) {
                void* want = static_cast<char*>(base) + i * size;
                if (mmap(want, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != want) {
                    LogError("Failed to map repeat %zu of size %zu.", i, size);
                    munmap(base, size * repeat);
                    result = nullptr;
                    break;
                }
            }
        }
    }
    close(fd); // the views keep the memory alive
    return result;
}

void GSFreeWrappedMemory(void* base, size_t size, size_t repeat) {
    // One munmap drops all the views, so size and repeat must match the allocation.
    if (base) munmap(base, size * repeat);
}
