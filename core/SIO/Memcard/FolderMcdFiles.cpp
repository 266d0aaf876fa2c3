// What a folder card keeps on the host besides file contents: the cleaned host names, card times, the
// "_zamrix_index" YAML files, the entries' metadata files, and the card's open host files.
#include "core/SIO/Memcard/FolderMemoryCard.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/YAML.h"

#include <fmt/format.h>

#include <cstring>
#include <ctime>

namespace {
constexpr const char* kIndexName = "_zamrix_index";
constexpr const char* kMetaFolder = "_zamrix_meta";
} // namespace

// Broken down in UTC, so the result does not depend on the host's time zone. Months and years are
// shifted from the C library's base: 0 seconds gives 1970, month 1, day 1.
McdTime McdTime::FromUnix(s64 seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {0,
            static_cast<u8>(tm.tm_sec),
            static_cast<u8>(tm.tm_min),
            static_cast<u8>(tm.tm_hour),
            static_cast<u8>(tm.tm_mday),
            static_cast<u8>(tm.tm_mon + 1),
            static_cast<u16>(tm.tm_year + 1900)};
}

// The reverse of FromUnix, also in UTC. A month of 0 and a year below 1900 are raised to the
// lowest valid value before the shift, so that an all-zero time from a card does not turn into a
// negative month; timegm evens out the day by itself.
s64 McdTime::ToUnix() const {
    std::tm tm{};
    tm.tm_sec = second;
    tm.tm_min = minute;
    tm.tm_hour = hour;
    tm.tm_mday = day;
    tm.tm_mon = (month < 1 ? 1 : month) - 1;
    tm.tm_year = (year < 1900 ? 1900 : year) - 1900;
    return static_cast<s64>(timegm(&tm));
}

// Compares whole names, so ".abc" is not a dot entry. The bound matters because a name that fills
// the field has no terminating zero.
bool McdDirEntry::IsDotEntry() const {
    return std::strncmp(name, ".", sizeof name) == 0 || std::strncmp(name, "..", sizeof name) == 0;
}

std::string McdDirEntry::Name() const {
    return std::string(name, strnlen(name, sizeof name));
}

// Replaces characters one for one, so the length stays the same except for an empty name, which
// becomes "_". The name "a:b. " turns into "a_b__". Different card names can end up alike, so
// callers that need the original must learn from the return value that it changed.
bool CleanHostName(std::string& name) {
    bool changed = false;
    for (char& c : name) {
        // Unsigned, as bytes from 0x80 up would otherwise be negative where char is signed and
        // count as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '%' || c == ':' || c == '|' || c == '"' || c == '<' || c == '>' || c == '/' ||
            u < 0x20) {
            c = '_';
            changed = true;
        }
    }
    // A run of dots and spaces at the end, which also makes "." and ".." plain names.
    for (size_t i = name.size(); i-- > 0 && (name[i] == '.' || name[i] == ' ');) {
        name[i] = '_';
        changed = true;
    }
    if (name.empty()) {
        name = "_";
        changed = true;
    }
    return changed;
}

// No value means that the file could not be read or parsed. Valid YAML that is not a map, such as
// an empty document, gives an empty map instead; HostFolder takes that as the sign to rebuild,
// while WriteIndex just fills it.
std::optional<YAML::Node> LoadIndexFile(const std::string& path) {
    const std::optional<std::string> text = FileSystem::ReadFileToString(path.c_str());
    if (!text) return std::nullopt;
    Error error;
    std::optional<YAML::Node> tree = ParseYAML(*text, path, &error);
    if (!tree) {
        LogFmt(LogLevel::Error, LogColour::Default, "[MemoryCard] Failed to parse folder memory card file '{}':",
               path);
        LogFmt(LogLevel::Error, LogColour::Default, "{}", error.GetDescription());
        return std::nullopt;
    }
    if (!tree->IsMap()) return YAML::Node(YAML::NodeType::Map);
    // Keys that older writers padded with NUL bytes.
    YAML::Node trimmed(YAML::NodeType::Map);
    for (const auto& kv : *tree) {
        std::string key = kv.first.as<std::string>("");
        while (!key.empty() && key.back() == '\0') key.pop_back();
        // When two keys become equal after trimming, the later one wins.
        trimmed[key] = kv.second;
    }
    return trimmed;
}

// Mode "w" empties the old file first, so callers pass the whole index and not just the changed
// entry.
void SaveIndexFile(const std::string& path, const YAML::Node& index) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "w");
    if (!fp) return;
    YAML::Emitter out;
    out << YAML::BeginDoc << index;
    std::fwrite(out.c_str(), 1, out.size(), fp.get());
}

void RebuildIndexFile(const std::string& folder) {
    const std::string path = Path::CombinePath(folder, kIndexName);
    LogFmt(LogLevel::Error, LogColour::Default,
           "[MemoryCard] The index file of folder '{}' is malformed: it is backed up and re-created, which may "
           "not work for all games.",
           folder);
    FileSystem::CopyFilePath(path.c_str(), (path + ".invalid.bak").c_str(), true);
    // Starts 1000 seconds back and goes up by one for each time given out, so that the times
    // differ and follow the name order. With the clock at 10000 and two files, the root is created
    // at 9000, the files get 9001/9002 and 9003/9004, and the root is modified at 9005.
    s64 counter = static_cast<s64>(std::time(nullptr)) - 1000;
    YAML::Node index(YAML::NodeType::Map);
    index["$ROOT"]["timeCreated"] = counter++;
    std::vector<FileSystemFindData> files;
    FileSystem::FindFiles(folder.c_str(), "*",
                          FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES | FILESYSTEM_FIND_RELATIVE_PATHS |
                              FILESYSTEM_FIND_SORT_BY_NAME,
                          &files);
    u32 order = 1;
    for (const FileSystemFindData& fd : files) {
        // Bookkeeping files, this index among them, are not part of the card.
        if (fd.FileName.rfind("_zamrix_", 0) == 0) continue;
        YAML::Node entry = index[fd.FileName];
        entry["order"] = order++;
        entry["timeCreated"] = counter++;
        entry["timeModified"] = counter++;
    }
    index["$ROOT"]["timeModified"] = counter;
    SaveIndexFile(path, index);
}

// Gives the path in the card's own, uncleaned names, used as the key of the open files. For file F
// in folder D the string grows from "F" to "/F" to "D/F". The walk ends at a null parent, so the
// root adds no name.
std::string FileAccesHelper::CardPath(const McdEntryRef* ref) {
    // Built from the file up, each name put in front: the names are never copied on their own.
    std::string path;
    for (const McdEntryRef* r = ref; r && r->entry; r = r->parent) {
        const char* name = r->entry->name;
        if (r != ref) path.insert(path.begin(), '/');
        path.insert(0, name, strnlen(name, sizeof r->entry->name));
    }
    return path;
}

// Names are collected from the file upwards and joined in reverse below the card's folder.
// `changed` may be null; it turns true when the name at any level had to be cleaned, not just the
// last one.
std::string FileAccesHelper::HostPath(const std::string& folder, const McdEntryRef* ref, bool* changed) {
    std::vector<std::string> names;
    bool any = false;
    for (const McdEntryRef* r = ref; r && r->entry; r = r->parent) {
        std::string name = r->entry->Name();
        any |= CleanHostName(name);
        names.push_back(std::move(name));
    }
    std::string path = folder;
    for (size_t i = names.size(); i-- > 0;) path = Path::CombinePath(path, names[i]);
    if (changed) *changed = any;
    return path;
}

// Returns the entry's stream, opening it on first use and creating the file and its folders when
// they are missing. The stream stays in m_files and belongs to it: the caller must not close it.
// Null means that the host file could not be opened.
std::FILE* FileAccesHelper::GetFile(const std::string& folder, const McdEntryRef* ref, bool write_metadata) {
    const std::string card_path = CardPath(ref);
    auto it = m_files.find(card_path);
    if (it == m_files.end()) {
        const std::string host = HostPath(folder, ref);
        if (!FileSystem::FileExists(host.c_str())) {
            FileSystem::EnsureDirectoryExists(std::string(Path::GetPathDirectory(host)).c_str(), true);
            // Only creates the file, because "r+b" below fails on a missing one. The handle closes
            // at the end of this block, before the second open.
            FileSystem::ManagedCFilePtr created = FileSystem::OpenManagedCFile(host.c_str(), "wb");
        }
        std::FILE* fp = FileSystem::OpenCFile(host.c_str(), "r+b");
        if (!fp) return nullptr;
        it = m_files.emplace(card_path, Open{fp, *ref, host}).first;
        if (write_metadata) WriteEntryMetadata(folder, ref);
    } else if (write_metadata && m_last_metadata != ref->entry) {
        WriteEntryMetadata(folder, ref);
    }
    m_last_metadata = write_metadata ? ref->entry : nullptr;
    // The entry may have moved to another place in the card since the file was opened, so the
    // stored reference follows the latest call.
    it->second.ref = *ref;
    return it->second.file;
}

// Closes the streams whose host path begins with the given text. GetFile opens such a file again
// when it is next asked for.
void FileAccesHelper::CloseUnderPath(const std::string& host_path) {
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (it->second.host_path.rfind(host_path, 0) == 0) {
            std::fclose(it->second.file);
            // erase returns the next element; the old iterator is no longer valid, which is why
            // the loop header does not advance it.
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
}

void FileAccesHelper::CloseAll() {
    // The C library keeps its open streams in a list with the newest first and searches it on every close;
    // the card opens its files in card order, which the paths mostly follow, so the last path goes first.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) std::fclose(it->second.file);
    m_files.clear();
    // Entry addresses can be used again once the card is rebuilt, so an old one must not suppress
    // a metadata write.
    m_last_metadata = nullptr;
}

// Hands buffered bytes to the operating system and leaves the streams open.
void FileAccesHelper::FlushAll() {
    for (auto& [path, open] : m_files) std::fflush(open.file);
}

// Stores the whole directory entry when the host file alone cannot express it: a cleaned name, a
// mode other than the usual one, or attributes. It goes into a subfolder beside the file, under
// the same name, where FolderMemoryCard::MapFile looks for it.
void FileAccesHelper::WriteEntryMetadata(const std::string& folder, const McdEntryRef* ref) {
    bool changed = false;
    const std::string host = HostPath(folder, ref, &changed);
    const std::string meta_folder = Path::CombinePath(Path::GetPathDirectory(host), kMetaFolder);
    const std::string meta = Path::CombinePath(meta_folder, Path::GetPathFileName(host));
    const McdDirEntry& e = *ref->entry;
    if (changed || e.mode != 0x8497 || e.attr != 0) {
        if (!FileSystem::DirectoryExists(meta_folder.c_str()))
            FileSystem::CreateDirectoryPath(meta_folder.c_str(), false);
        FileSystem::WriteBinaryFile(meta.c_str(), &e, sizeof e);
    } else if (FileSystem::DirectoryExists(meta_folder.c_str())) {
        // The entry has become plain again: a left-over metadata file would override it at the
        // next opening, so it is deleted, and the subfolder with it once empty.
        FileSystem::DeleteFilePath(meta.c_str());
        if (FileSystem::IsDirectoryEmpty(meta_folder.c_str())) FileSystem::DeleteDirectory(meta_folder.c_str());
    }
}

// Updates the entry in the index of its parent's folder. Without a parent the card's top folder is
// used, with a warning.
void FileAccesHelper::WriteIndex(const std::string& folder, const McdDirEntry& entry, const McdEntryRef* parent) {
    std::string host_folder = folder;
    if (parent) {
        host_folder = HostPath(folder, parent);
    } else {
        LogFmt(LogLevel::Warning, LogColour::Default, "(FileAccesHelper::WriteIndex()) '{}' has null parent",
               Path::CombinePath(folder, entry.Name()));
    }
    std::string key = entry.Name();
    // The key has to match the host file's name, as card_order looks entries up by what the host
    // lists.
    CleanHostName(key);
    const std::string path = Path::CombinePath(host_folder, kIndexName);
    std::optional<YAML::Node> index = LoadIndexFile(path);
    // An index that is missing or does not parse is left alone, so damaged contents are not
    // overwritten by a single entry.
    if (!index) return;
    // Asked through a const node, where the lookup cannot alter the map. A known entry keeps its
    // order, so the file does not move within the folder; a new one goes last: with orders 1, 2
    // and 5 it gets 6.
    if (!static_cast<const YAML::Node&>(*index)[key]) {
        s64 highest = 0;
        for (const auto& kv : *index)
            if (kv.second.IsMap() && kv.second["order"]) {
                try {
                    highest = std::max(highest, kv.second["order"].as<s64>());
                } catch (const YAML::Exception&) {
                    // an order that is not a number counts as none
                }
            }
        (*index)[key]["order"] = highest + 1;
    }
    (*index)[key]["timeCreated"] = entry.created.ToUnix();
    (*index)[key]["timeModified"] = entry.modified.ToUnix();
    SaveIndexFile(path, *index);
}
