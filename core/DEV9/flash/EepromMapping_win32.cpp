// The EEPROM file opened without sharing, with write-through, and mapped as a view.
#include "core/DEV9/flash/EepromMapping.h"

#include "common/Path.h"

#include <windows.h>

EepromMapping::~EepromMapping() {
    Close();
}

bool EepromMapping::Open(const std::string& path) {
    Close();
    const std::wstring wpath = Path::GetWin32Path(path);
    const HANDLE file = CreateFileW(wpath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 2) {
        CloseHandle(file);
        return false;
    }
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    handle_ = mapping;
    bytes_ = static_cast<size_t>(size.QuadPart);
    words_ = static_cast<u16*>(view);
    count_ = static_cast<u32>(bytes_ / 2);
    return true;
}

void EepromMapping::Sync() {
    if (words_) FlushViewOfFile(words_, bytes_);
}

void EepromMapping::Close() {
    if (words_) UnmapViewOfFile(words_);
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    words_ = nullptr;
    handle_ = nullptr;
    count_ = 0;
    bytes_ = 0;
}
