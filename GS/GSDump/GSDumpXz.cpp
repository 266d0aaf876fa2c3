// The xz writer: the whole buffer through liblzma's encoder at its default preset, one stream.
#include "GS/GSDump/GSDumpWriter.h"

#include "common/Console.h"

#include <fmt/format.h>
#include <lzma.h>

// Must run while this class's Flush can still be reached; in the base destructor the buffer would
// already be gone.
GSDumpXz::~GSDumpXz() { Finish(); }

bool GSDumpXz::Flush() {
    if (!HasFile()) return false;
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_easy_encoder(&strm, LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64);
    std::vector<u8> out(1 << 20);
    if (ret == LZMA_OK) {
        strm.next_in = Buffer().data();
        strm.avail_in = Buffer().size();
        // All input is present, so LZMA_FINISH is right from the first call. Each pass refills the
        // same 1 MiB output, and LZMA_OK means there is more to come.
        do {
            strm.next_out = out.data();
            strm.avail_out = out.size();
            ret = lzma_code(&strm, LZMA_FINISH);
            WriteFile(out.data(), out.size() - strm.avail_out);
        } while (ret == LZMA_OK);
    }
    lzma_end(&strm);
    ReleaseBuffer();
    if (ret != LZMA_STREAM_END) {
        LogError("%s", fmt::format("Xz_Encode() failed: {}", static_cast<int>(ret)).c_str());
        MarkFailed();
        return false;
    }
    return true;
}
