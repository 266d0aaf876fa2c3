#pragma once
// CHD images through the one hunk decoder the setup's disc readers use, with parents found in the image's
// folder (up to 32 levels), hunks decompressed ahead of an in-order read, the size of the first track from the CD track metadata, and a precache of the
// whole chain into memory.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace qor_chd {
struct ChdFile;
struct ChdHeader;
class ChdReadAhead;
} // namespace qor_chd

class ChdFileReader final : public ThreadedFileReader {
public:
    static constexpr u32 kMaxParentDepth = 32;

    ChdFileReader();
    ~ChdFileReader() override;

    s64 GetBlockCount() const override;
    // Hunks are decoded ahead of an in-order read into memory of the decoder's own.
    bool HoldsChunksInPlace() const override { return true; }

    // Whether the header names a parent: the version 5 parent digest, the parent flag of older ones.
    static bool NamesParent(const qor_chd::ChdHeader& header);
    // The parent test: whether `parent` can be the parent `child` names.
    static bool IsParentOf(const qor_chd::ChdHeader& child, const qor_chd::ChdHeader& parent);

    struct FileObject;

protected:
    Chunk GetChunkForOffset(u64 offset) override;
    s32 ReadChunk(void* dst, s64 chunkID) override;
    const u8* ReadChunkInPlace(s64 chunkID, s32& amt) override;
    bool OpenFile(Error* error) override;
    bool Precache(ProgressCallback* progress, Error* error) override;
    void CloseFile() override;

private:
    qor_chd::ChdFile* OpenWithParents(const std::string& path, std::FILE* fp, Error* error, u32 depth);
    bool ParseTrackFrames(u64* frames);
    // Closes the handles and objects opened after the first `count`, the latest first.
    void TrimChain(size_t count);

    qor_chd::ChdFile* m_chd = nullptr;
    // The setup's hunk window over the chain: worker threads decompress the hunks ahead of an in-order read.
    std::unique_ptr<qor_chd::ChdReadAhead> m_readAhead;
    // Every handle and file object of the chain in the order opened (parents before their children).
    std::vector<qor_chd::ChdFile*> m_handles;
    std::vector<std::unique_ptr<FileObject>> m_files;
    u64 m_fileSize = 0;
    u32 m_hunkSize = 0;
};
