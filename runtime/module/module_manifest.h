// The manifest.json that the prepare step writes beside a game module.
#pragma once

#include <cstdint>
#include <string>

struct ModuleManifest {
    std::string program_version;
    uint32_t abi_version = 0;
    std::string module_id;
    std::string toolchain_hash;
    std::string module_sha256;
    bool verified = false;
    std::string variant;
};

inline constexpr uint64_t kMaxManifestBytes = 1048576;

// Strict reader: every field present once with its type. On failure the text begins with "manifest ".
bool read_module_manifest(const std::string& path, ModuleManifest& manifest, std::string& error);
// Parses the text of a manifest; the error is the reason alone.
bool parse_module_manifest(const std::string& text, ModuleManifest& manifest, std::string& reason);

