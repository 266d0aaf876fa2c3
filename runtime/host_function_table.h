// The host function table handed to the game module, and the record that binds the module to the runtime.
#pragma once

#include <game_module/game_module.h>

class PS2Runtime;

// Builds the table and the binding for this runtime and writes the module's runtime slot.
void bind_host_function_table(PS2Runtime* runtime);
void bind_runtime_slot(RuntimeBinding* binding);
bool is_runtime_bound();
const HostFunctionTable& host_function_table();
