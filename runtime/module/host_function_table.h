// The host function table handed to the game module, and the record that binds the module to the runtime.
#pragma once

#include "sdk/host/game_module/game_module.h"

class PS2Runtime;

// Builds the table and the binding for this runtime and writes the module's runtime slot.
void bind_host_function_table(PS2Runtime* runtime);
void bind_runtime_slot(RuntimeBinding* binding);
bool is_runtime_bound();
// Registers the "game module bind" override once (also done before main); a game's own override registered
// after calling this is applied after the bind.
bool register_game_module_bind();
const HostFunctionTable& host_function_table();
