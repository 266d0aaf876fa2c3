/*
 * Layers whole-file reads and writes, chunked reads with progress and recursive deletion on the
 * platform primitives. The path overloads open a managed stream and hand it to the stream
 * overloads, which share one template that sizes, rewinds and fills a container. Failure comes
 * back as nullopt, -1, false or a short count, and the managed pointer closes the stream on early
 * returns.
 */
#include "common/FileSystem.h"

#include "common/ProgressCallback.h"

#include <cerrno>

namespace FileSystem {

ManagedCFilePtr OpenManagedCFile(const char* path, const char* mode, Error* error) {
    return ManagedCFilePtr(OpenCFile(path, mode, error));
}

ManagedCFilePtr OpenManagedSharedCFile(const char* path, const char* mode, FileShareMode share,
                                       Error* error) {
    return ManagedCFilePtr(OpenSharedCFile(path, mode, share, error));
}

// Seeks to the end to learn the size, then puts the position back, so a caller part way through
// the stream can go on reading. A stream that cannot seek, such as a pipe, gives -1.
s64 GetStreamSize(std::FILE* fp) {
    const s64 pos = FTell64(fp);
    if (pos < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
    const s64 size = FTell64(fp);
    if (fseeko(fp, static_cast<off_t>(pos), SEEK_SET) != 0 || size < 0) return -1;
    return size;
}

s64 GetPathFileSize(const char* path) {
    FileSystemStatData sd;
    return StatFile(path, &sd) ? sd.Size : -1;
}

template <typename Container>
static std::optional<Container> ReadStream(std::FILE* fp) {
    // The whole stream is read, wherever its position stood. An empty one gives an empty
    // container, which keeps it apart from nullopt for failure.
    const s64 size = GetStreamSize(fp);
    if (size < 0 || fseeko(fp, 0, SEEK_SET) != 0) return std::nullopt;
    Container data;
    data.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(data.data(), static_cast<size_t>(size), 1, fp) != 1) return std::nullopt;
    return data;
}

std::optional<std::vector<u8>> ReadBinaryFile(std::FILE* fp) {
    return ReadStream<std::vector<u8>>(fp);
}

std::optional<std::string> ReadFileToString(std::FILE* fp) {
    return ReadStream<std::string>(fp);
}

std::optional<std::vector<u8>> ReadBinaryFile(const char* path) {
    ManagedCFilePtr fp = OpenManagedCFile(path, "rb");
    if (!fp) return std::nullopt;
    return ReadBinaryFile(fp.get());
}

std::optional<std::string> ReadFileToString(const char* path) {
    ManagedCFilePtr fp = OpenManagedCFile(path, "rb");
    if (!fp) return std::nullopt;
    return ReadFileToString(fp.get());
}

bool WriteBinaryFile(const char* path, const void* data, size_t length) {
    ManagedCFilePtr fp = OpenManagedCFile(path, "wb");
    if (!fp) return false;
    if (length > 0 && std::fwrite(data, length, 1, fp.get()) != 1) return false;
    // Buffered bytes may be written out first at the close, so its result counts as part of the
    // write; release() keeps the deleter from closing the stream a second time.
    return std::fclose(fp.release()) == 0;
}

size_t ReadFileWithProgress(std::FILE* fp, void* buffer, size_t length, ProgressCallback* progress,
                            Error* error, size_t chunk_size) {
    progress->SetStepCount(100);
    size_t done = 0;
    while (done < length) {
        if (progress->IsCancelRequested()) return done;
        // With the default chunk, 40 MiB is read as 16, 16 and 8 MiB, and the values reported are
        // 0, 40 and 80. Cancelling takes effect between chunks and sets no error.
        const size_t chunk = std::min(chunk_size, length - done);
        if (std::fread(static_cast<u8*>(buffer) + done, chunk, 1, fp) != 1) break;
        progress->SetProgressValue(static_cast<u32>((static_cast<u64>(done) * 100) / length));
        done += chunk;
    }
    if (done < length) Error::SetErrnoPrefixed(error, "fread() failed: ", errno);
    return done;
}

size_t ReadFileWithPartialProgress(std::FILE* fp, void* buffer, size_t length, ProgressCallback* progress,
                                   u32 first, u32 last, Error* error, size_t chunk_size) {
    size_t done = 0;
    while (done < length) {
        if (progress->IsCancelRequested()) return done;
        const size_t chunk = std::min(chunk_size, length - done);
        if (std::fread(static_cast<u8*>(buffer) + done, chunk, 1, fp) != 1) break;
        // Maps the part done onto first..last, which needs last >= first as the difference is
        // unsigned: with 20 and 60, 16 of 40 MiB done gives 20 + 40 * 16 / 40 = 36.
        progress->SetProgressValue(
            first + static_cast<u32>((static_cast<u64>(last - first) * static_cast<u64>(done)) / length));
        done += chunk;
    }
    if (done < length) Error::SetErrnoPrefixed(error, "fread() failed: ", errno);
    return done;
}

bool EnsureDirectoryExists(const char* path, bool recursive, Error* error) {
    if (DirectoryExists(path)) return true;
    return CreateDirectoryPath(path, recursive, error);
}

bool RecursiveDeleteDirectory(const char* path) {
    std::vector<FileSystemFindData> entries;
    // Hidden entries are asked for too, as rmdir() refuses a folder that still holds anything.
    FindFiles(path, "*", FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES,
              &entries);
    for (const FileSystemFindData& entry : entries) {
        // A link is removed itself; its target is never entered.
        if (IsSymbolicLink(entry.FileName.c_str())) {
            if (!DeleteSymbolicLink(entry.FileName.c_str())) return false;
        } else if (entry.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) {
            if (!RecursiveDeleteDirectory(entry.FileName.c_str())) return false;
        } else if (!DeleteFilePath(entry.FileName.c_str())) {
            return false;
        }
    }
    return DeleteDirectory(path);
}

} // namespace FileSystem
