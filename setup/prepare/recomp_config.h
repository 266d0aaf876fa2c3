#pragma once
// The recompiler's configuration of one run: the install's template with this machine's paths filled in.
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

#include <filesystem>
#include <string>

namespace qor_setup {

std::string config_path_text(const std::filesystem::path& path);
// Fills {disc}, {out} and {repo}; with force_module_abi, [general] holds "emit_module_abi = true" once.
bool render_recomp_config(const std::string& template_text, const std::filesystem::path& disc,
                          const std::filesystem::path& out, const std::filesystem::path& repo,
                          bool force_module_abi, std::string& rendered, std::string& error);
// The first entry of the folder with this name, letter case ignored; empty when none.
std::filesystem::path find_file_ignoring_case(const std::filesystem::path& folder, const std::string& name);
StepResult prepare_recomp_config(const PreparePaths& paths, PrepareWork& work);

} // namespace qor_setup
