// Everything the host, the prepared game module and the recompiler share.
#pragma once

#include "host_function_table.h"
#include "module_records.h"
#include "r5900_context.h"
#include "runtime_start_block.h"
#include <game_module/host_function_slots.h> // generated from host_functions.list
