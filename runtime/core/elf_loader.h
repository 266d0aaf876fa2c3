// Loading the boot executable into guest memory.
#pragma once

#include <string>

class PS2Runtime;

// True when the image is in guest memory and recorded.
bool loadELF(PS2Runtime* runtime, const std::string& path);
