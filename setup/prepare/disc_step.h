#pragma once
// The disc job's two steps: identify the image among the install's known discs, then copy the variant's
// allow-listed game files into game/<variant>.
#include "setup/disc/disc_identify.h"
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

namespace qor_setup {

// The install's catalogue; the built-in one when the install has no config/disc_catalogue.toml.
bool load_disc_catalogue(const std::filesystem::path& install_root, KnownDiscCatalogue& out, std::string& error);

StepResult check_disc_image(const std::filesystem::path& image, const PreparePaths& paths,
                            const DiscProgress& progress, PrepareWork& work);
StepResult copy_game_files(const std::filesystem::path& image, const PreparePaths& paths,
                           const DiscProgress& progress, PrepareWork& work);

} // namespace qor_setup
