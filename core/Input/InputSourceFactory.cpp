#include "core/Input/InputPolling.h"

#include "core/Input/InputSource.h"

std::unique_ptr<InputSource> InputManager::CreateInputSource(InputSourceType) {
    return nullptr;
}
