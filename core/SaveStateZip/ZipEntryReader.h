#pragma once
// One entry of an open zip archive read as its uncompressed bytes. Debian's libzip has no Zstandard
// method, so such entries are read raw and decoded here with libzstd.

#include "common/Types.h"

#include <memory>
#include <vector>

struct zip;
struct zip_file;
struct ZSTD_DCtx_s;

class ZipEntryReader {
public:
    // Null when the entry cannot be opened.
    static std::unique_ptr<ZipEntryReader> Open(zip* archive, u64 index);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // The bytes read, fewer at the end; -1 on a read or decoding error.
    s64 Read(void* data, u64 size);
    // The whole rest of the entry, or false on an error.
    bool ReadAll(std::vector<u8>* out);

private:
    ZipEntryReader(zip_file* file, bool zstd);
    zip_file* m_file;
    ZSTD_DCtx_s* m_zstd = nullptr;
    std::vector<u8> m_input;
    size_t m_input_pos = 0;
    bool m_input_end = false;
    bool m_frame_end = false;
};

// The zip method number of Zstandard entries.
inline constexpr s32 kZipMethodZstd = 93;
