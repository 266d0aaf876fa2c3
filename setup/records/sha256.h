#pragma once
// The pipeline's SHA-256 text form, 64 lower-case hex digits, on common's Sha256Digest.
#include <filesystem>
#include <string>

namespace qor_setup {

std::string sha256_buffer_hex(const std::string& bytes);
// Empty when the file cannot be opened or a read fails part way (a short digest would pass for the file's).
std::string sha256_file_hex(const std::filesystem::path& path);

} // namespace qor_setup
