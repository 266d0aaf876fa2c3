#include "core/Input/InputUIRouting.h"

bool ImGuiManager::ProcessHostKeyEvent(InputBindingKey, float) {
    return false;
}

bool ImGuiManager::ProcessPointerButtonEvent(InputBindingKey, float) {
    return false;
}

bool ImGuiManager::ProcessPointerAxisEvent(InputBindingKey, float) {
    return false;
}

bool ImGuiManager::ProcessGenericInputEvent(GenericInputBinding, InputLayout, float, u32) {
    return false;
}

void ImGuiManager::ProcessGenericAxisEvent(GenericInputBinding, GenericInputBinding, InputLayout, float, u32) {}

bool ImGuiManager::HasSoftwareCursor(u32) {
    return false;
}
