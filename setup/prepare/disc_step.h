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
// The first game file of game/<variant> (as "game/<variant>/<path>") that is not its listed size and digest,
// empty when every one is whole or the install lists no files for the variant.
std::string first_damaged_game_file(const std::filesystem::path& install_root,
                                    const std::filesystem::path& user_folder, const std::string& variant);

StepResult copy_game_files(const std::filesystem::path& image, const PreparePaths& paths,
                           const DiscProgress& progress, PrepareWork& work);

} // namespace qor_setup
