#pragma once
// What the steps of the front jobs hand each other, and the result of a whole prepare.
#include "setup/copy/disc_copy.h"
#include "setup/disc/disc_identify.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qor_setup {

struct PreparePaths {
    std::filesystem::path user_folder;
    std::filesystem::path install_root;
    std::filesystem::path recompiler;
};

struct PrepareWork {
    DiscCheckResult identity;
    CopyCounters copied; // of the game-file copy: files written and files found whole and kept
    std::filesystem::path game_folder;
    std::filesystem::path recomp_config;
    std::filesystem::path gen_folder;
    std::string generated_digest;
    int32_t recompiler_exit = -1;
    std::string iop_note;
};

struct PrepareOutcome {
    bool ok = false;
    bool cancelled = false;
    uint16_t code = 0;
    std::string message;
    std::string variant;
    std::string module_id;
    bool reused = false;
};

} // namespace qor_setup
