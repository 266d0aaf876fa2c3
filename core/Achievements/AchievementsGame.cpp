/*
 * Works out which game is running and loads its achievement data. IdentifyGame hashes the
 * executable on the disc and, when the hash is new, hands it to the external integration or to
 * BeginLoadGame. The latter starts an asynchronous rc_client request whose answer arrives in
 * ClientLoadGameCallback, which fills the game fields of ModuleState and shows the summary. Most
 * failures on the way end in DisableHardcoreMode. load_game_request is non-null only while a
 * request is pending, and other code reads it as that sign.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/cdvd/CdvdDiscInfo.h"
#include "core/ee/elf/ElfObject.h"
#include "core/VMManager/VMManager.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/MD5Digest.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <algorithm>

namespace Achievements {

namespace {

// This is 64 MiB. Larger executables are hashed only up to this point, and the hash must match the
// service's, so changing the limit would make such games unknown.
constexpr size_t kMaxHashedBytes = 0x4000000;

// "cdrom0:\NAME.ELF;1" gives "NAME.ELF"; a path without '\' or ';' is its own name.
std::string_view executable_name(std::string_view path) {
    const size_t slash = path.rfind('\\');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t semicolon = name.rfind(';');
    return semicolon == std::string_view::npos ? name : name.substr(0, semicolon);
}

// Returns the MD5 of the executable's name followed by its contents, as 32 lowercase hex digits,
// or an empty string when there is no name or the file can't be read. The name goes in first:
// another order or another spelling of it gives a different hash.
std::string compute_hash(const std::string& path) {
    const std::string_view name = executable_name(path);
    if (name.empty()) return {};
    ElfObject elf;
    Error error;
    if (!cdvdLoadElf(&elf, path, false, &error)) {
        LogError("Achievements: Failed to read ELF '%s' on disc: %s", path.c_str(), error.GetDescription().c_str());
        return {};
    }
    const std::vector<u8>& data = elf.GetData();
    const size_t hashed = std::min(data.size(), kMaxHashedBytes);
    MD5Digest digest;
    digest.Update(name.data(), static_cast<u32>(name.size()));
    if (hashed) digest.Update(data.data(), static_cast<u32>(hashed));
    u8 bytes[16];
    digest.Final(bytes);
    std::string hash;
    for (u8 b : bytes) hash += fmt::format("{:02x}", b);
    LogInfo("%s", fmt::format("Hash for '{}' ({} bytes, {} bytes hashed): {}", name, data.size(), hashed, hash).c_str());
    return hash;
}

// The request is over whatever the result, so its handle is cleared first; a later abort must not
// be given a finished one. RC_LOGIN_REQUIRED leaves hardcore mode as it is, while the other
// failures switch it off.
void ClientLoadGameCallback(int result, const char* error_message, rc_client_t* client, void*) {
    ModuleState& s = S();
    s.load_game_request = nullptr;
    if (result == RC_LOGIN_REQUIRED) return;
    if (result == RC_NO_GAME_LOADED) {
        LogInfo("Achievements: Unknown game '%s', disabling achievements.", s.game_hash.c_str());
        DisableHardcoreMode();
        return;
    }
    if (result != RC_OK) {
        ReportFmtError("Loading game failed: {}", error_message ? error_message : "");
        DisableHardcoreMode();
        return;
    }
    const rc_client_game_t* info = rc_client_get_game_info(client);
    if (!info) {
        ReportError("rc_client_get_game_info() returned NULL");
        DisableHardcoreMode();
        return;
    }
    const bool has_achievements = rc_client_has_achievements(client) != 0;
    const bool has_leaderboards = rc_client_has_leaderboards(client) != 0;
    // Comes before the check below, which compares our flag with the client's: SetHardcoreMode
    // changes both, so they should agree again by then.
    if (!has_achievements && !has_leaderboards) DisableHardcoreMode();
    if (s.hardcore_mode != (rc_client_get_hardcore_enabled(client) != 0))
        ReportAssertionFailure("core/Achievements", __LINE__, "ClientLoadGameCallback", "Hardcore status mismatch");
    s.game_id = info->id;
    s.game_title = info->title ? info->title : "";
    s.has_achievements = has_achievements;
    s.has_leaderboards = has_leaderboards;
    s.has_rich_presence = rc_client_has_rich_presence(client) != 0;
    s.game_icon.clear();
    s.game_icon_url = info->badge_url ? info->badge_url : "";
    RunOnGSThread([] { InitializeFullscreenUI(); });
    // The badge name is part of the cache file's name: only a plain one is used.
    if (info->badge_name && *info->badge_name) {
        if (IsSafeImageName(info->badge_name)) {
            s.game_icon = Path::CombinePath(s.image_cache_folder, fmt::format("game_{}.png", info->badge_name));
            // The image is fetched only when it is not in the cache yet. game_icon holds the path
            // either way, so the file may still be on its way when the path is first used.
            if (!s.game_icon_url.empty() && !FileSystem::FileExists(s.game_icon.c_str()))
                DownloadImage(s.game_icon_url, s.game_icon);
        } else {
            LogWarning("Achievements: Skipping game image '%s', its name is not a plain file name", info->badge_name);
        }
    }
    UpdateGameSummary();
    DisplayAchievementSummary();
}

} // namespace

void GameChanged(u32 disc_crc, u32 crc) {
    auto lock = LockClient();
    if (IsActive()) IdentifyGame(disc_crc, crc);
}

void IdentifyGame(u32 disc_crc, u32 crc) {
    ModuleState& s = S();
    const bool elf_started = VMManager::HasElfStarted();
    // Before the executable starts only the disc's is known; afterwards the running one counts. An
    // unchanged crc returns before the costly read from disc.
    const u32 game_crc = elf_started ? crc : disc_crc;
    if (game_crc == s.game_crc) return;
    const std::string path = elf_started ? VMManager::GetElfPath() : VMManager::GetDiscElf();
    const std::string hash = compute_hash(path);
    // Two different crcs can lead to the same executable, for example the disc's before the start
    // and the running one after it. The loaded game is then kept instead of being requested again.
    if (hash == s.game_hash) return;
    s.game_crc = game_crc;
    s.game_hash = hash;

    if (s.external_integration) {
        s.game_id = hash.empty() ? 0 : AchievementsIntegration::LookUpGame(hash.c_str());
        AchievementsIntegration::SelectGame(s.game_id);
        return;
    }
    const bool logged_in = rc_client_get_user_info(s.client) != nullptr;
    if (s.load_game_request && !logged_in && !s.login_request)
        ReportAssertionFailure("core/Achievements", __LINE__, "IdentifyGame", "Logged in with load game request");
    // A login still under way is enough, since rc_client holds the load back until that login has
    // finished.
    if (logged_in || s.login_request) {
        BeginLoadGame();
    } else {
        LogInfo("Achievements: Skipping load game because we're not logged in.");
        DisableHardcoreMode();
    }
}

// Starts over for the current hash. A pending request is aborted first, so its callback can't
// deliver the previous game's data after ClearGameInfo.
void BeginLoadGame() {
    ModuleState& s = S();
    if (s.load_game_request) {
        rc_client_abort_async(s.client, s.load_game_request);
        s.load_game_request = nullptr;
    }
    ClearGameInfo();
    if (!s.game_hash.empty()) {
        s.load_game_request = rc_client_begin_load_game(s.client, s.game_hash.c_str(), ClientLoadGameCallback, nullptr);
        return;
    }
    // An empty hash with a nonzero crc means a game is there but could not be read, which the user
    // is told. With a crc of 0 there is no game, and hardcore mode goes off without this message.
    if (s.game_crc != 0)
        ImGuiManager::QueueOSDMessageString(
            "achievements_disc_read_failed",
            Host::TranslateStdString("Achievements", "Failed to read executable from disc. Achievements disabled."),
            20.0f);
    DisableHardcoreMode();
}

} // namespace Achievements
