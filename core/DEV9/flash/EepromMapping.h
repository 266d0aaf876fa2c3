#pragma once
// A file mapped read-write as the EEPROM's words; writes through the mapping reach the file.

#include "common/Types.h"

#include <string>

class EepromMapping {
public:
    EepromMapping() = default;
    ~EepromMapping();
    EepromMapping(const EepromMapping&) = delete;
    EepromMapping& operator=(const EepromMapping&) = delete;

    // False when the file is missing, empty or cannot be mapped.
    bool Open(const std::string& path);
    void Close();
    // Pushes the words written so far to the file.
    void Sync();
    u16* words() const { return words_; }
    u32 count() const { return count_; }

private:
    u16* words_ = nullptr;
    u32 count_ = 0;
    size_t bytes_ = 0;
    int fd_ = -1;
    void* handle_ = nullptr;
};
