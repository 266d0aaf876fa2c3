// Small helpers of run that carry a rule of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qor_host {

// Non-empty pieces between line feeds; a carriage return stays in its line.
std::vector<std::string> split_lines(const std::string& text);

// True when <folder>/mc0 or <folder>/mc1 holds a regular file somewhere below it.
bool has_memory_cards(const std::filesystem::path& folder);

} // namespace qor_host
