/*
 * Serves sectors from a dump made of a 16-byte header and records of a 4-byte LSN followed by one
 * block. Opening checks the header and loads the LSNs of the records into a table in file order. A
 * read turns an image offset into a block number, looks that number up in the table and seeks to
 * the matching record. The table and the block size are valid only between a successful OpenFile
 * and CloseFile.
 */
#include "core/cdvd/images/BlockdumpFileReader.h"

#include "core/cdvd/images/ImageIo.h"

#include "common/Error.h"
#include "common/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace {
// Four signature bytes and three 4-byte fields.
constexpr u32 kHeaderSize = 16;
constexpr u32 kReadPiece = 1024 * 1024;

// The block sizes the image layouts know: a dump holds sectors of one of them.
bool IsDumpBlockSize(u32 size) {
    return size == 2048 || size == 2336 || size == 2352 || size == 2448;
}
} // namespace

// The worker has to stop before the file and the table it may be using go away.
BlockdumpFileReader::~BlockdumpFileReader() {
    StopWorker();
    CloseFile();
}

bool BlockdumpFileReader::OpenFile(Error* error) {
    CloseFile();
    m_file = FileSystem::OpenCFile(m_filename.c_str(), "rb", error);
    if (!m_file) return false;
    char signature[4];
    if (std::fread(signature, 4, 1, m_file) != 1 || std::memcmp(signature, "BDV2", 4) != 0) {
        Error::SetStringView(error, "Block dump signature is invalid.");
        CloseFile();
        return false;
    }
    u32 fields[3];
    // A block size no dump format has would divide by zero or wrap the record stride.
    if (std::fread(fields, 4, 3, m_file) != 3 || !IsDumpBlockSize(fields[0])) {
        Error::SetStringView(error, "Failed to read block dump information.");
        CloseFile();
        return false;
    }
    m_blocksizeHeader = fields[0];
    m_blockcount = fields[1];
    m_blockofs = fields[2];
    m_blocksize = m_blocksizeHeader;

    const s64 fileSize = FileSystem::GetStreamSize(m_file);
    const u64 recordSize = u64(m_blocksizeHeader) + 4;
    // The division drops an incomplete record at the end: with 2048-byte blocks a record is 2052
    // bytes, so 6256 bytes after the header give 3 records.
    const u64 records = fileSize > kHeaderSize ? (u64(fileSize) - kHeaderSize) / recordSize : 0;
    m_dtablesize = s32(std::min<u64>(records, INT32_MAX));
    if (!ImageSeek(m_file, kHeaderSize)) {
        Error::SetStringView(error, "Failed to seek to block dump data.");
        CloseFile();
        return false;
    }
    m_dtable.reserve(size_t(m_dtablesize));
    // Holds whole records, so no LSN is split between two reads: 511 records of 2052 bytes fit in
    // one piece.
    std::vector<u8> piece(size_t(recordSize) * std::max<u64>(1, kReadPiece / recordSize));
    u64 left = u64(m_dtablesize);
    while (left) {
        const u64 batch = std::min<u64>(left, piece.size() / recordSize);
        if (std::fread(piece.data(), size_t(recordSize), size_t(batch), m_file) != batch) break;
        for (u64 i = 0; i < batch; i++) {
            u32 lsn;
            std::memcpy(&lsn, piece.data() + i * recordSize, 4);
            m_dtable.push_back(lsn);
        }
        left -= batch;
    }
    // A read that ended early leaves fewer entries than the file size promised; the count follows
    // the table.
    m_dtablesize = s32(m_dtable.size());
    return true;
}

// One chunk is one block: with 2048-byte blocks offset 5000 falls in chunk 2, which starts at
// 4096. The file must be open, as the block size is 0 otherwise.
ThreadedFileReader::Chunk BlockdumpFileReader::GetChunkForOffset(u64 offset) {
    const u64 id = offset / m_blocksizeHeader;
    return {s64(id), id * m_blocksizeHeader, m_blocksizeHeader};
}

// Returns -1 for a sector the dump does not hold and 0 when seeking or reading fails. The search
// is linear, and the first record wins if an LSN occurs twice.
s32 BlockdumpFileReader::ReadChunk(void* dst, s64 chunkID) {
    if (chunkID < 0 || m_dtable.empty()) return -1;
    const auto it = std::find(m_dtable.begin(), m_dtable.end(), u64(chunkID) <= UINT32_MAX ? u32(chunkID) : 0);
    if (u64(chunkID) > UINT32_MAX || it == m_dtable.end()) return -1;
    const u64 record = u64(it - m_dtable.begin());
    // Skips the header, the earlier records and this record's LSN: record 3 with 2048-byte blocks
    // has its data at 16 + 3 * 2052 + 4 = 6176.
    if (!ImageSeek(m_file, s64(kHeaderSize + record * (u64(m_blocksizeHeader) + 4) + 4))) return 0;
    return std::fread(dst, m_blocksizeHeader, 1, m_file) == 1 ? s32(m_blocksizeHeader) : 0;
}

void BlockdumpFileReader::CloseFile() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_dtable = {};
    m_dtablesize = 0;
    m_blocksizeHeader = 0;
    m_blockcount = 0;
}

// The count the header states, which can differ from the number of records in the table.
s64 BlockdumpFileReader::GetBlockCount() const {
    return m_blockcount;
}
