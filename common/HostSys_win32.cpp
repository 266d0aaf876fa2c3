// Host memory on Windows: shared memory as a pagefile-backed section, the mapping area as one reserved
// placeholder that views replace and give back (VirtualAlloc2, MapViewOfFile3, UnmapViewOfFile2 of
// kernelbase, looked up when first used), page protection by VirtualProtect.
#include "common/HostSysPlatform.h"

#include <fmt/format.h>

#include <windows.h>

namespace {

// The placeholder calls, as kernelbase exports them (Windows 10 1803 and later).
using VirtualAlloc2Fn = PVOID(WINAPI*)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, void*, ULONG);
using MapViewOfFile3Fn = PVOID(WINAPI*)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T, ULONG, ULONG, void*, ULONG);
using UnmapViewOfFile2Fn = BOOL(WINAPI*)(HANDLE, PVOID, ULONG);

constexpr ULONG kReservePlaceholder = 0x00040000; // MEM_RESERVE_PLACEHOLDER
constexpr ULONG kReplacePlaceholder = 0x00004000; // MEM_REPLACE_PLACEHOLDER
constexpr ULONG kPreservePlaceholder = 0x00000002; // MEM_PRESERVE_PLACEHOLDER
constexpr ULONG kCoalescePlaceholders = 0x00000001; // MEM_COALESCE_PLACEHOLDERS

struct PlaceholderCalls {
    VirtualAlloc2Fn virtual_alloc2 = nullptr;
    MapViewOfFile3Fn map_view3 = nullptr;
    UnmapViewOfFile2Fn unmap_view2 = nullptr;
    bool ok() const { return virtual_alloc2 && map_view3 && unmap_view2; }
};

const PlaceholderCalls& placeholder_calls() {
    static const PlaceholderCalls calls = [] {
        PlaceholderCalls c;
        HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
        if (!kernelbase) return c;
        c.virtual_alloc2 = reinterpret_cast<VirtualAlloc2Fn>(GetProcAddress(kernelbase, "VirtualAlloc2"));
        c.map_view3 = reinterpret_cast<MapViewOfFile3Fn>(GetProcAddress(kernelbase, "MapViewOfFile3"));
        c.unmap_view2 = reinterpret_cast<UnmapViewOfFile2Fn>(GetProcAddress(kernelbase, "UnmapViewOfFile2"));
        return c;
    }();
    return calls;
}

DWORD WindowsProtection(PageProtection p) {
    if (!p.read) return PAGE_NOACCESS;
    if (p.execute) return p.write ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ;
    return p.write ? PAGE_READWRITE : PAGE_READONLY;
}

std::string LastErrorText(const char* call) {
    return fmt::format("{}() failed: {}", call, static_cast<unsigned long>(GetLastError()));
}

} // namespace

bool HostSys::MemProtect(void* address, size_t size, PageProtection protection) {
    DWORD old = 0;
    return VirtualProtect(address, size, WindowsProtection(protection), &old) != 0;
}

SharedMemoryHandle HostSys::CreateSharedMemory(const char*, size_t size) {
    // Unnamed: no other process may open the guest's memory.
    const u64 s = size;
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_EXECUTE_READWRITE | SEC_COMMIT,
                                  static_cast<DWORD>(s >> 32), static_cast<DWORD>(s), nullptr);
    return h ? h : kNoSharedMemory;
}

void HostSys::DestroySharedMemory(SharedMemoryHandle handle) {
    if (handle != kNoSharedMemory) CloseHandle(handle);
}

bool HostSys::PrefaultWritable(void*, size_t) {
    return false; // pages come in as they are first written
}

bool HostSys::DiscardSharedMemory(SharedMemoryHandle handle, size_t offset, size_t size) {
    // A section cannot give pages back while it stays mapped elsewhere: its bytes are cleared through a
    // view of their own, so every view reads zeros as after a discard.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t granularity = info.dwAllocationGranularity;
    const size_t start = offset & ~(granularity - 1);
    const size_t length = size + (offset - start);
    const u64 s = start;
    void* view = MapViewOfFile(handle, FILE_MAP_WRITE, static_cast<DWORD>(s >> 32), static_cast<DWORD>(s), length);
    if (!view) return false;
    ZeroMemory(static_cast<u8*>(view) + (offset - start), size);
    UnmapViewOfFile(view);
    return true;
}

namespace HostSysPlatform {

u8* ReserveRange(size_t size) {
    const PlaceholderCalls& c = placeholder_calls();
    if (!c.ok()) return nullptr;
    return static_cast<u8*>(c.virtual_alloc2(GetCurrentProcess(), nullptr, size, MEM_RESERVE | kReservePlaceholder,
                                             PAGE_NOACCESS, nullptr, 0));
}

u8* ReserveRangeAt(void* hint, size_t size) {
    const PlaceholderCalls& c = placeholder_calls();
    if (!c.ok()) return nullptr;
    return static_cast<u8*>(c.virtual_alloc2(GetCurrentProcess(), hint, size, MEM_RESERVE | kReservePlaceholder,
                                             PAGE_NOACCESS, nullptr, 0));
}

bool ReleaseRange(u8* base, size_t, std::string* error) {
    if (VirtualFree(base, 0, MEM_RELEASE)) return true;
    *error = LastErrorText("VirtualFree");
    return false;
}

// The kernel keeps placeholders: a view can only replace one whole placeholder, so the range is split off
// first, and given back ranges are merged again.
bool SplitPlaceholder(u8* address, size_t size) {
    return VirtualFree(address, size, MEM_RELEASE | kPreservePlaceholder) != 0;
}
bool CoalescePlaceholders(u8* address, size_t size) {
    return VirtualFree(address, size, MEM_RELEASE | kCoalescePlaceholders) != 0;
}

u8* MapView(SharedMemoryHandle handle, size_t file_offset, u8* address, size_t size, PageProtection protection,
            std::string* error) {
    const PlaceholderCalls& c = placeholder_calls();
    void* p;
    if (handle != kNoSharedMemory) {
        p = c.map_view3(handle, GetCurrentProcess(), address, file_offset, size, kReplacePlaceholder,
                        WindowsProtection(protection), nullptr, 0);
        if (!p) *error = LastErrorText("MapViewOfFile3");
    } else {
        p = c.virtual_alloc2(GetCurrentProcess(), address, size, MEM_RESERVE | MEM_COMMIT | kReplacePlaceholder,
                             WindowsProtection(protection), nullptr, 0);
        if (!p) *error = LastErrorText("VirtualAlloc2");
    }
    return static_cast<u8*>(p);
}

bool UnmapView(u8* address, size_t size, bool is_file_view, std::string* error) {
    if (is_file_view) {
        if (placeholder_calls().unmap_view2(GetCurrentProcess(), address, kPreservePlaceholder)) return true;
        *error = LastErrorText("UnmapViewOfFile2");
        return false;
    }
    if (VirtualFree(address, size, MEM_RELEASE | kPreservePlaceholder)) return true;
    *error = LastErrorText("VirtualFree");
    return false;
}

} // namespace HostSysPlatform
