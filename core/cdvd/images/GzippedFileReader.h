#pragma once
// A disc image compressed as one gzip (or zlib) stream. The first open scans the stream once and keeps
// access points every 4 MiB of output, each with the 32 KiB before it, in an index file beside the image;
// a read then starts decompressing at the nearest point before it.

#include "core/cdvd/images/ThreadedFileReader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

// The seek index: the access points and the image's uncompressed size.
struct GzipIndex {
    static constexpr u32 kWindowSize = 32768;
    static constexpr s32 kSpan = 4 * 1024 * 1024;

    struct Point {
        s64 out = 0;  // uncompressed offset of the point
        s64 in = 0;   // compressed offset of the first whole byte after it
        s32 bits = 0; // bits of the byte before `in` that belong to the stream after the point
        u8 window[kWindowSize];
    };

    s32 span = kSpan;
    s64 uncompressed_size = 0;
    std::vector<Point> list;
};

// The index file: the tag, the 28-byte header, the points (32788 bytes each), packed little-endian.
inline constexpr char kGzipIndexTag[] = "qor.index.gzip.v1|";
inline constexpr u32 kGzipIndexHeaderSize = 28;
inline constexpr u32 kGzipIndexPointSize = 20 + GzipIndex::kWindowSize;

// Scans the stream from the file's start; 0 or a negative code (-1 read error, -3 bad or short data,
// -4 out of memory).
int GzipBuildIndex(std::FILE* in, s32 span, GzipIndex* index);
// The index held in `bytes` (a whole index file), checked against the compressed file's size; an empty
// result with a reason on the log when it does not fit.
std::unique_ptr<GzipIndex> GzipParseIndex(const std::vector<u8>& bytes, s64 compressedSize, const std::string& path);
std::vector<u8> GzipSerializeIndex(const GzipIndex& index);
// Where the index of `image` lives under the template; empty with the template error when it is unusable.
std::string GzipIndexPath(const std::string& templ, const std::string& image, Error* error);

class GzippedFileReader final : public ThreadedFileReader {
public:
    GzippedFileReader();
    ~GzippedFileReader() override;

    s64 GetBlockCount() const override;

protected:
    Chunk GetChunkForOffset(u64 offset) override;
    s32 ReadChunk(void* dst, s64 chunkID) override;
    bool OpenFile(Error* error) override;
    void CloseFile() override;

private:
    bool LoadOrCreateIndex(Error* error);
    bool TailMatches();
    void EndKeptStream();
    int Extract(u8* dst, s64 offset, s32 length);

    std::unique_ptr<GzipIndex> m_index;
    std::FILE* m_src = nullptr;
    // The stream kept open after a whole span, so that the next span goes on without a seek.
    s64 m_keptOffset = 0;
    s64 m_keptInPos = 0;
    std::unique_ptr<z_stream_s> m_z;
    bool m_keptOpen = false;
    std::vector<u8> m_input;
    std::vector<u8> m_scratch;
};
