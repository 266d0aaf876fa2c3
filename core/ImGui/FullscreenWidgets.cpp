#include "core/ImGui/FullscreenWidgets.h"

#include "core/ImGui/FullscreenRowObserver.h"

#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ImGuiFullscreen {
namespace {

struct Highlight {
    AnimatedPoint min, max;
    bool drawn_this_frame = false, this_frame = false, last_frame = false;
};

Highlight& highlight() {
    static Highlight h;
    return h;
}

constexpr float kSwitchWidth = 50.0f, kSwitchHeight = 25.0f, kToggleSlide = 0.08f;

ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

// The border of a hovered row pulses with ImGui's clock.
float pulse_alpha() { return std::min(1.0f, std::fabs(std::sin(static_cast<float>(ImGui::GetTime()) * 0.75f) * 1.1f)); }

float last_active_progress(bool last_active, float timer) {
    return last_active ? std::clamp(timer / kToggleSlide, 0.0f, 1.0f) : 1.0f;
}

bool is_last_active(ImGuiID id) { return GImGui->LastActiveId == id; }

// The title and the summary of a row, the summary at 60 % of the text alpha, wrapped at its width.
void draw_title_and_summary(const char* title, const char* summary, const ImVec2& min, const ImVec2& max, float right,
                            float summary_width, FontPair title_font, FontPair summary_font, bool wrap = true) {
    const float title_bottom = min.y + std::ceil(title_font.size) + LayoutScale(4.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec4 title_clip(min.x, min.y, right, title_bottom);
    const char* title_end = ImGui::FindRenderedTextEnd(title);
    DrawShadowedText(dl, title_font.font, title_font.size, min, ImGui::GetColorU32(ImGuiCol_Text), title, title_end, 0.0f,
                     &title_clip, IM_COL32(0, 0, 0, 64), false);
    if (summary && *summary && summary_width > 0.0f) {
        const ImVec4 clip(min.x, title_bottom, right, max.y);
        const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
        const u32 col = ImGui::GetColorU32(ImVec4(text.x, text.y, text.z, text.w * 0.6f));
        DrawShadowedText(dl, summary_font.font, summary_font.size, ImVec2(min.x, title_bottom), col, summary, nullptr,
                         wrap ? summary_width : 0.0f, &clip, IM_COL32(0, 0, 0, 64), false);
    }
}

// Steps 1 and 2 of the summary rows: the width the summary wraps at and the height the row needs.
float summary_row_height(const char* summary, float height, float reserved, FontPair title_font, FontPair summary_font,
                         float* out_width) {
    const float width = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().FramePadding.x - reserved;
    *out_width = width;
    if (!summary || !*summary || width <= 0.0f || !summary_font.font) return height;
    const ImVec2 size = summary_font.font->CalcTextSizeA(summary_font.size, FLT_MAX, width, summary);
    return SummaryRowHeight(height, title_font.size, size.y, GetLayoutScale().scale);
}

} // namespace

ImVec2 AnimatedPoint::Update(float dt) {
    if (current.x == target.x && current.y == target.y) return current;
    elapsed += dt;
    const float t = std::min(1.0f, 1.0f - std::exp2(-8.0f * elapsed / duration) + 0.05f);
    const auto step = [t](float s, float e) {
        const float v = s + (e - s) * t;
        return s < e ? std::clamp(v, s, e) : std::clamp(v, e, s);
    };
    current = ImVec2(step(start.x, target.x), step(start.y, target.y));
    return current;
}

float ToggleKnobPosition(bool value, bool last_active, float timer) {
    const float p = last_active_progress(last_active, timer);
    return value ? p : 1.0f - p;
}

ImVec4 ToggleTrackColor(bool enabled, float t) {
    if (!enabled) return Colors().disabled;
    const float g = 140.0f / 255.0f;
    return mix(ImVec4(g, g, g, 1.0f), Colors().toggle_on, t);
}

TriState NextTriState(TriState s) {
    if (!s.has_value) return {true, true};
    if (s.value) return {false, true};
    return {s.value, false};
}

float TriStateKnobPosition(TriState s, bool last_active, float timer) {
    const float p = last_active_progress(last_active, timer);
    if (!s.has_value) return p * 0.5f;
    return s.value ? std::min(1.0f, p + 0.5f) : 1.0f - p;
}

float FloatingButtonPosition(float x, float size, float anchor, float window) {
    if (anchor == -1.0f) return x - size;
    if (anchor == -0.5f) return x - size / 2.0f;
    if (anchor == 0.5f) return window / 2.0f - size / 2.0f - x;
    if (anchor == 1.0f) return window - size - x;
    return x;
}

float SummaryRowHeight(float given, float title_size, float summary_height, float s) {
    const float needed = std::ceil((std::ceil(4.0f * s) + std::ceil(title_size) + summary_height) / s);
    return std::max(given, needed);
}

void RollHighlightFlags() {
    Highlight& h = highlight();
    h.drawn_this_frame = false;
    h.last_frame = h.this_frame;
    h.this_frame = false;
}

void ResetHighlight() { highlight() = Highlight{}; }

FontPair LargeFont() { return {GetFont(), GetFontSizes().large}; }
FontPair MediumFont() { return {GetFont(), GetFontSizes().medium}; }

void PushFontPair(FontPair f) {
    ImGui::PushFont(f.font);
    if (f.size > 0.0f) {
        ImGuiContext& g = *GImGui;
        g.FontSize = g.DrawListSharedData.FontSize = f.size;
    }
}

void PopFontPair() { ImGui::PopFont(); }

void BeginMenuButtonList(u32 count, float alignment, float x_padding, float y_padding, float item_height) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(x_padding, y_padding));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, LayoutScale(6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, LayoutScale(1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    if (alignment != 0.0f) {
        const float total = static_cast<float>(count) * (LayoutScale(item_height) + 2.0f * LayoutScale(y_padding)) +
                            2.0f * LayoutScale(y_padding);
        const float window_height = ImGui::GetWindowHeight();
        if (window_height > total) ImGui::SetCursorPosY((window_height - total) * alignment);
    }
    DrawMenuItemHighlight();
}

void EndMenuButtonList() { ImGui::PopStyleVar(4); }

void RenderClippedText(const ImVec2& min, const ImVec2& max, const char* text, const char* end, const ImVec2* known,
                       const ImVec2& align, const ImRect* clip) {
    if (!end) end = text + std::strlen(text);
    end = ImGui::FindRenderedTextEnd(text, end);
    const ImVec2 size = known ? *known : ImGui::CalcTextSize(text, end, false, 0.0f);
    ImVec2 pos = min;
    if (align.x > 0.0f) pos.x = std::max(min.x, min.x + (max.x - min.x - size.x) * align.x);
    if (align.y > 0.0f) pos.y = std::max(min.y, min.y + (max.y - min.y - size.y) * align.y);
    const ImRect r = clip ? *clip : ImRect(min, max);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(r.Min, r.Max, true);
    const float one = LayoutScale(1.0f);
    dl->AddText(ImVec2(pos.x + one, pos.y + one), IM_COL32(0, 0, 0, 64), text, end);
    dl->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), text, end);
    dl->PopClipRect();
}

void DrawMenuButtonFrame(const ImVec2& pmin, const ImVec2& pmax, u32 fill, bool border, float rounding) {
    ImGuiContext& g = *GImGui;
    ImVec2 min = pmin, max = pmax;
    Highlight& h = highlight();
    // Highlighted by keyboard or pad navigation rather than by the mouse: the highlight glides.
    if (!g.NavDisableHighlight && g.HoveredId != g.LastItemData.ID) {
        if (h.last_frame) {
            for (auto [point, corner] : {std::pair{&h.min, min}, std::pair{&h.max, max}}) {
                if (point->target.x != corner.x || point->target.y != corner.y) {
                    point->start = point->current;
                    point->target = corner;
                    point->elapsed = 0.0f;
                    point->duration = 0.5f;
                }
            }
            min = h.min.Update(g.IO.DeltaTime);
            max = h.max.Update(g.IO.DeltaTime);
        } else {
            h.min.current = h.min.start = h.min.target = min;
            h.max.current = h.max.start = h.max.target = max;
        }
        h.this_frame = true;
    }
    if (h.drawn_this_frame) return;
    h.drawn_this_frame = true;
    ImGui::RenderFrame(min, max, fill, border, rounding);
}

void DrawHoverFrame(const ImVec2& min, const ImVec2& max, bool held, float alpha, bool pulse) {
    const u32 fill = ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered, alpha);
    if (pulse) ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetColorU32(ImGuiCol_Border, pulse_alpha()));
    DrawMenuButtonFrame(min, max, fill, true, LayoutScale(6.0f));
    if (pulse) ImGui::PopStyleColor();
}

void DrawMenuItemHighlight() {
    Highlight& h = highlight();
    if (!h.last_frame) return;
    const float dt = GImGui->IO.DeltaTime;
    const ImVec2 min = h.min.Update(dt), max = h.max.Update(dt);
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetColorU32(ImGuiCol_Border, pulse_alpha()));
    ImGui::RenderFrame(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered, 0.7f), true, LayoutScale(6.0f));
    ImGui::PopStyleColor();
    h.drawn_this_frame = true;
}

bool MenuButtonFrame(const char* str_id, bool enabled, float height, bool* visible, bool* hovered, ImRect* out,
                     ImGuiButtonFlags flags, float hover_alpha) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    *visible = *hovered = false;
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size(ImGui::GetContentRegionAvail().x, LayoutScale(height) + 2.0f * style.FramePadding.y);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const ImGuiID id = window->GetID(str_id);
    ImGui::ItemSize(size);
    bool pressed = false;
    if (enabled) {
        if (!ImGui::ItemAdd(bb, id)) return false;
        *visible = true;
        bool held = false;
        pressed = ImGui::ButtonBehavior(bb, id, hovered, &held, flags);
        if (*hovered) DrawHoverFrame(bb.Min, bb.Max, held, hover_alpha, true);
    } else {
        if (ImGui::IsClippedEx(bb, id)) return false;
        *visible = true;
    }
    *out = ImRect(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                  ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y));
    return pressed;
}

bool MenuButtonFrameWithBounds(const char* str_id, bool enabled, float height, bool* visible, bool* hovered, ImVec2* min,
                               ImVec2* max, ImGuiButtonFlags flags, float hover_alpha) {
    ImRect bb;
    const bool pressed = MenuButtonFrame(str_id, enabled, height, visible, hovered, &bb, flags, hover_alpha);
    *min = bb.Min;
    *max = bb.Max;
    return pressed;
}

bool MenuButton(const char* title, const char* summary, bool enabled, float height, FontPair title_font,
                FontPair summary_font) {
    const bool observed = ObserveRow(RowKind::Button, title, summary, nullptr, enabled);
    float width = 0.0f;
    height = summary_row_height(summary, height, 0.0f, title_font, summary_font, &width);
    bool visible, hovered;
    ImVec2 min, max;
    const bool pressed = MenuButtonFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max) || observed;
    if (!visible) return observed;
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    draw_title_and_summary(title, summary, min, max, max.x, width, title_font, summary_font);
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

bool MenuButtonWithValue(const char* title, const char* summary, const char* value, bool enabled, float height,
                         FontPair title_font, FontPair summary_font) {
    const bool observed = ObserveRow(RowKind::Button, title, summary, value, enabled);
    const ImVec2 value_size = ImGui::CalcTextSize(value);
    float width = 0.0f;
    height = summary_row_height(summary, height, value_size.x, title_font, summary_font, &width);
    bool visible, hovered;
    ImVec2 min, max;
    const bool pressed = MenuButtonFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max) || observed;
    if (!visible) return observed;
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    draw_title_and_summary(title, summary, min, max, max.x - value_size.x, width, title_font, summary_font);
    RenderClippedText(min, max, value, nullptr, &value_size, ImVec2(1.0f, 0.5f), nullptr);
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

bool MenuButtonWithoutSummary(const char* title, bool enabled, float height, FontPair font, const ImVec2& text_align) {
    const bool observed = ObserveRow(RowKind::Button, title, nullptr, nullptr, enabled);
    bool visible, hovered;
    ImRect bb;
    const bool pressed = MenuButtonFrame(title, enabled, height, &visible, &hovered, &bb) || observed;
    if (!visible) return observed;
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    PushFontPair(font);
    RenderClippedText(bb.Min, bb.Max, title, nullptr, nullptr, text_align, &bb);
    PopFontPair();
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

bool MenuImageButton(const char* title, const char* summary, ImTextureID texture, const ImVec2& image_size, bool enabled,
                     float height, const ImVec2& uv0, const ImVec2& uv1, FontPair title_font, FontPair summary_font) {
    const bool observed = ObserveRow(RowKind::Button, title, summary, nullptr, enabled);
    bool visible, hovered;
    ImRect bb;
    const bool pressed = MenuButtonFrame(title, enabled, height, &visible, &hovered, &bb) || observed;
    if (!visible) return observed;
    ImGui::GetWindowDrawList()->AddImage(texture, bb.Min, ImVec2(bb.Min.x + image_size.x, bb.Min.y + image_size.y), uv0,
                                         uv1, enabled ? IM_COL32(255, 255, 255, 255) : ImGui::GetColorU32(ImGuiCol_TextDisabled));
    // Title and summary right of the image; the summary stays one clipped line.
    const ImVec2 text_min(bb.Min.x + image_size.x + LayoutScale(15.0f), bb.Min.y);
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    draw_title_and_summary(title, summary, text_min, bb.Max, bb.Max.x, bb.Max.x - text_min.x, title_font, summary_font,
                           false);
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

namespace {

void draw_switch(const ImVec2& min, const ImVec2& max, float t, const ImVec4& track, u32 knob) {
    const float w = LayoutScale(kSwitchWidth), h = LayoutScale(kSwitchHeight);
    const ImVec2 pos(max.x - w, min.y + (max.y - min.y - h) * 0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + h), ImGui::GetColorU32(track), h * 0.5f);
    const float r = h * 0.5f;
    dl->AddCircleFilled(ImVec2(pos.x + r + t * (w - 2.0f * r), pos.y + r), r - 1.5f, knob, 32);
}

bool toggle_row(const char* title, const char* summary, bool enabled, float height, FontPair title_font,
                FontPair summary_font, ImGuiID* id, bool* hovered, ImVec2* min, ImVec2* max) {
    const float reserved = LayoutScale(kSwitchWidth) + LayoutScale(8.0f);
    float width = 0.0f;
    height = summary_row_height(summary, height, reserved, title_font, summary_font, &width);
    bool visible;
    const bool pressed =
        MenuButtonFrameWithBounds(title, enabled, height, &visible, hovered, min, max, ImGuiButtonFlags_PressedOnClick);
    *id = ImGui::GetCurrentWindow()->GetID(title);
    if (!visible) return false;
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    draw_title_and_summary(title, summary, *min, *max, max->x - reserved, width, title_font, summary_font);
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

} // namespace

bool ToggleButton(const char* title, const char* summary, bool* v, bool enabled, float height, FontPair title_font,
                  FontPair summary_font) {
    ImGuiID id;
    bool hovered;
    ImVec2 min, max;
    const bool observed = ObserveRow(RowKind::Toggle, title, summary, *v ? "On" : "Off", enabled);
    const bool pressed =
        toggle_row(title, summary, enabled, height, title_font, summary_font, &id, &hovered, &min, &max) || observed;
    if (pressed) *v = !*v;
    if (max.x <= min.x) return pressed;
    const float t = ToggleKnobPosition(*v, is_last_active(id), GImGui->LastActiveIdTimer);
    draw_switch(min, max, t, ToggleTrackColor(enabled, t), enabled ? IM_COL32(255, 255, 255, 255) : IM_COL32(200, 200, 200, 200));
    return pressed;
}

bool ThreeWayToggleButton(const char* title, const char* summary, TriState* v, bool enabled, float height,
                          FontPair title_font, FontPair summary_font) {
    ImGuiID id;
    bool hovered;
    ImVec2 min, max;
    const bool observed =
        ObserveRow(RowKind::Toggle, title, summary, !v->has_value ? "Unset" : v->value ? "On" : "Off", enabled);
    const bool pressed =
        toggle_row(title, summary, enabled, height, title_font, summary_font, &id, &hovered, &min, &max) || observed;
    if (pressed) *v = NextTriState(*v);
    if (max.x <= min.x) return pressed;
    const float t = TriStateKnobPosition(*v, is_last_active(id), GImGui->LastActiveIdTimer);
    ImVec4 track;
    if (!enabled) track = ImVec4(117 / 255.0f, 117 / 255.0f, 117 / 255.0f, 1.0f);
    else if (!v->has_value) {
        const float g = (hovered ? 158.0f : 117.0f) / 255.0f;
        track = ImVec4(g, g, g, 1.0f);
    } else {
        const ImVec4 base(hovered ? 240 / 255.0f : 196 / 255.0f, 81 / 255.0f, 0.0f, 1.0f);
        track = mix(base, Colors().toggle_on, t);
    }
    draw_switch(min, max, t, track, IM_COL32(255, 255, 255, 255));
    return pressed;
}

bool SelectableMenuButton(const char* title, bool selected, bool enabled, float height, FontPair font) {
    return SelectableMenuButtonWithRightText(title, nullptr, selected, enabled, height, font);
}

bool SelectableMenuButtonWithRightText(const char* title, const char* right_text, bool selected, bool enabled,
                                       float height, FontPair font) {
    const bool observed = ObserveRow(RowKind::Selectable, title, nullptr, right_text, enabled, selected);
    const ImGuiStyle& style = ImGui::GetStyle();
    if (selected) {
        // Inset by the border from the row's outer rectangle.
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const float b = style.FrameBorderSize;
        ImGui::RenderFrame(ImVec2(cursor.x + b, cursor.y + b),
                           ImVec2(cursor.x + ImGui::GetContentRegionAvail().x - b,
                                  cursor.y + 2.0f * style.FramePadding.y + LayoutScale(height) - b),
                           PackColor(Colors().primary), false, LayoutScale(6.0f));
    }
    bool visible, hovered;
    ImVec2 min, max;
    const bool pressed = MenuButtonFrameWithBounds(title, enabled, height, &visible, &hovered, &min, &max) || observed;
    if (!visible) return observed;
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    PushFontPair(font);
    RenderClippedText(min, max, title, nullptr, nullptr, ImVec2(0.0f, 0.0f), nullptr);
    if (right_text && *right_text) RenderClippedText(min, max, right_text, nullptr, nullptr, ImVec2(1.0f, 0.0f), nullptr);
    PopFontPair();
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

namespace {

// A heading row 26 units high in the large font; pressable when enabled.
bool heading_row(const char* title, const char* value, bool pressable, bool enabled, bool draw_line) {
    const bool observed = ObserveRow(RowKind::Heading, title, nullptr, value, pressable && enabled);
    bool visible, hovered;
    ImRect bb;
    const bool pressed = MenuButtonFrame(title, pressable && enabled, 26.0f, &visible, &hovered, &bb) || observed;
    if (!visible) return observed;
    const FontPair large = LargeFont();
    const bool dim = !pressable || !enabled;
    if (dim) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    PushFontPair(large);
    RenderClippedText(bb.Min, bb.Max, title, nullptr, nullptr, ImVec2(0.0f, 0.0f), nullptr);
    if (value && *value) RenderClippedText(bb.Min, bb.Max, value, nullptr, nullptr, ImVec2(1.0f, 0.0f), nullptr);
    PopFontPair();
    if (dim) ImGui::PopStyleColor();
    if (draw_line) {
        const float y = bb.Min.y + large.size + LayoutScale(5.0f);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), LayoutScale(1.0f));
    }
    return pressed;
}

} // namespace

void MenuHeading(const char* title, bool draw_line) { heading_row(title, nullptr, false, false, draw_line); }

bool MenuHeadingButton(const char* title, const char* value, bool enabled, bool draw_line) {
    return heading_row(title, value, true, enabled, draw_line);
}

bool MenuButtonEx(const char* text, float x, float y, float width, float height, float anchor_x, float anchor_y,
                  bool enabled, FontPair font, ImVec2* out_position, bool repeat) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text_size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text, ImGui::FindRenderedTextEnd(text));
    const ImVec2 size(width < 0.0f ? 2.0f * style.FramePadding.x + text_size.x : width,
                      height < 0.0f ? 2.0f * style.FramePadding.y + text_size.y : height);
    const ImVec2 pos(FloatingButtonPosition(x, size.x, anchor_x, window->Size.x),
                     FloatingButtonPosition(y, size.y, anchor_y, window->Size.y));
    if (out_position) *out_position = pos;
    if (window->SkipItems) return false;
    const ImRect bb(ImVec2(window->Pos.x + pos.x, window->Pos.y + pos.y),
                    ImVec2(window->Pos.x + pos.x + size.x, window->Pos.y + pos.y + size.y));
    const ImGuiID id = window->GetID(text);
    bool pressed = false;
    if (enabled) {
        if (!ImGui::ItemAdd(bb, id)) return false;
        bool hovered = false, held = false;
        if (repeat) ImGui::PushItemFlag(ImGuiItemFlags_ButtonRepeat, true);
        pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, 0);
        if (repeat) ImGui::PopItemFlag();
        if (hovered) DrawHoverFrame(bb.Min, bb.Max, held, 0.7f, true);
    } else if (ImGui::IsClippedEx(bb, id)) {
        return false;
    }
    const ImVec2 tmin(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    const ImVec2 tmax(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y);
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    PushFontPair(font);
    RenderClippedText(tmin, tmax, text, nullptr, &text_size, ImVec2(0.0f, 0.0f), nullptr);
    PopFontPair();
    if (!enabled) ImGui::PopStyleColor();
    return pressed;
}

} // namespace ImGuiFullscreen
