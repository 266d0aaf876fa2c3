/*
 * Serves a disc image sector by sector. Open picks a reader, and Detect tries sector layouts on
 * sector 16. After that a sector takes a StartRead and then a FinishRead or FinishReadInPlace:
 * StartRead settles where the block comes from, CurrentBlock waits for it, and Finish cuts the
 * asked window out. m_reading marks the run whose buffer the reader's worker may still be writing,
 * so it is finished before the reader gets another request. m_last_lsn tells reading in order from
 * a jump.
 */
#include "core/cdvd/images/InputIsoFile.h"

#include "core/cdvd/images/BlockdumpFileReader.h"
#include "core/cdvd/images/ChdFileReader.h"
#include "core/cdvd/images/CsoFileReader.h"
#include "core/cdvd/images/FlatFileReader.h"
#include "core/cdvd/images/GzippedFileReader.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/ProgressCallback.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
struct SectorWindow {
    u32 offset;
    u32 length;
};
// Indexed by the drive's mode, as positions in a raw 2352-byte sector: mode 0 is all of it, mode 1
// leaves out the first 12 bytes, modes 2 and 3 both start at byte 24 and differ in length.
constexpr SectorWindow kWindows[4] = {{0, 2352}, {12, 2340}, {24, 2328}, {24, 2048}};

u8 to_bcd(u32 value) {
    return u8(((value / 10) << 4) | (value % 10));
}

std::unique_ptr<ThreadedFileReader> reader_for(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "/discs.gz/game" has no extension and is
    // read as a flat file, like any name with an unknown one.
    const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : name.substr(dot + 1);
    const auto is = [&](const char* e) { return strcasecmp(ext.c_str(), e) == 0; };
    if (is("chd")) return std::make_unique<ChdFileReader>();
    if (is("cso") || is("zso")) return std::make_unique<CsoFileReader>();
    if (is("gz")) return std::make_unique<GzippedFileReader>();
    if (is("dump")) return std::make_unique<BlockdumpFileReader>();
    return std::make_unique<FlatFileReader>();
}
} // namespace

const char* IsoImageTypeName(IsoImageType type) {
    switch (type) {
    case IsoImageType::Illegal: return "Illegal media";
    case IsoImageType::Cd: return "CD";
    case IsoImageType::Dvd: return "DVD";
    case IsoImageType::AudioCd: return "Audio CD";
    case IsoImageType::Dvd9: return "DVD9 (dual-layer)";
    }
    return "Unknown or corrupt";
}

InputIsoFile::InputIsoFile() = default;

// Close has to run before the members go: m_runs is declared after m_reader and would be freed
// first, while the worker could still be writing into a run. The reader's Close waits for the
// worker.
InputIsoFile::~InputIsoFile() {
    Close();
}

void InputIsoFile::Close() {
    if (m_reader) {
        m_reader->Close();
        m_reader.reset();
    }
    m_current_lsn = ~0u;
    m_last_lsn = ~0u;
    m_reading = nullptr;
    m_view = View{};
    m_inPlace = false;
    for (Run& run : m_runs) run = Run{};
    m_type = IsoImageType::Illegal;
    m_offset = 0;
    m_blockofs = 0;
    m_blocksize = 0;
    m_blocks = 0;
}

bool InputIsoFile::Open(std::string srcfile, Error* error) {
    Close();
    m_filename = std::move(srcfile);
    m_reader = reader_for(m_filename);
    if (!m_reader->Open(m_filename, error)) {
        m_reader.reset();
        return false;
    }
    if (!Detect()) {
        const size_t slash = m_filename.find_last_of("/\\");
        Error::SetString(error, fmt::format("Unable to identify the ISO image type for '{}'",
                                            slash == std::string::npos ? m_filename : m_filename.substr(slash + 1)));
        Close();
        return false;
    }
    m_blocks = u32(std::clamp<s64>(m_reader->GetBlockCount(), 0, UINT32_MAX));
    // Sized only now, because Detect settles the block size: 256 sectors of 2048 bytes make 512
    // KiB for each buffer.
    for (Run& run : m_runs) run.data.resize(size_t(kRunSectors) * m_blocksize);
    LogInfoColor(LogColour::StrongBlue, "isoFile open ok: %s", m_filename.c_str());
    LogInfo("  Image type  = %s", IsoImageTypeName(m_type));
    LogDev("  blocks      = %u", m_blocks);
    LogDev("  offset      = %d", m_offset);
    LogDev("  blocksize   = %u", m_blocksize);
    LogDev("  blockoffset = %d", m_blockofs);
    return true;
}

void InputIsoFile::LogPastEnd(u32 lsn) const {
    LogFmt(LogLevel::Error, kLogErrorColour, "isoFile error: Block index is past the end of file! ({} >= {}).", lsn,
           m_blocks);
}

// Sets the reader up for one layout and probes sector 16 through it. blockofs puts the stored
// block where it lies in a raw sector, so the user data starts at byte 24 in each layout and
// "CD001", one byte into the descriptor, at 25.
bool InputIsoFile::TryLayout(u32 size, u32 offset, u32 blockofs) {
    m_blocksize = size;
    m_offset = s32(offset);
    m_blockofs = s32(blockofs);
    m_reader->SetBlockSize(size);
    m_reader->SetDataOffset(offset);
    if (m_blocks <= 16) {
        LogPastEnd(16);
        return false;
    }
    u8 sector[kRawSectorSize] = {};
    if (m_reader->ReadBlocks(sector + blockofs, 16, 1) <= 0) return false;
    if (std::memcmp(sector + 25, "CD001", 5) != 0) return false;
    const u16 volumeBlockSize = u16(sector[190] | (sector[191] << 8));
    m_type = volumeBlockSize == 2048 ? IsoImageType::Cd : IsoImageType::Dvd;
    return true;
}

bool InputIsoFile::Detect() {
    struct Layout {
        u32 size, offset, blockofs;
    };
    static constexpr Layout kLayouts[] = {{2048, 0, 24},      {2336, 0, 16},      {2352, 0, 0},     {2448, 0, 0},
                                          {2048, 307200, 24}, {2352, 307200, 0}, {2448, 307200, 0}};
    m_type = IsoImageType::Illegal;
    if (m_reader->GetBlockCount() < 17) return false;
    m_blocks = 17;
    for (const Layout& layout : kLayouts) {
        if (TryLayout(layout.size, layout.offset, layout.blockofs)) return true;
    }
    // No layout showed a descriptor: the image passes as an audio CD of 2448-byte blocks. Detect
    // therefore fails only for an image of fewer than 17 blocks.
    m_type = IsoImageType::AudioCd;
    m_blocksize = 2448;
    m_offset = 0;
    m_blockofs = 0;
    m_reader->SetBlockSize(2448);
    m_reader->SetDataOffset(0);
    return true;
}

// Goes straight to the reader, past the runs. dst needs room for the block offset plus one block.
s32 InputIsoFile::ReadBlock(u8* dst, u32 lsn) {
    if (lsn >= m_blocks) {
        LogPastEnd(lsn);
        return -1;
    }
    FinishRun();
    m_view = View{};
    return m_reader->ReadBlocks(dst + m_blockofs, lsn, 1);
}

bool InputIsoFile::Precache(ProgressCallback* progress, Error* error) {
    if (!m_reader) return false;
    FinishRun();
    m_view = View{};
    return m_reader->PrecacheImage(progress, error);
}

// A run on its way counts with all the sectors asked for, a finished one with those delivered.
// When the result is m_reading, its bytes still have to be waited for.
InputIsoFile::Run* InputIsoFile::RunFor(u32 lsn) {
    for (Run& run : m_runs) {
        const u32 count = &run == m_reading ? run.asked : run.held;
        if (lsn >= run.lsn && lsn - run.lsn < count) return &run;
    }
    return nullptr;
}

// Needs m_reading to be null: the reader has one request slot, and a run replaced here would not
// be waited for.
void InputIsoFile::ReadRun(Run& run, u32 lsn, u32 count, bool readAhead) {
    run.lsn = lsn;
    run.asked = count;
    run.held = 0;
    m_reading = &run;
    m_view = View{};
    m_reader->StartRead(run.data.data(), lsn, count, readAhead);
}

void InputIsoFile::FinishRun() {
    if (!m_reading) return;
    Run& run = *m_reading;
    m_reading = nullptr;
    // A read that failed part-way holds the sectors before the failure.
    const s32 got = m_reader->WaitForRead();
    run.held = got > 0 ? std::min(run.asked, u32(got) / m_blocksize) : 0;
}

void InputIsoFile::StartRead(u32 lsn) {
    m_current_lsn = lsn;
    m_inPlace = false;
    if (lsn >= m_blocks) {
        LogPastEnd(lsn);
        return;
    }
    // A view ends at the reader's next read: the block is then taken in place again.
    m_inPlace = InView(lsn);
    if (m_inPlace || RunFor(lsn)) return;
    FinishRun();
    // The sector after the last one delivered starts a run, read without the worker's own read-ahead (the
    // next run is this layer's), or is taken in place; any other sector is read alone.
    const bool sequential = m_last_lsn != ~0u && lsn == m_last_lsn + 1;
    if (sequential && m_reader->HoldsChunksInPlace()) {
        m_inPlace = true;
        return;
    }
    // Takes the buffer that does not hold the last delivered sector. With nothing delivered yet,
    // m_last_lsn lies in neither run and the first buffer is used.
    Run& run = m_runs[0].lsn <= m_last_lsn && m_last_lsn - m_runs[0].lsn < m_runs[0].held ? m_runs[1] : m_runs[0];
    ReadRun(run, lsn, sequential ? std::min(kRunSectors, m_blocks - lsn) : 1, !sequential);
}

const u8* InputIsoFile::CurrentBlock() {
    const u32 lsn = m_current_lsn;
    if (InView(lsn)) return m_view.ptr + size_t(lsn - m_view.lsn) * m_reader->Stride();
    if (m_inPlace && !RunFor(lsn)) {
        m_inPlace = false;
        u32 blocks = 0;
        if (const u8* block = m_reader->BlockInPlace(lsn, blocks)) {
            m_view = View{block, lsn, std::min(blocks, m_blocks - lsn)};
            return block;
        }
        // Not held in one piece (a block across two hunks, a hunk that fails): a run, read at once.
        ReadRun(m_runs[0].lsn <= m_last_lsn && m_last_lsn - m_runs[0].lsn < m_runs[0].held ? m_runs[1] : m_runs[0],
                lsn, std::min(kRunSectors, m_blocks - lsn), false);
    }
    Run* run = RunFor(lsn);
    if (run && run == m_reading) {
        FinishRun();
        // The run may have broken off before this sector: of a run at 100 with 10 sectors held,
        // 109 is served and 110 fails.
        if (lsn - run->lsn >= run->held) run = nullptr;
    }
    if (!run) return nullptr;
    // While the drive takes this run, the worker reads the next into the other buffer; formats that hold
    // their chunks in place read ahead by themselves.
    const u32 next = run->lsn + run->held;
    // Happens with the first sector taken from a complete run: while 100 to 355 are delivered, 356
    // onwards go into the other buffer, so the pointer returned below stays valid. Single sectors
    // and runs that came up short start nothing.
    if (run->asked > 1 && run->held == run->asked && next < m_blocks && !m_reading && !RunFor(next) &&
        !m_reader->HoldsChunksInPlace())
        ReadRun(run == &m_runs[0] ? m_runs[1] : m_runs[0], next, std::min(kRunSectors, m_blocks - next), false);
    return run->data.data() + size_t(lsn - run->lsn) * m_blocksize;
}

s32 InputIsoFile::FinishRead(u8* dst, u32 mode) {
    const u8* data;
    u32 length;
    return Finish(dst, mode, false, data, length);
}

s32 InputIsoFile::FinishReadInPlace(u8* dst, u32 mode, const u8*& data, u32& length) {
    return Finish(dst, mode, true, data, length);
}

// Overlaps the mode's window with the stored block, both as raw-sector positions. For 2048-byte
// blocks in mode 0 the window is 0 to 2352 and the block 24 to 2072: 24 zero bytes, then 2048
// stored ones, so length is 2072 and the rest of dst is left alone.
s32 InputIsoFile::Finish(u8* dst, u32 mode, bool inPlace, const u8*& data, u32& length) {
    data = dst;
    length = 0;
    // A sector past the end is a failed read: nothing is written, so no caller parses the last sector again.
    if (m_current_lsn >= m_blocks) return -1;
    const u8* block = CurrentBlock();
    if (!block) return -1;
    // A failed sector does not get here, so a retry of it still counts as reading in order.
    m_last_lsn = m_current_lsn;
    if (mode > 3) return 0;
    const u32 w = kWindows[mode].offset;
    const u32 len = kWindows[mode].length;
    const u32 blockofs = u32(m_blockofs);
    const u32 end = std::min(w + len, blockofs + m_blocksize);
    const u32 from = std::max(w, blockofs);
    if (inPlace && blockofs <= w) {
        // Nothing to put in front: the window is the stored bytes.
        data = block + (w - blockofs);
        length = end > from ? end - from : 0;
        return 0;
    }
    u32 zeroed = 0;
    if (blockofs > w) {
        zeroed = blockofs - w;
        std::memset(dst, 0, zeroed);
        if (end > from) std::memcpy(dst + zeroed, block, end - from);
    } else if (end > from) {
        std::memcpy(dst, block + (w - blockofs), end - from);
    }
    // The header sits where a raw sector has it: 12 bytes before the user data's subheader.
    if (zeroed >= 12 && m_type == IsoImageType::Cd) {
        // The address counts from 150 frames, two seconds, before sector 0: sector 16 becomes 166,
        // written as 00 02 16 in minutes, seconds and frames, with the mode byte 2 behind it.
        const u32 lsn = m_current_lsn + 150;
        u8* header = dst + zeroed - 12;
        header[0] = to_bcd(lsn / (60 * 75));
        header[1] = to_bcd((lsn / 75) % 60);
        header[2] = to_bcd(lsn % 75);
        header[3] = 2;
    }
    length = zeroed + (end > from ? end - from : 0);
    return 0;
}
