// The descriptors of the files the guest's file I/O has open, and opening, stat and prefetch of guest paths.
#pragma once

#include "iop/host_files/fnv1a_hash.h"
#include "iop/host_files/iop_guest_path.h"
#include "iop/host_files/iop_open_file.h"
#include "iop/host_files/rom_image.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kiro::iop {

namespace open_flag {
constexpr int32_t read = 0x1, write = 0x2, append = 0x100, create = 0x200, truncate = 0x400, exclusive = 0x800;
} // namespace open_flag

struct IopFileStat {
    uint8_t isDirectory = 0;
    uint8_t readOnly = 0;
    uint64_t size = 0;
    int64_t createTime = 0;
    int64_t accessTime = 0;
    int64_t modifyTime = 0;
};

class IopFileTable {
public:
    int32_t add(std::unique_ptr<IPS2OpenFile> file, std::string device, std::string guestPath);
    int32_t close(int32_t descriptor);
    int64_t read(int32_t descriptor, void* buffer, uint64_t length);
    int64_t write(int32_t descriptor, const void* data, uint64_t length);
    int64_t seek(int32_t descriptor, int64_t offset, int32_t whence);
    // The guest path the descriptor was opened with; false when no entry has it.
    bool guestPath(int32_t descriptor, std::string& out);

private:
    struct Entry {
        std::unique_ptr<IPS2OpenFile> file;
        std::string device;
        std::string guestPath;
    };
    template <class Op> int64_t with_file(int32_t descriptor, Op op);

    std::mutex mutex_;
    std::unordered_map<int32_t, Entry, Fnv1aIntHash> entries_;
    int32_t next_ = 3;
};

int32_t open_iop_file(IopFileTable& table, std::string_view guestPath, int32_t flags,
                      const IopDeviceFolders& folders, const RomImage& rom);
bool stat_iop_path(std::string_view guestPath, const IopDeviceFolders& folders, const RomImage& rom,
                   IopFileStat& out);
// Warms the operating system's cache with one background read of a large file, once per process.
void prefetch_host_file(const std::filesystem::path& path);

} // namespace kiro::iop
