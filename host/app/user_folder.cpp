/*
 * Decides where the run keeps its files and brings older data over. The caller gets the user
 * folder from user_data_dir and passes it to the migration, GS data and memory-card functions.
 * File system errors go mostly into error codes: the migrations skip what they cannot read, and
 * memory_card_folder_problem puts a bad card folder into words.
 */
#include "host/app/user_folder.h"

#include "host/base/host_env.h"
#include "host/app/host_options.h"
#include "host/diag/log_format.h"
#include "host/window/sdl_layer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qor_host {
namespace fs = std::filesystem;

namespace {

// An error while looking counts as not existing.
bool exists_quiet(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// An existing target ends the migration at once, so cards already in the user folder are not
// touched. Creating the target further down is also what stops the next run from copying again.
void migrate_memory_cards(const fs::path& user) {
    const fs::path target = user / "memcards";
    std::error_code ec;
    if (fs::exists(target, ec) || ec) return;
    std::vector<fs::path> old;
    // HOME is used only when XDG_DATA_HOME has no value. With XDG_DATA_HOME=/x the candidates are
    // /x/qor-test/saves and then the saves folder under the program's base path; the first that
    // exists is the one source for both cards.
    if (env_has_value("XDG_DATA_HOME")) {
        old.push_back(fs::path(env_text("XDG_DATA_HOME")) / "qor-test" / "saves");
    } else if (env_has_value("HOME")) {
        old.push_back(fs::path(env_text("HOME")) / ".local" / "share" / "qor-test" / "saves");
    }
    const std::string base = sdl_base_path();
    if (!base.empty()) old.push_back(fs::path(base) / "saves");
    const fs::path* source = nullptr;
    for (const auto& p : old) {
        if (exists_quiet(p)) {
            source = &p;
            break;
        }
    }
    if (!source) return;
    fs::create_directories(target, ec);
    for (const char* card : {"mc0", "mc1"}) {
        if (!exists_quiet(*source / card)) continue;
        std::error_code cec;
        fs::copy(*source / card, target / card, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 cec);
    }
    log_printf(stderr, "[qor] migrate: copied memory cards from %s\n", source->string().c_str());
}

void migrate_net_ini(const fs::path& user) {
    const fs::path target = user / "net.ini";
    std::error_code ec;
    if (fs::exists(target, ec) && !ec) return;
    fs::path old;
    if (env_has_value("XDG_CONFIG_HOME")) {
        old = fs::path(env_text("XDG_CONFIG_HOME")) / "qor" / "net.ini";
    } else if (env_has_value("HOME")) {
        old = fs::path(env_text("HOME")) / ".config" / "qor" / "net.ini";
    } else {
        return;
    }
    // symlink_status does not follow links, so a linked net.ini is recognised and left alone.
    const fs::file_status st = fs::symlink_status(old, ec);
    if (ec || !fs::exists(st) || fs::is_symlink(st) || fs::is_directory(st)) return;
    // copy_options::none makes the copy fail if the target has appeared since the check, so a
    // net.ini is not overwritten.
    if (fs::copy_file(old, target, fs::copy_options::none, ec) && !ec) {
        log_printf(stderr, "[qor] migrate: copied %s\n", old.string().c_str());
    }
}

} // namespace

fs::path platform_user_data_dir();

fs::path user_data_dir() {
    const fs::path given = env_has_value("QOR_USER_DIR") ? fs::path(env_text("QOR_USER_DIR")) : platform_user_data_dir();
    // The folder that the log and the prepare use must be the one the prepared game is looked up in.
    std::error_code ec;
    // Worked out on each call: QOR_USER_DIR=play gives /home/u/play when the current folder is
    // /home/u, so a change of folder between calls would change the result. If it cannot be made
    // absolute, the path is returned as given.
    const fs::path absolute = fs::absolute(given, ec);
    return ec ? given : absolute;
}

fs::path net_ini_path() {
    return user_data_dir() / "net.ini";
}

fs::path textures_folder_path() {
    return user_data_dir() / "textures";
}

void migrate_old_user_data(const fs::path& user) {
    migrate_memory_cards(user);
    migrate_net_ini(user);
}

void set_default_gs_data_dir(const fs::path& user) {
    // An empty value counts as unset here, which is why the call below passes 1 to overwrite it.
    if (env_has_value("QOR_GS_DATA_DIR")) return;
    ::setenv("QOR_GS_DATA_DIR", (user / "gs-cache").string().c_str(), 1);
}

void report_gs_data_dir(const fs::path& user) {
    const fs::path dir =
        env_has_value("QOR_GS_DATA_DIR") ? fs::path(env_text("QOR_GS_DATA_DIR")) : user / "gs-cache";
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(dir, ec);
    unsigned long long files = 0, bytes = 0;
    // Stays "new" for a missing path, a link and anything else that is not a real folder; the
    // counts are then 0.
    const char* state = "new";
    if (!ec && fs::is_directory(st) && !fs::is_symlink(st)) {
        state = "existed";
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        // Only the top level is counted, and an error ends the loop with the totals so far. A file
        // whose size cannot be read adds to the files but not to the bytes.
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            std::error_code fec;
            if (!it->is_regular_file(fec)) continue;
            ++files;
            const auto size = it->file_size(fec);
            if (!fec) bytes += size;
        }
    }
    log_printf(stderr, "[qor] gs-data %s (%s, %llu files, %llu bytes)\n", dir.string().c_str(), state, files,
               bytes);
}

std::string memory_card_folder(const QorHostOptions& options, const fs::path& user, bool online) {
    fs::path folder;
    std::error_code ec;
    // An online game ignores the option and QOR_MC_DIR and starts from an empty folder of its own:
    // process 4242 gets qor-net-4242 in the temporary folder, cleared of anything an earlier
    // process with that number left.
    if (online) {
        folder = fs::temp_directory_path(ec) / ("qor-net-" + std::to_string(::getpid()));
        fs::remove_all(folder, ec);
    } else if (!options.mc_dir.empty()) {
        folder = options.mc_dir;
    } else if (env_has_value("QOR_MC_DIR")) {
        folder = env_text("QOR_MC_DIR");
    } else {
        folder = user / "memcards";
    }
    // A failure is not reported here; memory_card_folder_problem finds it when it checks the
    // folder.
    fs::create_directories(folder, ec);
    return folder.string();
}

std::string memory_card_folder_problem(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (ec) return "cannot be reached (" + ec.message() + ")";
    if (!fs::is_directory(status)) return "is not a folder";
    // Writing is what saving needs; the rights bits alone do not tell (a read-only mount, another owner).
    const fs::path probe = folder / (".qor-write-test-" + std::to_string(::getpid()));
    // O_EXCL makes the probe fail rather than open a file that already has this name, so the
    // unlink below removes only what was created here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("cannot be written (") + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

} // namespace qor_host
