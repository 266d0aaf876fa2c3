#pragma once
// Block dumps read back as an image: the sectors the drive read, each behind its LSN; any other sector
// fails.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <cstdio>
#include <vector>

class BlockdumpFileReader final : public ThreadedFileReader {
public:
    ~BlockdumpFileReader() override;

    s64 GetBlockCount() const override;

protected:
    Chunk GetChunkForOffset(u64 offset) override;
    s32 ReadChunk(void* dst, s64 chunkID) override;
    bool OpenFile(Error* error) override;
    void CloseFile() override;

private:
    std::FILE* m_file = nullptr;
    u32 m_blocksizeHeader = 0;
    u32 m_blockcount = 0;
    u32 m_blockofs = 0;
    std::vector<u32> m_dtable;
    s32 m_dtablesize = 0;
};
