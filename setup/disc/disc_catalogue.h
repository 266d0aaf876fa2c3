#pragma once
// config/disc_catalogue.toml: the digests that identify the game's disc and its variants, as data of the
// install, so an install can name the discs it prepares.
#include "setup/disc/disc_identify.h"

#include <string>

namespace qor_setup {

// program_sha256 before the first [[variant]]; each variant has id, label and data_sha1.
bool parse_disc_catalogue(const std::string& text, KnownDiscCatalogue& out, std::string& error);

} // namespace qor_setup
