#include "setup/records/sha256.h"

#include "common/Sha256Digest.h"

namespace qor_setup {

std::string sha256_buffer_hex(const std::string& bytes) {
    return Sha256Digest::Hex(bytes.data(), bytes.size());
}

} // namespace qor_setup
