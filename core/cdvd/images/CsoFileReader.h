#pragma once
// CSO (raw deflate) and ZSO (LZ4) images: independently compressed frames behind an index of file
// positions; the magic, not the extension, tells the two apart.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <cstdio>
#include <memory>
#include <vector>

struct z_stream_s;

class CsoFileReader final : public ThreadedFileReader {
public:
    CsoFileReader();
    ~CsoFileReader() override;

    s64 GetBlockCount() const override;

protected:
    Chunk GetChunkForOffset(u64 offset) override;
    s32 ReadChunk(void* dst, s64 chunkID) override;
    bool OpenFile(Error* error) override;
    bool Precache(ProgressCallback* progress, Error* error) override;
    void CloseFile() override;

private:
    bool ReadFileHeader(Error* error);
    bool InitializeBuffers(Error* error);
    bool Decode(void* dst, const u8* src, u32 srcSize);

    u32 m_frameSize = 0;
    u8 m_frameShift = 0;
    u8 m_indexShift = 0;
    bool m_useLZ4 = false;
    std::vector<u8> m_readBuffer;
    std::vector<u32> m_index;
    u64 m_totalSize = 0;
    std::FILE* m_src = nullptr;
    std::vector<u8> m_fileContents; // the whole file once precached
    bool m_precached = false;
    std::unique_ptr<z_stream_s> m_z;
};
