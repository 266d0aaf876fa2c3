#pragma once
// What the input manager asks of the on-screen UI before the bindings see an event. The UI that owns the
// overlay's context installs its router when the graphics side opens; without one every answer is "not
// consumed", which is also the answer of a process whose overlay lives in another library.

#include "core/Input/InputBindingKey.h"

namespace ImGuiManager {

struct InputUIRouter {
    bool (*host_key)(InputBindingKey key, float value) = nullptr;
    bool (*pointer_button)(InputBindingKey key, float value) = nullptr;
    bool (*pointer_axis)(InputBindingKey key, float value) = nullptr;
    bool (*generic_input)(GenericInputBinding key, InputLayout layout, float value, u32 device) = nullptr;
    void (*generic_axis)(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout, float value,
                         u32 device) = nullptr;
    bool (*software_cursor)(u32 slot) = nullptr;
};

// The router stays the caller's; null removes it. Set before input is dispatched, not during.
void SetInputUIRouter(const InputUIRouter* router);

bool ProcessHostKeyEvent(InputBindingKey key, float value);
bool ProcessPointerButtonEvent(InputBindingKey key, float value);
bool ProcessPointerAxisEvent(InputBindingKey key, float value);
bool ProcessGenericInputEvent(GenericInputBinding key, InputLayout layout, float value, u32 device);
void ProcessGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout,
                             float value, u32 device);
// Slots 0-4 may hold a software cursor image.
bool HasSoftwareCursor(u32 slot);

} // namespace ImGuiManager
