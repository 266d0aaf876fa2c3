/*
 * Gathers folders likely to hold disc images and scans them for ones that boot the game.
 * find_emulator_disc_folders builds the folder list, and discover_disc_images walks it with one
 * DiscScan, whose deadline, results and set of visited folders are shared by every root. Each
 * candidate file is filtered by extension, then by content, and ends in the matching list, the
 * other list or neither.
 */
#include "setup/disc/disc_locate.h"

#include "setup/disc/disc_path_check.h"
#include "setup/disc/disc_platform.h"
#include "setup/disc/path_text.h"
#include "setup/disc/system_cnf.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// A root has depth 0, so folders up to two levels below it are listed and deeper ones are not.
constexpr int kMaxScanDepth = 2;

// The root's elements are a leading part of the target's; the root itself counts as within.
bool lies_within(const fs::path& root, const fs::path& target) {
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        if (r->empty() && std::next(r) == root.end()) break; // trailing separator of the root
        // Comparing whole path elements keeps /discs2 from passing as a part of /discs.
        if (t == target.end() || *r != *t) return false;
    }
    return true;
}

bool is_candidate_extension(const std::string& extension) {
    for (const char* e : {".iso", ".zip", ".rar", ".chd", ".cso", ".zso", ".ecm", ".gz", ".7z"})
        if (extension == e) return true;
    return false;
}

} // namespace

// Reads the text line by line and remembers whether the last section header was the game list.
// Repeated keys each add a folder, in the order of the text; duplicates are left to the caller.
std::vector<fs::path> emulator_folders_from_settings(const std::string& text) {
    std::vector<fs::path> folders;
    std::istringstream lines(text);
    std::string line;
    bool in_game_list = false;
    while (std::getline(lines, line)) {
        // The settings file is opened in binary mode, so Windows line ends still carry their '\r',
        // which would spoil the header comparison and the path.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[') {
            in_game_list = line == "[GameList]";
            continue;
        }
        if (!in_game_list) continue;
        // Splitting at the first '=' keeps a folder name that contains '=' whole.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (!key.starts_with("Paths") && !key.starts_with("RecursivePaths")) continue;
        const std::string value = line.substr(equals + 1);
        if (!is_valid_utf8(value)) continue;
        folders.push_back(utf8_path(value));
    }
    return folders;
}

std::vector<fs::path> find_emulator_disc_folders() {
    const fs::path documents = known_folder(KnownFolder::Documents);
    const fs::path downloads = known_folder(KnownFolder::Downloads);
    const fs::path desktop = known_folder(KnownFolder::Desktop);
    std::vector<fs::path> candidates;
    for (const fs::path& folder : {downloads, desktop, documents})
        if (!folder.empty()) candidates.push_back(folder);
    // Without this test an empty documents path would make the settings path relative to the
    // working directory.
    if (!documents.empty()) {
        std::ifstream settings(documents / "ZAMRIX" / "inis" / "ZAMRIX.ini", std::ios::binary);
        if (settings.is_open()) {
            std::ostringstream text;
            text << settings.rdbuf();
            for (fs::path& folder : emulator_folders_from_settings(text.str()))
                candidates.push_back(std::move(folder));
        }
    }
    std::vector<fs::path> result;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!fs::is_directory(candidate, ec)) continue;
        if (std::find(result.begin(), result.end(), candidate) == result.end()) result.push_back(candidate);
    }
    return result;
}

// Once the time is up the flag stays set, which ends every level of the recursion and the loop
// over roots. A limit of 0 ms expires at the first call.
bool DiscScan::past_deadline() {
    if (result_.timed_out) return true;
    if (std::chrono::steady_clock::now() >= deadline_) result_.timed_out = true;
    return result_.timed_out;
}

void DiscScan::scan_disc_folder(const fs::path& root, const fs::path& folder, int depth) {
    if (past_deadline()) return;
    // Remembering visited folders stops links that form a cycle, and spares overlapping roots a
    // second scan.
    if (!scanned_.insert(string_from_path(folder)).second) return;
    if (is_network_path(folder)) return;

    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (!ec) {
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            entries.push_back(*it);
        }
    }
    // Directory order is unspecified; sorting makes the order of testing repeatable, which matters
    // when the deadline cuts the scan short.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        if (past_deadline()) return;
        fs::path tested = entry.path();
        std::error_code entry_ec;
        if (fs::is_symlink(entry.symlink_status(entry_ec))) {
            const fs::path target = fs::canonical(entry.path(), entry_ec);
            // A link is followed only if its resolved target stays under the root; broken links
            // fail in canonical and are skipped. The target is what gets tested, but the lists
            // record the link's own path.
            if (entry_ec || !lies_within(root, target)) continue;
            tested = target;
        }
        const fs::file_status status = fs::status(tested, entry_ec);
        if (fs::is_directory(status)) {
            if (depth < kMaxScanDepth) scan_disc_folder(root, tested, depth + 1);
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        if (!is_candidate_extension(lower_extension(tested))) continue;
        const uint32_t kind = check_game_folder(tested).kind;
        // Compressed containers are listed without looking for the game inside. Plain ISO and CHD
        // images are opened, and those that don't boot the game are dropped.
        if (kind == kKindGzip || kind == kKindZip || (kind >= kKindCso && kind <= kKindEcm)) {
            result_.other_images.push_back(entry.path());
        } else if (kind == kKindIso9660 || kind == kKindChd) {
            if (image_boots_game(tested)) result_.matching_images.push_back(entry.path());
        }
    }
}

DiscoverResult discover_disc_images(const std::vector<fs::path>& folders, uint64_t time_limit_ms) {
    DiscScan scan(std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms));
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // Roots must be canonical because lies_within compares them with canonical link targets. A
        // folder that can't be resolved is skipped.
        const fs::path canonical = fs::canonical(folder, ec);
        if (ec || !fs::is_directory(canonical, ec)) continue;
        scan.scan_disc_folder(canonical, canonical, 0);
        if (scan.result().timed_out) break;
    }
    DiscoverResult result = std::move(scan.result());
    std::sort(result.matching_images.begin(), result.matching_images.end());
    std::sort(result.other_images.begin(), result.other_images.end());
    return result;
}

} // namespace qor_setup
