// Files the guest has open: a host file, or a copy of a rom0: file served from memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kiro::iop {

// What IopFileTable stores and calls. The table deletes files through this type, hence the virtual
// destructor.
class IPS2OpenFile {
public:
    virtual ~IPS2OpenFile() = default;
    virtual int64_t read(void* buffer, uint64_t length) = 0;
    virtual int64_t write(const void* data, uint64_t length) = 0;
    virtual int64_t seek(int64_t offset, int32_t whence) = 0;
};

class HostOpenFile final : public IPS2OpenFile {
public:
    // Takes ownership of the stream; the caller must not close it afterwards.
    explicit HostOpenFile(std::FILE* file) : file_(file) {}
    ~HostOpenFile() override;
    // A copy would close the same stream a second time.
    HostOpenFile(const HostOpenFile&) = delete;
    HostOpenFile& operator=(const HostOpenFile&) = delete;
    int64_t read(void* buffer, uint64_t length) override;
    int64_t write(const void* data, uint64_t length) override;
    int64_t seek(int64_t offset, int32_t whence) override;

private:
    std::FILE* file_;
};

class MemoryOpenFile final : public IPS2OpenFile {
public:
    explicit MemoryOpenFile(std::vector<uint8_t> data) : data_(std::move(data)) {}
    int64_t read(void* buffer, uint64_t length) override;
    // Refuses even a write of length 0.
    int64_t write(const void*, uint64_t) override { return -1; }
    int64_t seek(int64_t offset, int32_t whence) override;

private:
    std::vector<uint8_t> data_;
    // Stays between 0 and data_.size(): seek refuses targets outside that range, and read advances
    // by no more than what is left.
    uint64_t position_ = 0;
};

} // namespace kiro::iop
