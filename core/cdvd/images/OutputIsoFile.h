#pragma once
// The block-dump writer: every sector the drive reads, once, behind its LSN ("BDV2"), or a plain image
// at LSN × block size for other versions.

#include "common/Types.h"

#include <cstdio>
#include <string>
#include <vector>

class OutputIsoFile {
public:
    static constexpr u32 kBlockDumpVersion = 2;

    OutputIsoFile() = default;
    ~OutputIsoFile();
    OutputIsoFile(const OutputIsoFile&) = delete;
    OutputIsoFile& operator=(const OutputIsoFile&) = delete;

    bool Create(std::string filename, u32 version);
    void WriteHeader(u32 blockofs, u32 blocksize, u32 blocks);
    void WriteSector(const u8* src, u32 lsn);
    void Close();

    bool IsOpened() const { return m_outstream != nullptr; }
    u32 GetBlockSize() const { return m_blocksize; }

private:
    void WriteBuffer(const void* src, size_t size);

    std::string m_filename;
    u32 m_version = 0;
    u32 m_offset = 0;
    u32 m_blockofs = 0;
    u32 m_blocksize = 0;
    u32 m_blocks = 0;
    std::vector<u32> m_dtable;
    std::FILE* m_outstream = nullptr;
};
