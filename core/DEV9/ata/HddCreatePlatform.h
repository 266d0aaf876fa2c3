#pragma once
// What image creation needs of the host: whether the volume holds sparse files, and sizing a new file.

#include "common/Types.h"

#include <cstdio>

// Makes the new, empty file `size` bytes long and says whether its volume keeps it sparse; false when the
// file cannot be sized (the text of the step that failed in `failure`).
bool SizeNewImage(std::FILE* file, u64 size, bool* sparse, const char** failure);
// Cuts the file back to nothing.
bool TruncateImage(std::FILE* file);
