// The windowed way to prepare the game: the setup screens in their own window, from the first screen to
// PLAY or quit, optionally driven by a script and recorded as screenshots.
#pragma once

#include "setup/driver/setup_controller.h"
#include "setup/driver/setup_script.h"
#include "setup/model/setup_model.h"
#include "setup/prepare/install_layout.h"
#include "setup/view/setup_view.h"

#include <string>

namespace qor_host {

struct SetupRunOptions {
    bool has_avx2 = true;         // the processor runs the translated code
    std::string program_version;  // recorded by the modules the prepare builds
};

// kSetupPlay or kSetupQuit; could_not_start (may be null) tells a quit because the screens never ran
// (user folder, setup lock, SDL, window) from one the user chose.
qor_setup::SetupEnd setup_run(const qor_setup::InstallLayout& layout, const SetupRunOptions& options,
                   bool* could_not_start = nullptr);

// "welcome" ... "settings", "screen" for any other index; then "-error", "-offer" and "-browser" as the
// frame shows a card, the disc offer and the browser.
std::string setup_frame_name(const qor_setup::View& view, bool browser_open);
void apply_script_step(qor_setup::SetupModel& model, const qor_setup::ScriptStep& step);

} // namespace qor_host
