// Shared by the sources of a game module's build.
#pragma once

#ifndef QOR_GAME_MODULE_BUILD
#error "qor_guest_macros.h belongs to the game-module build"
#endif
