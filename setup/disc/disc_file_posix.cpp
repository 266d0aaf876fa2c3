#include "setup/disc/disc_file.h"

#include "setup/disc/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

fs::file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    return fs::file_type::unknown;
}

} // namespace

DiscFile::~DiscFile() { close(); }

bool DiscFile::open(const fs::path& path, std::string& error) {
    close();
    // Opening a device can act on it (a tape rewinds when closed), so what is no disc is refused by its
    // path first; the open file's own kind is checked again below, in case the path changed in between.
    // Without O_NONBLOCK opening a named pipe would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (const char* what = unreadable_kind(type_of(st.st_mode))) {
            error = std::string("cannot open the file: it is ") + what;
            return false;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A socket cannot be opened at all: the path itself says what it is.
        const char* what = unreadable_file_kind(path);
        error = what ? std::string("cannot open the file: it is ") + what : "cannot open the file";
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        error = "cannot open the file";
        return false;
    }
    if (const char* what = unreadable_kind(type_of(st.st_mode))) {
        ::close(fd);
        error = std::string("cannot open the file: it is ") + what;
        return false;
    }
    fd_ = fd;
    if (S_ISREG(st.st_mode)) {
        size_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    } else {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    return true;
}

bool DiscFile::is_open() const { return fd_ >= 0; }

void DiscFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

int64_t DiscFile::read_at(uint64_t offset, void* destination, uint64_t length) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<char*>(destination);
    uint64_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(done);
}

} // namespace qor_setup
