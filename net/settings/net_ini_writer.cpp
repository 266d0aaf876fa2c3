/*
 * Saves the settings as key=value lines under the keys that read_net_ini understands. The parent
 * folder is made first, then the text goes to a temporary file, and a rename puts that file in
 * place of the target. A failure at one of these steps returns false with a message, and the
 * target is not touched before the rename.
 */
#include "net/settings/net_ini.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace qor_net {
namespace fs = std::filesystem;

namespace {

bool make_parent(const fs::path& path, std::string& error) {
    const fs::path folder = path.parent_path();
    // A bare name such as "net.ini" has no parent, so there is nothing to create.
    if (folder.empty()) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code st;
    // A folder whose state cannot be queried is reported like one that cannot be made.
    if (fs::is_directory(folder, st) && !st) return true;
    // Picks the reason to report: the creation error if there is one, then the query error, and
    // otherwise "not a directory", so the message does not describe a success.
    if (!ec) ec = st ? st : std::make_error_code(std::errc::not_a_directory);
    error = "cannot create " + folder.string() + ": " + ec.message();
    return false;
}

} // namespace

bool write_net_ini(const fs::path& path, const NetIniSettings& s, std::string& error) {
    error.clear();
    if (!make_parent(path, error)) return false;
    fs::path temp = path;
    // "net.ini" becomes "net.ini.tmp" in the same folder, which keeps the rename within one
    // directory.
    temp += ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows can refuse to rename
        // an open file.
        std::ofstream out(temp, std::ios::trunc);
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
        out << "# Ombrelune: what the start screen remembers (name, address, players, settings).\n"
            << "name=" << s.name << '\n'
            << "address=" << s.address << '\n'
            << "players=" << s.players << '\n'
            << "local_players=" << s.local_players << '\n'
            << "port=" << s.port << '\n'
            << "fullscreen=" << (s.fullscreen ? 1 : 0) << '\n'
            << "renderer=" << s.renderer << '\n'
            << "vibration=" << (s.vibration ? 1 : 0) << '\n'
            << "net_delay=" << s.net_delay << '\n'
            << "upscale=" << s.upscale << '\n'
            << "textures=" << (s.textures ? 1 : 0) << '\n'
            << "textures_dir=" << s.textures_dir << '\n'
            << "widescreen=" << (s.widescreen ? 1 : 0) << '\n';
        // Pushes out buffered text, so that a write error such as a full disk shows in the stream
        // before the old file is replaced.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    // One rename replaces the old file in one step; removing it first could lose it on a second failure.
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace qor_net
