#pragma once
// The opened disc image: the reader its extension picks, the sector layout found in the file, and single
// sectors in the drive's four sector formats, with what a cooked image lacks put in. Sectors read in order
// come in runs read straight into one of two buffers: while the drive takes the sectors of one run, the
// reader's worker reads the next into the other (what the file cache holds of it is copied at once).

#include "core/cdvd/images/ThreadedFileReader.h"

#include <memory>
#include <string>
#include <vector>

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
    // The whole image into memory, when its format can; a read on its way is finished first.
    bool Precache(ProgressCallback* progress, Error* error);
    void StartRead(u32 lsn);
    // 0 when done, -1 when the read failed or the sector lies past the end (nothing written then).
    s32 FinishRead(u8* dst, u32 mode);
    // The same without the copy where the image holds the sector's bytes as the format gives them: `data`
    // points at them there (valid until the next call on this file) and nothing is written; otherwise they
    // are written to `dst` as FinishRead does and `data` is `dst`. `length`: the bytes given from `data`.
    s32 FinishReadInPlace(u8* dst, u32 mode, const u8*& data, u32& length);

    const std::string& GetFilename() const { return m_filename; }
    u32 GetBlockCount() const { return m_blocks; }
    IsoImageType GetType() const { return m_type; }
    void SetType(IsoImageType type) { m_type = type; }
    s32 GetBlockOffset() const { return m_blockofs; }
    s32 GetDataOffset() const { return m_offset; }
    u32 GetBlockSize() const { return m_blocksize; }
    ThreadedFileReader* GetReader() const { return m_reader.get(); }

    // The sectors of one run: enough that the two hand-overs between threads a run costs are small
    // beside its copy.
    static constexpr u32 kRunSectors = 256;

private:
    struct Run {
        std::vector<u8> data;
        u32 lsn = 0;
        u32 asked = 0; // sectors asked of the reader
        u32 held = 0;  // sectors delivered
    };
    // Blocks the reader holds in place (see ThreadedFileReader::BlockInPlace), until its next read.
    struct View {
        const u8* ptr = nullptr;
        u32 lsn = 0;
        u32 blocks = 0;
    };
    bool Detect();
    bool TryLayout(u32 size, u32 offset, u32 blockofs);
    void LogPastEnd(u32 lsn) const;
    // The run that holds the sector or has it on its way; null when none does.
    Run* RunFor(u32 lsn);
    void ReadRun(Run& run, u32 lsn, u32 count, bool readAhead);
    // Waits for the run on its way, when there is one: the reader serves one request at a time.
    void FinishRun();
    bool InView(u32 lsn) const { return m_view.ptr && lsn >= m_view.lsn && lsn - m_view.lsn < m_view.blocks; }
    // The stored block of the current sector, from the view, a run, or the reader in place; null when it
    // cannot be read.
    const u8* CurrentBlock();
    s32 Finish(u8* dst, u32 mode, bool inPlace, const u8*& data, u32& length);

    std::string m_filename;
    std::unique_ptr<ThreadedFileReader> m_reader;
    u32 m_current_lsn = ~0u;
    IsoImageType m_type = IsoImageType::Illegal;
    s32 m_offset = 0;
    s32 m_blockofs = 0;
    u32 m_blocksize = 0;
    u32 m_blocks = 0;
    // The last sector delivered: the next one after it starts a run.
    u32 m_last_lsn = ~0u;
    Run m_runs[2];
    Run* m_reading = nullptr;
    View m_view;
    // The current sector is taken in place when it is finished.
    bool m_inPlace = false;
};
