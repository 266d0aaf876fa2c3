/*
 * Writes sectors to a file as a block dump or a plain image, as the version given to Create
 * decides. Create opens the file, WriteHeader sets the layout, WriteSector adds sectors, and Close
 * or a failed write ends it.
 */
#include "core/cdvd/images/OutputIsoFile.h"

#include "core/cdvd/images/ImageIo.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"

#include <algorithm>
#include <cerrno>

OutputIsoFile::~OutputIsoFile() {
    Close();
}

bool OutputIsoFile::Create(std::string filename, u32 version) {
    Close();
    m_filename = std::move(filename);
    m_version = version;
    m_offset = 0;
    m_blockofs = 24;
    m_blocksize = 2048;
    m_outstream = FileSystem::OpenCFile(m_filename.c_str(), "wb");
    if (!m_outstream) {
        LogFmt(LogLevel::Error, kLogErrorColour, "(OutputIsoFile::Create) Unable to open the file '{}' for writing: {}",
               m_filename, errno);
        return false;
    }
    LogInfo("isoFile create ok: %s ", m_filename.c_str());
    return true;
}

void OutputIsoFile::WriteHeader(u32 blockofs, u32 blocksize, u32 blocks) {
    // A plain image gets no header, but these values still decide which bytes WriteSector stores
    // and where.
    m_blockofs = blockofs;
    m_blocksize = blocksize;
    m_blocks = blocks;
    LogInfo("blockoffset = %d", s32(m_blockofs));
    LogInfo("blocksize   = %u", m_blocksize);
    LogInfo("blocks\t     = %u", m_blocks);
    if (m_version == kBlockDumpVersion) {
        WriteBuffer("BDV2", 4);
        WriteBuffer(&m_blocksize, 4);
        WriteBuffer(&m_blocks, 4);
        WriteBuffer(&m_blockofs, 4);
    }
}

void OutputIsoFile::WriteSector(const u8* src, u32 lsn) {
    if (!m_outstream) return;
    if (m_version == kBlockDumpVersion) {
        if (std::find(m_dtable.begin(), m_dtable.end(), lsn) != m_dtable.end()) return;
        m_dtable.push_back(lsn);
        WriteBuffer(&lsn, 4);
    } else if (!ImageSeek(m_outstream, s64(u64(lsn) * m_blocksize + m_offset))) {
        return;
    }
    WriteBuffer(src + m_blockofs, m_blocksize);
}

void OutputIsoFile::WriteBuffer(const void* src, size_t size) {
    if (!m_outstream) return;
    if (std::fwrite(src, 1, size, m_outstream) == size) return;
    // Taken before the calls below can change errno.
    const int err = errno;
    Host::ReportErrorAsyncFmt("Write Error", "errno %d when trying to write %zu bytes to block dump file.\n\nClosing file.",
                              err, size);
    // With the stream closed, later writes return at once, so a record whose LSN failed gets no
    // data behind it.
    Close();
}

void OutputIsoFile::Close() {
    m_dtable = {};
    if (m_outstream) {
        std::fclose(m_outstream);
        m_outstream = nullptr;
    }
    m_version = 0;
    m_offset = 0;
    m_blockofs = 0;
    m_blocksize = 0;
    m_blocks = 0;
}
