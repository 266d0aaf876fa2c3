/*
 * Maps a source type to a new, not yet initialised source object, which the caller owns.
 */
#include "core/Input/InputPolling.h"

#include "core/Input/DInputSource.h"
#include "core/Input/SDLInputSource.h"
#include "core/Input/XInputSource.h"

std::unique_ptr<InputSource> InputManager::CreateInputSource(InputSourceType type) {
    if (type == InputSourceType::SDL) return std::make_unique<SDLInputSource>();
    if (type == InputSourceType::DInput) return std::make_unique<DInputSource>();
    if (type == InputSourceType::XInput) return std::make_unique<XInputSource>();
    // Types without a device source end here, and UpdateInputSources skips a slot left null.
    return nullptr;
}
