#include "common/HostSysPlatform.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int PosixProtection(PageProtection p) {
    if (!p.read) return PROT_NONE;
    int prot = PROT_READ;
    if (p.write) prot |= PROT_WRITE;
    if (p.execute) prot |= PROT_EXEC;
    return prot;
}

// A placeholder here is a private, inaccessible, unbacked reservation.
void* ReserveAt(void* address, size_t size) {
    const int fixed = address ? MAP_FIXED : 0;
    return mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | fixed, -1, 0);
}

std::string ErrnoText(const char* call) {
    const int err = errno;
    return fmt::format("{}() failed: {}", call, err);
}

} // namespace

bool HostSys::MemProtect(void* address, size_t size, PageProtection protection) {
    return mprotect(address, size, PosixProtection(protection)) == 0;
}

SharedMemoryHandle HostSys::CreateSharedMemory(const char* name, size_t size) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return kNoSharedMemory;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return kNoSharedMemory;
    }
    return fd;
}

void HostSys::DestroySharedMemory(SharedMemoryHandle handle) {
    if (handle != kNoSharedMemory) close(handle);
}

bool HostSys::DiscardSharedMemory(SharedMemoryHandle handle, size_t offset, size_t size) {
    return fallocate(handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) == 0;
}

bool HostSys::PrefaultWritable(void* address, size_t size) {
#ifdef MADV_POPULATE_WRITE
    // Only the pages wholly inside the range: the pages it shares at its ends may belong to other mappings.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size) & ~(page - 1);
    if (end <= start) return true;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
#else
    (void)address;
    (void)size;
    return false;
#endif
}

namespace HostSysPlatform {

u8* ReserveRange(size_t size) {
    void* p = ReserveAt(nullptr, size);
    return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
}

u8* ReserveRangeAt(void* hint, size_t size) {
    // A hint, not a fixed place: whatever lives there stays.
    void* p = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
}

bool ReleaseRange(u8* base, size_t size, std::string* error) {
    if (munmap(base, size) == 0) return true;
    *error = ErrnoText("munmap");
    return false;
}

// Reservations split and merge by themselves.
bool SplitPlaceholder(u8*, size_t) {
    return true;
}
bool CoalescePlaceholders(u8*, size_t) {
    return true;
}

u8* MapView(SharedMemoryHandle handle, size_t file_offset, u8* address, size_t size, PageProtection protection,
            std::string* error) {
    const bool file = handle != kNoSharedMemory;
    const int flags = MAP_FIXED | (file ? MAP_SHARED : MAP_PRIVATE | MAP_ANONYMOUS);
    void* p = mmap(address, size, PosixProtection(protection), flags, file ? handle : -1,
                   static_cast<off_t>(file_offset));
    if (p != MAP_FAILED) return static_cast<u8*>(p);
    *error = ErrnoText("mmap");
    // A failed fixed mapping may already have removed the reservation.
    ReserveAt(address, size);
    return nullptr;
}

bool UnmapView(u8* address, size_t size, bool, std::string* error) {
    if (ReserveAt(address, size) != MAP_FAILED) return true;
    *error = ErrnoText("mmap");
    return false;
}

} // namespace HostSysPlatform
