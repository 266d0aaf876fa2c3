#include "core/Input/InputPolling.h"

#include "core/Input/SDLInputSource.h"

std::unique_ptr<InputSource> InputManager::CreateInputSource(InputSourceType type) {
    if (type == InputSourceType::SDL) return std::make_unique<SDLInputSource>();
    return nullptr;
}
