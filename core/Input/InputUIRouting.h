#pragma once
// What the input manager asks of the on-screen UI before the bindings see an event. The overlay of this
// library draws messages only and never takes keyboard, mouse or navigation input, so each answer is
// "not consumed"; a host with an interactive UI answers from its own wishes.

#include "core/Input/InputBindingKey.h"

namespace ImGuiManager {

bool ProcessHostKeyEvent(InputBindingKey key, float value);
bool ProcessPointerButtonEvent(InputBindingKey key, float value);
bool ProcessPointerAxisEvent(InputBindingKey key, float value);
bool ProcessGenericInputEvent(GenericInputBinding key, InputLayout layout, float value, u32 device);
void ProcessGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout,
                             float value, u32 device);
// Slots 0-4 may hold a software cursor image; none has one here.
bool HasSoftwareCursor(u32 slot);

} // namespace ImGuiManager
