// The host folders onto which the guest's devices map, set from the loaded boot executable.
#pragma once

#include <filesystem>
#include <string>

// Paths are the system's bytes, as the command line and the file system give them.
struct RuntimePaths {
    std::filesystem::path elfPath;
    std::filesystem::path elfDirectory;
    std::filesystem::path hostRoot;
    std::filesystem::path cdRoot;
    std::filesystem::path memoryCardRoot;
    std::filesystem::path discImage;
};

const RuntimePaths& runtime_paths();
std::filesystem::path normalize_path(const std::filesystem::path& path);
void runtime_apply_string6(const RuntimePaths& paths);
void configure_paths_for_elf(const std::string& elfPath);
