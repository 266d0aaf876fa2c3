#pragma once

#include "common/Types.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

struct PageProtection {
    u8 read;
    u8 write;
    u8 execute;
};

#ifdef _WIN32
using SharedMemoryHandle = void*;
inline constexpr SharedMemoryHandle kNoSharedMemory = nullptr;
#else
using SharedMemoryHandle = int; // a file descriptor, as from memfd_create
inline constexpr SharedMemoryHandle kNoSharedMemory = -1;
#endif

namespace HostSys {
// Without read access a range has no access at all, whatever the other flags say.
bool MemProtect(void* address, size_t size, PageProtection protection);
// Zeroed memory of the size that several views can show at once; kNoSharedMemory on failure.
SharedMemoryHandle CreateSharedMemory(const char* name, size_t size);
void DestroySharedMemory(SharedMemoryHandle handle);
// Gives the range back to the system: every view reads it as zeros again.
bool DiscardSharedMemory(SharedMemoryHandle handle, size_t offset, size_t size);
// Makes the whole pages inside the range present and writable now, their contents unchanged, so that no
// later write takes a page fault for them; false where the system cannot (the range is then as it was).
bool PrefaultWritable(void* address, size_t size);
} // namespace HostSys

// A reserved address range into which views of shared memory, or fresh memory, are mapped at chosen
// places. Every byte of the range lies either in one free placeholder or in one mapped view.
class SharedMemoryMappingArea {
public:
    // Reserves the range as one placeholder; null when the address space cannot be had.
    static std::unique_ptr<SharedMemoryMappingArea> Create(size_t size);
    // Reserves the range with every byte of it less than `reach` bytes from `anchor`, so that code placed
    // there reaches the anchor's neighbourhood with 32-bit displacements; null when no such place is free.
    static std::unique_ptr<SharedMemoryMappingArea> CreateNear(size_t size, const void* anchor, size_t reach);
    ~SharedMemoryMappingArea();
    SharedMemoryMappingArea(const SharedMemoryMappingArea&) = delete;
    SharedMemoryMappingArea& operator=(const SharedMemoryMappingArea&) = delete;

    u8* BasePointer() const { return m_base; }
    size_t Size() const { return m_size; }
    size_t GetNumMappings() const { return m_num_mappings; }

    // The free placeholder [start, end) (offsets from the base) that holds the offset.
    std::optional<std::pair<size_t, size_t>> FindPlaceholder(size_t offset) const;

    // A view of the handle's memory from file_offset, or fresh memory without a handle, at an address
    // inside one placeholder; null on failure, the placeholders then as they were.
    u8* Map(SharedMemoryHandle handle, size_t file_offset, void* address, size_t size, PageProtection protection);
    bool Unmap(void* address, size_t size, bool is_file_view);

private:
    SharedMemoryMappingArea(u8* base, size_t size);
    // Enters [offset, end) as a placeholder, merged with the free neighbours on either side.
    void ReturnPlaceholder(size_t offset, size_t end);

    u8* m_base;
    size_t m_size;
    size_t m_num_mappings = 0;
    std::map<size_t, size_t> m_placeholders;
};
