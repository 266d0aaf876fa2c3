// The zstd reader: the file in 512 KiB steps through one decompression stream into a 2 MiB buffer.
#include "GS/GSDump/GSDumpFile.h"

#include "common/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zstd.h>

namespace {

class GSDumpDecompressZst final : public GSDumpFile {
public:
    static constexpr size_t kInputSize = 524288;
    static constexpr size_t kOutputSize = 2097152;

    ~GSDumpDecompressZst() override { ZSTD_freeDStream(m_strm); }

protected:
    bool Open(FileSystem::ManagedCFilePtr fp, Error*) override {
        m_fp = std::move(fp);
        m_strm = ZSTD_createDStream();
        m_in.resize(kInputSize);
        m_out.data.resize(kOutputSize);
        return true;
    }

    // The end of the file is the end of the data only where a frame closes: a file cut inside a frame
    // or a decoding error is not.
    bool IsEof() override { return FileAtEnd() && m_out.Empty() && InputUsed() && !m_frame_open && !m_failed; }

    size_t Read(void* dst, size_t size) override {
        size_t done = 0;
        while (done < size) {
            if (m_out.Empty() && !Decode()) break;
            done += m_out.Take(static_cast<u8*>(dst) + done, size - done);
        }
        return done;
    }

private:
    bool FileAtEnd() const { return std::feof(m_fp.get()) != 0; }
    bool InputUsed() const { return m_in_pos == m_in_size; }

    // Fills the empty output buffer; false on an error (logged) or when nothing more can come.
    bool Decode() {
        m_out.pos = m_out.avail = 0;
        ZSTD_outBuffer out{m_out.data.data(), m_out.data.size(), 0};
        while (out.pos == 0) {
            if (InputUsed()) {
                // At the file's end only a frame still open can give more: what the decoder holds.
                if (FileAtEnd() && !m_frame_open) return false;
                if (!FileAtEnd()) {
                    m_in_size = std::fread(m_in.data(), 1, m_in.size(), m_fp.get());
                    m_in_pos = 0;
                    if (std::ferror(m_fp.get())) {
                        LogError("Zst read error: %s", std::strerror(errno));
                        m_failed = true;
                        return false;
                    }
                }
            }
            ZSTD_inBuffer in{m_in.data(), m_in_size, m_in_pos};
            const size_t ret = ZSTD_decompressStream(m_strm, &out, &in);
            m_in_pos = in.pos;
            if (ZSTD_isError(ret)) {
                LogError("Decoder error: (error code %s)", ZSTD_getErrorName(ret));
                m_failed = true;
                return false;
            }
            m_frame_open = ret != 0;
            if (out.pos == 0 && FileAtEnd() && InputUsed()) return false;
        }
        m_out.avail = out.pos;
        return true;
    }

    ZSTD_DStream* m_strm = nullptr;
    std::vector<u8> m_in;
    size_t m_in_size = 0, m_in_pos = 0;
    bool m_frame_open = false; // the last call ended inside a frame
    bool m_failed = false;
    GSDumpDecodeBuffer m_out;
};

} // namespace

std::unique_ptr<GSDumpFile> GSDumpCreateZstReader() { return std::make_unique<GSDumpDecompressZst>(); }
