/*
 * Implements DiscFile with Win32 handles, where INVALID_HANDLE_VALUE stands for closed. open keeps
 * a handle only when the system reports a disk file, and read_at passes the offset with each
 * ReadFile rather than moving a file pointer first.
 */
#include "setup/disc/disc_file.h"

#include <windows.h>

#include <algorithm>

namespace qor_setup {
namespace fs = std::filesystem;

DiscFile::~DiscFile() { close(); }

bool DiscFile::open(const fs::path& path, std::string& error) {
    close();
    // Sharing for writing lets the open succeed while another program has the file open to write.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot open the file";
        return false;
    }
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(h);
        error = std::string("cannot open the file: it is ") +
                (type == FILE_TYPE_PIPE ? "a named pipe" : type == FILE_TYPE_CHAR ? "a character device" : "not a regular file");
        return false;
    }
    LARGE_INTEGER size{};
    // A size the system cannot tell becomes 0, and the open still succeeds.
    size_ = GetFileSizeEx(h, &size) && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
    handle_ = h;
    return true;
}

bool DiscFile::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

// Resets the handle, so a repeated call, such as the destructor's after an explicit close, does
// nothing more.
void DiscFile::close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

int64_t DiscFile::read_at(uint64_t offset, void* destination, uint64_t length) {
    if (handle_ == INVALID_HANDLE_VALUE) return -1;
    auto* out = static_cast<char*>(destination);
    uint64_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        // The offset is split into 32-bit halves: 5 GiB gives OffsetHigh 1 and Offset 0x40000000.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        // ReadFile counts in 32 bits, so longer reads go in steps of at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, out + done, want, &got, &at)) {
            // With an OVERLAPPED offset, reading at the end of the file fails with this code,
            // which here means a short read and no error.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

} // namespace qor_setup
