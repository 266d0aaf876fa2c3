// Cover images in the covers folder, found by file title, serial or title, and downloaded from URL
// templates the user gives.
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "common/StringUtil.h"
#include "common/http/HTTPDownloader.h"
#include "core/GameList/GameListState.h"

#include <fmt/format.h>

#include <array>

namespace GameList {
namespace {

constexpr std::array<const char*, 4> kCoverExtensions = {".jpg", ".jpeg", ".png", ".webp"};

// A name as a file in the covers folder: separators and characters file systems refuse become "_", so a
// serial or a title from a disc never leaves the folder.
std::string cover_path(std::string name) {
    Path::SanitizeFileNameInPlace(name, true);
    if (name.empty() || name == "." || name == "..") return {};
    return Path::CombinePath(EmuFolders::Covers, name);
}

const Entry* find_entry_by_path(const std::string& path) {
    for (const Entry& e : state().entries)
        if (e.path.size() == path.size() && PathsEqual(e.path, path)) return &e;
    return nullptr;
}

std::string file_name_for(const std::string& content_type, const std::string& hint) {
    const std::string ext = GetExtensionForMimeType(content_type);
    if (!ext.empty()) return fmt::format("cover.{}", ext);
    const size_t slash = hint.find('/'), dot = hint.find('.');
    if (slash != std::string::npos && dot != std::string::npos && dot > slash)
        return std::string(Path::GetPathFileName(hint));
    return "cover.jpg";
}

} // namespace

std::string FindCoverImagePath(const Entry& entry) {
    const std::string_view file_title = Path::GetPathFileTitle(entry.path);
    for (const char* ext : kCoverExtensions) {
        std::array<std::string, 4> names;
        if (!file_title.empty() && file_title != entry.title) names[0] = fmt::format("{}{}", file_title, ext);
        if (!entry.serial.empty()) names[1] = fmt::format("{}{}", entry.serial, ext);
        if (!entry.title.empty()) names[2] = fmt::format("{}{}", entry.title, ext);
        if (!entry.title_en.empty()) names[3] = fmt::format("{}{}", entry.title_en, ext);
        for (std::string& name : names) {
            if (name.empty()) continue;
            const std::string path = cover_path(std::move(name));
            if (!path.empty() && FileSystem::FileExists(path.c_str())) return path;
        }
    }
    return {};
}

std::string MakeNewCoverImagePath(const Entry& entry, const char* filename, bool use_serial) {
    const std::string_view ext = Path::GetPathExtension(filename);
    if (ext.empty()) return {};
    const std::string existing = FindCoverImagePath(entry);
    if (!existing.empty() && Path::GetPathExtension(existing) == ext) return existing;
    return cover_path(fmt::format("{}.{}", use_serial ? entry.serial : entry.title, ext));
}

std::string EncodeURL(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool DownloadCovers(const std::vector<std::string>& url_templates, bool use_serial, ProgressCallback* progress,
                    std::function<void(const Entry*, std::string)> save_callback) {
    if (!progress) progress = NullProgressCallbacks::Instance();
    bool has_title = false, has_file_title = false, has_serial = false;
    for (const std::string& t : url_templates) {
        has_title |= t.find("${title}") != std::string::npos;
        has_file_title |= t.find("${filetitle}") != std::string::npos;
        has_serial |= t.find("${serial}") != std::string::npos;
    }
    if (!has_title && !has_file_title && !has_serial) {
        progress->DisplayError("URL template must contain at least one of ${title}, ${filetitle}, or ${serial}.");
        return false;
    }
    if (!FileSystem::CreateDirectoryPath(EmuFolders::Covers.c_str(), false)) {
        progress->DisplayError(fmt::format("Failed to create covers directory: {}", EmuFolders::Covers));
        return false;
    }
    std::vector<std::pair<std::string, std::string>> downloads;
    {
        auto lock = GetLock();
        for (const Entry& e : state().entries) {
            if (!FindCoverImagePath(e).empty()) continue;
            for (std::string url : url_templates) {
                if (has_title) StringUtil::ReplaceAll(url, "${title}", EncodeURL(e.title));
                if (has_file_title) StringUtil::ReplaceAll(url, "${filetitle}", EncodeURL(Path::GetPathFileTitle(e.path)));
                if (has_serial) StringUtil::ReplaceAll(url, "${serial}", EncodeURL(e.serial));
                downloads.emplace_back(e.path, std::move(url));
            }
        }
    }
    if (downloads.empty()) {
        progress->DisplayError("No URLs to download enumerated.");
        return false;
    }
    std::unique_ptr<HTTPDownloader> http = HTTPDownloader::Create(Host::GetHTTPUserAgent());
    if (!http) {
        progress->DisplayError("Failed to create HTTP downloader.");
        return false;
    }
    progress->SetCancelAllowed(true);
    progress->SetProgressRange(static_cast<u32>(downloads.size()));
    u32 done = 0, attempted = 0, failed = 0;
    for (const auto& [path, url] : downloads) {
        if (progress->IsCancelRequested()) break;
        {
            auto lock = GetLock();
            const Entry* e = find_entry_by_path(path);
            if (!e || !FindCoverImagePath(*e).empty()) {
                progress->SetProgressValue(++done);
                continue;
            }
            progress->SetStatusText(fmt::format(fmt::runtime(Host::TranslateView("GameList", "Downloading cover for {0} [{1}]...")),
                                                e->title, e->serial));
        }
        ++attempted;
        bool saved = false;
        const std::string hint = url;
        http->CreateRequest(url, [&, path = path](s32 status, const std::string& content_type, std::vector<u8> data) {
            if (status != 200 || data.empty()) return;
            auto lock = GetLock();
            const Entry* e = find_entry_by_path(path);
            if (!e || !FindCoverImagePath(*e).empty()) return;
            const std::string target = MakeNewCoverImagePath(*e, file_name_for(content_type, hint).c_str(), use_serial);
            if (target.empty() || !FileSystem::WriteBinaryFile(target.c_str(), data.data(), data.size())) return;
            saved = true;
            if (save_callback) save_callback(e, target);
        });
        http->WaitForAllRequests();
        if (!saved) ++failed;
        progress->SetProgressValue(++done);
    }
    // A run in which downloads failed says so, rather than passing for a success.
    if (failed > 0) {
        progress->DisplayError(fmt::format("{} of {} cover downloads failed.", failed, attempted));
        return failed < attempted;
    }
    return true;
}

} // namespace GameList
