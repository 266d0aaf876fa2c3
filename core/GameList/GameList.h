#pragma once
// The list of known games: one record per disc image or executable that was scanned, joining what the file
// says (serial, CRC, size, time stamp), what the game database says about the serial, the user's play time
// and the user's custom title and region. Records enter only through RescanPath (or RescanPaths), a file at a time.

#include "common/Types.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ProgressCallback;
class SettingsInterface;

namespace GameList {

enum class EntryType : u32 { PS2Disc = 0, PS1Disc = 1, ELF = 2, Invalid = 3, Count };
enum class CompatibilityRating : u32 { Unknown = 0, Nothing, Intro, Menu, InGame, Playable, Perfect, Count };
inline constexpr u32 kRegionCount = 30;
inline constexpr u32 kRegionOther = 7;

struct Entry {
    EntryType type = EntryType::PS2Disc;
    u32 region = kRegionOther;
    std::string path, serial, title, title_sort, title_en;
    u64 total_size = 0;
    s64 last_modified_time = 0;
    s64 last_played_time = 0;
    s64 total_played_time = 0;
    u32 crc = 0;
    CompatibilityRating compatibility_rating = CompatibilityRating::Unknown;
};

struct PlayedTimeEntry {
    s64 last_played_time = 0;
    s64 total_played_time = 0;
};
using PlayedTimeMap = std::unordered_map<std::string, PlayedTimeEntry>;

const char* EntryTypeToString(EntryType type, bool translate);
const char* RegionToString(u32 region, bool translate);
const char* RegionToFlagName(u32 region);
const char* CompatibilityRatingToString(CompatibilityRating rating, bool translate);
u32 ParseRegion(std::string_view region);

// Two paths name the same file: byte-equal, or another letter case where the file system folds case.
bool PathsEqual(std::string_view a, std::string_view b);
// An excluded entry covers a path when the path is the entry or lies below it, whole components compared
// with the same rule; an empty entry covers nothing.
bool IsPathExcluded(std::string_view path, const std::vector<std::string>& excluded);

std::unique_lock<std::recursive_mutex> GetLock();
u32 GetEntryCount();
// Changes whenever a record is added, replaced or removed (read with the list lock held).
u64 GetEntriesVersion();
const Entry* GetEntryByIndex(u32 index);
const Entry* GetEntryForPath(const char* path);
const Entry* GetEntryByCRC(u32 crc);
const Entry* GetEntryBySerialAndCRC(std::string_view serial, u32 crc);
bool GetSerialAndCRCForPath(const char* path, std::string* serial, u32* crc);
std::string GetTitleForPath(const std::string& path);
// Reads the disc's SYSTEM.CNF and boot executable through a reader of its own, leaving the drive alone.
bool GetIsoSerialAndCRC(const std::string& path, s32* disc_type, std::string* serial, u32* crc);
bool BuildEntryFromFile(const std::string& path, Entry* entry);
void RescanPath(const std::string& path);
// A scan of many files: the same as a rescan of each in turn, with the play-time file, the custom properties
// and the excluded paths read once, and the cache rewritten once at the end when the list changed.
void RescanPaths(const std::vector<std::string>& paths);
// Empties the list (the settings folders changed, or a test starts over).
void ClearEntries();

// gamelist.cache in the cache folder.
inline constexpr u32 kCacheSignature = 0x45434C47;
inline constexpr u32 kCacheVersion = 34;
bool OpenCacheForWriting();
bool WriteEntryToCache(const Entry& entry);
void CloseCacheFile();
void DeleteCacheFile();
std::string GetCachePath();

// playtime.dat in the settings folder: one 75-byte line per serial.
inline constexpr size_t kPlayedTimeSerialWidth = 32;
inline constexpr size_t kPlayedTimeLineLength = 75;
bool ParsePlayedTimeLine(std::string_view line, std::string* serial, PlayedTimeEntry* entry);
PlayedTimeMap LoadPlayedTimeMap(const std::string& path);
PlayedTimeEntry UpdatePlayedTimeFile(const std::string& path, const std::string& serial, s64 last_time, s64 add_time);
void AddPlayedTimeForSerial(const std::string& serial, s64 last_time, s64 add_time);
void ClearPlayedTimeForSerial(const std::string& serial);
s64 GetPlayedTimeForSerial(const std::string& serial);
std::string FormatTimestamp(s64 timestamp);
// The same text as seen at the local time now.
std::string FormatTimestampAt(s64 timestamp, s64 now);
std::string FormatTimespan(s64 seconds, bool long_format);
std::string EscapeSectionName(std::string_view path);

// Covers in the covers folder.
std::string FindCoverImagePath(const Entry& entry);
std::string MakeNewCoverImagePath(const Entry& entry, const char* filename, bool use_serial);
std::string EncodeURL(std::string_view text);
bool DownloadCovers(const std::vector<std::string>& url_templates, bool use_serial, ProgressCallback* progress,
                    std::function<void(const Entry*, std::string)> save_callback = {});

} // namespace GameList
