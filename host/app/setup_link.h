// What the process entry needs of the setup records, the prepare and the setup screens.
#pragma once

#include "net/start_model/start_screen_net.h"
#include "net/start_records/start_screen_records.h"

#include <memory>
#include <string>

namespace qor_host {

struct PreparedGame {
    bool ok = false;
    std::string variant;
    std::string module_id;
    std::string module_path;
    std::string game_folder;
    bool other_version = false;
};

// The prepared-game state under the user folder, for module ABI version 2.
PreparedGame setup_read_prepared_state();

// The user folder's lock, held for a whole play: a second play or a prepare in the same folder would share
// its memory cards and replace its module under it.
class PlayLock {
public:
    virtual ~PlayLock() = default;
};
// Null with `refusal` set when another copy of the program holds the folder. A folder that cannot be locked
// at all gives a null lock too, with `refusal` empty and `problem` saying why: the play goes on without it.
std::unique_ptr<PlayLock> setup_lock_for_play(std::string& refusal, std::string& problem);

// The scripted setup demo: 0 every screenshot written, 1 SDL or screenshot failure, 2 no folder.
int setup_demo(const std::string& screenshot_folder);
// The command-line prepare; its result is the exit code.
int setup_prepare(const std::string& disc_image);

struct SetupResult {
    bool played = false; // PLAY: a prepared game should exist now
    bool failed = false; // the screens could not run (no window, user folder, another copy preparing)
};
SetupResult setup_screens();
// The setup window's stand-in: says it is not built and fails.
SetupResult setup_screens_missing();

// Whether this program holds the start screen; without it runs play with the command line's settings.
bool start_screen_built();
qor_net::StartScreenResult start_screen(const qor_net::StartScreenConfig& config, qor_net::StartScreenNet* net);

} // namespace qor_host
