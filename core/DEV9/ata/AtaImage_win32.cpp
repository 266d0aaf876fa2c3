// Sparse images on NTFS: the sparse attribute, FSCTL_SET_ZERO_DATA and the allocated-range query.
#include "core/DEV9/ata/AtaImagePlatform.h"

#include <io.h>
#include <windows.h>
#include <winioctl.h>

namespace {
HANDLE handle_of(std::FILE* image) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(image)));
}
} // namespace

bool ImageIsSparse(std::FILE* image, u64* block) {
    const HANDLE h = handle_of(image);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE)) return false;
    *block = 4096;
    wchar_t path[MAX_PATH + 1];
    if (GetVolumePathNameW(L".", path, MAX_PATH)) {
        DWORD spc = 0, bps = 0, free = 0, total = 0;
        if (GetDiskFreeSpaceW(path, &spc, &bps, &free, &total)) {
            const u64 cluster = static_cast<u64>(spc) * bps;
            if (cluster == 512) *block = 8192;
            else if (cluster == 1024) *block = 16384;
            else if (cluster == 2048) *block = 32768;
            else if (cluster >= 4096 && cluster <= 65536) *block = 65536;
        }
    }
    return true;
}

bool ImageDeallocate(std::FILE* image, u64 offset, u64 length) {
    FILE_ZERO_DATA_INFORMATION z;
    z.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    z.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + length);
    DWORD ret = 0;
    return DeviceIoControl(handle_of(image), FSCTL_SET_ZERO_DATA, &z, sizeof z, nullptr, 0, &ret, nullptr) != 0;
}

int ImageRangeAllocated(std::FILE* image, u64 offset, u64 length) {
    FILE_ALLOCATED_RANGE_BUFFER query, result;
    query.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    query.Length.QuadPart = static_cast<LONGLONG>(length);
    DWORD ret = 0;
    if (!DeviceIoControl(handle_of(image), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, &result, sizeof result,
                         &ret, nullptr) &&
        GetLastError() != ERROR_MORE_DATA)
        return -1;
    return ret == 0 ? 0 : 1;
}

bool ImageSeek(std::FILE* image, u64 offset) {
    return _fseeki64(image, static_cast<__int64>(offset), SEEK_SET) == 0;
}
