#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "common/Path.h"
#include "core/GameDatabase/GameDatabase.h"
#include "core/GameList/GameListState.h"
#include "core/VMManager/VMDisc.h"
#include "core/VMManager/VMManager.h"
#include "core/ee/elf/ElfObject.h"

#include <algorithm>
#include <optional>

namespace GameList {
namespace {

void apply_database(Entry* entry, bool titles) {
    const GameDatabase::GameRecord* record = GameDatabase::LookupSerial(entry->serial);
    if (!record) return;
    if (titles) {
        entry->title = record->name;
        entry->title_sort = record->name_sort;
        entry->title_en = record->name_en;
    }
    entry->compatibility_rating = static_cast<CompatibilityRating>(std::clamp<s32>(record->compat, 0, 6));
    entry->region = ParseRegion(record->region);
}

bool build_elf_entry(const std::string& path, Entry* entry) {
    ElfObject elf;
    if (!elf.OpenFile(path, false, nullptr)) {
        LogError("Failed to parse ELF '%s'", path.c_str());
        return false;
    }
    entry->path = path;
    entry->serial.clear();
    entry->title = Path::GetPathFileTitle(path);
    entry->type = EntryType::ELF;
    entry->region = kRegionOther;
    entry->compatibility_rating = CompatibilityRating::Unknown;
    entry->crc = elf.ComputeCrc();
    entry->total_size = static_cast<u32>(elf.GetData().size());
    const std::string disc = VMManager::GetDiscOverrideForElf(path);
    s32 type = 0;
    std::string serial;
    u32 crc = 0;
    if (!disc.empty() && GetIsoSerialAndCRC(disc, &type, &serial, &crc)) {
        entry->serial = serial;
        apply_database(entry, false);
    }
    return true;
}

// A disc image's entry, from the stat data its caller already holds.
bool build_disc_entry(const std::string& path, const FileSystemStatData& sd, Entry* entry) {
    s32 type = 0;
    if (!GetIsoSerialAndCRC(path, &type, &entry->serial, &entry->crc)) return false;
    entry->path = path;
    entry->compatibility_rating = CompatibilityRating::Unknown;
    if (type >= 16 && type <= 20) {
        entry->type = type <= 17 ? EntryType::PS1Disc : EntryType::PS2Disc;
        entry->total_size = static_cast<u64>(sd.Size);
        if (GameDatabase::LookupSerial(entry->serial)) {
            apply_database(entry, true);
        } else {
            entry->title = Path::GetPathFileTitle(path);
            entry->region = kRegionOther;
        }
        return true;
    }
    entry->type = EntryType::Invalid;
    entry->total_size = 0;
    entry->title.clear();
    entry->region = kRegionOther;
    return true;
}

std::string settings_file(const char* name) { return Path::CombinePath(EmuFolders::Settings, name); }

struct ScanResult {
    bool changed = false;
    // The cache already holds exactly the listed records: the scan appended a new record to both.
    bool cache_current = false;
};

void add_folded(State& s, const std::string& path) { ++s.folded_paths[FoldPath(path)]; }

void remove_folded(State& s, const std::string& path) {
    const auto it = s.folded_paths.find(FoldPath(path));
    if (it != s.folded_paths.end() && --it->second == 0) s.folded_paths.erase(it);
}

// Builds and lists one file. Called without the list lock.
ScanResult scan_file(const std::string& path, const FileSystemStatData& sd, const PlayedTimeMap& played,
                     INISettingsInterface& custom) {
    LogDev("Scanning '%s'...", path.c_str());
    Entry entry;
    if (VMManager::IsElfFileName(path) ? !build_elf_entry(path, &entry) : !build_disc_entry(path, sd, &entry)) return {};
    entry.last_modified_time = sd.ModificationTime;
    State& s = state();
    bool mirrored = false;
    u64 ticket = 0;
    {
        std::lock_guard cache_lock(s.cache_lock);
        if (s.cache || OpenCacheForWriting()) {
            mirrored = s.cache_mirrors_list;
            if (!WriteEntryToCache(entry)) {
                LogWarning("Failed to write entry '%s' to cache", path.c_str());
                mirrored = false;
            }
        }
        s.cache_mirrors_list = false;
        ticket = ++s.cache_appends;
    }
    if (entry.type == EntryType::Invalid) return {true, false};
    if (const auto it = played.find(entry.serial); it != played.end()) {
        entry.last_played_time = it->second.last_played_time;
        entry.total_played_time = it->second.total_played_time;
    }
    const std::string section = EscapeSectionName(path);
    std::string title;
    if (custom.GetStringValue(section.c_str(), "Title", &title)) entry.title = title;
    s32 region = 0;
    if (custom.GetIntValue(section.c_str(), "Region", &region) && region >= 0 && region < static_cast<s32>(kRegionCount))
        entry.region = static_cast<u32>(region);
    std::lock_guard lock(s.lock);
    auto& entries = s.entries;
    bool replaced = false;
    // The same rule as every lookup: another letter case is the same file only where the file system says so.
    if (s.folded_paths.count(FoldPath(path))) {
        const auto old = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return PathsEqual(e.path, path); });
        if (old != entries.end()) {
            remove_folded(s, old->path);
            entries.erase(old);
            replaced = true;
        }
    }
    add_folded(s, path);
    entries.push_back(std::move(entry));
    ++s.entries_version;
    // A new record appended to a cache that mirrored the list, with no other append since, leaves it mirroring.
    std::lock_guard cache_lock(s.cache_lock);
    const bool current = mirrored && !replaced && s.cache_appends == ticket;
    s.cache_mirrors_list = current;
    return {true, current};
}

// The cache rewritten from the list, so that it holds exactly the listed records in list order.
void rewrite_cache() {
    State& s = state();
    std::lock_guard lock(s.lock);
    std::lock_guard cache_lock(s.cache_lock);
    CloseCacheFile();
    DeleteCacheFile();
    if (OpenCacheForWriting()) {
        bool ok = true;
        for (const Entry& e : s.entries) ok &= WriteEntryToCacheUnflushed(e);
        ok &= std::fflush(s.cache) == 0;
        CloseCacheFile();
        s.cache_mirrors_list = ok;
    }
}

} // namespace

State& state() {
    static State s;
    return s;
}

std::unique_lock<std::recursive_mutex> GetLock() { return std::unique_lock(state().lock); }
u32 GetEntryCount() { return static_cast<u32>(state().entries.size()); }
u64 GetEntriesVersion() { return state().entries_version; }

const Entry* GetEntryByIndex(u32 index) {
    return index < state().entries.size() ? &state().entries[index] : nullptr;
}

const Entry* GetEntryForPath(const char* path) {
    if (!state().folded_paths.count(FoldPath(path))) return nullptr;
    for (const Entry& e : state().entries)
        if (PathsEqual(e.path, path)) return &e;
    return nullptr;
}

const Entry* GetEntryByCRC(u32 crc) {
    for (const Entry& e : state().entries)
        if (e.crc == crc) return &e;
    return nullptr;
}

const Entry* GetEntryBySerialAndCRC(std::string_view serial, u32 crc) {
    for (const Entry& e : state().entries)
        if (e.crc == crc && e.serial.size() == serial.size() &&
            std::equal(serial.begin(), serial.end(), e.serial.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return &e;
    return nullptr;
}

bool GetSerialAndCRCForPath(const char* path, std::string* serial, u32* crc) {
    if (const Entry* e = GetEntryForPath(path)) {
        *serial = e->serial;
        *crc = e->crc;
        return true;
    }
    Entry entry;
    if (!BuildEntryFromFile(path, &entry)) return false;
    *serial = entry.serial;
    *crc = entry.crc;
    return true;
}

std::string GetTitleForPath(const std::string& path) {
    auto lock = GetLock();
    const Entry* e = GetEntryForPath(path.c_str());
    return e ? e->title : std::string();
}

bool BuildEntryFromFile(const std::string& path, Entry* entry) {
    *entry = Entry{};
    if (VMManager::IsElfFileName(path)) return build_elf_entry(path, entry);
    FileSystemStatData sd;
    return FileSystem::StatFile(path.c_str(), &sd) && build_disc_entry(path, sd, entry);
}

void RescanPath(const std::string& path) { RescanPaths({path}); }

void RescanPaths(const std::vector<std::string>& paths) {
    // What every scan of the run reads, read once for all of them: the play-time file (before the list lock,
    // since it may be busy and the list must not wait for it), the custom properties and the excluded paths.
    std::optional<PlayedTimeMap> played;
    std::optional<INISettingsInterface> custom;
    std::vector<std::string> excluded;
    bool rewrite = false;
    for (const std::string& path : paths) {
        FileSystemStatData sd;
        if (!FileSystem::StatFile(path.c_str(), &sd)) continue;
        if (!played) {
            played = LoadPlayedTimeMap(settings_file("playtime.dat"));
            custom.emplace(settings_file("custom_properties.ini"));
            custom->Load();
            excluded = Host::GetBaseStringListSetting("GameList", "ExcludedPaths");
        }
        if (IsPathExcluded(path, excluded)) continue;
        const ScanResult scan = scan_file(path, sd, *played, *custom);
        // Rewriting a cache that already holds the list would write the same bytes again.
        rewrite |= scan.changed && !scan.cache_current;
    }
    // One rewrite for the run: the cache then holds exactly the listed records, as after each changed scan.
    if (rewrite) rewrite_cache();
}

void ClearEntries() {
    State& s = state();
    std::lock_guard lock(s.lock);
    s.entries.clear();
    ++s.entries_version;
    s.folded_paths.clear();
    std::lock_guard cache_lock(s.cache_lock);
    s.cache_mirrors_list = false;
}

} // namespace GameList
