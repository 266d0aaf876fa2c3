/*
 * Declares the file, folder and mapping operations with the records and flag bits they exchange.
 * Streams come either raw, to be closed by the caller, or inside ManagedCFilePtr, which closes
 * them itself. An optional Error* carries details, while the plain result already tells whether
 * the call worked. FindFiles fills records whose names can be passed on to the other calls, unless
 * relative names were asked for.
 */
#pragma once

#include "common/Error.h"
#include "common/Types.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

class ProgressCallback;

// Bits for the Attributes fields; a record can carry several at once. The POSIX source sets the
// directory and read-only bits.
enum FileAttribute : u32 {
    FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY = 1,
    FILESYSTEM_FILE_ATTRIBUTE_READ_ONLY = 2,
    FILESYSTEM_FILE_ATTRIBUTE_COMPRESSED = 4,
};

// Bits to combine for FindFiles. Without FOLDERS or FILES nothing is listed, since each kind of
// entry must be asked for. KEEP_ARRAY appends to the results instead of clearing them first.
enum FindFlag : u32 {
    FILESYSTEM_FIND_RECURSIVE = 0x01,
    FILESYSTEM_FIND_RELATIVE_PATHS = 0x02,
    FILESYSTEM_FIND_HIDDEN_FILES = 0x04,
    FILESYSTEM_FIND_FOLDERS = 0x08,
    FILESYSTEM_FIND_FILES = 0x10,
    FILESYSTEM_FIND_KEEP_ARRAY = 0x20,
    FILESYSTEM_FIND_SORT_BY_NAME = 0x40,
};

struct FileSystemStatData {
    s64 CreationTime = 0;
    s64 ModificationTime = 0;
    s64 Size = 0;
    u32 Attributes = 0;
};

struct FileSystemFindData {
    s64 CreationTime = 0;
    s64 ModificationTime = 0;
    std::string FileName;
    u64 Size = 0;
    u32 Attributes = 0;
};

namespace FileSystem {

// Names what other openers are refused. On POSIX the three denying modes act alike: each takes the
// same exclusive advisory lock.
enum class FileShareMode {
    DenyReadWrite = 0,
    DenyWrite = 1,
    DenyRead = 2,
    DenyNone = 3,
};

struct FileDeleter {
    // The result of fclose() is dropped here, so a writer that must know its data was flushed
    // releases the pointer and closes the stream itself, as WriteBinaryFile does.
    void operator()(std::FILE* fp) const {
        if (fp) std::fclose(fp);
    }
};
using ManagedCFilePtr = std::unique_ptr<std::FILE, FileDeleter>;

std::FILE* OpenCFile(const char* path, const char* mode, Error* error = nullptr);
ManagedCFilePtr OpenManagedCFile(const char* path, const char* mode, Error* error = nullptr);
std::FILE* OpenSharedCFile(const char* path, const char* mode, FileShareMode share, Error* error = nullptr);
ManagedCFilePtr OpenManagedSharedCFile(const char* path, const char* mode, FileShareMode share,
                                       Error* error = nullptr);
int OpenFileDescriptor(const char* path, int flags, int mode);
// A new file beside the path, named from it with a unique suffix, opened for binary writing; the name
// it got is stored back. Null on failure.
std::FILE* OpenTemporaryCFile(std::string* path_template, Error* error = nullptr);

s64 FTell64(std::FILE* fp);
s64 GetStreamSize(std::FILE* fp);
s64 GetPathFileSize(const char* path);
bool StatFile(const char* path, FileSystemStatData* sd);
bool StatStream(std::FILE* fp, FileSystemStatData* sd);
bool StatFileCRT(const char* path, struct ::stat* st);

std::optional<std::vector<u8>> ReadBinaryFile(const char* path);
std::optional<std::vector<u8>> ReadBinaryFile(std::FILE* fp);
std::optional<std::string> ReadFileToString(const char* path);
std::optional<std::string> ReadFileToString(std::FILE* fp);
bool WriteBinaryFile(const char* path, const void* data, size_t length);
// Returns the bytes read, less than length after an error or a cancel. The progress object is used
// without a null test and must exist.
size_t ReadFileWithProgress(std::FILE* fp, void* buffer, size_t length, ProgressCallback* progress,
                            Error* error = nullptr, size_t chunk_size = 16 * 1024 * 1024);
size_t ReadFileWithPartialProgress(std::FILE* fp, void* buffer, size_t length, ProgressCallback* progress,
                                   u32 first, u32 last, Error* error = nullptr,
                                   size_t chunk_size = 16 * 1024 * 1024);
// An empty file gives {nullptr, 0} just as a failure does. The pair goes back to UnmapFile
// unchanged, because unmapping needs the size.
std::pair<void*, size_t> MapFileReadOnly(const char* path);
void UnmapFile(void* data, size_t size);

bool FileExists(const char* path);
bool DirectoryExists(const char* path);
bool IsSymbolicLink(const char* path);
bool IsDirectoryEmpty(const char* path);

bool CreateDirectoryPath(const char* path, bool recursive, Error* error = nullptr);
bool EnsureDirectoryExists(const char* path, bool recursive, Error* error = nullptr);
bool DeleteFilePath(const char* path, Error* error = nullptr);
bool DeleteDirectory(const char* path);
bool DeleteSymbolicLink(const char* path, Error* error = nullptr);
bool RecursiveDeleteDirectory(const char* path);
bool RenamePath(const char* old_path, const char* new_path, Error* error = nullptr);
bool CopyFilePath(const char* source, const char* destination, bool overwrite);
bool SetPathCompression(const char* path, bool enable);
std::string GetModulePath();

// False also means that nothing matched, not just that the search failed. Here the progress object
// may be null.
bool FindFiles(const char* path, const char* pattern, u32 flags, std::vector<FileSystemFindData>* results,
               ProgressCallback* progress = nullptr);

} // namespace FileSystem
