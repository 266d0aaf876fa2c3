// gamelist.cache: an 8-byte header, then one record per scan, little-endian and unpadded. Only the header
// is ever read back, to decide whether the file can be appended to.
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "core/GameList/GameListState.h"

#include <bit>

namespace GameList {
namespace {

static_assert(std::endian::native == std::endian::little, "the cache is written in the host's byte order");

template <typename T>
bool write_value(std::FILE* fp, T v) {
    return std::fwrite(&v, sizeof(v), 1, fp) == 1;
}

// A record is put together in memory and written with one call: each stream call takes the stream's lock.
template <typename T>
void put_value(std::string& record, T v) {
    record.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

void put_string(std::string& record, const std::string& s) {
    put_value(record, static_cast<u32>(s.size()));
    record.append(s);
}

template <typename T>
bool read_value(std::FILE* fp, T* v) {
    return std::fread(v, sizeof(*v), 1, fp) == 1;
}

} // namespace

std::string GetCachePath() {
    return EmuFolders::Cache.empty() ? std::string() : Path::CombinePath(EmuFolders::Cache, "gamelist.cache");
}

bool OpenCacheForWriting() {
    State& s = state();
    const std::string path = GetCachePath();
    if (path.empty()) return false;
    if (std::FILE* fp = FileSystem::OpenCFile(path.c_str(), "r+b")) {
        u32 signature = 0, version = 0;
        if (read_value(fp, &signature) && read_value(fp, &version) && signature == kCacheSignature &&
            version == kCacheVersion && std::fseek(fp, 0, SEEK_END) == 0) {
            s.cache = fp;
            return true;
        }
        std::fclose(fp);
    }
    LogInfo("Creating new game list cache file: '%s'", path.c_str());
    s.cache_mirrors_list = false;
    s.cache = FileSystem::OpenCFile(path.c_str(), "w+b");
    if (!s.cache) return false;
    if (!write_value(s.cache, kCacheSignature) || !write_value(s.cache, kCacheVersion)) {
        LogError("Failed to write game list cache header");
        CloseCacheFile();
        FileSystem::DeleteFilePath(path.c_str());
        return false;
    }
    return true;
}

bool WriteEntryToCache(const Entry& e) {
    std::FILE* fp = state().cache;
    if (!fp) return false;
    bool ok = WriteEntryToCacheUnflushed(e);
    ok &= std::fflush(fp) == 0;
    return ok;
}

bool WriteEntryToCacheUnflushed(const Entry& e) {
    std::FILE* fp = state().cache;
    if (!fp) return false;
    std::string record;
    record.reserve(5 * sizeof(u32) + e.path.size() + e.serial.size() + e.title.size() + e.title_sort.size() +
                   e.title_en.size() + 3 * sizeof(u8) + sizeof(e.total_size) + sizeof(e.last_modified_time) +
                   sizeof(e.crc));
    put_string(record, e.path);
    put_string(record, e.serial);
    put_string(record, e.title);
    put_string(record, e.title_sort);
    put_string(record, e.title_en);
    put_value(record, static_cast<u8>(e.type));
    put_value(record, static_cast<u8>(e.region));
    put_value(record, e.total_size);
    put_value(record, e.last_modified_time);
    put_value(record, e.crc);
    put_value(record, static_cast<u8>(e.compatibility_rating));
    return std::fwrite(record.data(), record.size(), 1, fp) == 1;
}

void CloseCacheFile() {
    State& s = state();
    if (s.cache) std::fclose(s.cache);
    s.cache = nullptr;
}

void DeleteCacheFile() {
    const std::string path = GetCachePath();
    if (path.empty() || !FileSystem::FileExists(path.c_str())) return;
    if (FileSystem::DeleteFilePath(path.c_str())) LogInfo("Deleted game list cache '%s'", path.c_str());
    else LogWarning("Failed to delete game list cache '%s'", path.c_str());
}

} // namespace GameList
