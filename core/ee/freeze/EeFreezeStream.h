#pragma once
// The save-state stream the EE units freeze into and thaw from, one class for both directions: raw bytes,
// named tags and length-prefixed texts, with a failed state that every later freeze reports.

#include "common/Types.h"

#include <string>
#include <vector>

class EeFreezeStream {
public:
    static EeFreezeStream ForSaving() { return EeFreezeStream(true, {}); }
    static EeFreezeStream ForLoading(std::vector<u8> bytes) { return EeFreezeStream(false, std::move(bytes)); }

    bool IsSaving() const { return saving_; }
    bool Failed() const { return failed_; }
    const std::vector<u8>& Bytes() const { return bytes_; }
    size_t Position() const { return pos_; }

    // Copies the bytes into the state or out of it; loading past the end fails the state and gives zeros.
    bool FreezeMem(void* data, size_t size);
    // A named marker: written when saving, checked when loading.
    bool FreezeTag(const char* tag);
    // The text as its length (u32) and its bytes; a length beyond the bytes left fails the state.
    bool FreezeText(std::string& text);

private:
    EeFreezeStream(bool saving, std::vector<u8> bytes) : saving_(saving), bytes_(std::move(bytes)) {}
    bool saving_;
    bool failed_ = false;
    std::vector<u8> bytes_;
    size_t pos_ = 0;
};
