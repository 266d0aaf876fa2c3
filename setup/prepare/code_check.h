#pragma once
// The generated code must be the reference build's: its tree digest against the install's
// config/module_reference.toml.
#include "setup/prepare/prepare_work.h"
#include "setup/records/progress.h"

#include <string>

namespace qor_setup {

// The quoted value of module_abi_sha256 in the [generated] table; empty when there is none.
std::string read_module_abi_sha256(const std::string& text);
StepResult check_translated_code(const PreparePaths& paths, PrepareWork& work);

} // namespace qor_setup
