/*
 * Opens an archive entry and hands out its uncompressed bytes, whether libzip unpacks it or
 * libzstd has to. Open picks the path once; after that a set m_zstd tells Read to feed compressed
 * chunks through m_input into the decoder. The position in m_input and the two end flags carry
 * over between calls, so a caller may read in pieces of whatever size suits it.
 */
#include "core/SaveStateZip/ZipEntryReader.h"

#include <zip.h>
#include <zstd.h>

namespace {
constexpr size_t kReadChunk = 4096;
}

std::unique_ptr<ZipEntryReader> ZipEntryReader::Open(zip* archive, u64 index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) return nullptr;
    // Raw reading is chosen when the entry is Zstandard and this libzip cannot decompress that
    // method; otherwise zip_fread yields plain bytes.
    const bool raw_zstd = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == kZipMethodZstd &&
                          !zip_compression_method_supported(kZipMethodZstd, 0);
    zip_file* file = zip_fopen_index(archive, index, raw_zstd ? ZIP_FL_COMPRESSED : 0);
    if (!file) return nullptr;
    return std::unique_ptr<ZipEntryReader>(new ZipEntryReader(file, raw_zstd));
}

ZipEntryReader::ZipEntryReader(zip_file* file, bool zstd) : m_file(file) {
    if (zstd) m_zstd = ZSTD_createDCtx();
}

ZipEntryReader::~ZipEntryReader() {
    if (m_zstd) ZSTD_freeDCtx(m_zstd);
    zip_fclose(m_file);
}

s64 ZipEntryReader::Read(void* data, u64 size) {
    if (!m_zstd) {
        const zip_int64_t n = zip_fread(m_file, data, size);
        return n < 0 ? -1 : n;
    }
    ZSTD_outBuffer out{data, static_cast<size_t>(size), 0};
    while (out.pos < out.size && !m_frame_end) {
        // A zero-byte read marks the end of the input, yet the decoder is still called after it,
        // since it may hold output that had no room earlier.
        if (m_input_pos == m_input.size() && !m_input_end) {
            m_input.resize(kReadChunk);
            const zip_int64_t n = zip_fread(m_file, m_input.data(), m_input.size());
            if (n < 0) return -1;
            m_input.resize(static_cast<size_t>(n));
            m_input_pos = 0;
            m_input_end = n == 0;
        }
        ZSTD_inBuffer in{m_input.data(), m_input.size(), m_input_pos};
        const size_t r = ZSTD_decompressStream(m_zstd, &out, &in);
        if (ZSTD_isError(r)) return -1;
        m_input_pos = in.pos;
        if (r == 0) m_frame_end = true;
        // Input used up with the frame unfinished: a truncated entry.
        else if (m_input_end && m_input_pos == m_input.size() && in.pos == in.size && out.pos < out.size)
            return -1;
    }
    return static_cast<s64>(out.pos);
}

bool ZipEntryReader::ReadAll(std::vector<u8>* out) {
    out->clear();
    for (;;) {
        const size_t at = out->size();
        out->resize(at + kReadChunk);
        const s64 n = Read(out->data() + at, kReadChunk);
        if (n < 0) return false;
        out->resize(at + static_cast<size_t>(n));
        // A short chunk means the end: 5000 bytes arrive as 4096 and 904, while exactly 4096 take
        // a second read that returns 0.
        if (static_cast<size_t>(n) < kReadChunk) return true;
    }
}
