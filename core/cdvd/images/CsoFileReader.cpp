/*
 * Serves reads of a disc image stored as separately compressed frames, with one frame as one
 * chunk. OpenFile runs ReadFileHeader and then InitializeBuffers, which relies on the frame size,
 * shifts and total size taken from the header. ReadChunk uses two neighbouring index entries to
 * find a frame's position and stored length, takes the bytes from m_src or, after Precache, from
 * m_fileContents, and hands compressed ones to Decode. The file position, read buffer and zlib
 * stream are shared state, so two reads must not run at once.
 */
#include "core/cdvd/images/CsoFileReader.h"

#include "core/cdvd/images/ImageIo.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr u32 kHeaderSize = 24;
constexpr u32 kMinReadBuffer = 256 * 1024;
// Index positions are 31-bit values shifted left by this much: more would leave a 64-bit position.
constexpr u8 kMaxIndexShift = 31;
// Each frame is decoded into one chunk buffer; the writers use 2 KiB to 64 KiB frames.
constexpr u32 kMaxFrameSize = 16 * 1024 * 1024;

// The copy avoids an unaligned access; the bytes are taken in the host's order.
u32 load_u32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

CsoFileReader::CsoFileReader() = default;

CsoFileReader::~CsoFileReader() {
    // Must come before CloseFile, which frees the handle, index and zlib state that ReadChunk
    // uses.
    StopWorker();
    CloseFile();
}

bool CsoFileReader::OpenFile(Error* error) {
    CloseFile();
    m_src = FileSystem::OpenCFile(m_filename.c_str(), "rb", error);
    // The steps run left to right and stop at the first failure; CloseFile then undoes whatever
    // part had succeeded.
    if (!m_src || !ReadFileHeader(error) || !InitializeBuffers(error)) {
        CloseFile();
        return false;
    }
    return true;
}

bool CsoFileReader::ReadFileHeader(Error* error) {
    u8 header[kHeaderSize];
    if (!ImageSeek(m_src, 0) || std::fread(header, sizeof(header), 1, m_src) != 1) {
        Error::SetStringView(error, "Failed to read CSO file header.");
        return false;
    }
    if ((header[0] != 'C' && header[0] != 'Z') || std::memcmp(header + 1, "ISO", 3) != 0) {
        Error::SetStringView(error, "File is not a CSO or ZSO.");
        return false;
    }
    if (header[20] > 1) {
        Error::SetStringView(error, "Only CSOv1 files are supported.");
        return false;
    }
    const u32 frameSize = load_u32(header + 16);
    // Zero passes this test and is caught by the minimum below. A power of two lets offsets be
    // split into frame numbers by shifting.
    if ((frameSize & (frameSize - 1)) != 0) {
        Error::SetStringView(error, "CSO frame size must be a power of two.");
        return false;
    }
    if (frameSize < 2048) {
        Error::SetStringView(error, "CSO frame size must be at least one sector.");
        return false;
    }
    if (frameSize > kMaxFrameSize) {
        Error::SetStringView(error, "CSO frame size is too large.");
        return false;
    }
    if (header[21] > kMaxIndexShift) {
        Error::SetStringView(error, "CSO index shift is too large.");
        return false;
    }
    // Fields are set only after all the checks have passed. A frame size of 2048 gives a shift of
    // 11.
    m_frameSize = frameSize;
    m_frameShift = u8(__builtin_ctz(frameSize));
    m_indexShift = header[21];
    std::memcpy(&m_totalSize, header + 8, 8);
    m_useLZ4 = header[0] == 'Z';
    return true;
}

bool CsoFileReader::InitializeBuffers(Error* error) {
    // A stored frame is at most a frame plus its alignment padding; the padding counted is bounded so that
    // a large shift does not reserve gigabytes.
    const u64 padding = std::min<u64>(u64(1) << m_indexShift, kMaxFrameSize);
    m_readBuffer.assign(size_t(std::max<u64>(u64(m_frameSize) + padding, kMinReadBuffer)), 0);
    // Rounds up so that a partial last frame counts: 5000 bytes in 2048-byte frames give 7047 >>
    // 11 = 3. The index holds one entry more, which marks where the last frame ends.
    const u64 frames = (m_totalSize + m_frameSize - 1) >> m_frameShift;
    // The index lies in the file: a count beyond the file's size cannot be read and is not allocated.
    const s64 fileSize = FileSystem::GetStreamSize(m_src);
    // The inner minimum keeps the subtraction from wrapping when the file is shorter than the
    // header.
    if (fileSize < 0 || frames + 1 > (u64(fileSize) - std::min<u64>(u64(fileSize), kHeaderSize)) / 4) {
        Error::SetStringView(error, "Unable to read index data from CSO.");
        return false;
    }
    m_index.resize(size_t(frames + 1));
    if (!ImageSeek(m_src, kHeaderSize) || std::fread(m_index.data(), 4, m_index.size(), m_src) != m_index.size()) {
        Error::SetStringView(error, "Unable to read index data from CSO.");
        return false;
    }
    if (!m_useLZ4) {
        m_z = std::make_unique<z_stream>();
        // Negative window bits select raw deflate, without a zlib header or checksum.
        if (inflateInit2(m_z.get(), -15) != Z_OK) {
            // Dropped here so that CloseFile does not call inflateEnd on a stream that was never
            // set up.
            m_z.reset();
            Error::SetStringView(error, "Unable to initialize zlib for CSO decompression.");
            return false;
        }
    }
    return true;
}

ThreadedFileReader::Chunk CsoFileReader::GetChunkForOffset(u64 offset) {
    if (offset >= m_totalSize) return {};
    // The id doubles as the index position used by ReadChunk: offset 5000 with 2048-byte frames is
    // id 2, starting at 4096.
    const s64 id = s64(offset >> m_frameShift);
    return {id, u64(id) << m_frameShift, m_frameSize};
}

bool CsoFileReader::Decode(void* dst, const u8* src, u32 srcSize) {
    if (m_useLZ4) {
        // The stored length can include alignment padding after the LZ4 block. The partial call
        // stops once a frame's worth of output is made, so the padding is not parsed as more
        // input.
        const int result = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(src), static_cast<char*>(dst),
                                                       int(srcSize), int(m_frameSize), int(m_frameSize));
        if (result > 0) return true;
        LogError("Unable to decompress CSO frame using lz4");
        return false;
    }
    m_z->next_in = const_cast<Bytef*>(src);
    m_z->avail_in = srcSize;
    m_z->next_out = static_cast<Bytef*>(dst);
    m_z->avail_out = m_frameSize;
    const int status = inflate(m_z.get(), Z_FINISH);
    const bool ok = status == Z_STREAM_END && m_z->total_out == m_frameSize;
    // Comes after the check because it clears total_out, and runs on failure too so that the next
    // frame starts from a fresh state.
    inflateReset(m_z.get());
    if (!ok) LogError("Unable to decompress CSO frame using zlib");
    return ok;
}

s32 CsoFileReader::ReadChunk(void* dst, s64 chunkID) {
    // The last entry only marks an end, so three frames have four entries and valid ids 0 to 2.
    if (chunkID < 0 || u64(chunkID) + 1 >= m_index.size()) return -1;
    // The low 31 bits are the position before shifting and the top bit marks a stored frame:
    // 0x80000100 with a shift of 2 is a raw frame at 0x400.
    const u32 entry = m_index[size_t(chunkID)];
    const u32 next = m_index[size_t(chunkID) + 1];
    const u64 position = u64(entry & 0x7FFFFFFF) << m_indexShift;
    // An index that runs backwards gives no data rather than a huge length.
    const u64 stored = (next & 0x7FFFFFFF) >= (entry & 0x7FFFFFFF)
                           ? u64((next & 0x7FFFFFFF) - (entry & 0x7FFFFFFF)) << m_indexShift
                           : 0;
    const bool raw = (entry & 0x80000000) != 0;

    if (m_precached) {
        if (position >= m_fileContents.size()) return 0;
        // Clipped to what the copy holds, so an index entry pointing past the end cannot cause a
        // read beyond it.
        const u32 available = u32(std::min<u64>({stored, m_fileContents.size() - position, u64(UINT32_MAX)}));
        if (raw) {
            const u32 n = std::min(available, m_frameSize);
            std::memcpy(dst, m_fileContents.data() + position, n);
            return s32(n);
        }
        return Decode(dst, m_fileContents.data() + position, available) ? s32(m_frameSize) : 0;
    }

    if (raw) {
        if (!ImageSeek(m_src, s64(position))) {
            LogError("Unable to seek to uncompressed CSO data.");
            return 0;
        }
        // Reads a frame's length rather than the stored length, which leaves out the padding; at
        // the end of the file the count is smaller.
        return s32(std::fread(dst, 1, m_frameSize, m_src));
    }
    if (!ImageSeek(m_src, s64(position))) {
        LogError("Unable to seek to compressed CSO data.");
        return 0;
    }
    // A frame stored longer than the read buffer cannot be a frame of this file.
    if (stored > m_readBuffer.size()) {
        LogError("Unable to decompress CSO frame using %s", m_useLZ4 ? "lz4" : "zlib");
        return 0;
    }
    const size_t got = std::fread(m_readBuffer.data(), 1, size_t(stored), m_src);
    return Decode(dst, m_readBuffer.data(), u32(got)) ? s32(m_frameSize) : 0;
}

bool CsoFileReader::Precache(ProgressCallback* progress, Error* error) {
    if (!m_src) return false;
    const s64 size = FileSystem::GetStreamSize(m_src);
    if (size < 0 || !CheckMemoryForPrecache(u64(size), error)) return false;
    // Filled as a local first, so a failed load leaves m_src open and reads go on from disk. The
    // header and index are included, which lets index positions serve as offsets into the copy.
    std::vector<u8> contents(static_cast<size_t>(size));
    if (!ImageSeek(m_src, 0) ||
        FileSystem::ReadFileWithProgress(m_src, contents.data(), contents.size(), progress, error) != contents.size())
        return false;
    m_fileContents = std::move(contents);
    m_precached = true;
    m_readBuffer = {};
    std::fclose(m_src);
    m_src = nullptr;
    return true;
}

void CsoFileReader::CloseFile() {
    if (m_src) {
        std::fclose(m_src);
        m_src = nullptr;
    }
    m_fileContents = {};
    m_precached = false;
    if (m_z) {
        inflateEnd(m_z.get());
        m_z.reset();
    }
    m_readBuffer = {};
    m_index = {};
}

s64 CsoFileReader::GetBlockCount() const {
    // The minimum keeps a data offset beyond the image from wrapping; a trailing partial block is
    // not counted.
    return s64((m_totalSize - std::min<u64>(m_totalSize, m_dataoffset)) / m_blocksize);
}
