/*
 * Declares a reader whose image offsets are plain file offsets, and which moves from a file handle
 * to an owned memory copy after Precache.
 */
#pragma once
// Plain image files, read in 128 KiB chunks; once precached every chunk comes from memory.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <cstdio>

class FlatFileReader final : public ThreadedFileReader {
public:
    static constexpr u32 kChunkSize = 128 * 1024;

    ~FlatFileReader() override;

    s64 GetBlockCount() const override;
    bool HoldsChunksInPlace() const override { return m_fileContents != nullptr; }

protected:
    Chunk GetChunkForOffset(u64 offset) override;
    s32 ReadChunk(void* dst, s64 chunkID) override;
    s32 ReadRange(void* dst, u64 offset, u32 size) override;
    s32 ReadRangeAtHand(void* dst, u64 offset, u32 size) override;
    // Once precached.
    const u8* ReadChunkInPlace(s64 chunkID, s32& amt) override;
    bool OpenFile(Error* error) override;
    bool Precache(ProgressCallback* progress, Error* error) override;
    void CloseFile() override;

private:
    std::FILE* m_file = nullptr;
    // Set by OpenFile and kept when Precache closes the handle.
    s64 m_fileSize = 0;
    // Allocated with malloc, so it must be released with std::free.
    u8* m_fileContents = nullptr;
};
