// The process entry's road to the prepare pipeline: the prepared-game lookup and the command-line prepare.
#include "host/app/setup_link.h"

#include "host/app/user_folder.h"
#include "host/diag/log_file.h"
#include "host/diag/log_format.h"
#include "setup/prepare/install_layout.h"
#include "setup/prepare/run_prepare.h"
#include "setup/prepare/setup_lock.h"
#include "setup/records/prepared_lookup.h"

#include "sdk/host/game_module/module_records.h"

namespace qor_host {

// Any failure ends in a plain return, not an error code: a bad user folder gives the default
// PreparedGame without a log line, and a filesystem error gives one with a line.
PreparedGame setup_read_prepared_state() {
    PreparedGame game;
    uint16_t error = 0;
    const qor_setup::UserFolders folders = qor_setup::user_folder_paths(user_data_dir(), &error);
    if (error != 0) return game;
    try {
        // The fields are filled only after this call returns, so when it throws they keep their
        // defaults. The ABI version is passed in, and state.stale comes back as other_version.
        const qor_setup::PreparedState state = qor_setup::read_prepared_state(folders.prepare_root, kGameModuleAbiVersion);
        game.ok = state.found;
        game.variant = state.variant;
        game.module_id = state.module_id;
        // The folder, so that the loader checks the module against its manifest first.
        game.module_path = state.module_dir.string();
        game.game_folder = state.game_dir.string();
        game.other_version = state.stale;
    } catch (const std::filesystem::filesystem_error& e) {
        log_printf(stderr, "[qor] cannot read the prepared game: %s\n", e.what());
    }
    return game;
}

namespace {

// Hides the setup lock behind the PlayLock interface. The lock is moved in, so it lives exactly as
// long as this object.
class HeldSetupLock final : public PlayLock {
public:
    explicit HeldSetupLock(qor_setup::SetupLock lock) : lock_(std::move(lock)) {}

private:
    qor_setup::SetupLock lock_;
};

} // namespace

// The caller has to keep the returned pointer for as long as it needs the lock. Null means no
// lock, with the cause in one of the strings: refusal when another copy holds it, problem for
// anything else. Neither string is cleared on success.
std::unique_ptr<PlayLock> setup_lock_for_play(std::string& refusal, std::string& problem) {
    uint16_t error = 0;
    const qor_setup::UserFolders folders = qor_setup::user_folder_paths(user_data_dir(), &error);
    if (error != 0) {
        problem = "the user folder " + user_data_dir().string() + " is not an absolute path";
        return nullptr;
    }
    qor_setup::SetupLockRefusal why;
    std::optional<qor_setup::SetupLock> lock = qor_setup::acquire_setup_lock(folders.prepare_root, &why);
    if (lock) return std::make_unique<HeldSetupLock>(std::move(*lock));
    if (why.held)
        refusal = "another copy of qor is playing or preparing in the user folder " +
                  folders.prepare_root.string() + ": close it first, or give this one another QOR_USER_DIR";
    else
        problem = why.text;
    return nullptr;
}

// Program files are located from the program's folder, while the user folder is passed separately;
// the result of run_prepare() is returned unchanged.
int setup_prepare(const std::string& disc_image) {
    const qor_setup::InstallLayout layout = qor_setup::make_install_layout(qor_setup::program_folder());
    return qor_setup::run_prepare(disc_image, layout, user_data_dir(), build_id());
}

} // namespace qor_host
