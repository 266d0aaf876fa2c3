// playtime.dat: per serial, the total play time and the last play, one fixed-width 75-byte line each,
// changed in place.
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/StringUtil.h"
#include "core/GameList/GameListState.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

namespace GameList {
namespace {

// Another process may hold the file for a moment; past this many tries the caller goes on without it.
constexpr int kOpenTries = 50;

FileSystem::ManagedCFilePtr open_played_time_file(const std::string& path, bool* missing) {
    *missing = false;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        errno = 0;
        FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "r+b");
        if (fp) return fp;
        if (errno == ENOENT) {
            *missing = true;
            return {};
        }
        if (errno != EACCES && errno != EBUSY) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    LogWarning("'%s' stays busy; going on without play times", path.c_str());
    return {};
}

bool parse_u64(std::string_view field, u64* out) {
    field = StringUtil::StripWhitespace(field);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *out);
    return ec == std::errc() && end != field.data();
}

std::string make_line(const std::string& serial, s64 total, s64 last) {
    return fmt::format("{:<{}} {:<{}} {:<{}}\n", serial, kPlayedTimeSerialWidth, total, 20, last, 20);
}

std::string played_time_path() { return Path::CombinePath(EmuFolders::Settings, "playtime.dat"); }

// Serials that do not fit their column would make lines no read accepts.
bool serial_fits(const std::string& serial) {
    if (serial.size() <= kPlayedTimeSerialWidth) return true;
    LogWarning("Serial '%s' is longer than %zu characters; its play time is not recorded", serial.c_str(),
               kPlayedTimeSerialWidth);
    return false;
}

} // namespace

bool ParsePlayedTimeLine(std::string_view line, std::string* serial, PlayedTimeEntry* entry) {
    u64 total = 0, last = 0;
    const std::string_view name = line.size() == kPlayedTimeLineLength ? StringUtil::StripWhitespace(line.substr(0, 32))
                                                                       : std::string_view();
    if (line.size() != kPlayedTimeLineLength || name.empty() || !parse_u64(line.substr(33, 20), &total) ||
        !parse_u64(line.substr(54, 20), &last)) {
        LogWarning("(ParsePlayedTimeLine) Malformed line: '%s'", std::string(line).c_str());
        return false;
    }
    *serial = name;
    entry->last_played_time = static_cast<s64>(last);
    entry->total_played_time = static_cast<s64>(total);
    return true;
}

PlayedTimeMap LoadPlayedTimeMap(const std::string& path) {
    PlayedTimeMap map;
    bool missing = false;
    FileSystem::ManagedCFilePtr fp = open_played_time_file(path, &missing);
    if (!fp) return map;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), fp.get())) {
        std::string serial;
        PlayedTimeEntry entry;
        if (!ParsePlayedTimeLine(buffer, &serial, &entry)) continue;
        if (map.contains(serial)) {
            LogWarning("(LoadPlayedTimeMap) Duplicate entry: '%s'", serial.c_str());
            continue;
        }
        map.emplace(std::move(serial), entry);
    }
    return map;
}

PlayedTimeEntry UpdatePlayedTimeFile(const std::string& path, const std::string& serial, s64 last_time, s64 add_time) {
    const PlayedTimeEntry unchanged{last_time, add_time};
    if (!serial_fits(serial)) return unchanged;
    bool missing = false;
    FileSystem::ManagedCFilePtr fp = open_played_time_file(path, &missing);
    if (!fp && missing) fp = FileSystem::OpenManagedCFile(path.c_str(), "w+b");
    if (!fp) {
        LogError("Failed to open '%s' for update.", path.c_str());
        return unchanged;
    }
    char buffer[256];
    for (;;) {
        const long pos = std::ftell(fp.get());
        if (!std::fgets(buffer, sizeof(buffer), fp.get())) break;
        std::string line_serial;
        PlayedTimeEntry line;
        if (!ParsePlayedTimeLine(buffer, &line_serial, &line) || line_serial != serial) continue;
        const PlayedTimeEntry updated{last_time, last_time != 0 ? line.total_played_time + add_time : 0};
        const std::string text = make_line(serial, updated.total_played_time, updated.last_played_time);
        if (std::fseek(fp.get(), pos, SEEK_SET) != 0 || std::fwrite(text.data(), text.size(), 1, fp.get()) != 1 ||
            std::fflush(fp.get()) != 0)
            LogError("Failed to update '%s'.", path.c_str());
        return updated;
    }
    if (last_time != 0) {
        const std::string text = make_line(serial, add_time, last_time);
        if (std::fseek(fp.get(), 0, SEEK_END) != 0 || std::fwrite(text.data(), text.size(), 1, fp.get()) != 1)
            LogError("Failed to write '%s'.", path.c_str());
    }
    return unchanged;
}

void AddPlayedTimeForSerial(const std::string& serial, s64 last_time, s64 add_time) {
    if (serial.empty()) return;
    const PlayedTimeEntry e = UpdatePlayedTimeFile(played_time_path(), serial, last_time, add_time);
    LogInfo("Add %u seconds play time to %s -> now %u", static_cast<u32>(add_time), serial.c_str(),
            static_cast<u32>(e.total_played_time));
    std::lock_guard lock(state().lock);
    for (Entry& entry : state().entries) {
        if (entry.serial != serial) continue;
        entry.last_played_time = e.last_played_time;
        entry.total_played_time = e.total_played_time;
    }
}

void ClearPlayedTimeForSerial(const std::string& serial) {
    if (serial.empty()) return;
    UpdatePlayedTimeFile(played_time_path(), serial, 0, 0);
    std::lock_guard lock(state().lock);
    for (Entry& entry : state().entries) {
        if (entry.serial != serial) continue;
        entry.last_played_time = 0;
        entry.total_played_time = 0;
    }
}

s64 GetPlayedTimeForSerial(const std::string& serial) {
    if (serial.empty()) return 0;
    std::lock_guard lock(state().lock);
    for (const Entry& entry : state().entries)
        if (entry.serial == serial) return entry.total_played_time;
    return 0;
}

std::string FormatTimestamp(s64 timestamp) { return FormatTimestampAt(timestamp, static_cast<s64>(std::time(nullptr))); }

std::string FormatTimestampAt(s64 timestamp, s64 now_time) {
    if (timestamp == 0) return Host::TranslateStdString("GameList", "Never");
    const std::time_t now = static_cast<std::time_t>(now_time), then = static_cast<std::time_t>(timestamp);
    std::tm now_tm{}, then_tm{};
    localtime_r(&now, &now_tm);
    localtime_r(&then, &then_tm);
    if (now_tm.tm_year == then_tm.tm_year && now_tm.tm_yday == then_tm.tm_yday)
        return Host::TranslateStdString("GameList", "Today");
    // The day before today, also across the turn of a year.
    std::tm yesterday = now_tm;
    yesterday.tm_mday -= 1;
    yesterday.tm_isdst = -1;
    std::mktime(&yesterday);
    if (yesterday.tm_year == then_tm.tm_year && yesterday.tm_yday == then_tm.tm_yday)
        return Host::TranslateStdString("GameList", "Yesterday");
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof(buffer), "%x", &then_tm);
    return std::string(buffer, n);
}

std::string FormatTimespan(s64 seconds, bool long_format) {
    const u32 hours = static_cast<u32>(seconds / 3600);
    const u32 minutes = static_cast<u32>((seconds % 3600) / 60);
    const u32 rest = static_cast<u32>(seconds % 60);
    if (long_format) {
        if (hours) return Host::TranslatePluralToString("%n hours", static_cast<int>(hours));
        if (minutes) return Host::TranslatePluralToString("%n minutes", static_cast<int>(minutes));
        return Host::TranslatePluralToString("%n seconds", static_cast<int>(rest));
    }
    const auto tr = [](const char* text) { return fmt::runtime(Host::TranslateView("GameList", text)); };
    if (hours >= 100) return fmt::format(tr("{}h {}m"), hours, minutes);
    if (hours) return fmt::format(tr("{}h {}m {}s"), hours, minutes, rest);
    if (minutes) return fmt::format(tr("{}m {}s"), minutes, rest);
    if (rest) return fmt::format(tr("{}s"), rest);
    return "None";
}

std::string EscapeSectionName(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '[') out += "{{";
        else if (c == ']') out += "}}";
        else out += c;
    }
    return out;
}

} // namespace GameList
