#pragma once
// The manager's module state, shared by its units (GS thread only).

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"

#include <vector>

struct ImGuiContext;

namespace ImGuiManager {

struct State {
    std::vector<FontInfo> text_fonts;
    std::vector<u8> custom_osd_font, fixed_font, icon_font, prompt_font;
    ImFont* standard_font = nullptr;
    ImFont* fixed = nullptr;
    ImFont* osd_font = nullptr;
    float global_scale = 1.0f;
    float window_width = 0.0f, window_height = 0.0f;
    bool scale_changed = false;
    ImGuiContext* context = nullptr;
    bool frame_open = false;
    Timer frame_timer;
    TextureData* atlas_texture = nullptr;
};

State& state();
const FullscreenUIHooks& GetFullscreenUIHooks();

bool LoadFontData();
void UnloadFontData();
// Builds the atlas from the loaded bytes and hands its pixels to a texture record.
bool AddImGuiFonts();

} // namespace ImGuiManager
