/*
 * Passes input events to the callbacks of the installed UI router and returns whether the UI
 * consumed them. Each function loads the shared router pointer, checks it and the one callback it
 * needs, and answers false, or does nothing, when either is null.
 */
#include "core/Input/InputUIRouting.h"

#include <atomic>

namespace {

// Not owned: the installed router must outlive its use here.
std::atomic<const ImGuiManager::InputUIRouter*> g_router{nullptr};

} // namespace

void ImGuiManager::SetInputUIRouter(const InputUIRouter* router) { g_router.store(router); }

bool ImGuiManager::ProcessHostKeyEvent(InputBindingKey key, float value) {
    // Loaded once into a local, so the null tests and the call see the same router even if the
    // pointer is replaced in between.
    const InputUIRouter* r = g_router.load();
    return r && r->host_key && r->host_key(key, value);
}

bool ImGuiManager::ProcessPointerButtonEvent(InputBindingKey key, float value) {
    const InputUIRouter* r = g_router.load();
    return r && r->pointer_button && r->pointer_button(key, value);
}

bool ImGuiManager::ProcessPointerAxisEvent(InputBindingKey key, float value) {
    const InputUIRouter* r = g_router.load();
    return r && r->pointer_axis && r->pointer_axis(key, value);
}

bool ImGuiManager::ProcessGenericInputEvent(GenericInputBinding key, InputLayout layout, float value, u32 device) {
    const InputUIRouter* r = g_router.load();
    return r && r->generic_input && r->generic_input(key, layout, value, device);
}

void ImGuiManager::ProcessGenericAxisEvent(GenericInputBinding negative, GenericInputBinding positive,
                                           InputLayout layout, float value, u32 device) {
    const InputUIRouter* r = g_router.load();
    // Axis events have no answer, so the UI cannot hold them back from the bindings through this
    // call.
    if (r && r->generic_axis) r->generic_axis(negative, positive, layout, value, device);
}

bool ImGuiManager::HasSoftwareCursor(u32 slot) {
    const InputUIRouter* r = g_router.load();
    return r && r->software_cursor && r->software_cursor(slot);
}
