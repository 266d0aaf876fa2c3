// Sizing a new image on Windows: the volume's sparse flag, FSCTL_SET_SPARSE and FSCTL_SET_ZERO_DATA, then
// the end of file.
#include "core/DEV9/ata/HddCreatePlatform.h"

#include <io.h>
#include <windows.h>
#include <winioctl.h>

bool SizeNewImage(std::FILE* file, u64 size, bool* sparse, const char** failure) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (h == INVALID_HANDLE_VALUE) {
        *failure = "DEV9: HddCreate: failed to get handle";
        return false;
    }
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        *failure = "DEV9: HddCreate: failed to check sparse";
        return false;
    }
    *sparse = (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
    if (*sparse) {
        FILE_SET_SPARSE_BUFFER set{TRUE};
        FILE_ZERO_DATA_INFORMATION zero{};
        zero.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(size);
        DWORD ret = 0;
        if (!DeviceIoControl(h, FSCTL_SET_SPARSE, &set, sizeof set, nullptr, 0, &ret, nullptr) ||
            !DeviceIoControl(h, FSCTL_SET_ZERO_DATA, &zero, sizeof zero, nullptr, 0, &ret, nullptr)) {
            *failure = "DEV9: HddCreate: Failed to set sparse";
            return false;
        }
    }
    LARGE_INTEGER end, zero;
    end.QuadPart = static_cast<LONGLONG>(size);
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !SetEndOfFile(h) ||
        !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
        *failure = "DEV9: HddCreate: Failed to set size";
        return false;
    }
    return true;
}

bool TruncateImage(std::FILE* file) {
    std::fflush(file);
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}
