/*
 * Reads an uncompressed image from a file handle or, after Precache, from a heap copy of the whole
 * file. The read methods look for the copy first and fall back to the handle, which Precache
 * closes once the copy is complete. m_fileSize bounds the reads in both modes, so OpenFile must
 * have succeeded before them.
 */
#include "core/cdvd/images/FlatFileReader.h"
#include "core/cdvd/images/ImageIo.h"

#include "common/Error.h"
#include "common/FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

FlatFileReader::~FlatFileReader() {
    StopWorker();
    CloseFile();
    // CloseFile leaves the precached copy alone, so it is freed here.
    std::free(m_fileContents);
}

bool FlatFileReader::OpenFile(Error* error) {
    CloseFile();
    m_file = FileSystem::OpenCFile(m_filename.c_str(), "rb", error);
    if (!m_file) return false;
    m_fileSize = FileSystem::GetStreamSize(m_file);
    // An empty file is refused along with a failed size query.
    if (m_fileSize <= 0) {
        CloseFile();
        Error::SetStringView(error, "Failed to determine file size.");
        return false;
    }
    return true;
}

ThreadedFileReader::Chunk FlatFileReader::GetChunkForOffset(u64 offset) {
    if (offset >= u64(m_fileSize)) return {};
    const s64 id = s64(offset / kChunkSize);
    return {id, u64(id) * kChunkSize, u32(std::min<u64>(u64(m_fileSize) - offset, kChunkSize))};
}

s32 FlatFileReader::ReadChunk(void* dst, s64 chunkID) {
    if (chunkID < 0) return -1;
    const u64 start = u64(chunkID) * kChunkSize;
    if (start >= u64(m_fileSize)) return -1;
    // The last chunk may be short: in a 300000-byte file chunk 2 starts at 262144 and holds 37856
    // bytes.
    const u32 length = u32(std::min<u64>(u64(m_fileSize) - start, kChunkSize));
    if (m_fileContents) {
        std::memcpy(dst, m_fileContents + start, length);
        return s32(length);
    }
    if (!m_file || !ImageSeek(m_file, s64(start))) return -1;
    // The chunk is read as a single item, so a partial read counts as 0 bytes rather than as a
    // short chunk.
    return std::fread(dst, length, 1, m_file) == 1 ? s32(length) : 0;
}

const u8* FlatFileReader::ReadChunkInPlace(s64 chunkID, s32& amt) {
    // Stays -1 beside a null result. Otherwise the pointer leads into m_fileContents, which this
    // object still owns.
    amt = -1;
    if (!m_fileContents || chunkID < 0) return nullptr;
    const u64 start = u64(chunkID) * kChunkSize;
    if (start >= u64(m_fileSize)) return nullptr;
    amt = s32(std::min<u64>(u64(m_fileSize) - start, kChunkSize));
    return m_fileContents + start;
}

s32 FlatFileReader::ReadRange(void* dst, u64 offset, u32 size) {
    if (offset >= u64(m_fileSize)) return 0;
    const u32 length = u32(std::min<u64>(u64(m_fileSize) - offset, size));
    if (m_fileContents) {
        std::memcpy(dst, m_fileContents + offset, length);
        return s32(length);
    }
    if (!m_file) return 0;
    const s64 got = ImageReadAt(m_file, dst, length, s64(offset));
    // A failed read is reported as 0 bytes, unlike in ReadChunk, where a missing handle or failed
    // seek gives -1.
    return got < 0 ? 0 : s32(got);
}

s32 FlatFileReader::ReadRangeAtHand(void* dst, u64 offset, u32 size) {
    if (m_fileContents) return ReadRange(dst, offset, size);
    if (!m_file || offset >= u64(m_fileSize)) return 0;
    const u32 length = u32(std::min<u64>(u64(m_fileSize) - offset, size));
    return s32(ImageReadCachedAt(m_file, dst, length, s64(offset)));
}

bool FlatFileReader::Precache(ProgressCallback* progress, Error* error) {
    if (!m_file) return false;
    if (!CheckMemoryForPrecache(u64(m_fileSize), error)) return false;
    u8* contents = static_cast<u8*>(std::malloc(size_t(m_fileSize)));
    if (!contents) {
        Error::SetStringView(error, "Failed to allocate memory for precaching.");
        return false;
    }
    if (!ImageSeek(m_file, 0) ||
        FileSystem::ReadFileWithProgress(m_file, contents, size_t(m_fileSize), progress, error) != size_t(m_fileSize)) {
        std::free(contents);
        return false;
    }
    // The old copy is released only after the new one is complete. m_fileSize stays set, as reads
    // from memory still need it.
    std::free(m_fileContents);
    m_fileContents = contents;
    std::fclose(m_file);
    m_file = nullptr;
    return true;
}

void FlatFileReader::CloseFile() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        m_fileSize = 0;
    }
}

s64 FlatFileReader::GetBlockCount() const {
    // Rounds down, so a trailing partial block is not counted.
    return m_fileSize / m_blocksize;
}
