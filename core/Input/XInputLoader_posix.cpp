// No XInput library exists off Windows: the source's load fails with its message and the source stays off.
#include "core/Input/XInputSource.h"

XInput::Loader XInput::PlatformLoader() {
    Loader loader;
    loader.load = [](Functions*, const char** error) {
        *error = "Failed to load XInput module.";
        return false;
    };
    return loader;
}
