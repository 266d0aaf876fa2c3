#pragma once
// The pipeline's SHA-256 text form, 64 lower-case hex digits, on common's Sha256Digest.
#include <string>

namespace qor_setup {

std::string sha256_buffer_hex(const std::string& bytes);

} // namespace qor_setup
