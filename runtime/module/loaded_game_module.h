// Process-wide state of the loaded game module, written once by a successful load and never cleared.
#pragma once

#include <filesystem>
#include <string>

#include "sdk/host/game_module/game_module.h"

struct LoadedGameModule {
    const GameFunctionTable* function_table = nullptr; // non-null: a module is loaded
    void** runtime_slot = nullptr;
    void* library = nullptr;
    std::filesystem::path crash_marker;
    std::string module_id;
    std::string program_sha256; // the program the module was made from; empty when it does not say
};

LoadedGameModule& loaded_game_module();
