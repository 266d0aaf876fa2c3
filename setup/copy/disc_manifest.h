#pragma once
// config/disc_manifest.toml: per variant, the disc files the prepared game needs.
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

struct DiscManifestFile {
    std::string path;
    uint64_t size = 0;
    std::string sha256;
};

struct DiscManifestVariant {
    std::string id;
    std::string serial;
    std::vector<DiscManifestFile> files;
};

bool parse_disc_manifest(const std::string& text, std::vector<DiscManifestVariant>& variants,
                         std::string& error);

} // namespace qor_setup
