/*
 * Lays out one centred row of image tiles in a window of its own and tells the caller when a tile
 * is pressed. BeginHorizontalMenu pushes the style and sets the cursor to the first tile, a drawn
 * HorizontalMenuItem moves it on by a tile and a gap, and EndHorizontalMenu undoes the style. The
 * start is worked out from item_count, so the row is centred only if that equals the number of
 * tiles then drawn.
 */
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"

namespace ImGuiFullscreen {
namespace {

constexpr float kTileWidth = 250.0f, kTileHeight = 320.0f, kTileIcon = 150.0f, kTileGap = 30.0f;

} // namespace

// There is one gap fewer than there are tiles, hence the gap taken off: at scale 1, three tiles
// take 3 x 280 - 30 = 810 pixels, and a width of 1280 starts them at 235.
float HorizontalMenuStartX(float width, u32 count) {
    const float g = LayoutScale(kTileGap);
    return (width - ((LayoutScale(kTileWidth) + g) * static_cast<float>(count) - g)) / 2.0f;
}

bool BeginHorizontalMenu(const char* name, const ImVec2& position, const ImVec2& size, u32 item_count) {
    const float g = LayoutScale(kTileGap);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(g, g));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, LayoutScale(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, LayoutScale(1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(g, 0.0f));
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, Colors().background);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const bool open = ImGui::Begin(name, nullptr,
                                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus);
    // The window and the pushed styles are still open here, so EndHorizontalMenu has to be called
    // after a false answer as well.
    if (!open) return false;
    ImGui::SetCursorPos(ImVec2(HorizontalMenuStartX(size.x, item_count), (size.y - LayoutScale(kTileHeight)) / 2.0f));
    DrawMenuItemHighlight();
    return true;
}

void EndHorizontalMenu() {
    // Seven variables were pushed. Their stack isn't tied to a window, so four can go before End
    // and three after it.
    ImGui::PopStyleVar(4);
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

bool HorizontalMenuItem(ImTextureID texture, const ImVec2& uv0, const ImVec2& uv1, const char* title,
                        const char* description) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = LayoutScale(kTileWidth, kTileHeight);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // The title is also the ID: two tiles of one menu need different titles, or different text
    // after "##", which isn't shown.
    const ImGuiID id = window->GetID(title);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, 0);
    if (hovered) DrawHoverFrame(bb.Min, bb.Max, held, 0.7f, true);

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 inner_min(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    const float w = bb.GetWidth() - 2.0f * style.FramePadding.x;
    const float icon = LayoutScale(kTileIcon);
    const ImVec2 icon_min(inner_min.x + (w - icon) / 2.0f, inner_min.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (texture) dl->AddImage(texture, icon_min, ImVec2(icon_min.x + icon, icon_min.y + icon), uv0, uv1);

    const u32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
    const u32 shadow = IM_COL32(0, 0, 0, 64);
    // The title stays one line and may run over its neighbours; the description wraps.
    const FontPair large = LargeFont(), medium = MediumFont();
    const char* title_end = ImGui::FindRenderedTextEnd(title);
    // Measuring stops at the tile's width, so a longer title is centred as if it were about that
    // wide and runs on to the right.
    const ImVec2 title_size = large.font->CalcTextSizeA(large.size, LayoutScale(kTileWidth), 0.0f, title, title_end);
    const ImVec2 title_pos(inner_min.x + (w - title_size.x) / 2.0f, icon_min.y + icon + LayoutScale(10.0f));
    DrawShadowedText(dl, large.font, large.size, title_pos, text_col, title, title_end, 0.0f, nullptr, shadow, false);
    if (description && *description) {
        // Wraps at w like the drawing call below, so the measured and the drawn lines agree.
        const ImVec2 desc_size = medium.font->CalcTextSizeA(medium.size, FLT_MAX, w, description);
        const ImVec2 desc_pos(inner_min.x + (w - desc_size.x) / 2.0f, title_pos.y + title_size.y + LayoutScale(10.0f));
        DrawShadowedText(dl, medium.font, medium.size, desc_pos, text_col, description, nullptr, w, nullptr, shadow, false);
    }
    ImGui::SameLine();
    return pressed;
}

bool HorizontalMenuItem(const char* image_name, const char* title, const char* description, u8 mode) {
    const float icon = LayoutScale(kTileIcon);
    FullscreenTexture* tex = GetCachedTextureAtSize(image_name, icon, icon, mode);
    // Without a usable image the tile keeps its place and its text; the null texture makes the
    // other overload skip the picture.
    if (!tex || tex->GetWidth() <= 0 || tex->GetHeight() <= 0)
        return HorizontalMenuItem(nullptr, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), title, description);
    // Shows one texel per pixel from the top left: with a 150-pixel icon, a texture 200 wide gives
    // u = 0.75 and its last 50 columns aren't drawn.
    const ImVec2 uv1(icon / static_cast<float>(tex->GetWidth()), icon / static_cast<float>(tex->GetHeight()));
    return HorizontalMenuItem(tex->GetID(), ImVec2(0.0f, 0.0f), uv1, title, description);
}

} // namespace ImGuiFullscreen
