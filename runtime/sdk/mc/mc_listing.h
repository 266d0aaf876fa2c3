// The pieces of a card directory listing: one 64-byte guest record, the name pattern, the order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ps2_stubs {

std::array<uint8_t, 64> mc_fill_dir_entry(const std::string& name, bool directory, uint32_t size, int64_t time,
                                          bool utc);
bool mc_wildcard_match(const std::string& pattern, const std::string& name);
bool mc_dir_entry_less(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace ps2_stubs
