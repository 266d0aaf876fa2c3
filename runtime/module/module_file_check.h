// The game module's file checked before the system's loader maps it: a truncated or damaged library would
// otherwise end the process inside the loader (a bus error on pages past the end, or its own assertions).
#pragma once

#include <string>

#include "runtime/module/module_library.h"

// True when the file is a regular file whose headers fit it and agree with each other; else the system's
// error code (or ENOEXEC) and the reason.
bool check_module_file(const std::string& path, ModuleLoadError& error);
