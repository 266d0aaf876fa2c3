#pragma once
// The overlay manager: the one Dear ImGui context of the GS thread with its fonts, scale and style, the
// on-screen message queue that any thread may write, and the messages drawn over the picture.

#include "common/Timer.h"
#include "common/Types.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImDrawData;

namespace ImGuiManager {

// One text font source; the bytes stay the caller's for as long as the atlas uses them.
struct FontInfo {
    const void* data = nullptr;
    u32 data_size = 0;
    const u32* exclusion_ranges = nullptr; // inclusive pairs this source must not supply
    size_t exclusion_count = 0;
    const char* face_name = nullptr; // family to pick inside a collection
    bool emoji = false;
};

struct OSDMessage {
    std::string key;
    std::string text;
    Timer::Value created = 0;
    Timer::Value move_start = 0;
    float duration = 0.0f;
    float target_y = -1.0f;
    float last_y = -1.0f;
};

void SetFonts(std::vector<FontInfo> fonts);
bool Initialize();
void Shutdown(bool clear_state);
bool IsInitialized();
void WindowResized();
void RequestScaleUpdate();
void ReloadFonts();
void NewFrame();
void SkipFrame();
// Ends the open frame and answers its draw data for the device to draw; null without a context.
ImDrawData* RenderDrawData();

float GetWindowWidth();
float GetWindowHeight();
float GetGlobalScale();
ImFont* GetStandardFont();
ImFont* GetFixedFont();
ImFont* GetOSDFont();
float GetOSDFontSize();
std::string StripIconCharacters(std::string_view text);
// The global scale a setting and a window scale give.
float ComputeGlobalScale(float osd_scale, float window_scale);
// FreeType face number of a source's face name inside its file (0 when none matches).
u32 GetFontFaceIndex(const FontInfo& info);

// Any thread.
void QueueOSDMessageString(const std::string& key, const std::string& message, float duration);
void QueueOSDMessage(const std::string& key, const char* icon, std::string_view message, float duration);
void AddOSDMessage(const std::string& message, float duration);
void RemoveKeyedOSDMessage(const std::string& key);
// The newest text and duration queued under a key since the last clear, for inspection.
std::optional<OSDMessage> GetOSDMessage(const std::string& key);
void ClearOSDMessages();

// GS thread: drains the queue, then draws the visible messages into the background draw list.
void RenderOSD();
// The drain alone, with the frame's time.
void DrainOSDMessages(Timer::Value now);
// GS thread: the visible messages, oldest first.
const std::deque<OSDMessage>& GetActiveOSDMessages();
// Opacity 0..255 of a message of this age and duration.
u32 OSDMessageOpacity(float age, float duration);
// Left edge of a message box for a position setting.
float CalcOSDMessagePosition(u8 position, float margin, float box_width, float window_width);
// (x, y) of an overlay box: x from the anchor, y unchanged.
void CalcOSDOverlayPosition(u8 anchor, float margin, float box_width, float box_height, float window_width, float y,
                            float* out_x, float* out_y);

// What the last begun frame wanted of input, readable from the thread that dispatches host input.
struct InputCapture {
    bool context = false;
    bool keyboard = false;
    bool mouse = false;
};
InputCapture GetInputCapture();

// The layer above the GS (overlays, full-screen widgets) reaches the frame through these; both run on the
// GS thread. before_new_frame runs just before Dear ImGui begins a frame (held inputs are written then);
// draw_overlays runs in RenderOSD before the messages, and neither while a full-screen window is up.
struct OverlayHooks {
    void (*before_new_frame)() = nullptr;
    void (*draw_overlays)() = nullptr;
    // Runs last in RenderOSD, so that what it draws lies over the messages too.
    void (*draw_last)() = nullptr;
    // Runs first in Shutdown, while the device still takes textures back.
    void (*before_shutdown)() = nullptr;
};
void SetOverlayHooks(const OverlayHooks& hooks);
const OverlayHooks& GetOverlayHooks();

// The full-screen interface ranks above the GS, so the core installs its entry points; GS thread.
struct FullscreenUIHooks {
    bool (*initialize)() = nullptr;
    void (*shutdown)(bool clear_state) = nullptr;
    void (*render)() = nullptr;
    bool (*has_active_window)() = nullptr;
};
void SetFullscreenUIHooks(const FullscreenUIHooks& hooks);
// Initialises the full-screen interface when a context exists (else answers true) and remembers that it is
// wanted, so that a rebuilt context brings it back.
bool InitializeFullscreenUI();
// The Nintendo face-button layout is in use; any thread.
void SetNintendoButtonLayout(bool enabled);
bool IsNintendoButtonLayout();

} // namespace ImGuiManager
