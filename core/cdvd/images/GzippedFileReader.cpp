/*
 * Gives random access to a gzip stream, which by itself can only be decoded from its start. On
 * opening, GzipParseIndex reads a saved index of access points and TailMatches tests it against
 * the image; failing that, GzipBuildIndex scans the stream and GzipSerializeIndex packs the result
 * for saving. ReadChunk then maps a span to Extract, which resumes inflate at an access point or
 * continues the stream kept from the previous call. The zlib stream, both buffers and the file
 * position are shared state, so two reads must not run at once.
 */
#include "core/cdvd/images/GzippedFileReader.h"

#include "core/cdvd/images/ImageIo.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/StringUtil.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr u32 kInputChunk = 64 * 1024;
// Leaves out the terminating null, which is not written to the index file.
constexpr u32 kTagLength = sizeof(kGzipIndexTag) - 1;
constexpr s64 kProgressStep = 50 * 1024 * 1024;

// Shifting makes the byte order independent of the host: 0x1234 in 4 bytes is written as 34 12 00
// 00.
void put_le(std::vector<u8>& out, u64 value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(u8(value >> (8 * i)));
}
u64 get_le(const u8* p, int bytes) {
    u64 value = 0;
    for (int i = 0; i < bytes; i++) value |= u64(p[i]) << (8 * i);
    return value;
}

// Stores the window in output order, oldest byte first, as inflateSetDictionary needs it. `left`
// is the unwritten space at the window's end: with 1000 left, the final 1000 bytes are the oldest
// and go first, followed by the 31768 bytes from the start.
void add_point(GzipIndex* index, int bits, s64 in, s64 out, u32 left, const u8* window) {
    GzipIndex::Point& point = index->list.emplace_back();
    point.bits = bits;
    point.in = in;
    point.out = out;
    // The circular window holds the last 32 KiB of output: its older part sits after the write position.
    if (left) std::memcpy(point.window, window + GzipIndex::kWindowSize - left, left);
    if (left < GzipIndex::kWindowSize) std::memcpy(point.window + left, window, GzipIndex::kWindowSize - left);
}
} // namespace

int GzipBuildIndex(std::FILE* in, s32 span, GzipIndex* index) {
    z_stream strm{};
    // Adding 32 to the window bits makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&strm, 15 + 32) != Z_OK) return Z_MEM_ERROR;
    std::vector<u8> input(kInputChunk);
    std::vector<u8> window(GzipIndex::kWindowSize);
    s64 totin = 0, totout = 0, last = 0, nextReport = kProgressStep;
    int ret = Z_OK;
    index->list.clear();
    index->list.reserve(8);
    // Zero makes the first inner pass point the output at the window.
    strm.avail_out = 0;
    do {
        strm.avail_in = u32(std::fread(input.data(), 1, kInputChunk, in));
        if (std::ferror(in)) {
            ret = Z_ERRNO;
            break;
        }
        // Input ran out before the stream's end was seen, so the file is cut short.
        if (strm.avail_in == 0) {
            ret = Z_DATA_ERROR;
            break;
        }
        strm.next_in = input.data();
        do {
            if (strm.avail_out == 0) {
                strm.avail_out = GzipIndex::kWindowSize;
                strm.next_out = window.data();
            }
            // Adding the free counts before the call and subtracting them after it leaves the
            // bytes used: 65536 before and 60000 after adds 5536 to totin.
            totin += strm.avail_in;
            totout += strm.avail_out;
            // Z_BLOCK makes inflate return at deflate block boundaries, the places where decoding
            // can be resumed.
            ret = inflate(&strm, Z_BLOCK);
            totin -= strm.avail_in;
            totout -= strm.avail_out;
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR) break;
            if (ret == Z_STREAM_END) break;
            // Bit 0x80 means inflate stopped at a boundary and 0x40 that it is in the last block,
            // so points lie before a block that is still to come. The first is taken at output 0,
            // just past the header; later ones need more than a span of output since the last
            // point.
            if ((strm.data_type & 0xC0) == 0x80 && (totout == 0 || totout - last > span)) {
                add_point(index, strm.data_type & 7, totin, totout, strm.avail_out, window.data());
                last = totout;
            }
        } while (strm.avail_in != 0);
        if (ret == Z_STREAM_ERROR) ret = Z_DATA_ERROR;
        if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR) break;
        while (totin >= nextReport) {
            std::printf("%dMB ", int(totin / (1024 * 1024)));
            nextReport += kProgressStep;
        }
    } while (ret != Z_STREAM_END);
    std::printf("\n");
    inflateEnd(&strm);
    // A scan that did not reach the end leaves no points behind, so a partial index cannot be
    // used.
    if (ret != Z_STREAM_END) {
        index->list.clear();
        return ret == Z_ERRNO ? -1 : ret;
    }
    index->list.shrink_to_fit();
    index->span = span;
    index->uncompressed_size = totout;
    return 0;
}

std::vector<u8> GzipSerializeIndex(const GzipIndex& index) {
    std::vector<u8> out;
    out.reserve(kTagLength + kGzipIndexHeaderSize + index.list.size() * kGzipIndexPointSize);
    out.insert(out.end(), kGzipIndexTag, kGzipIndexTag + kTagLength);
    // The count is written twice and GzipParseIndex reads the first. With the 8 bytes that follow,
    // this puts the span at header offset 16 and the size at 20.
    put_le(out, index.list.size(), 4);
    put_le(out, index.list.size(), 4);
    put_le(out, 0, 8); // the point list's address, meaningless on disk
    put_le(out, u32(index.span), 4);
    put_le(out, u64(index.uncompressed_size), 8);
    for (const GzipIndex::Point& point : index.list) {
        put_le(out, u64(point.out), 8);
        put_le(out, u64(point.in), 8);
        put_le(out, u32(point.bits), 4);
        out.insert(out.end(), point.window, point.window + GzipIndex::kWindowSize);
    }
    return out;
}

std::unique_ptr<GzipIndex> GzipParseIndex(const std::vector<u8>& bytes, s64 compressedSize, const std::string& path) {
    if (bytes.empty()) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Invalid gzip index size: {}", bytes.size());
        return {};
    }
    if (bytes.size() < kTagLength || std::memcmp(bytes.data(), kGzipIndexTag, 4) != 0) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Incompatible gzip index: '{}'", path);
        return {};
    }
    const u8* header = bytes.data() + kTagLength;
    // A count with its top bit set turns negative and is refused, as is a file too short for the
    // header.
    const s64 count = bytes.size() >= kTagLength + kGzipIndexHeaderSize ? s32(get_le(header, 4)) : -1;
    // The exact size is checked before the list is allocated, so the count cannot ask for more
    // than the file holds. Two points need 18 + 28 + 2 * 32788 = 65622 bytes.
    if (count < 0 || bytes.size() != kTagLength + kGzipIndexHeaderSize + u64(count) * kGzipIndexPointSize) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Unexpected size of gzip index: '{}'.", path);
        return {};
    }
    auto index = std::make_unique<GzipIndex>();
    index->span = s32(get_le(header + 16, 4));
    index->uncompressed_size = s64(get_le(header + 20, 8));
    index->list.resize(size_t(count));
    const u8* p = header + kGzipIndexHeaderSize;
    // GetChunkForOffset divides by the span and TailMatches takes the last point, so neither a
    // zero span nor an empty list may pass. The rising order checked below is what lets Extract
    // use a binary search.
    bool fits = index->span > 0 && index->uncompressed_size >= 0 && count > 0;
    for (s64 i = 0; i < count; i++, p += kGzipIndexPointSize) {
        GzipIndex::Point& point = index->list[size_t(i)];
        point.out = s64(get_le(p, 8));
        point.in = s64(get_le(p + 8, 8));
        point.bits = s32(get_le(p + 16, 4));
        std::memcpy(point.window, p + 20, GzipIndex::kWindowSize);
        // Points of this image rise through it and lie inside both of its sizes.
        const GzipIndex::Point* before = i ? &index->list[size_t(i - 1)] : nullptr;
        fits = fits && point.bits >= 0 && point.bits <= 7 && point.in >= 0 && point.in <= compressedSize &&
               point.out >= 0 && point.out <= index->uncompressed_size &&
               (!before || (point.in > before->in && point.out > before->out));
    }
    if (!fits) {
        LogFmt(LogLevel::Error, kLogErrorColour, "Incompatible gzip index: '{}'", path);
        return {};
    }
    return index;
}

std::string GzipIndexPath(const std::string& templ, const std::string& image, Error* error) {
    const std::string t(StringUtil::StripWhitespace(templ));
    const size_t first = t.find("$(f)");
    // Equal results from find and rfind mean a single placeholder. A template of only '$(f)' would
    // name the image itself, and saving the index would overwrite it.
    if (t.size() < 4 || first == std::string::npos || first != t.rfind("$(f)") || first + 4 == t.size()) {
        Error::SetString(error, fmt::format("Invalid {} template: '{}'.\nThe template must contain exactly one '$(f)' "
                                            "and must not end with it. Aborting.",
                                            "gzip index", t));
        return {};
    }
    // A leading placeholder takes the image's full path, others just its file name. For
    // /isos/a.gz, '$(f).index.tmp' gives /isos/a.gz.index.tmp, while 'cache/$(f).idx' gives
    // cache/a.gz.idx under the data root.
    const std::string name = first == 0 ? image : std::string(Path::GetPathFileName(image));
    std::string path = t.substr(0, first) + name + t.substr(first + 4);
    if (!Path::IsAbsolutePath(path)) path = Path::CombinePath(EmuFolders::DataRoot, path);
    return path;
}

GzippedFileReader::GzippedFileReader() : m_input(kInputChunk), m_scratch(GzipIndex::kWindowSize) {}

GzippedFileReader::~GzippedFileReader() {
    // Must come before CloseFile, which frees the index and file that Extract works on.
    StopWorker();
    CloseFile();
}

bool GzippedFileReader::OpenFile(Error* error) {
    CloseFile();
    m_src = FileSystem::OpenCFile(m_filename.c_str(), "rb", error);
    if (!m_src || !LoadOrCreateIndex(error)) {
        CloseFile();
        return false;
    }
    return true;
}

bool GzippedFileReader::LoadOrCreateIndex(Error* error) {
    const std::string indexPath = GzipIndexPath(
        Host::GetBaseStringSettingValue("VizIroz", "GzipIsoIndexTemplate", "$(f).index.tmp"), m_filename, error);
    if (indexPath.empty()) return false;
    const s64 compressedSize = FileSystem::GetStreamSize(m_src);
    if (std::optional<std::vector<u8>> bytes = FileSystem::ReadBinaryFile(indexPath.c_str())) {
        m_index = GzipParseIndex(*bytes, compressedSize, indexPath);
        // A well-formed index can still belong to another image, so the stream itself is tried. A
        // mismatch does not fail the open but leads to a new scan below.
        if (m_index && !TailMatches()) {
            LogFmt(LogLevel::Error, kLogErrorColour, "Incompatible gzip index: '{}'", indexPath);
            m_index.reset();
        }
        if (m_index) {
            LogInfoColor(LogColour::White, "Gzip quick access index read from disk: '%s'", indexPath.c_str());
            return true;
        }
    }

    LogWarning("This may take a while (but only once). Scanning compressed file to generate a quick access index...");
    const s64 position = ImageTell(m_src);
    ImageSeek(m_src, 0);
    auto index = std::make_unique<GzipIndex>();
    const int result = GzipBuildIndex(m_src, GzipIndex::kSpan, index.get());
    ImageSeek(m_src, position);
    if (result < 0) {
        Error::SetString(error, fmt::format("ERROR ({}): Index could not be generated for file '{}'", result, m_filename));
        return false;
    }
    m_index = std::move(index);

    // Saving is optional: the index is already in memory, and without the file the next open scans
    // again.
    if (std::FILE* out = FileSystem::OpenCFile(indexPath.c_str(), "wb")) {
        const std::vector<u8> bytes = GzipSerializeIndex(*m_index);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // The close is checked too, since buffered data may only reach the disk then.
        const bool closed = std::fclose(out) == 0;
        if (written && closed)
            LogInfoColor(LogColour::White, "Gzip quick access index file saved to disk: '%s'", indexPath.c_str());
        else
            LogError("Warning: Can't write index file to disk: '%s'", indexPath.c_str());
    }
    return true;
}

bool GzippedFileReader::TailMatches() {
    // An index of another image points into this one's stream at places where no deflate block starts, or
    // ends its stream elsewhere: the stream from the last point must end exactly at the image's size.
    const GzipIndex::Point& last = m_index->list.back();
    const s64 expected = m_index->uncompressed_size - last.out;
    z_stream strm{};
    if (inflateInit2(&strm, -15) != Z_OK) return false;
    // When the point lies inside a byte, reading starts one byte earlier to pick up the bits that
    // belong to the next block.
    bool ok = ImageSeek(m_src, last.in - (last.bits ? 1 : 0));
    if (ok && last.bits) {
        const int byte = std::fgetc(m_src);
        // Deflate fills bytes from the low bit, so the unused bits are the high ones: with 3 bits
        // left of 0xB4, the value primed is 0xB4 >> 5 = 5.
        ok = byte != EOF && inflatePrime(&strm, last.bits, byte >> (8 - last.bits)) == Z_OK;
    }
    ok = ok && inflateSetDictionary(&strm, last.window, GzipIndex::kWindowSize) == Z_OK;
    s64 produced = 0;
    int ret = Z_OK;
    // Also stops once the output exceeds what is expected, so a wrong index does not cause a
    // decode of the whole rest of the file.
    while (ok && ret != Z_STREAM_END && produced <= expected) {
        if (strm.avail_in == 0) {
            strm.avail_in = u32(std::fread(m_input.data(), 1, m_input.size(), m_src));
            strm.next_in = m_input.data();
            if (strm.avail_in == 0) break;
        }
        strm.next_out = m_scratch.data();
        strm.avail_out = u32(m_scratch.size());
        ret = inflate(&strm, Z_NO_FLUSH);
        produced += s64(m_scratch.size() - strm.avail_out);
        if (ret != Z_OK && ret != Z_STREAM_END) ok = false;
    }
    inflateEnd(&strm);
    return ok && ret == Z_STREAM_END && produced == expected;
}

ThreadedFileReader::Chunk GzippedFileReader::GetChunkForOffset(u64 offset) {
    if (!m_index || offset >= u64(m_index->uncompressed_size)) return {};
    // Chunks are counted in spans of output, not in access points: with a 4 MiB span, offset
    // 5000000 is in chunk 1, starting at 4194304.
    const s64 id = s64(offset / u64(m_index->span));
    return {id, u64(id) * u64(m_index->span), u32(m_index->span)};
}

void GzippedFileReader::EndKeptStream() {
    // m_z may be null or already ended, so the flag decides. The z_stream object itself is kept
    // for reuse.
    if (m_keptOpen) inflateEnd(m_z.get());
    m_keptOpen = false;
}

s32 GzippedFileReader::ReadChunk(void* dst, s64 chunkID) {
    if (chunkID < 0 || !m_index) return -1;
    const s64 offset = chunkID * m_index->span;
    // The last chunk is cut at the image's end: in a 10 MiB image with 4 MiB spans, chunk 2 has 2
    // MiB.
    const s64 length = std::min<s64>(m_index->uncompressed_size - offset, m_index->span);
    if (length < 0) return 0;
    return s32(Extract(static_cast<u8*>(dst), offset, s32(length)));
}

// Returns the number of bytes written, which is below `length` if the stream ends early, or a
// negative code. Whenever it fails, the kept stream is closed, so the next call starts from an
// access point.
int GzippedFileReader::Extract(u8* dst, s64 offset, s32 length) {
    s64 skip = 0;
    if (m_keptOpen && m_keptOffset == offset) {
        if (!ImageSeek(m_src, m_keptInPos)) {
            EndKeptStream();
            return -1;
        }
        // Makes the first refill read from m_keptInPos, the first byte inflate has not consumed,
        // instead of relying on what m_input still holds.
        m_z->avail_in = 0;
    } else {
        EndKeptStream();
        if (m_index->list.empty()) return Z_DATA_ERROR;
        // Finds the first point past the offset; the one before it is the nearest usable start.
        // With points at 0, 4200000 and 8400000, offset 8388608 starts at 4200000 and skips
        // 4188608 bytes.
        const auto after = std::upper_bound(m_index->list.begin(), m_index->list.end(), offset,
                                            [](s64 value, const GzipIndex::Point& p) { return value < p.out; });
        const GzipIndex::Point& point = after == m_index->list.begin() ? m_index->list.front() : *(after - 1);
        if (point.out > offset) return -3;
        if (!m_z) m_z = std::make_unique<z_stream>();
        *m_z = z_stream{};
        const int init = inflateInit2(m_z.get(), -15);
        if (init != Z_OK) return init;
        // Set as soon as inflateInit2 succeeds, so that EndKeptStream frees the zlib state on the
        // failure paths below.
        m_keptOpen = true;
        if (!ImageSeek(m_src, point.in - (point.bits ? 1 : 0))) {
            EndKeptStream();
            return -1;
        }
        if (point.bits) {
            const int byte = std::fgetc(m_src);
            if (byte == EOF) {
                const int code = std::ferror(m_src) ? -1 : Z_DATA_ERROR;
                EndKeptStream();
                return code;
            }
            inflatePrime(m_z.get(), point.bits, byte >> (8 - point.bits));
        }
        // Blocks after the point may refer back to the 32 KiB of output before it, which raw
        // inflate has not seen.
        inflateSetDictionary(m_z.get(), point.window, GzipIndex::kWindowSize);
        skip = offset - point.out;
    }

    z_stream& strm = *m_z;
    s64 bufferStart = 0;
    int ret = Z_OK;
    // Decompresses until `out` is full or the stream ends; negative on an error.
    const auto run = [&](u8* out, u32 size) -> int {
        strm.next_out = out;
        strm.avail_out = size;
        while (strm.avail_out) {
            if (strm.avail_in == 0) {
                // Notes where this buffer begins in the file, from which the resume position is
                // worked out at the end.
                bufferStart = ImageTell(m_src);
                strm.avail_in = u32(std::fread(m_input.data(), 1, m_input.size(), m_src));
                if (std::ferror(m_src)) return -1;
                if (strm.avail_in == 0) return Z_DATA_ERROR;
                strm.next_in = m_input.data();
            }
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) return Z_DATA_ERROR;
            if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR) return ret;
            // Leaves avail_out above zero when the stream ends early; the callers subtract it to
            // get the real count.
            if (ret == Z_STREAM_END) break;
        }
        return 0;
    };
    // Output between the access point and the wanted offset has to be decoded, but it is thrown
    // away in m_scratch.
    while (skip > 0 && ret != Z_STREAM_END) {
        const u32 piece = u32(std::min<s64>(skip, GzipIndex::kWindowSize));
        if (const int err = run(m_scratch.data(), piece); err < 0) {
            EndKeptStream();
            return err;
        }
        skip -= piece - strm.avail_out;
    }
    s32 written = 0;
    if (ret != Z_STREAM_END) {
        if (const int err = run(dst, u32(length)); err < 0) {
            EndKeptStream();
            return err;
        }
        written = length - s32(strm.avail_out);
    }
    // The stream is worth keeping only if the request was filled and more data may follow.
    if (written == length && ret != Z_STREAM_END) {
        m_keptOffset = offset + length;
        // File position of the next unconsumed byte: a buffer read at 65536 with 1000 bytes used
        // gives 66536.
        m_keptInPos = bufferStart + (strm.next_in - m_input.data());
    } else {
        EndKeptStream();
    }
    return written;
}

void GzippedFileReader::CloseFile() {
    // Comes first because inflateEnd has to release the zlib state while m_keptOpen still records
    // it.
    EndKeptStream();
    if (m_src) {
        std::fclose(m_src);
        m_src = nullptr;
    }
    m_index.reset();
}

s64 GzippedFileReader::GetBlockCount() const {
    if (!m_index) return 0;
    // Rounds up, so a partial last block counts: 5000 bytes in 2048-byte blocks make 3.
    return (m_index->uncompressed_size + m_blocksize - 1) / m_blocksize;
}
