// The xz reader: the file's index (every stream, read backward from the end by liblzma), then one block
// at a time into reused buffers.
#include "GS/GSDump/GSDumpFile.h"

#include "common/Console.h"
#include "common/Host.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <lzma.h>
#include <vector>

namespace {

constexpr size_t kLookahead = 262144;
constexpr size_t kBufferStep = 131072;
// Handed to liblzma as the cap on memory for decoding the index; a file that needs more is refused
// in ReadIndex.
constexpr u64 kIndexMemoryLimit = u64{1} << 30;

// Whole steps, so that a slightly larger next block need not resize the buffer again: 131072
// stays, 131073 becomes 262144.
size_t round_up(size_t n) { return (n + kBufferStep - 1) / kBufferStep * kBufferStep; }

class GSDumpLzma final : public GSDumpFile {
public:
    ~GSDumpLzma() override = default;

protected:
    bool Open(FileSystem::ManagedCFilePtr fp, Error* error) override {
        m_fp = std::move(fp);
        return ReadIndex(error);
    }

    // A block that did not decode is not the end of the data.
    bool IsEof() override { return m_unpacked.Empty() && m_next_block == m_blocks.size() && !m_failed; }

    // Copies across block edges, decoding the next block whenever the buffer runs dry. A failure
    // is final: m_next_block has already moved on, and without m_failed a later call would go on
    // with the following block and leave a hole in the data.
    size_t Read(void* dst, size_t size) override {
        size_t done = 0;
        while (done < size) {
            if (m_failed) break;
            if (m_unpacked.Empty() && m_next_block == m_blocks.size()) break;
            if (m_unpacked.Empty() && !DecodeBlock(m_blocks[m_next_block++])) {
                m_failed = true;
                break;
            }
            done += m_unpacked.Take(static_cast<u8*>(dst) + done, size - done);
        }
        return done;
    }

private:
    struct Block {
        u64 file_offset;
        u64 uncompressed_offset;
        u64 packed_size;
        u64 uncompressed_size;
        // Kept per block because each xz stream in the file names its own check type.
        lzma_check check;
    };

    bool ReadIndex(Error* error) {
        const s64 file_size = FileSystem::GetStreamSize(m_fp.get());
        std::vector<u8> look;
        try {
            look.resize(kLookahead);
        } catch (const std::bad_alloc&) {
            Error::SetString(error, Host::TranslateStdString("GSDumpLzma", "Failed to allocate lookahead buffer."));
            return false;
        }
        lzma_index* index = nullptr;
        lzma_stream strm = LZMA_STREAM_INIT;
        // A failed size query enters as an error code, so the loop is skipped and the common
        // cleanup and message below apply.
        lzma_ret ret = file_size < 0 ? LZMA_DATA_ERROR
                                     : lzma_file_info_decoder(&strm, &index, kIndexMemoryLimit, static_cast<u64>(file_size));
        while (ret == LZMA_OK) {
            if (strm.avail_in == 0) {
                strm.next_in = look.data();
                strm.avail_in = std::fread(look.data(), 1, look.size(), m_fp.get());
            }
            ret = lzma_code(&strm, LZMA_RUN);
            // The decoder jumps about the file to find the indexes. What is left in the buffer
            // belongs to the old position, so it is dropped and the next pass reads at the new
            // one.
            if (ret == LZMA_SEEK_NEEDED) {
                ret = fseeko(m_fp.get(), static_cast<off_t>(strm.seek_pos), SEEK_SET) == 0 ? LZMA_OK : LZMA_DATA_ERROR;
                strm.avail_in = 0;
            } else if (ret == LZMA_OK && strm.avail_in == 0 && std::feof(m_fp.get())) {
                // The file has ended and the decoder still wants more, so the file is incomplete.
                ret = LZMA_DATA_ERROR;
            }
        }
        lzma_end(&strm);
        if (ret != LZMA_STREAM_END) {
            if (index) lzma_index_end(index, nullptr);
            Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateStdString("GSDumpLzma", "The file is not a whole xz file: it was cut short, is damaged, or is not xz at all (code {}).")),
                                                static_cast<int>(ret)));
            return false;
        }
        // The index lists blocks in file order, stream after stream.
        lzma_index_iter it;
        lzma_index_iter_init(&it, index);
        u64 total = 0;
        // The call returns true when no block is left. Blocks without content are passed over, so
        // one that decodes properly gives Read something to copy.
        while (!lzma_index_iter_next(&it, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
            const u64 left = static_cast<u64>(file_size) - it.block.compressed_file_offset;
            // xz pads blocks to four bytes, so a size such as 104 stays 104; the minimum keeps the
            // later read inside the file.
            const u64 packed = std::min<u64>((it.block.total_size + 3) & ~u64{3}, left);
            m_blocks.push_back({it.block.compressed_file_offset, total, packed, it.block.uncompressed_size,
                                it.stream.flags->check});
            total += it.block.uncompressed_size;
        }
        lzma_index_end(index, nullptr);
        if (m_blocks.empty()) {
            Error::SetString(error, Host::TranslateStdString("GSDumpLzma", "The xz file holds no data: it is not a GS dump."));
            return false;
        }
        LogDev("%s", fmt::format("XZ stream is {} bytes across {} blocks", total, m_blocks.size()).c_str());
        return true;
    }

    bool DecodeBlock(const Block& b) {
        // Emptied first, so that a failure below leaves no bytes of the previous block to be read
        // again.
        m_unpacked.pos = m_unpacked.avail = 0;
        if (b.packed_size > SIZE_MAX || b.uncompressed_size > SIZE_MAX) return false;
        // Both buffers only grow, so their sizes say nothing about this block; the sizes in b and
        // avail do.
        if (m_packed.size() < b.packed_size) m_packed.resize(round_up(b.packed_size));
        if (m_unpacked.data.size() < b.uncompressed_size) m_unpacked.data.resize(round_up(b.uncompressed_size));
        if (fseeko(m_fp.get(), static_cast<off_t>(b.file_offset), SEEK_SET) != 0 ||
            std::fread(m_packed.data(), 1, b.packed_size, m_fp.get()) != b.packed_size) {
            LogError("%s", fmt::format("Failed to read {} bytes from offset {}", b.packed_size, b.file_offset).c_str());
            return false;
        }
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block block{};
        block.version = 1;
        block.check = b.check;
        block.filters = filters;
        // The first byte codes the header's length as (byte + 1) * 4, so 2 means 12 bytes. The
        // length, the check and the filter array must be set before the header is decoded.
        block.header_size = lzma_block_header_size_decode(m_packed[0]);
        size_t in_pos = block.header_size, out_pos = 0;
        lzma_ret ret = block.header_size <= b.packed_size ? lzma_block_header_decode(&block, nullptr, m_packed.data())
                                                           : LZMA_DATA_ERROR;
        if (ret == LZMA_OK) {
            ret = lzma_block_buffer_decode(&block, nullptr, m_packed.data(), &in_pos, b.packed_size, m_unpacked.data.data(),
                                           &out_pos, b.uncompressed_size);
            // The header decode allocated the filter options, which are needed until the block is
            // decoded.
            lzma_filters_free(filters, nullptr);
        }
        if (ret != LZMA_OK) {
            LogError("%s", fmt::format("lzma_block_buffer_decode() failed: {}", static_cast<int>(ret)).c_str());
            return false;
        }
        // A mismatch is only logged; avail takes the count really decoded, so Read hands out
        // nothing beyond it.
        if (in_pos != b.packed_size || out_pos != b.uncompressed_size)
            LogWarning("%s", fmt::format("Decompress size mismatch: {}/{} vs {}/{}", in_pos, out_pos, b.packed_size,
                                         b.uncompressed_size)
                                 .c_str());
        m_unpacked.avail = out_pos;
        return true;
    }

    std::vector<Block> m_blocks;
    size_t m_next_block = 0;
    bool m_failed = false;
    std::vector<u8> m_packed;
    GSDumpDecodeBuffer m_unpacked;
};

} // namespace

std::unique_ptr<GSDumpFile> GSDumpCreateLzmaReader() { return std::make_unique<GSDumpLzma>(); }
