/*
 * Runs the Dear ImGui context from creation to teardown and keeps one frame open between presents,
 * so that drawing code can add to it at any time. Initialize loads the fonts, makes the context
 * and opens the first frame; RenderDrawData closes a frame for drawing, and NewFrame opens the
 * next. The units share one State object, while the input-capture flags and the button layout are
 * atomics that other threads may read. Changes of scale are only marked when they are asked for
 * and take effect in NewFrame, between two frames. Font changes end the open frame, rebuild the
 * atlas and open a frame again.
 */
#include "GS/ImGuiManager/ImGuiManager.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManagerState.h"
#include "GS/ImGuiManager/ImGuiManagerStyle.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Assertions.h"
#include "common/Config.h"
#include "common/Console.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ImGuiManager {

State& state() {
    static State s;
    return s;
}

namespace {

std::atomic<bool> g_capture_context{false}, g_capture_keyboard{false}, g_capture_mouse{false};
ImGuiManager::OverlayHooks g_overlay_hooks;
ImGuiManager::FullscreenUIHooks g_fullscreen_hooks;
// Outlives Shutdown, so that the next Initialize starts the full-screen interface again.
bool g_fullscreen_wanted = false;
std::atomic<bool> g_nintendo_layout{false};

float device_window_scale() { return g_gs_device ? g_gs_device->GetWindowInfo().surface_scale : 1.0f; }

// Without a device both sizes become 0, which WindowResized and RequestScaleUpdate take as a
// reason not to ask for a new scale.
void take_window_size() {
    State& s = state();
    s.window_width = g_gs_device ? static_cast<float>(static_cast<u32>(g_gs_device->GetWindowWidth())) : 0.0f;
    s.window_height = g_gs_device ? static_cast<float>(static_cast<u32>(g_gs_device->GetWindowHeight())) : 0.0f;
    if (s.context) ImGui::GetIO().DisplaySize = ImVec2(s.window_width, s.window_height);
}

void end_open_frame() {
    State& s = state();
    if (s.frame_open) ImGui::EndFrame();
    s.frame_open = false;
}

// Ends the frame, rebuilds the atlas and opens the next frame; answers whether the fonts were made.
bool rebuild_fonts(const char* function) {
    // Dear ImGui locks the atlas while a frame is open, so the frame must end before AddImGuiFonts
    // clears it.
    end_open_frame();
    bool ok = true;
    // A failure here comes before the atlas is touched: the old fonts stay built and the frame
    // below opens with them.
    if (!LoadFontData()) {
        ReportAssertionFailure("GS/ImGuiManager/ImGuiManager.cpp", __LINE__, function, "Failed to load font data");
        ok = false;
    } else if (!AddImGuiFonts()) {
        ReportAssertionFailure("GS/ImGuiManager/ImGuiManager.cpp", __LINE__, function, "Failed to create ImGui font text");
        ok = false;
    }
    // The atlas must be whole before a frame opens: a failed build keeps no fonts at all.
    if (ImGui::GetIO().Fonts->IsBuilt()) NewFrame();
    return ok;
}

} // namespace

// A setting of 100 on a window scale of 2 gives 2.0; 25 on a window scale of 1 would give 0.25 and
// is raised to 0.5.
float ComputeGlobalScale(float osd_scale, float window_scale) { return std::max(0.5f, osd_scale / 100.0f * window_scale); }

void SetFonts(std::vector<FontInfo> fonts) {
    State& s = state();
    s.text_fonts = std::move(fonts);
    if (s.context) rebuild_fonts("SetFonts");
}

bool Initialize() {
    State& s = state();
    if (s.context) return true;
    // Loaded before the context exists, so that a failure leaves no context to take down.
    if (!LoadFontData()) {
        ReportAssertionFailure("GS/ImGuiManager/ImGuiManager.cpp", __LINE__, "Initialize", "Failed to load font data");
        return false;
    }
    s.global_scale = ComputeGlobalScale(GSConfig.OsdScale, device_window_scale());
    s.scale_changed = false;
    // AddImGuiFonts puts the atlas pixels into a record of this texture context, so it has to
    // exist by then.
    if (!GetTextureContext()) CreateTextureContext();

    s.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // The vertex-offset flag lets one draw list hold more vertices than 16-bit indices reach; the
    // device must then honour each draw command's offset.
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad | ImGuiBackendFlags_RendererHasVtxOffset;
    io.KeyRepeatDelay = 0.5f;
    // The keys that reach the overlay are its own key numbers.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    // The host glue has no clipboard: reads are empty and copies go nowhere.
    io.GetClipboardTextFn = [](void*) -> const char* { return ""; };
    io.SetClipboardTextFn = [](void*, const char*) {};
    take_window_size();
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ApplyStyle(s.global_scale);

    if (!AddImGuiFonts()) {
        // The GS core reports the failed open to the user.
        LogError("ImGuiManager: Failed to create ImGui font text");
        ImGui::DestroyContext(s.context);
        s.context = nullptr;
        // The fonts belonged to the atlas that went with the context, so these pointers would
        // dangle.
        s.standard_font = s.fixed = s.osd_font = nullptr;
        s.atlas_texture = nullptr;
        DestroyTextureContext();
        UnloadFontData();
        return false;
    }
    // Restarted here so that the first frame's time does not include the font building above.
    s.frame_timer.Reset();
    NewFrame();
    if (g_fullscreen_wanted && g_fullscreen_hooks.initialize) g_fullscreen_hooks.initialize();
    return true;
}

void Shutdown(bool clear_state) {
    State& s = state();
    // The hooks run while the context still exists, since the interfaces behind them may hold
    // things made in it.
    if (g_fullscreen_hooks.shutdown) g_fullscreen_hooks.shutdown(clear_state);
    if (g_overlay_hooks.before_shutdown) g_overlay_hooks.before_shutdown();
    // The overlay's textures go back to the device's pool before the device goes.
    if (g_gs_device) g_gs_device->ReleaseImGuiTextures();
    DestroyTextureContext();
    s.atlas_texture = nullptr;
    g_capture_context.store(false);
    g_capture_keyboard.store(false);
    g_capture_mouse.store(false);
    if (s.context) {
        ImGui::DestroyContext(s.context);
        s.context = nullptr;
    }
    s.frame_open = false;
    s.standard_font = s.fixed = s.osd_font = nullptr;
    // With clear_state false the font bytes stay loaded, and the next Initialize need not read the
    // bundled files again.
    if (clear_state) UnloadFontData();
}

bool IsInitialized() { return state().context != nullptr; }

InputCapture GetInputCapture() {
    // The context flag is read first, with acquire: a reader that sees NewFrame's true also sees
    // the keyboard and mouse values stored before it. The three loads are separate, so they may
    // still straddle two frames.
    return {g_capture_context.load(std::memory_order_acquire), g_capture_keyboard.load(std::memory_order_relaxed),
            g_capture_mouse.load(std::memory_order_relaxed)};
}

void SetOverlayHooks(const OverlayHooks& hooks) { g_overlay_hooks = hooks; }
const OverlayHooks& GetOverlayHooks() { return g_overlay_hooks; }
void SetFullscreenUIHooks(const FullscreenUIHooks& hooks) { g_fullscreen_hooks = hooks; }
const FullscreenUIHooks& GetFullscreenUIHooks() { return g_fullscreen_hooks; }

bool InitializeFullscreenUI() {
    g_fullscreen_wanted = true;
    // Answers true when there is nothing to start yet; Initialize makes the call later from the
    // remembered wish.
    if (!state().context || !g_fullscreen_hooks.initialize) return true;
    return g_fullscreen_hooks.initialize();
}

void SetNintendoButtonLayout(bool enabled) { g_nintendo_layout.store(enabled, std::memory_order_relaxed); }
bool IsNintendoButtonLayout() { return g_nintendo_layout.load(std::memory_order_relaxed); }

void WindowResized() {
    State& s = state();
    take_window_size();
    if (s.window_width > 0.0f && s.window_height > 0.0f) s.scale_changed = true;
    if (s.context && GImGui->NavWindow) ImGui::NavInitWindow(GImGui->NavWindow, true);
}

void RequestScaleUpdate() {
    State& s = state();
    if (s.window_width > 0.0f && s.window_height > 0.0f) s.scale_changed = true;
}

void ReloadFonts() {
    if (state().context) rebuild_fonts("ReloadFonts");
}

void NewFrame() {
    State& s = state();
    if (!s.context) return;
    // Does nothing after RenderDrawData, which has already closed the frame; otherwise the
    // unfinished frame is dropped undrawn.
    end_open_frame();
    ImGuiIO& io = ImGui::GetIO();
    // Dear ImGui wants time to pass between frames.
    io.DeltaTime = std::max(static_cast<float>(s.frame_timer.GetTimeSecondsAndReset()), 1e-6f);
    // Sizes change only here, between frames, so that no frame is laid out with two scales.
    if (s.scale_changed) {
        s.scale_changed = false;
        const float scale = ComputeGlobalScale(EmuConfig.GS.OsdScale, device_window_scale());
        if (scale != s.global_scale) {
            s.global_scale = scale;
            ApplyStyle(scale);
        }
    }
    if (g_overlay_hooks.before_new_frame) g_overlay_hooks.before_new_frame();
    ImGui::NewFrame();
    s.frame_open = true;
    // Dear ImGui works out these wishes inside its NewFrame, so they are read after it.
    g_capture_keyboard.store(io.WantCaptureKeyboard, std::memory_order_relaxed);
    g_capture_mouse.store(io.WantCaptureMouse, std::memory_order_relaxed);
    g_capture_context.store(true, std::memory_order_release);
    // Keyboard and pad navigation never land in the frame's implicit window.
    if (ImGuiWindow* w = ImGui::GetCurrentWindowRead()) w->Flags |= ImGuiWindowFlags_NoNavInputs;
}

void SkipFrame() {
    if (!state().context) return;
    end_open_frame();
    NewFrame();
}

ImDrawData* RenderDrawData() {
    State& s = state();
    if (!s.context || !s.frame_open) return nullptr;
    // Render ends the frame itself, so end_open_frame must not end it again. The draw data stays
    // valid until the next NewFrame.
    ImGui::Render();
    s.frame_open = false;
    return ImGui::GetDrawData();
}

float GetWindowWidth() { return state().window_width; }
float GetWindowHeight() { return state().window_height; }
float GetGlobalScale() { return state().global_scale; }
ImFont* GetStandardFont() { return state().standard_font; }
ImFont* GetFixedFont() { return state().fixed; }
ImFont* GetOSDFont() { return state().osd_font; }
// Rounded up to whole pixels: a scale of 1.1 gives 13.2 and so 14.
float GetOSDFontSize() { return std::ceil(12.0f * state().global_scale); }

// Decodes UTF-8 one character at a time and copies those outside the private-use area and not
// above 0x32FFF. The bytes E2 82 AC decode to 0x20AC and are kept; EE 80 80 decodes to 0xE000 and
// is dropped.
std::string StripIconCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const u8 c = static_cast<u8>(text[i]);
        // The lead byte's high bits give the length; a stray continuation byte counts as one
        // character and is copied.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A character cut off at the end of the text is dropped rather than read past the end.
        if (i + len > text.size()) break;
        u32 cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<u8>(text[i + k]) & 0x3F);
        if (!((cp >= 0xE000 && cp <= 0xF8FF) || cp > 0x32FFF)) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace ImGuiManager
