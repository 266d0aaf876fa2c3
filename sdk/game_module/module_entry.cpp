// Compiled into every game module, first: the sdk's records, with their layout checks, build freestanding
// with the module's flags before any generated unit does.
#include "game_module.h"
#include "qor_guest_macros.h"
