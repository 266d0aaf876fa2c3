#pragma once
// Reader of CHD ("MComprHD") images: versions 3 to 5, the codecs that CD and DVD images use.
// The calls follow the shape that the disc code expects of a CHD library: a core file of callbacks,
// the header, metadata by tag and index, and one hunk at a time.
#include <cstddef>
#include <cstdint>

namespace qor_chd {

enum ChdError : int {
    CHDERR_NONE = 0,
    CHDERR_NO_INTERFACE,
    CHDERR_OUT_OF_MEMORY,
    CHDERR_INVALID_FILE,
    CHDERR_INVALID_PARAMETER,
    CHDERR_INVALID_DATA,
    CHDERR_FILE_NOT_FOUND,
    CHDERR_REQUIRES_PARENT,
    CHDERR_FILE_NOT_WRITEABLE,
    CHDERR_READ_ERROR,
    CHDERR_WRITE_ERROR,
    CHDERR_CODEC_ERROR,
    CHDERR_INVALID_PARENT,
    CHDERR_HUNK_OUT_OF_RANGE,
    CHDERR_DECOMPRESSION_ERROR,
    CHDERR_COMPRESSION_ERROR,
    CHDERR_CANT_CREATE_FILE,
    CHDERR_CANT_VERIFY,
    CHDERR_NOT_SUPPORTED,
    CHDERR_METADATA_NOT_FOUND,
    CHDERR_INVALID_METADATA_SIZE,
    CHDERR_UNSUPPORTED_VERSION,
    CHDERR_VERIFY_INCOMPLETE,
    CHDERR_INVALID_METADATA,
    CHDERR_INVALID_STATE,
    CHDERR_OPERATION_PENDING,
    CHDERR_NO_ASYNC_OPERATION,
    CHDERR_UNSUPPORTED_FORMAT,
};

inline constexpr int CHD_OPEN_READ = 1;
// Larger hunks are refused: each read holds one hunk in memory.
inline constexpr uint32_t kMaxHunkBytes = 16 * 1024 * 1024;

constexpr uint32_t make_tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint8_t(d);
}
inline constexpr uint32_t kDvdMetadataTag = make_tag('D', 'V', 'D', ' ');
inline constexpr uint32_t kCdTrackMetadataTag = make_tag('C', 'H', 'T', 'R');
inline constexpr uint32_t kCdTrack2MetadataTag = make_tag('C', 'H', 'T', '2');
inline constexpr uint32_t kCdOldMetadataTag = make_tag('C', 'H', 'C', 'D');
inline constexpr uint32_t kGdTrackMetadataTag = make_tag('C', 'H', 'G', 'D');

// The file as the reader reaches it; `user` belongs to the caller.
struct ChdCoreFile {
    void* user = nullptr;
    uint64_t (*fsize)(ChdCoreFile* file) = nullptr;
    size_t (*fread)(void* buffer, size_t item_size, size_t item_count, ChdCoreFile* file) = nullptr;
    int (*fclose)(ChdCoreFile* file) = nullptr;
    int (*fseek)(ChdCoreFile* file, int64_t offset, int origin) = nullptr;
};

struct ChdHeader {
    uint32_t length = 0;
    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t compression[4] = {};
    uint32_t hunkbytes = 0;
    uint32_t totalhunks = 0;
    uint64_t logicalbytes = 0;
    uint64_t metaoffset = 0;
    uint64_t mapoffset = 0;
    uint8_t sha1[20] = {};
    uint8_t parentsha1[20] = {};
    uint8_t rawsha1[20] = {};
    uint32_t unitbytes = 0;
    uint64_t unitcount = 0;
};

struct ChdFile;

// Opens a CHD through `file` (which must outlive the handle). An image that takes hunks from a parent
// gives CHDERR_REQUIRES_PARENT without one; the parent handed in (which must outlive the handle and is
// not closed with it) must be the one the header names, else CHDERR_INVALID_PARENT.
ChdError chd_open_core_file(ChdCoreFile* file, int mode, ChdFile* parent, ChdFile** chd);
// The header alone, also of a CHD that needs a parent.
ChdError chd_read_header(ChdCoreFile* file, ChdHeader* header);
void chd_close(ChdFile* chd);
const ChdHeader* chd_get_header(const ChdFile* chd);
// Decompresses hunk `hunknum` into `buffer` (hunkbytes bytes).
ChdError chd_read(ChdFile* chd, uint32_t hunknum, void* buffer);
ChdError chd_get_metadata(ChdFile* chd, uint32_t searchtag, uint32_t searchindex, void* output,
                          uint32_t outputlen, uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags);
const char* chd_error_string(ChdError error);

// One thread's own codecs and buffers: with one each, threads decompress hunks of the same handle at once
// (the handle serialises the file reads).
struct ChdDecoder;
ChdDecoder* chd_decoder_create(const ChdFile* chd);
void chd_decoder_destroy(ChdDecoder* decoder);
// Decompresses hunks `first` .. `first + count - 1` into `buffer` (count * hunkbytes bytes); each hunk's
// result, the one chd_read gives for it, goes to `results[i]`.
void chd_read_hunks(ChdFile* chd, ChdDecoder* decoder, uint32_t first, uint32_t count, uint8_t* buffer,
                    ChdError* results);

} // namespace qor_chd
