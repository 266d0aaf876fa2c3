#pragma once
// What a module build is asked for and what it answers.
#include "setup/records/progress.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qor_setup {

// 1: the Windows module qor_game.dll; any other value: an ELF shared library.
inline constexpr int32_t kTargetWindows = 1;
inline constexpr int32_t kTargetElf = 2;

struct BuildRequest {
    std::filesystem::path gen_folder;
    std::filesystem::path sdk_dir;
    std::filesystem::path toolchain_dir;
    int32_t target = kTargetElf;
    std::filesystem::path user_folder;
    std::string variant;
    std::string program_version;
    uint64_t jobs = 0;
    std::function<void(const Progress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct BuildResult {
    bool ok = false;
    bool cancelled = false;
    bool disk_full = false; // the message says which disk, and what could not be written

    uint64_t skipped_count = 0;
    uint64_t compiled_count = 0;
    std::string module_id;
    std::filesystem::path module_dir;
    std::string message;
};

} // namespace qor_setup
