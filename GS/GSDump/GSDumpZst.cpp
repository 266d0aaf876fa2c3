// The zstd writer: level 6 with the frame checksum, passes of just over 1 MiB of input, the frame closed at the end.
#include "GS/GSDump/GSDumpWriter.h"

#include "common/Console.h"

#include <fmt/format.h>
#include <zstd.h>

struct GSDumpZst::Stream {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ~Stream() { ZSTD_freeCCtx(cctx); }
};

GSDumpZst::GSDumpZst(std::string filename) : GSDumpBase(std::move(filename)), m_stream(std::make_unique<Stream>()) {
    ZSTD_CCtx_setParameter(m_stream->cctx, ZSTD_c_compressionLevel, 6);
    // The frame's checksum lets a reader tell a damaged dump from a whole one.
    ZSTD_CCtx_setParameter(m_stream->cctx, ZSTD_c_checksumFlag, 1);
    m_in.reserve(kBufferSize);
    m_out.resize(kBufferSize);
}

GSDumpZst::~GSDumpZst() { Finish(); }

void GSDumpZst::AppendRawData(u8 c) { AppendRawData(&c, 1); }

void GSDumpZst::AppendRawData(const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
    m_in.insert(m_in.end(), p, p + size);
    if (m_in.size() > kBufferSize - 1) Compress(false);
}

bool GSDumpZst::Flush() { return Compress(true) && !m_error; }

bool GSDumpZst::Compress(bool end) {
    ZSTD_inBuffer in{m_in.data(), m_in.size(), 0};
    for (;;) {
        ZSTD_outBuffer out{m_out.data(), m_out.size(), 0};
        const size_t left = ZSTD_compressStream2(m_stream->cctx, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        if (ZSTD_isError(left)) {
            LogError("%s", fmt::format("GSDumpZstd: Error {}", ZSTD_getErrorName(left)).c_str());
            // What was not consumed stays for the next pass.
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(in.pos));
            m_error = true;
            return false;
        }
        WriteFile(m_out.data(), out.pos);
        if (end ? left == 0 : in.pos == in.size) break;
    }
    m_in.clear();
    return true;
}
