/*
 * Allocates and releases executable memory through mmap and munmap. The hint is passed without
 * MAP_FIXED, so the kernel may choose another address and existing mappings are never replaced.
 */
#include <sys/mman.h>

#include <cerrno>
#include <string>

#include "vubridge/shim/qor_vu_shims.h"

namespace qor::vubridge {

void* vu1AllocExecutable(uintptr_t hint, uintptr_t size, std::string* error) {
    void* p = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) return p;
    if (error) *error = "mmap of the VU recompiler code cache failed: error " + std::to_string(errno);
    return nullptr;
}

void vu1FreeExecutable(void* p, uintptr_t size) { munmap(p, size); }

}  // namespace qor::vubridge
