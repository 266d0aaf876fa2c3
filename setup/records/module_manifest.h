#pragma once
// manifest.json beside a built game module: the writer's exact bytes and the strict reader.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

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

std::string json_quote(const std::string& value);
std::string module_manifest_text(const ModuleManifest& manifest);
bool write_module_manifest(const std::filesystem::path& path, const ModuleManifest& manifest, std::string& error);
bool read_module_manifest(const std::filesystem::path& path, ModuleManifest& out, std::string& error);
// The parse alone; the detail is the reason without the "manifest P is corrupt: " lead.
bool parse_module_manifest(const std::string& text, ModuleManifest& out, std::string& detail);

// Whether the module file in the folder hashes to its manifest's record: a verified manifest says only what
// the file was when it was built.
bool module_file_matches(const std::filesystem::path& module_dir, const ModuleManifest& manifest);

} // namespace qor_setup
