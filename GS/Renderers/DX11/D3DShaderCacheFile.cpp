/*
 * Stores compiled shaders on disk and finds them again by a key made of digests, source length and
 * kind. Opening loads the index into a map of offsets and sizes, while the blobs stay in their
 * file until Read fetches them. Append extends both files and then the map. Open has to come
 * first, since it sets the paths that Read needs when a bad file makes it rebuild the pair. Having
 * no files is a working state: lookups miss and appends are refused.
 */
#include "GS/Renderers/DX11/D3DShaderCacheFile.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/MD5Digest.h"

#include <cerrno>
#include <cstring>

namespace D3D {
namespace {

// The bytes are placed one by one, so the files are little-endian on every host: 109 is stored as
// 6D 00 00 00.
void put_u32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
u32 get_u32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

void digest(std::string_view bytes, std::array<u8, 16>& out) {
    MD5Digest md5;
    md5.Update(bytes.data(), static_cast<u32>(bytes.size()));
    md5.Final(out.data());
}

// Nulling the caller's pointer makes a second close harmless, which Close, CreateNew and the
// destructor rely on.
void close_file(std::FILE*& f) {
    if (f) std::fclose(f);
    f = nullptr;
}

} // namespace

size_t ShaderCacheKeyHash::operator()(const ShaderCacheKey& k) const {
    size_t h = 0;
    for (const std::array<u8, 16>* a : {&k.source_hash, &k.macro_hash, &k.entry_point_hash}) {
        // Eight bytes of each digest are enough, as MD5 output is already well spread. Equality
        // still compares the whole key, so a collision costs time, not a wrong blob.
        u64 v;
        std::memcpy(&v, a->data(), sizeof v);
        // The multiply comes before the xor and makes the order of the three digests count.
        h = h * 1099511628211ull ^ v;
    }
    return h ^ (static_cast<size_t>(k.source_length) << 3) ^ k.kind;
}

// Looks for the source by its full text and hashes it only when it is not held. The reference
// points into a slot that a later new source will overwrite, so the caller has to copy the digest,
// as the key builder does.
const std::array<u8, 16>& SourceDigests::Of(std::string_view source) {
    for (const Entry& e : m_entries)
        if (e.used && e.source == source) return e.digest;
    Entry& e = m_entries[m_next];
    // Slots are reused in turn, whether or not they were hit lately: the fifth new source replaces
    // the first.
    m_next = (m_next + 1) % m_entries.size();
    e.source.assign(source);
    digest(source, e.digest);
    e.used = true;
    return e.digest;
}

namespace {

ShaderCacheKey key_with_source_digest(u32 kind, const std::array<u8, 16>& source_hash, std::string_view source,
                                      const ShaderMacro* macros, std::string_view entry_point) {
    ShaderCacheKey k;
    k.source_hash = source_hash;
    if (macros) {
        MD5Digest md5;
        // Names and definitions go into one digest in list order, so the same macros in another
        // order make a different key.
        for (const ShaderMacro* m = macros; m->name; ++m) {
            md5.Update(m->name, static_cast<u32>(std::strlen(m->name)));
            if (m->definition) md5.Update(m->definition, static_cast<u32>(std::strlen(m->definition)));
        }
        md5.Final(k.macro_hash.data());
    }
    digest(entry_point, k.entry_point_hash);
    k.source_length = static_cast<u32>(source.size());
    k.kind = kind;
    return k;
}

} // namespace

ShaderCacheKey MakeShaderCacheKey(u32 kind, std::string_view source, const ShaderMacro* macros,
                                  std::string_view entry_point) {
    std::array<u8, 16> source_hash;
    digest(source, source_hash);
    return key_with_source_digest(kind, source_hash, source, macros, entry_point);
}

ShaderCacheKey MakeShaderCacheKey(u32 kind, std::string_view source, const ShaderMacro* macros,
                                  std::string_view entry_point, SourceDigests& digests) {
    return key_with_source_digest(kind, digests.Of(source), source, macros, entry_point);
}

ShaderCacheFilePair::~ShaderCacheFilePair() { Close(); }

void ShaderCacheFilePair::Close() {
    close_file(m_index);
    close_file(m_blob);
}

bool ShaderCacheFilePair::Open(const std::string& base_path) {
    Close();
    m_map.clear();
    m_index_path = base_path + ".idx";
    m_blob_path = base_path + ".bin";
    return ReadExisting() || CreateNew();
}

bool ShaderCacheFilePair::ReadExisting() {
    // Cleared so that an EACCES left by an earlier call is not taken for the reason this open
    // failed.
    errno = 0;
    m_index = FileSystem::OpenCFile(m_index_path.c_str(), "r+b");
    if (!m_index) {
        if (errno == EACCES) {
            // Another process holds the files: the cache goes on without them.
            LogInfo("Failed to open shader cache index with EACCES, are you running two instances?");
            // True keeps Open from going on to CreateNew, which would delete the files the other
            // process is using.
            return true;
        }
        return false;
    }
    u8 word[4];
    // A file too short for the version word is treated like one of another version. The false
    // return makes Open start a new pair, so a changed kVersion discards all stored shaders.
    if (std::fread(word, 1, 4, m_index) != 4 || get_u32(word) != kVersion) {
        LogError("Bad file/data version in '%s'", m_index_path.c_str());
        close_file(m_index);
        return false;
    }
    m_blob = FileSystem::OpenCFile(m_blob_path.c_str(), "a+b");
    if (!m_blob) {
        LogError("Blob file '%s' is missing", m_blob_path.c_str());
        close_file(m_index);
        return false;
    }
    std::fseek(m_blob, 0, SEEK_END);
    const s64 blob_size = FileSystem::FTell64(m_blob);
    u8 entry[kEntrySize];
    while (std::fread(entry, 1, kEntrySize, m_index) == kEntrySize) {
        ShaderCacheKey k;
        // Append writes this same layout: digests at 0, 16 and 32, then length at 48, kind at 52,
        // offset at 56 and size at 60. A change to either side needs the other changed and
        // kVersion raised.
        std::memcpy(k.source_hash.data(), entry, 16);
        std::memcpy(k.macro_hash.data(), entry + 16, 16);
        std::memcpy(k.entry_point_hash.data(), entry + 32, 16);
        k.source_length = get_u32(entry + 48);
        k.kind = get_u32(entry + 52);
        const Location loc{get_u32(entry + 56), get_u32(entry + 60)};
        // In 64 bits: a hostile offset and size must not wrap back inside the file.
        if (static_cast<s64>(static_cast<u64>(loc.offset) + loc.size) > blob_size) {
            LogError("Failed to read entry from '%s', corrupt file?", m_index_path.c_str());
            // One bad entry drops those already read as well, and Open then builds an empty pair.
            m_map.clear();
            Close();
            return false;
        }
        m_map.emplace(k, loc);
    }
    // A stream opened for update needs a seek between reading and writing, and Append adds its
    // entries from here.
    std::fseek(m_index, 0, SEEK_END);
    LogWrite(LogLevel::Dev, LogColour::Default,
             "Read " + std::to_string(m_map.size()) + " entries from '" + m_index_path + "'");
    return true;
}

bool ShaderCacheFilePair::CreateNew() {
    // The handles are closed first because Windows can refuse to delete a file that is still open.
    Close();
    m_map.clear();
    if (FileSystem::FileExists(m_index_path.c_str())) {
        LogWarning("Removing existing index file '%s'", m_index_path.c_str());
        FileSystem::DeleteFilePath(m_index_path.c_str());
    }
    if (FileSystem::FileExists(m_blob_path.c_str())) {
        LogWarning("Removing existing blob file '%s'", m_blob_path.c_str());
        FileSystem::DeleteFilePath(m_blob_path.c_str());
    }
    m_index = FileSystem::OpenCFile(m_index_path.c_str(), "wb");
    if (!m_index) {
        LogError("Failed to open index file '%s' for writing", m_index_path.c_str());
        return false;
    }
    u8 word[4];
    put_u32(word, kVersion);
    bool ok = std::fwrite(word, 1, 4, m_index) == 4 && std::fflush(m_index) == 0;
    if (!ok) LogError("Failed to write version to index file '%s'", m_index_path.c_str());
    if (ok && !(m_blob = FileSystem::OpenCFile(m_blob_path.c_str(), "w+b"))) {
        LogError("Failed to open blob file '%s' for writing", m_blob_path.c_str());
        ok = false;
    }
    if (!ok) {
        close_file(m_index);
        // The index is removed so that the next Open does not find one without its blob file.
        FileSystem::DeleteFilePath(m_index_path.c_str());
    }
    return ok;
}

ShaderCacheFilePair::ReadResult ShaderCacheFilePair::Read(const ShaderCacheKey& key, std::vector<u8>& out) {
    const auto it = m_map.find(key);
    if (it == m_map.end()) return ReadResult::Miss;
    const Location loc = it->second;
    out.resize(loc.size);
    if (m_blob && std::fseek(m_blob, static_cast<long>(loc.offset), SEEK_SET) == 0 &&
        std::fread(out.data(), 1, loc.size, m_blob) == loc.size)
        return ReadResult::Hit;
    out.clear();
    LogError("(GSShaderCache11::GetShaderBlob): Read blob from file failed");
    // A file that cannot give back its blob is made anew: the first entry of a key would win again.
    CreateNew();
    return ReadResult::Failed;
}

bool ShaderCacheFilePair::Append(const ShaderCacheKey& key, const u8* data, u32 size) {
    // Read leaves the blob file at some earlier position, so each append seeks to the end before
    // taking its offset.
    if (!m_blob || !m_index || std::fseek(m_blob, 0, SEEK_END) != 0) return false;
    const s64 offset = FileSystem::FTell64(m_blob);
    u8 entry[kEntrySize];
    std::memcpy(entry, key.source_hash.data(), 16);
    std::memcpy(entry + 16, key.macro_hash.data(), 16);
    std::memcpy(entry + 32, key.entry_point_hash.data(), 16);
    put_u32(entry + 48, key.source_length);
    put_u32(entry + 52, key.kind);
    put_u32(entry + 56, static_cast<u32>(offset));
    put_u32(entry + 60, size);
    // The range check comes first and stops the write before a truncated offset can reach the
    // index: offset 0xFFFFFFF0 with size 0x20 is refused. The blob is then flushed before its
    // entry is written, so an interruption between the two leaves unused bytes, not an entry
    // pointing at missing ones.
    const bool ok = offset >= 0 && static_cast<u64>(offset) + size <= 0xFFFFFFFFull &&
                    std::fwrite(data, 1, size, m_blob) == size && std::fflush(m_blob) == 0 &&
                    std::fwrite(entry, 1, kEntrySize, m_index) == kEntrySize && std::fflush(m_index) == 0;
    if (!ok) {
        LogError("(GSShaderCache11::CompileAndAddShaderBlob) Failed to write shader blob to file");
        return false;
    }
    m_map.emplace(key, Location{static_cast<u32>(offset), size});
    return true;
}

} // namespace D3D
