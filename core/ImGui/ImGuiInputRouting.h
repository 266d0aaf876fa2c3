#pragma once
// Host input offered to the overlay's Dear ImGui context: pointer buttons and wheels, keyboard keys and
// pad inputs in their generic form become UI key events, posted to the GS thread that owns the context.
// Each answer is what the last begun frame wanted, not the effect of the posted event.

#include "core/ImGui/ImGuiKeys.h"
#include "core/Input/InputBindingKey.h"

#include <functional>

namespace ImGuiManager {

// Runs work on the GS thread in posting order.
using GSThreadPoster = std::function<void(std::function<void()>)>;

// Installs the routing behind the input manager's entry points; the host key map is built from the
// converter (a host that names no keys gives an empty map, and keys are then never routed).
void InstallInputRouting(GSThreadPoster poster, const ImGuiKeys::KeyCodeConverter& convert);
void RemoveInputRouting();

// The routing rules themselves (also the installed router's entries).
bool RouteHostKeyEvent(InputBindingKey key, float value);
bool RoutePointerButtonEvent(InputBindingKey key, float value);
bool RoutePointerAxisEvent(InputBindingKey key, float value);
bool RouteGenericInputEvent(GenericInputBinding key, InputLayout layout, float value, u32 device);
void RouteGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive, InputLayout layout,
                           float value, u32 device);

// The UI key a generic pad binding gives, before the north/west swap; None for bindings it ignores.
u16 GenericBindingKey(GenericInputBinding binding);

void SetSwapNorthWestButtons(bool swap);
bool GetSwapNorthWestButtons();

} // namespace ImGuiManager
