#pragma once
// Builds the game module from the generated sources in parallel tool runs and installs it as
// module/<id> with its manifest; a verified module of the same id is reused.
#include "setup/build/build_request.h"

#include <cstdint>
#include <string>

namespace qor_setup {

std::string compute_module_id(const std::string& generated_digest, const std::string& toolchain_hash,
                              uint32_t abi_version, const std::string& sdk_digest, const std::string& flags_text);
BuildResult build_game_module(const BuildRequest& request);

} // namespace qor_setup
