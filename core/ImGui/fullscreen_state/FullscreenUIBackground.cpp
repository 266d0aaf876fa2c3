/*
 * Loads the interface's shared images and the user's background picture, and draws that picture
 * behind the pages. LoadCustomBackground turns the setting into a texture kept in the shared
 * State; DrawCustomBackground reads the mode and opacity at each call and draws the quads that
 * LayoutCustomBackground computes. The layout functions touch no state, so they can be checked
 * with numbers alone. Theme changes are posted to the GS thread.
 */
#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/StringUtil.h"

#include <imgui.h>

#include <cmath>
#include <string>

namespace FullscreenUI {
namespace {

// Only the text is lower-cased, so the suffix must be given in lower case.
bool ends_with_no_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

// Texture, path and flag are cleared together; a path left behind would no longer describe what is
// loaded.
void forget_custom_background() {
    State& s = S();
    s.custom_background_texture.reset();
    s.custom_background_path.clear();
    s.has_custom_background = false;
}

// A scaled copy of the image of size (tw, th), centred on the display.
BackgroundQuad centred(float dw, float dh, float w, float h) {
    const float x = (dw - w) * 0.5f, y = (dh - h) * 0.5f;
    return {x, y, x + w, y + h, 1.0f, 1.0f};
}

// Partly visible tiles count as whole ones: 500 x 500 tiles on 1920 x 1080 need 4 x 3 = 12.
u32 tile_count(float dw, float dh, float w, float h) {
    return static_cast<u32>(std::ceil(dw / w)) * static_cast<u32>(std::ceil(dh / h));
}

} // namespace

u8 BackgroundAlpha(float opacity) {
    // Percent to byte, with the fraction cut off: 50 gives 127. Values outside 0 to 100 are
    // clamped, since converting an out-of-range float to u8 is undefined.
    const float a = std::clamp(opacity * 2.55f, 0.0f, 255.0f);
    return static_cast<u8>(a);
}

std::vector<BackgroundQuad> LayoutCustomBackground(std::string_view mode, float dw, float dh, float tw, float th) {
    std::vector<BackgroundQuad> quads;
    // An empty size gives no quads and keeps the divisions below away from zero.
    if (dw <= 0.0f || dh <= 0.0f || tw <= 0.0f || th <= 0.0f) return quads;
    // Compares proportions, not widths. It picks the axis that sets the scale, and fill and fit
    // use it in opposite ways.
    const bool display_narrower = dw / dh < tw / th;
    if (mode == "stretch") {
        quads.push_back({0.0f, 0.0f, dw, dh, 1.0f, 1.0f});
    } else if (mode == "center") {
        // Drawn at its own size, so a picture larger than the display gets negative coordinates
        // and loses its edges evenly.
        quads.push_back(centred(dw, dh, tw, th));
    } else if (mode == "fill") {
        // Takes the larger of the two scales. A 1000 x 1000 picture on 1920 x 1080 is scaled by
        // 1.92 and runs from y = -420 to 1500.
        const float k = display_narrower ? dh / th : dw / tw;
        quads.push_back(centred(dw, dh, tw * k, th * k));
    } else if (mode == "tile") {
        float w = tw, h = th;
        u32 count = tile_count(dw, dh, w, h);
        if (count > kMaxBackgroundTiles) {
            // The count falls with the square of the tile size, hence the root; both sides grow
            // alike to keep the proportions. For the 1 x 1 tile below it is 11.25, giving 171 x 96
            // = 16416 tiles, and one further step gives 169 x 96 = 16224.
            const float grow = std::sqrt(static_cast<float>(count) / kMaxBackgroundTiles);
            w *= grow;
            h *= grow;
            // The rounding up of both counts can leave the grown tile just over the limit (a 1 x 1 tile on
            // 1920 x 1080 gives 171 x 96); grow a little more until it fits.
            while ((count = tile_count(dw, dh, w, h)) > kMaxBackgroundTiles) {
                w *= 1.01f;
                h *= 1.01f;
            }
        }
        const u32 cols = static_cast<u32>(std::ceil(dw / w)), rows = static_cast<u32>(std::ceil(dh / h));
        quads.reserve(static_cast<size_t>(cols) * rows);
        for (u32 j = 0; j < rows; ++j) {
            for (u32 i = 0; i < cols; ++i) {
                const float x0 = i * w, y0 = j * h;
                // Tiles on the right and bottom edges are cut at the display, and the texture
                // range shrinks with them so that the picture is not squeezed. With 500-pixel
                // tiles on a width of 1920 the last column covers 1500 to 1920 and ends at u = 420
                // / 500 = 0.84.
                const float x1 = std::min(dw, (i + 1) * w), y1 = std::min(dh, (j + 1) * h);
                quads.push_back({x0, y0, x1, y1, (x1 - x0) / w, (y1 - y0) / h});
            }
        }
    } else {
        // Takes the smaller scale, so the whole picture shows: 1000 x 1000 on 1920 x 1080 becomes
        // 1080 x 1080 starting at x = 420.
        const float k = display_narrower ? dw / tw : dh / th;
        quads.push_back(centred(dw, dh, tw * k, th * k));
    }
    return quads;
}

bool LoadResources() {
    State& s = S();
    // The SVGs are rasterised for the layout scale of this moment, so a new scale needs them
    // loaded again.
    const float scale = ImGuiFullscreen::GetLayoutScale().scale;
    s.app_banner_texture =
        ImGuiFullscreen::LoadSvgTexture("icons/AppBanner.svg", std::ceil(500.0f * scale), std::ceil(76.0f * scale), 0);
    for (size_t i = 0; i < s.rating_star_textures.size(); ++i) {
        const std::string name = "icons/star-" + std::to_string(i) + ".svg";
        s.rating_star_textures[i] =
            ImGuiFullscreen::LoadSvgTexture(name, std::ceil(64.0f * scale), std::ceil(16.0f * scale), 0);
    }
    return true;
}

void DestroyResources() {
    State& s = S();
    s.app_banner_texture.reset();
    for (TexturePtr& t : s.rating_star_textures) t.reset();
    // Textures still waiting in the release queue are dropped here too.
    s.texture_release_queue.clear();
}

void LoadCustomBackground() {
    State& s = S();
    const std::string setting = Host::GetBaseStringSettingValue("UI", "FSUIBackgroundPath", "");
    if (setting.empty()) return forget_custom_background();
    // A relative setting is taken from the data folder. The resolved path is what gets stored and
    // compared.
    const std::string path = Path::IsAbsolutePath(setting) ? setting : Path::CombinePath(EmuFolders::DataRoot, setting);
    // The same path with a texture still held skips decoding and uploading; the path alone decides
    // this, not the file's contents.
    if (path == s.custom_background_path && s.custom_background_texture) {
        s.has_custom_background = true;
        return;
    }
    if (!FileSystem::FileExists(path.c_str())) {
        LogWarning("Custom background file not found: %s", path.c_str());
        return forget_custom_background();
    }
    if (ends_with_no_case(path, ".gif")) {
        LogWarning("GIF files aren't supported as backgrounds: %s", path.c_str());
        return forget_custom_background();
    }
    if (ends_with_no_case(path, ".webp")) {
        LogWarning("WebP files aren't supported as backgrounds: %s", path.c_str());
        return forget_custom_background();
    }
    std::optional<RGBA8Image> image = ImGuiFullscreen::LoadTextureImage(path);
    // A failed decode and a failed upload both end as a null texture and share one error path.
    TexturePtr texture = image ? ImGuiFullscreen::UploadTexture(path, *image) : TexturePtr{};
    if (!texture) {
        LogError("Failed to load custom background: %s", path.c_str());
        return forget_custom_background();
    }
    // The state changes only once the new texture exists. The failures above drop the former
    // picture as well, so an old background never stays under a new setting.
    s.custom_background_texture = std::move(texture);
    s.custom_background_path = path;
    s.has_custom_background = true;
}

void DrawCustomBackground() {
    State& s = S();
    if (!s.has_custom_background || !s.custom_background_texture) return;
    const u8 alpha = BackgroundAlpha(Host::GetBaseFloatSettingValue("UI", "FSUIBackgroundOpacity", 100.0f));
    // White in the three colour bytes leaves the picture's colours as they are; only the alpha
    // byte fades it.
    const ImU32 tint = (static_cast<ImU32>(alpha) << 24) | 0xFFFFFFu;
    // The shared theme's background colour is made transparent so that fills using it do not cover
    // the picture.
    ImGuiFullscreen::Colors().background.w = 0.0f;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGuiFullscreen::FullscreenTexture& tex = *s.custom_background_texture;
    const SmallString256 mode = Host::GetBaseSmallStringSettingValue("UI", "FSUIBackgroundMode", "fit");
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const BackgroundQuad& q : LayoutCustomBackground(mode.view(), display.x, display.y,
                                                          static_cast<float>(tex.GetWidth()),
                                                          static_cast<float>(tex.GetHeight())))
        dl->AddImage(tex.GetID(), ImVec2(q.x0, q.y0), ImVec2(q.x1, q.y1), ImVec2(0.0f, 0.0f), ImVec2(q.u1, q.v1), tint);
}

void PostThemeChange() {
    PostToGSThread([] {
        // Tested when the posted work runs, because the interface may have shut down since it was
        // queued. The theme name is read at that point too.
        if (!S().initialized) return;
        ImGuiFullscreen::SetTheme(Host::GetBaseStringSettingValue("UI", "FullscreenUITheme", "Dark"));
    });
}

} // namespace FullscreenUI
