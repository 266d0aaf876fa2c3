#pragma once
// The one entry that turns a disc image into a prepared game, resuming what earlier runs finished.
#include "setup/prepare/front_runner.h"
#include "setup/prepare/install_layout.h"
#include "setup/prepare/prepare_work.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace qor_setup {


std::string image_key(const std::filesystem::path& image);
// program_version is the running program's build identifier, which each module's manifest records.
PrepareOutcome prepare_image(const std::filesystem::path& image, const InstallLayout& layout,
                             const std::filesystem::path& user_folder, const PrepareProgress& progress,
                             const std::atomic<bool>* cancel, const std::string& program_version);

} // namespace qor_setup
