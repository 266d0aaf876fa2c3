#pragma once
// Copy of a variant's game files from a disc image or an unpacked folder into the game folder, each file
// proven by its size and SHA-256.
#include "setup/disc/disc_identify.h"
#include "setup/copy/disc_manifest.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

struct CopyCounters {
    int32_t files_written = 0;
    int32_t files_kept = 0;
    uint64_t image_restarts = 0;
};

bool validate_disc_image(const std::filesystem::path& source, const std::filesystem::path& game_dir,
                         const DiscProgress& progress, std::string& message_out,
                         const DiscManifestVariant& variant, uint16_t* code_out, std::string* detail_out,
                         CopyCounters* counters_out);

bool copy_game_folder(const std::filesystem::path& source, const std::filesystem::path& game_dir,
                      const DiscProgress& progress, std::string& message_out,
                      const DiscManifestVariant& variant, uint16_t* code_out, std::string* detail_out,
                      CopyCounters* counters_out);

std::filesystem::path resolve_in_folder(const std::filesystem::path& folder, const std::string& listed_path);
bool file_already_complete(const std::filesystem::path& path, const DiscManifestFile& listed);

} // namespace qor_setup
