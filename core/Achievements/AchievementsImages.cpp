/*
 * Maps achievements, subsets and users to image files in the cache folder and requests the images
 * that are not there yet. Paths are returned at once while downloads run in the background, so a
 * caller can hold a path whose file does not exist yet. When a download succeeds, DownloadImage
 * writes the file and invalidates the cached texture for that path. An empty path means there is
 * no usable name.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenTextures.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/http/HTTPDownloader.h"

#include <fmt/format.h>

namespace Achievements {

namespace {

std::string cache_path(std::string_view file_name) {
    return Path::CombinePath(S().image_cache_folder, file_name);
}

} // namespace

bool IsSafeImageName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// Without a downloader nothing happens, and a status other than 200 leaves the file missing, so a
// later call to a badge getter requests it again. The lambda owns its copy of the path because it
// can run after this call has returned.
void DownloadImage(std::string url, std::string path) {
    ModuleState& s = S();
    if (!s.http) return;
    s.http->CreateRequest(std::move(url), [path = std::move(path)](s32 status, const std::string&, std::vector<u8> data) {
        if (status != 200) return;
        if (!FileSystem::WriteBinaryFile(path.c_str(), data.data(), data.size())) {
            LogError("Failed to write badge image to '%s'", path.c_str());
            return;
        }
        ImGuiFullscreen::InvalidateCachedTexture(path);
    });
}

std::string GetAchievementBadgePath(const rc_client_achievement_t* achievement, int state) {
    // The badge name becomes part of a file name: one the service sends with separators or dots is skipped.
    if (!achievement || !IsSafeImageName(achievement->badge_name ? achievement->badge_name : "")) return {};
    // Locked and unlocked art are separate files: badge 12345 gives achievement_12345.png when
    // unlocked and achievement_12345_lock.png in other states.
    const char* suffix = state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED ? "" : "_lock";
    std::string path = cache_path(fmt::format("achievement_{}{}.png", achievement->badge_name, suffix));
    if (FileSystem::FileExists(path.c_str())) return path;
    char url[256];
    if (const int result = rc_client_achievement_get_image_url(achievement, state, url, sizeof(url)); result != RC_OK)
        ReportRCError(result, "rc_client_achievement_get_image_url() for {} failed", achievement->title);
    else
        DownloadImage(url, path);
    return path;
}

// Builds the path without starting a download; GetLoggedInUserBadgePath and the leaderboard rows
// check for the file and take the URL from different sources.
std::string GetUserBadgePath(std::string_view username) {
    const std::string name = Path::SanitizeFileName(username, true);
    if (name.empty()) return {};
    return cache_path(fmt::format("user_{}.png", name));
}

std::string GetLoggedInUserBadgePath() {
    ModuleState& s = S();
    const rc_client_user_t* user = s.client ? rc_client_get_user_info(s.client) : nullptr;
    if (!user) return {};
    std::string path = GetUserBadgePath(user->username);
    if (!path.empty() && !FileSystem::FileExists(path.c_str())) {
        char url[256];
        if (const int result = rc_client_user_get_image_url(user, url, sizeof(url)); result != RC_OK)
            ReportRCError(result, "rc_client_user_get_image_url() failed: ");
        else
            DownloadImage(url, path);
    }
    return path;
}

std::string GetSubsetBadgePath(const rc_client_subset_t* subset) {
    if (!subset || !IsSafeImageName(subset->badge_name ? subset->badge_name : "")) return {};
    std::string path = cache_path(fmt::format("subset_{}.png", subset->badge_name));
    if (subset->badge_url && *subset->badge_url && !FileSystem::FileExists(path.c_str()))
        DownloadImage(subset->badge_url, path);
    return path;
}

} // namespace Achievements
