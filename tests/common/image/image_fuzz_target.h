#pragma once

#include "common/Types.h"

#include <cstddef>

// Loads the bytes as an image of the named kind; a decoded image must be as large as it says.
void RunImageFuzzInput(const char* name, const u8* data, size_t size);
