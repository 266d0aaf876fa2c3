// Reads the game's files once in the background so the game's own reads find them cached.
#pragma once

#include <filesystem>

namespace qor_host {

void start_warmup(const std::filesystem::path& elf_path);
void warmup_files(const std::filesystem::path& folder);
bool is_movie_archive(const std::filesystem::path& path);

} // namespace qor_host
