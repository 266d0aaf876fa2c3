/*
 * Carries out the platform half of the file interface with POSIX calls. Many functions are thin:
 * they make one system call and turn errno into an Error before another call can change it.
 * StatFile and StatStream share one conversion of the stat record, while folder creation and
 * searching rest on local helpers. FindFiles prepares the base path and the list of visited
 * folders, then a recursive helper appends the records, and sorting comes last.
 */
#include "common/FileSystem.h"

#include "common/Console.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "common/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace FileSystem {

std::FILE* OpenCFile(const char* path, const char* mode, Error* error) {
    std::FILE* fp = std::fopen(path, mode);
    if (!fp) Error::SetErrno(error, errno);
    return fp;
}

// Sharing is advisory here: a denying open takes an exclusive lock on the file that other denying
// opens respect. The file is truncated only once the lock is held, so a refused open leaves the other
// holder's data alone.
std::FILE* OpenSharedCFile(const char* path, const char* mode, FileShareMode share, Error* error) {
    if (share == FileShareMode::DenyNone) return OpenCFile(path, mode, error);
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC;
    bool truncate = false;
    switch (mode[0]) {
    case 'r':
        flags |= plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT;
        // O_TRUNC is left out of the flags because open() would empty the file before the lock is
        // tried.
        truncate = true;
        break;
    case 'a':
        flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        Error::SetErrno(error, EINVAL);
        return nullptr;
    }
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        Error::SetErrno(error, errno);
        return nullptr;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to the open
    // file, so it lasts until the returned stream is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        const int err = errno;
        ::close(fd);
        Error::SetErrno(error, err);
        return nullptr;
    }
    std::FILE* fp = ::fdopen(fd, mode);
    if (!fp) {
        Error::SetErrno(error, errno);
        ::close(fd);
    }
    return fp;
}

int OpenFileDescriptor(const char* path, int flags, int mode) {
    return ::open(path, flags, mode);
}

std::FILE* OpenTemporaryCFile(std::string* path_template, Error* error) {
    // The trailing six X of the template are replaced.
    std::string name = *path_template;
    // mkstemp() writes the chosen name into the string it is given; working on a copy leaves the
    // caller's template intact when something fails.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        Error::SetErrnoPrefixed(error, "mkstemp() failed: ", errno);
        return nullptr;
    }
    std::FILE* fp = ::fdopen(fd, "wb");
    if (!fp) {
        Error::SetErrnoPrefixed(error, "fdopen() failed: ", errno);
        ::close(fd);
        ::unlink(name.c_str());
        return nullptr;
    }
    *path_template = std::move(name);
    return fp;
}

s64 FTell64(std::FILE* fp) {
    return static_cast<s64>(ftello(fp));
}

// Read-only is the file's own attribute, as Windows keeps it: no write permission for anyone. It is
// taken from the mode already read rather than asked of the kernel for the caller.
static bool read_only_mode(const struct ::stat& st) {
    // 0444 counts as read-only, while 0644 or 0464 does not, since one write bit is enough.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

static void FillStatData(const struct ::stat& st, const char* path, FileSystemStatData* sd) {
    // st_ctime is the time of the last inode change, so a chmod moves it as well.
    sd->CreationTime = static_cast<s64>(st.st_ctime);
    sd->ModificationTime = static_cast<s64>(st.st_mtime);
    sd->Size = static_cast<s64>(st.st_size);
    sd->Attributes = 0;
    if (S_ISDIR(st.st_mode)) sd->Attributes |= FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY;
    // StatStream passes a null path, so its records never carry the read-only bit.
    if (path && read_only_mode(st)) sd->Attributes |= FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY;
}

bool StatFile(const char* path, FileSystemStatData* sd) {
    struct ::stat st;
    if (!path || !*path || ::stat(path, &st) != 0) return false;
    FillStatData(st, path, sd);
    return true;
}

bool StatStream(std::FILE* fp, FileSystemStatData* sd) {
    const int fd = fileno(fp);
    struct ::stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    FillStatData(st, nullptr, sd);
    // A stream on a pipe, device or folder reports size 0; StatFile keeps whatever st_size says.
    if (!S_ISREG(st.st_mode)) sd->Size = 0;
    return true;
}

bool StatFileCRT(const char* path, struct ::stat* st) {
    return path && *path && ::stat(path, st) == 0;
}

std::pair<void*, size_t> MapFileReadOnly(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {nullptr, 0};
    struct ::stat st;
    // mmap() refuses a length of zero, so an empty file is turned away here.
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return {nullptr, 0};
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The mapping stays valid after the descriptor is closed, so no handle has to be kept with the
    // returned pair.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return {nullptr, 0};
    return {data, size};
}

void UnmapFile(void* data, size_t size) {
    if (data) ::munmap(data, size);
}

// stat() follows links, so a link counts by its target and a dangling one does not exist here.
// Anything but a folder passes, devices and pipes included.
bool FileExists(const char* path) {
    struct ::stat st;
    return path && *path && ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const char* path) {
    struct ::stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat() looks at the link itself, which makes this true for a dangling link too.
bool IsSymbolicLink(const char* path) {
    struct ::stat st;
    return path && *path && ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsDirectoryEmpty(const char* path) {
    DIR* dir = ::opendir(path);
    if (!dir) return true;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

static bool MakeOneDirectory(const std::string& path, Error* error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    const int err = errno;
    // The folder may be there already, as a parent often is, or another process may have just made
    // it; both count as success. A file of that name does not.
    if (err == EEXIST) {
        struct ::stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    }
    Error::SetErrnoPrefixed(error, "mkdir() failed: ", err);
    return false;
}

bool CreateDirectoryPath(const char* path, bool recursive, Error* error) {
    if (!path || !*path) {
        Error::SetStringView(error, "Path is empty.");
        return false;
    }
    if (::mkdir(path, 0777) == 0) return true;
    const int err = errno;
    if (err == EEXIST) {
        if (DirectoryExists(path)) return true;
        Error::SetErrnoPrefixed(error, "mkdir() failed: ", err);
        return false;
    }
    // ENOENT points to a missing parent, the one failure that creating parents can cure.
    if (!recursive || err != ENOENT) {
        Error::SetErrnoPrefixed(error, "mkdir() failed: ", err);
        return false;
    }
    // Create each parent in turn, from the root (or the first component) on.
    const std::string full(path);
    std::string built;
    size_t i = 0;
    if (full[0] == '/') {
        built.push_back('/');
        i = 1;
    }
    // Each slash ends a component and creates what has been built so far; repeated slashes add
    // nothing. For "a//b/" this makes "a", then "a/b", and the trailing slash leaves nothing for
    // the last step.
    for (; i < full.size(); i++) {
        if (full[i] == '/') {
            if (!built.empty() && built.back() != '/' && !MakeOneDirectory(built, error)) return false;
            if (built.empty() || built.back() != '/') built.push_back('/');
        } else {
            built.push_back(full[i]);
        }
    }
    if (!built.empty() && built.back() != '/') return MakeOneDirectory(built, error);
    return true;
}

bool DeleteFilePath(const char* path, Error* error) {
    if (!path || !*path) {
        Error::SetStringView(error, "Path is empty.");
        return false;
    }
    struct ::stat st;
    // lstat() lets a dangling link be deleted, and a link to a folder counts as a file here; a
    // real folder gets the same message as a missing path.
    if (::lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) {
        Error::SetStringView(error, "File does not exist.");
        return false;
    }
    if (::unlink(path) != 0) {
        Error::SetErrnoPrefixed(error, "unlink() failed: ", errno);
        return false;
    }
    return true;
}

bool DeleteDirectory(const char* path) {
    // rmdir() takes only an empty folder, which is why RecursiveDeleteDirectory clears the
    // contents first.
    return ::rmdir(path) == 0;
}

bool DeleteSymbolicLink(const char* path, Error* error) {
    if (!path || !*path) {
        Error::SetStringView(error, "Invalid path.");
        return false;
    }
    if (::unlink(path) != 0) {
        Error::SetErrnoPrefixed(error, "unlink() failed: ", errno);
        return false;
    }
    return true;
}

bool RenamePath(const char* old_path, const char* new_path, Error* error) {
    if (::rename(old_path, new_path) == 0) return true;
    const int err = errno;
    Error::SetErrnoPrefixed(error, "rename() failed: ", err);
    LogError("rename('%s', '%s') failed: %d", old_path, new_path, err);
    return false;
}

bool CopyFilePath(const char* source, const char* destination, bool overwrite) {
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // With O_EXCL an existing destination makes open() fail, so the test and the creation are one
    // step and no other process can slip in between.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int out = ::open(destination, flags, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n == 0) break;
        // A short write, as on a full disk, ends the copy as a failure; the part already written
        // stays in the destination.
        if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // close() stands first so that it runs even when ok is already false; it can report a late
    // write error.
    ok = (::close(out) == 0) && ok;
    return ok;
}

// Nothing here compresses files transparently: only "uncompressed" can already hold.
bool SetPathCompression(const char* path, bool enable) {
    struct ::stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    return !enable;
}

std::string GetModulePath() {
    Dl_info info;
    // The address of this function leads to the module that contains it, which is the shared
    // library when the code is built into one, not the main program.
    if (::dladdr(reinterpret_cast<void*>(&GetModulePath), &info) == 0 || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved)) return info.dli_fname;
    return resolved;
}

namespace {

// A pattern without * or ? must equal the name exactly, case included. A lone * takes every name
// without calling the matcher.
bool MatchesPattern(const char* name, const char* pattern) {
    if (!std::strpbrk(pattern, "*?")) return std::strcmp(name, pattern) == 0;
    if (std::strcmp(pattern, "*") == 0) return true;
    return StringUtil::WildcardMatch(name, pattern, true);
}

// Adds a slash only where one is missing and skips empty pieces: "/", "" and "a" give "/a", and
// "data", "" and "x" give "data/x".
std::string JoinPieces(std::initializer_list<std::string_view> pieces) {
    std::string result;
    for (const std::string_view piece : pieces) {
        if (piece.empty()) continue;
        if (!result.empty() && result.back() != '/') result.push_back('/');
        result.append(piece);
    }
    return result;
}

// Searches base/parent/subdir and returns how many records it added. Parent and subdir together
// are the path below base, passed on as the next parent: under "/d", entry "b" of folder "a" is
// searched with parent "a" and subdir "b", giving "/d/a/b".
u32 FindFilesInternal(const std::string& base, const std::string& parent, const std::string& subdir,
                      const char* pattern, u32 flags, std::vector<FileSystemFindData>* results,
                      std::vector<std::string>& visited, ProgressCallback* progress) {
    if (progress && progress->IsCancelRequested()) return 0;
    const std::string search = JoinPieces({base, parent, subdir});
    DIR* dir = ::opendir(search.c_str());
    if (!dir) return 0;
    const std::string relative_dir = JoinPieces({parent, subdir});
    // Entries are looked up relative to the open folder, so the kernel does not walk the whole path
    // again for each of them.
    const int folder = ::dirfd(dir);
    u32 found = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (name[0] == '.' && !(flags & FILESYSTEM_FIND_HIDDEN_FILES)) continue;
        // Without recursion a name the pattern refuses needs no look-up at all.
        if (!(flags & FILESYSTEM_FIND_RECURSIVE) && !MatchesPattern(name, pattern)) continue;
        struct ::stat st;
        // The first call follows links, the second describes the link itself when its target is
        // gone. An entry that vanished meanwhile fails both and is skipped.
        if (::fstatat(folder, name, &st, 0) != 0 && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FileSystemFindData data;
        if (S_ISDIR(st.st_mode)) {
            if (flags & FILESYSTEM_FIND_RECURSIVE) {
                const std::string real = Path::ResolveRealPath(JoinPieces({search, name}));
                // A link back to a folder above would otherwise recurse again and again. It also
                // means a folder reachable by two paths is searched once, under the first one met.
                if (std::find(visited.begin(), visited.end(), real) == visited.end()) {
                    visited.push_back(real);
                    found += FindFilesInternal(base, relative_dir, name, pattern, flags, results, visited,
                                               progress);
                }
            }
            if (!(flags & FILESYSTEM_FIND_FOLDERS)) continue;
            data.Attributes = FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY;
        } else {
            if (!(flags & FILESYSTEM_FIND_FILES)) continue;
        }
        // The pattern is tested after the descent, so "*.bin" still finds files inside a folder
        // called "saves".
        if (!MatchesPattern(name, pattern)) continue;
        if (read_only_mode(st)) data.Attributes |= FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY;
        const std::string_view folder_text = (flags & FILESYSTEM_FIND_RELATIVE_PATHS) ? relative_dir : search;
        data.FileName = JoinPieces({folder_text, name});
        data.CreationTime = static_cast<s64>(st.st_ctime);
        data.ModificationTime = static_cast<s64>(st.st_mtime);
        data.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<u64>(st.st_size);
        results->push_back(std::move(data));
        found++;
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool FindFiles(const char* path, const char* pattern, u32 flags, std::vector<FileSystemFindData>* results,
               ProgressCallback* progress) {
    if (!path || !*path) return false;
    if (!(flags & FILESYSTEM_FIND_KEEP_ARRAY)) results->clear();
    std::vector<std::string> visited;
    if (flags & FILESYSTEM_FIND_RECURSIVE) {
        // The starting folder counts as visited, so a link inside that leads back to it is not
        // entered.
        std::string real = Path::ResolveRealPath(path);
        if (!real.empty()) visited.push_back(std::move(real));
    }
    std::string base(path);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const u32 found = FindFilesInternal(base, {}, {}, pattern, flags, results, visited, progress);
    if (found > 0 && (flags & FILESYSTEM_FIND_SORT_BY_NAME)) {
        // With KEEP_ARRAY the sort takes in records from earlier searches as well.
        std::sort(results->begin(), results->end(),
                  [](const FileSystemFindData& a, const FileSystemFindData& b) {
                      // Folders come before files; within each group the stored name decides,
                      // ignoring case, so a recursive search is ordered by path.
                      const bool a_dir = (a.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) != 0;
                      const bool b_dir = (b.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) != 0;
                      if (a_dir != b_dir) return a_dir;
                      return ::strcasecmp(a.FileName.c_str(), b.FileName.c_str()) < 0;
                  });
    }
    return found > 0;
}

} // namespace FileSystem
