#pragma once
// The shader cache's pair of files shared by both Direct3D devices: an index of 64-byte entries keyed by
// three MD5 digests, and the compiled blobs back to back in the blob file.

#include "common/Types.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace D3D {

// One (name, definition) pair of a compile; a list ends with a null name.
struct ShaderMacro {
    const char* name;
    const char* definition;
};

struct ShaderCacheKey {
    std::array<u8, 16> source_hash{};
    std::array<u8, 16> macro_hash{};
    std::array<u8, 16> entry_point_hash{};
    u32 source_length = 0;
    u32 kind = 0;
    bool operator==(const ShaderCacheKey&) const = default;
};

struct ShaderCacheKeyHash {
    size_t operator()(const ShaderCacheKey& k) const;
};

// The key of one shader compile; a null macro list hashes to zero, an empty one to the digest of no bytes.
ShaderCacheKey MakeShaderCacheKey(u32 kind, std::string_view source, const ShaderMacro* macros,
                                  std::string_view entry_point);

// The digests of the last few sources, known by their bytes: a device makes dozens of shaders from one
// source, and hashing it again for each costs more than reading the compiled blob.
class SourceDigests {
public:
    const std::array<u8, 16>& Of(std::string_view source);

private:
    struct Entry {
        std::string source;
        std::array<u8, 16> digest{};
        bool used = false;
    };
    std::array<Entry, 4> m_entries;
    u32 m_next = 0; // the entry a new source replaces
};

// The same key, with the source's digest from `digests`.
ShaderCacheKey MakeShaderCacheKey(u32 kind, std::string_view source, const ShaderMacro* macros,
                                  std::string_view entry_point, SourceDigests& digests);

class ShaderCacheFilePair {
public:
    static constexpr u32 kVersion = 109;
    static constexpr u32 kEntrySize = 64;

    ShaderCacheFilePair() = default;
    ~ShaderCacheFilePair();
    ShaderCacheFilePair(const ShaderCacheFilePair&) = delete;
    ShaderCacheFilePair& operator=(const ShaderCacheFilePair&) = delete;

    // Reads the pair at base path (".idx", ".bin"), or makes a new one; true when the cache is usable, with
    // or without files.
    bool Open(const std::string& base_path);
    void Close();
    bool HasFiles() const { return m_index && m_blob; }
    size_t EntryCount() const { return m_map.size(); }
    bool Contains(const ShaderCacheKey& key) const { return m_map.count(key) != 0; }

    // The stored blob of a key. A failed read forgets the key, and the pair is made anew so that the
    // bad entry is not met again.
    enum class ReadResult : u8 { Miss, Hit, Failed };
    ReadResult Read(const ShaderCacheKey& key, std::vector<u8>& out);
    // Appends a blob and its entry; false (and no map entry) when a write fails.
    bool Append(const ShaderCacheKey& key, const u8* data, u32 size);

private:
    struct Location {
        u32 offset = 0;
        u32 size = 0;
    };
    bool ReadExisting();
    bool CreateNew();

    std::string m_index_path, m_blob_path;
    std::FILE* m_index = nullptr;
    std::FILE* m_blob = nullptr;
    std::unordered_map<ShaderCacheKey, Location, ShaderCacheKeyHash> m_map;
};

} // namespace D3D
