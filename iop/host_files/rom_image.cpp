/*
 * Builds the set of rom0: files for a running program and looks files up in it. Profiles are
 * registered in a process-wide table under a mutex; selection scores them against the request and
 * copies the files of the single best match over the defaults. Names are normalized both when
 * stored and when looked up, so the two sides have to use the same function.
 */
#include "iop/host_files/rom_image.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace kiro::iop {
namespace {

std::mutex& profile_mutex() {
    static std::mutex m;
    return m;
}

// Callers hold profile_mutex while they use the returned reference. As a function-local static,
// the table is built on first use, even when that happens during static initialization.
std::vector<RomProfile>& profile_table() {
    static std::vector<RomProfile> table;
    return table;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

} // namespace

// "rom0:\ROMVER", "/romver" and "ROMVER" all become "romver".
std::string normalize_rom_name(std::string_view name) {
    if (name.size() >= 5 && equal_ignoring_case(name.substr(0, 5), "rom0:")) name.remove_prefix(5);
    while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
    std::string out(name);
    for (char& c : out) c = c == '\\' ? '/' : lower(c);
    return out;
}

void rom_image_init(RomImage& image) {
    image.files.clear();
    image.files[normalize_rom_name("ROMVER")].assign(kDefaultRomVersion.begin(), kDefaultRomVersion.end());
}

bool select_rom_profile(RomImage& image, const RomProfileRequest& request, std::string* error) {
    rom_image_init(image);
    std::vector<RomProfile> table;
    {
        std::lock_guard lock(profile_mutex());
        // Matching works on a copy, so best and rival stay valid without the lock while other
        // threads register or clear profiles.
        table = profile_table();
    }
    const RomProfile* best = nullptr;
    const RomProfile* rival = nullptr;
    // Below the lowest real score, so a profile with no criteria, which scores 0, can still win.
    int bestScore = -1;
    for (const RomProfile& p : table) {
        int score = 0;
        // An empty or zero criterion matches any request and adds nothing; one that is set must
        // match, or the profile is out.
        if (!p.executableName.empty()) {
            if (!equal_ignoring_case(p.executableName, request.executableName)) continue;
            ++score;
        }
        if (p.entryPoint != 0) {
            if (p.entryPoint != request.entryPoint) continue;
            ++score;
        }
        if (p.executableCrc32 != 0) {
            if (p.executableCrc32 != request.executableCrc32) continue;
            ++score;
        }
        // Only a tie at the top counts: scores 1, 1, 2 pick the third profile, while 1, 2, 2 are
        // ambiguous.
        if (score > bestScore) {
            best = &p;
            rival = nullptr;
            bestScore = score;
        } else if (score == bestScore) {
            rival = &p;
        }
    }
    if (best && rival) {
        if (error)
            *error = "ambiguous ROM profiles '" + best->group + ":" + best->id + "' and '" + rival->group + ":" +
                     rival->id + "'";
        // The image keeps just the default version file here.
        return false;
    }
    // No matching profile is still a success and leaves the defaults; a profile that has its own
    // ROMVER replaces the default one.
    if (best)
        for (const auto& [name, bytes] : best->files) image.files[normalize_rom_name(name)] = bytes;
    return true;
}

bool rom_file_read(const RomImage& image, std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    const auto it = image.files.find(normalize_rom_name(name));
    if (it == image.files.end()) return false;
    out = it->second;
    return true;
}

bool rom_file_size(const RomImage& image, std::string_view name, uint64_t& size) {
    const auto it = image.files.find(normalize_rom_name(name));
    // A missing file sets size to 0, so false is what tells it from an empty one.
    size = it == image.files.end() ? 0 : it->second.size();
    return it != image.files.end();
}

void register_rom_profile(RomProfile profile) {
    std::lock_guard lock(profile_mutex());
    profile_table().push_back(std::move(profile));
}

void clear_rom_profiles() {
    std::lock_guard lock(profile_mutex());
    profile_table().clear();
}

} // namespace kiro::iop
