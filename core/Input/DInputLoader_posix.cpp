// No DirectInput exists off Windows: the source's load fails with its message and the source stays off.
#include "core/Input/DInputSource.h"

std::unique_ptr<DInput::Library> DInput::LoadPlatformLibrary(const char** error) {
    *error = "Failed to load DInput module.";
    return nullptr;
}
