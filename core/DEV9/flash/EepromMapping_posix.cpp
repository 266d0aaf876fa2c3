// The EEPROM file mapped with mmap, pushed back with msync.
#include "core/DEV9/flash/EepromMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

EepromMapping::~EepromMapping() {
    Close();
}

bool EepromMapping::Open(const std::string& path) {
    Close();
    fd_ = open(path.c_str(), O_RDWR | O_SYNC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || st.st_size < 2) {
        Close();
        return false;
    }
    bytes_ = static_cast<size_t>(st.st_size);
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        Close();
        return false;
    }
    words_ = static_cast<u16*>(p);
    count_ = static_cast<u32>(bytes_ / 2);
    return true;
}

void EepromMapping::Sync() {
    if (words_) msync(words_, bytes_, MS_SYNC);
}

void EepromMapping::Close() {
    if (words_) {
        msync(words_, bytes_, MS_SYNC);
        munmap(words_, bytes_);
    }
    if (fd_ >= 0) close(fd_);
    words_ = nullptr;
    count_ = 0;
    bytes_ = 0;
    fd_ = -1;
}
