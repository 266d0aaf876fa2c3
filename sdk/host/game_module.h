// The game-module sdk of an install: the ABI the module is built against, with its version written out
// for the build's module id.
#pragma once

#include "game_module/game_module.h"

inline constexpr uint32_t kQorGameModuleAbiVersion = 3;
static_assert(kQorGameModuleAbiVersion == kGameModuleAbiVersion, "the sdk names the module ABI it ships");
