#pragma once
// The opened disc image: the reader its extension picks, the sector layout found in the file, and single
// sectors in the drive's four sector formats, with what a cooked image lacks put in.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <memory>
#include <string>

enum class IsoImageType : u32 {
    Illegal = 0,
    Cd = 1,
    Dvd = 2,
    AudioCd = 3,
    Dvd9 = 4,
};
const char* IsoImageTypeName(IsoImageType type);

class InputIsoFile {
public:
    static constexpr u32 kRawSectorSize = 2448;

    InputIsoFile();
    ~InputIsoFile();
    InputIsoFile(const InputIsoFile&) = delete;
    InputIsoFile& operator=(const InputIsoFile&) = delete;

    bool Open(std::string srcfile, Error* error);
    void Close();
    bool IsOpened() const { return m_reader != nullptr; }

    // The stored block lands at dst + block offset; the bytes read or -1.
    s32 ReadBlock(u8* dst, u32 lsn);
    void StartRead(u32 lsn);
    // 0 when done, -1 when the read failed or the sector lies past the end (nothing written then).
    s32 FinishRead(u8* dst, u32 mode);

    const std::string& GetFilename() const { return m_filename; }
    u32 GetBlockCount() const { return m_blocks; }
    IsoImageType GetType() const { return m_type; }
    void SetType(IsoImageType type) { m_type = type; }
    s32 GetBlockOffset() const { return m_blockofs; }
    s32 GetDataOffset() const { return m_offset; }
    u32 GetBlockSize() const { return m_blocksize; }
    ThreadedFileReader* GetReader() const { return m_reader.get(); }

private:
    bool Detect();
    bool TryLayout(u32 size, u32 offset, u32 blockofs);
    void LogPastEnd(u32 lsn) const;

    std::string m_filename;
    std::unique_ptr<ThreadedFileReader> m_reader;
    u32 m_current_lsn = ~0u;
    IsoImageType m_type = IsoImageType::Illegal;
    s32 m_offset = 0;
    s32 m_blockofs = 0;
    u32 m_blocksize = 0;
    u32 m_blocks = 0;
    bool m_read_inprogress = false;
    u32 m_read_lsn = ~0u;
    u8 m_readbuffer[kRawSectorSize] = {};
};
