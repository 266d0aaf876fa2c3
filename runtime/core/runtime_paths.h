// The host folders onto which the guest's devices map, set from the loaded boot executable.
#pragma once

#include <filesystem>
#include <string>

struct RuntimePaths {
    std::wstring elfPath;
    std::wstring elfDirectory;
    std::wstring hostRoot;
    std::wstring cdRoot;
    std::wstring memoryCardRoot;
    std::wstring discImage;
};

const RuntimePaths& runtime_paths();
std::wstring normalize_path(const std::wstring& path);
void runtime_apply_string6(const RuntimePaths& paths);
void configure_paths_for_elf(const std::string& elfPath);
