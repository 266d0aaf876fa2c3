#pragma once
// A disc image's file, read at offsets: each read is one positioned read of the system, with no stream
// position to move first and no stream buffer to copy through.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

class DiscFile {
public:
    DiscFile() = default;
    ~DiscFile();
    DiscFile(const DiscFile&) = delete;
    DiscFile& operator=(const DiscFile&) = delete;

    // Keeps the file open only when it is a regular file or a block device (a disc drive may be one); the open
    // never waits for a writer. On failure `error` says why: "cannot open the file", with ": it is a named
    // pipe" (or what else the path is) where the path is no such file.
    bool open(const std::filesystem::path& path, std::string& error);
    bool is_open() const;
    void close();
    // The file's size when opened; 0 where the system tells none.
    uint64_t size() const { return size_; }
    // Reads length bytes at offset, fewer only where the file ends: the count read, or -1 on an input/output
    // error.
    int64_t read_at(uint64_t offset, void* destination, uint64_t length);

private:
#ifdef _WIN32
    void* handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
    int fd_ = -1;
#endif
    uint64_t size_ = 0;
};

} // namespace qor_setup
