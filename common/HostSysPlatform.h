#pragma once

#include "common/HostSys.h"

#include <string>

// What the mapping area needs of the platform. Failures return false (or null) with the call's
// message in *error.
namespace HostSysPlatform {
u8* ReserveRange(size_t size);
// A reservation at `hint`, or where the platform places it instead (null when it has none).
u8* ReserveRangeAt(void* hint, size_t size);
bool ReleaseRange(u8* base, size_t size, std::string* error);
// Placeholder bookkeeping that some platforms keep in the kernel.
bool SplitPlaceholder(u8* address, size_t size);
bool CoalescePlaceholders(u8* address, size_t size);
u8* MapView(SharedMemoryHandle handle, size_t file_offset, u8* address, size_t size, PageProtection protection,
            std::string* error);
bool UnmapView(u8* address, size_t size, bool is_file_view, std::string* error);
} // namespace HostSysPlatform
