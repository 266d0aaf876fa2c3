// Where the running game's patch texts come from: the database record, the patches and cheats folders and
// the built-in "patches.zip", and the listings the settings pages show.
#include "core/Patch/PatchState.h"

#include "core/GameDatabase/GameDatabase.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/StringUtil.h"

#include <fmt/format.h>
#include <zip.h>

#include <memory>

namespace Patch {
namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* z) const { zip_discard(z); }
};

// The archive stays null until OpenPatchesZip succeeds and then stays open for later reloads and
// listings; warned limits the on-screen message to one.
struct Archive {
    std::unique_ptr<zip_t, ZipCloser> zip;
    bool warned = false;
};

Archive& archive() {
    static Archive a;
    return a;
}

// Asks through GetHooks because the hooks variable is local to the engine's own file. An unset
// hook means not hardcore.
bool hardcore() { return GetHooks().is_hardcore && GetHooks().is_hardcore(); }

// The serial comes from the disc: only the characters a serial has may reach a file-name pattern, so that
// it can neither leave the folder nor match other games' files.
std::string file_name_serial(std::string_view serial) {
    // Replaces instead of removing, so the length stays: "AB/1*" becomes "AB_1_". Without this a
    // slash or a wildcard would become part of the search pattern.
    std::string out(serial);
    for (char& c : out) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) c = '_';
    }
    return out;
}

std::string zip_entry_name(std::string_view serial, u32 crc, bool with_serial) {
    // The CRC is padded to eight digits: 0xABC gives "00000ABC.patch", or "SERIAL_00000ABC.patch"
    // with a serial.
    return with_serial && !serial.empty() ? fmt::format("{}_{:08X}.patch", file_name_serial(serial), crc)
                                          : fmt::format("{:08X}.patch", crc);
}

std::optional<std::string> read_zip_for(std::string_view serial, u32 crc, std::string* name) {
    *name = zip_entry_name(serial, crc, true);
    // The entry with serial and CRC is preferred, and the one with the CRC alone is the fallback.
    // The name keeps the last entry tried, which the caller logs.
    std::optional<std::string> text = ReadPatchesZipEntry(*name);
    if (!text) {
        *name = zip_entry_name(serial, crc, false);
        text = ReadPatchesZipEntry(*name);
    }
    return text;
}

} // namespace

std::string MakePatchFileName(std::string_view serial, u32 crc, bool with_serial, bool wildcard, bool all_crcs) {
    const std::string s = file_name_serial(serial);
    // all_crcs overrules the other flags but needs a serial; without one, the name falls back to
    // the CRC alone.
    if (!s.empty() && all_crcs) return fmt::format("{}_*.patch", s);
    if (!s.empty() && with_serial) return fmt::format("{}_{:08X}{}.patch", s, crc, wildcard ? "*" : "");
    return fmt::format("{:08X}{}.patch", crc, wildcard ? "*" : "");
}

// Returns the paths in search order, files named by serial first. ReloadForGame loads them in this
// order, so it also decides the order of the groups.
std::vector<std::string> FindPatchFiles(std::string_view serial, u32 crc, bool cheats, bool all_crcs) {
    const std::string& folder = cheats ? EmuFolders::Cheats : EmuFolders::Patches;
    std::vector<std::string> paths;
    const auto search = [&](const std::string& pattern) {
        std::vector<FileSystemFindData> found;
        FileSystem::FindFiles(folder.c_str(), pattern.c_str(), FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES,
                              &found);
        for (const FileSystemFindData& f : found) paths.push_back(f.FileName);
    };
    const std::string first = MakePatchFileName(serial, crc, true, true, all_crcs);
    // Keeps to the given CRC even with all_crcs, since a file without a serial in its name can be
    // tied to the game only by its CRC.
    const std::string second = fmt::format("{:08X}*.patch", crc);
    search(first);
    // Without a serial both searches are the same one.
    if (second != first) search(second);
    return paths;
}

bool OpenPatchesZip() {
    Archive& a = archive();
    // Once open, the archive is reused. After a failure each call tries again, so a file that
    // appears later is still found.
    if (a.zip) return true;
    const std::string path = Path::CombinePath(EmuFolders::Resources, "patches.zip");
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (z) {
        a.zip.reset(z);
        return true;
    }
    // The screen message is shown once, while the log line below is written at each failed
    // attempt.
    if (!a.warned) {
        a.warned = true;
        ImGuiManager::QueueOSDMessage(
            "PatchesZipOpenWarning", "\xef\x91\xa2",
            fmt::format(fmt::runtime(Host::TranslateStdString(
                            "Patch", "Failed to open {}. Built-in game patches are not available.")),
                        "patches.zip"),
            15.0f);
    }
    zip_error_t error;
    // Turns the bare code into an error object for its text; the matching fini releases what that
    // object holds.
    zip_error_init_with_code(&error, code);
    LogError("Failed to open %s: %s", path.c_str(), zip_error_strerror(&error));
    zip_error_fini(&error);
    return false;
}

// Does not open the archive itself: without an earlier successful OpenPatchesZip it returns
// nothing, just as for a missing entry.
std::optional<std::string> ReadPatchesZipEntry(std::string_view name) {
    zip_t* z = archive().zip.get();
    if (!z) return std::nullopt;
    // The name is only compared with the archive's own entry names; nothing is extracted to a host path.
    const zip_int64_t index = zip_name_locate(z, std::string(name).c_str(), ZIP_FL_NOCASE);
    zip_stat_t st;
    zip_stat_init(&st);
    // The index test must come first, as a negative one would turn into a huge unsigned number.
    // The size must be known because the buffer is allocated from it.
    if (index < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) return std::nullopt;
    std::string text(static_cast<size_t>(st.size), '\0');
    // An empty entry is a success with empty text, not a failure, so the read is left out.
    const zip_int64_t n = text.empty() ? 0 : zip_fread(f, text.data(), text.size());
    zip_fclose(f);
    // A short read is rejected as a whole, so no half patch text reaches the parser.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return text;
}

void LoadPatchFile(std::string_view name, std::string_view text) {
    // Changes the list that active_patches points into, so the active list must be cleared before
    // and rebuilt after, as ReloadForGame does.
    const u32 n = LoadGroupsFromText(State().game_patches, text);
    if (n > 0) LogFmt(LogLevel::Info, LogColour::Green, "Found {} game patches in {}.", n, name);
}

void ReloadForGame(const std::string& serial, u32 crc, bool reload_files, bool reload_enabled_list, bool verbose,
                   bool verbose_if_changed) {
    EngineState& st = State();
    const u32 old = st.loaded_crc;
    st.loaded_crc = crc;
    // With the same CRC and no forced reload the loaded groups stay, and only the refresh at the
    // end runs.
    if (crc != old || reload_files) {
        // Cleared before the groups, because both hold addresses of their commands.
        st.active_patches.clear();
        st.refusals_reported.clear();
        st.gamedb_patches.clear();
        st.gamedb_dynamic_patches.clear();
        // A game without a record simply leaves the GameDB lists empty.
        if (const GameDatabase::GameRecord* game = GameDatabase::LookupSerial(serial)) {
            if (const std::string* text = game->FindPatch(crc)) {
                const u32 n = LoadGroupsFromText(st.gamedb_patches, *text);
                if (n > 0) LogFmt(LogLevel::Info, LogColour::Green, "Found {} game patches in GameDB.", n);
            }
            st.gamedb_dynamic_patches = game->dyna_patches;
        }

        st.game_patches.clear();
        bool use_zip = true;
        // Hardcore mode leaves out the files of the user's folder but still uses the built-in
        // archive.
        if (!hardcore()) {
            for (const std::string& path : FindPatchFiles(serial, crc, false, false)) {
                const std::optional<std::string> text = FileSystem::ReadFileToString(path.c_str());
                if (!text) continue;
                // One file with an unlabelled patch turns the archive off for this game; files
                // with labelled groups only are loaded together with it.
                if (HasUngroupedPatch(*text)) {
                    LogInfo("Patch: Disabling any bundled '%s' patches due to unlabeled patch being loaded. (To "
                            "avoid conflicts)",
                            "patches.zip");
                    use_zip = false;
                }
                LoadPatchFile(path, *text);
            }
        }
        // The flag is tested first, so an archive that is not wanted is not opened and cannot
        // raise its warning.
        if (use_zip && OpenPatchesZip()) {
            std::string name;
            if (const std::optional<std::string> text = read_zip_for(serial, crc, &name)) LoadPatchFile(name, *text);
        }

        st.cheat_patches.clear();
        if (!hardcore()) {
            for (const std::string& path : FindPatchFiles(serial, crc, true, false)) {
                const std::optional<std::string> text = FileSystem::ReadFileToString(path.c_str());
                if (!text) continue;
                const u32 n = LoadGroupsFromText(st.cheat_patches, *text);
                if (n > 0) LogFmt(LogLevel::Info, LogColour::Green, "Found {} cheats in {}.", n, path);
            }
        }
    }
    // Runs in both cases, as the active list may just have been emptied. The last argument is
    // false, so no commands for newly enabled groups are queued from here.
    RefreshActivePatches(reload_enabled_list, verbose, verbose_if_changed, false);
}

std::vector<PatchListing> ListPatchesForSettings(std::string_view serial, u32 crc, bool cheats, bool all_crcs,
                                                 u32* ungrouped_count) {
    std::vector<PatchListing> list;
    // Zeroed up front, so the caller gets a valid count even when no file is found; the pointer
    // may be null.
    if (ungrouped_count) *ungrouped_count = 0;
    bool use_zip = true;
    // A listing over all CRCs reads the folder even in hardcore mode, whereas one for a single CRC
    // follows the same rule as loading.
    if (all_crcs || !hardcore()) {
        for (const std::string& path : FindPatchFiles(serial, crc, cheats, all_crcs)) {
            const std::optional<std::string> text = FileSystem::ReadFileToString(path.c_str());
            if (!text) continue;
            // Applies the rule of ReloadForGame, so the list leaves out the archive's patches when
            // loading would. Cheats do not come from the archive and skip the test.
            if (!cheats && HasUngroupedPatch(*text)) {
                LogInfo("Patch: Disabling any bundled '%s' patches due to unlabeled patch being loaded. (To avoid "
                        "conflicts)",
                        "patches.zip");
                use_zip = false;
            }
            ReadPatchListings(list, *text, ungrouped_count);
        }
    }
    if (!cheats && use_zip && OpenPatchesZip()) {
        std::string name;
        // The archive is asked for the given CRC alone, even when the folder was searched for all
        // of them.
        if (const std::optional<std::string> text = read_zip_for(serial, crc, &name))
            ReadPatchListings(list, *text, ungrouped_count);
    }
    return list;
}

} // namespace Patch
