#include "core/ImGui/ImGuiCoreHooks.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/ImGuiInputRouting.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/ImGuiOverlays.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/ImGui/SoftwareCursors.h"
#include "core/Input/InputManager.h"
#include "core/MTGS/MTGS.h"

namespace ImGuiManager {
namespace {

void before_new_frame() { ImGuiKeys::BeginFrame(); }

} // namespace

void InstallCoreHooks() {
    // Where the host names no keys (the graphics library's glue), the map stays empty and keyboard events
    // are never routed.
    InstallInputRouting([](std::function<void()> work) { MTGS::RunOnGSThread(std::move(work)); },
                        [](std::string_view name) { return Host::ConvertKeyStringToCode(name); });
    OverlayHooks hooks;
    hooks.before_new_frame = before_new_frame;
    hooks.draw_overlays = ImGuiOverlays::RenderOverlays;
    hooks.draw_last = DrawSoftwareCursors;
    hooks.before_shutdown = ReleaseSoftwareCursors;
    SaveStateSelectorUI::InstallHandlers();
    SetOverlayHooks(hooks);
}

void RemoveCoreHooks() {
    RemoveInputRouting();
    SaveStateSelectorUI::RemoveHandlers();
    SetOverlayHooks({});
    ImGuiKeys::ResetKeys();
}

} // namespace ImGuiManager
