/*
 * Holds the look and the basic widgets of the setup screens on top of ImGui: fonts, style,
 * scaling, the backdrop, the screen frame and the clickable rows. Fonts and style come first; the
 * viewport size then sets the scale that the layout uses, and a screen's widgets go between
 * begin_screen and end_screen. Most widgets lay an invisible ImGui button for input and paint
 * their look into the draw list themselves. Rows leave their descriptions in one shared block,
 * from which end_rows picks the text to show beside them.
 */
#include "setup/ui/setup_ui_kit.h"

#include "setup/ui/setup_fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace qor_setup {

// Null until load_setup_fonts has run; the pointers belong to ImGui's font atlas and die with it.
ImFont* title_font = nullptr;
ImFont* menu_font = nullptr;
ImFont* body_font = nullptr;

namespace {

// Layout numbers are meant for a screen 720 high, font pixel sizes for one 1080 high. On a 1080
// screen the layout scale is thus 1.5 while fonts are drawn at 1.
constexpr float kDesignHeight = 720.0f;
constexpr float kFontDesignHeight = 1080.0f;
constexpr float kMinScale = 0.25f;

float g_scale = 1.0f;
ImVec2 g_viewport = {0, 0};

// The rows block: the shown description outlives every block and screen.
struct RowsBlock {
    // True between begin_rows and end_rows; settings_row reads it to tell whether the block's
    // child window already places the row.
    bool open = false;
    std::string focused;
    std::string hovered;
    std::string fallback;
    std::string shown;
};
RowsBlock g_rows;

ImU32 rgba(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

ImFont* add_face(EmbeddedFont face, float px) {
    if (face.size == 0) return nullptr;
    ImFontConfig config;
    // The bytes are part of the program, so the atlas must not free them, as it would by default.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 2;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(face.data), int(face.size), px,
                                                      &config, setup_glyph_ranges());
}

// Blends the four channels linearly, alpha included: t = 0 gives a, t = 1 gives b.
ImU32 mix(ImU32 a, ImU32 b, float t) {
    const ImVec4 x = ImGui::ColorConvertU32ToFloat4(a), y = ImGui::ColorConvertU32ToFloat4(b);
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t, x.z + (y.z - x.z) * t, x.w + (y.w - x.w) * t));
}

// ImGui learns of painted shapes only through this: it moves the cursor on and makes the window's
// content grow.
void reserve(ImVec2 size) {
    ImGui::Dummy(size);
}

} // namespace

// ImGui keeps this pointer until the atlas is built, so the table is static. It holds first and
// last code points in pairs, ended by 0; a new symbol on the screens needs its range here, or the
// font's fallback glyph is shown.
const ImWchar* setup_glyph_ranges() {
    // Latin-1, the dashes, bullets and ellipsis, the angle quotes, the arrows and tick, the replacement mark.
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x2039, 0x203A, 0x25B8,
                                      0x25B8, 0x25C2, 0x25C2, 0x2713, 0x2713, 0xFFFD, 0xFFFD, 0};
    return kRanges;
}

// Call it once the ImGui context exists and before the atlas is built. The pointers are cleared
// first, so a failed call leaves no old font behind. Title and menu use the same bold data, so the
// menu check also covers missing data for the title.
bool load_setup_fonts() {
    title_font = menu_font = body_font = nullptr;
    title_font = add_face(bold_face(), 92);
    menu_font = add_face(bold_face(), 52);
    body_font = add_face(book_face(), 30);
    if (body_font == nullptr || menu_font == nullptr) return false;
    ImGui::GetIO().FontDefault = body_font;
    return true;
}

// The sizes set here are plain pixels and do not follow the UI scale; widgets that need scaled
// spacing push their own.
void apply_setup_style() {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.ConfigWindowsResizeFromEdges = false;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = {0, 0};
    s.WindowRounding = 0;
    s.WindowBorderSize = 0;
    s.ChildRounding = 12;
    s.PopupRounding = 10;
    s.PopupBorderSize = 1;
    s.FramePadding = {12, 8};
    s.FrameRounding = 8;
    s.ItemSpacing = {0, 8};
    s.ItemInnerSpacing = {8, 6};
    s.ScrollbarSize = 10;
    s.ScrollbarRounding = 5;
    s.AntiAliasedLines = true;
    s.AntiAliasedFill = true;
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = {0.98f, 0.98f, 1.00f, 1.00f};
    c[ImGuiCol_TextDisabled] = {0.66f, 0.68f, 0.72f, 1.00f};
    // The backdrop lies behind the windows, so window and child backgrounds must be transparent to
    // let it through.
    for (int i : {ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_Header})
        c[i] = {0, 0, 0, 0};
    c[ImGuiCol_PopupBg] = {0.045f, 0.075f, 0.07f, 0.98f};
    c[ImGuiCol_Border] = {0.93f, 0.76f, 0.33f, 0.40f};
    c[ImGuiCol_FrameBg] = {0.05f, 0.08f, 0.07f, 1.00f};
    c[ImGuiCol_FrameBgHovered] = {0.08f, 0.11f, 0.10f, 1.00f};
    c[ImGuiCol_FrameBgActive] = {0.06f, 0.09f, 0.08f, 1.00f};
    c[ImGuiCol_ScrollbarGrab] = {1, 1, 1, 0.16f};
    c[ImGuiCol_ScrollbarGrabHovered] = {1, 1, 1, 0.28f};
    c[ImGuiCol_ScrollbarGrabActive] = {1, 1, 1, 0.36f};
    c[ImGuiCol_CheckMark] = {0.93f, 0.76f, 0.33f, 1.00f};
    c[ImGuiCol_Button] = {0.05f, 0.08f, 0.07f, 1.00f};
    c[ImGuiCol_ButtonHovered] = {0.09f, 0.13f, 0.11f, 1.00f};
    c[ImGuiCol_ButtonActive] = {0.07f, 0.10f, 0.09f, 1.00f};
    c[ImGuiCol_HeaderHovered] = {1, 1, 1, 0.08f};
    c[ImGuiCol_HeaderActive] = {1, 1, 1, 0.14f};
    c[ImGuiCol_Separator] = {0.93f, 0.76f, 0.33f, 0.30f};
    c[ImGuiCol_NavHighlight] = {0.95f, 0.78f, 0.35f, 1.00f};
}

// The lower limit keeps sizes above zero when the window is tiny or its height is reported as 0.
void set_ui_scale(float v) {
    g_scale = std::max(kMinScale, v);
}

// One factor, taken from the height, serves both axes, so shapes keep their proportions on wide
// screens.
float ui_scale_x(float v) {
    return v * g_scale;
}

float ui_scale() {
    return g_scale;
}

// Call this before drawing whenever the window size changes, as it sets layout and font scale
// together. A height of 1440 gives scale 2 and font scale 1.33, so the 30-pixel body face appears
// at 40. A height of 0 gives the smallest layout scale and a font scale of 1.
void set_ui_viewport_size(float width, float height) {
    g_viewport = {width, height};
    set_ui_scale(height / kDesignHeight);
    ImGui::GetIO().FontGlobalScale = height > 0 ? height / kFontDesignHeight : 1.0f;
}

ImVec2 ui_viewport_size() {
    return g_viewport;
}

float screen_margin() {
    return ui_scale_x(90);
}

void draw_screen_backdrop() {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float W = g_viewport.x, H = g_viewport.y;
    // The corner colours run clockwise from the upper left, here and in the other gradient calls.
    dl->AddRectFilledMultiColor({0, 0}, {W, H}, rgba(18, 34, 40), rgba(40, 70, 63), rgba(12, 20, 24), rgba(8, 12, 16));
    const float d = ui_scale_x(90);
    const ImU32 dark = rgba(0, 0, 0, 56), clear = rgba(0, 0, 0, 0);
    dl->AddRectFilledMultiColor({0, 0}, {W, d}, dark, dark, clear, clear);
    dl->AddRectFilledMultiColor({0, H - d}, {W, H}, clear, clear, dark, dark);
    dl->AddRectFilledMultiColor({0, 0}, {d, H}, dark, clear, clear, dark);
    dl->AddRectFilledMultiColor({W - d, 0}, {W, H}, clear, dark, dark, clear);
    // A vertical strip of the dark layer over the left side: its edges as fractions of the width,
    // and the alpha at the left and right edge.
    struct Band {
        float x0, x1;
        int a0, a1;
    };
    // A band starts with the alpha its neighbour ended with, so no seam shows; the shade has faded
    // out at 74% of the width.
    const Band bands[] = {{0, 0.30f, 225, 215}, {0.30f, 0.44f, 215, 165}, {0.44f, 0.55f, 165, 95},
                          {0.55f, 0.64f, 95, 35}, {0.64f, 0.74f, 35, 0}};
    for (const Band& b : bands) {
        const ImU32 l = rgba(6, 10, 34, b.a0), r = rgba(6, 10, 34, b.a1);
        dl->AddRectFilledMultiColor({b.x0 * W, 0}, {b.x1 * W, H}, l, r, r, l);
    }
}

// ImGui draws text in one colour, so the text is added in the top colour and its new vertices are
// then recoloured by height. The shadow is added before the first vertex is noted and so keeps its
// own colour. The blend runs from 0.2 to 0.85 of the size: at size 100 it starts 20 below pos, is
// half way at 52.5 and ends at 85.
void draw_gradient_text(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 top, ImU32 bottom,
                        const char* text, float shadow) {
    if (shadow > 0) {
        const ImU32 shade = rgba(4, 8, 30, 110);
        list->AddText(font, size, {pos.x + shadow, pos.y + shadow}, shade, text);
        list->AddText(font, size, {pos.x + shadow / 2, pos.y + shadow / 2}, shade, text);
    }
    const int first = list->VtxBuffer.Size;
    list->AddText(font, size, pos, top, text);
    if (top == bottom) return;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = list->VtxBuffer[i];
        const float t = std::clamp((v.pos.y - (pos.y + 0.2f * size)) / (0.65f * size), 0.0f, 1.0f);
        v.col = mix(top, bottom, t);
    }
}

// Opens the full-screen window and leaves the cursor at the margin below the title; end_screen
// must follow. The header has a fixed height, so the content starts at the same place whatever the
// title holds, unless the title itself is taller. At 720 high the title takes 61 of the 285 units,
// after 120 above it, and about 104 are filled below.
void begin_screen(const char* title, bool accent, bool compact) {
    draw_screen_backdrop();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(g_viewport);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##screen", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavFocus);
    // Begin has already painted the background, so the colour can be restored here.
    ImGui::PopStyleColor();
    const float top = ui_scale_x(compact ? 60 : 120), header = ui_scale_x(compact ? 160 : 285);
    // With zero spacing the reserved heights add up exactly to the header; the default spacing
    // would add 8 pixels between them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    reserve({ui_scale_x(90), top});
    ImGui::SetCursorPosX(ui_scale_x(90));
    const char* text = title ? title : "";
    ImGui::PushFont(title_font);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float size = ImGui::GetFontSize();
    if (accent) draw_gradient_text(ImGui::GetWindowDrawList(), ImGui::GetFont(), size, at, rgba(255, 232, 120),
                                   rgba(255, 138, 48), text, ui_scale_x(3));
    else draw_gradient_text(ImGui::GetWindowDrawList(), ImGui::GetFont(), size, at, rgba(255, 214, 64),
                            rgba(255, 214, 64), text, ui_scale_x(2));
    reserve(ImGui::CalcTextSize(text));
    ImGui::PopFont();
    const float rest = header - ImGui::GetCursorPosY();
    if (rest > 0) reserve({ui_scale_x(90), rest});
    ImGui::SetCursorPosX(ui_scale_x(90));
    ImGui::PopStyleVar();
}

void end_screen() {
    ImGui::End();
}

// Returns 0 for no press or a disabled row, 2 for a plain press, and -1 or 1 for a click on the
// left or right angle quote in the label. The label also serves as the ImGui id, so two buttons
// with equal labels in one id scope would clash.
int menu_button(const char* label, bool focused, bool enabled) {
    ImGui::SetCursorPosX(ui_scale_x(90));
    ImGui::PushFont(menu_font);
    const ImVec2 P = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    const ImVec2 size = ImGui::CalcTextSize(label);
    const float w = size.x, h = size.y;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // Hides ImGui's own focus frame, since the light band below marks the row instead.
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, ImVec4(0, 0, 0, 0));
    const bool pressed = ImGui::InvisibleButton("##b", {w + 40, h});
    const bool lit = focused || ImGui::IsItemHovered();
    ImGui::PopStyleColor();
    ImGui::PopID();
    const char* left = std::strstr(label, "\xE2\x80\xB9");
    const char* right = std::strstr(label, "\xE2\x80\xBA");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (lit && enabled) {
        // The band is solid from the window's left edge to three quarters of the label, then fades
        // out 3.5 text heights past its end. f is the height of the soft edge above and below.
        // Callers that draw a matching band repeat these numbers.
        const float x0 = ImGui::GetWindowPos().x, xm = P.x + 0.75f * w, xr = P.x + w + 3.5f * h, f = 0.22f * h;
        const float yTop = P.y - 0.4f * f, yTop2 = yTop + f, yBot = P.y + h + 0.2f * f, yBot2 = yBot - f;
        // Two passes: a dark layer for contrast, then a faint warm tint over it.
        for (const ImU32 solid : {rgba(6, 10, 34, 150), rgba(255, 190, 80, 34)}) {
            // Keeps the colour and drops only the alpha, so the fade does not drift towards black.
            const ImU32 clear = solid & ~IM_COL32_A_MASK;
            dl->AddRectFilled({x0, yTop2}, {xm, yBot2}, solid);
            dl->AddRectFilledMultiColor({xm, yTop2}, {xr, yBot2}, solid, clear, clear, solid);
            dl->AddRectFilledMultiColor({x0, yTop}, {xm, yTop2}, clear, clear, solid, solid);
            dl->AddRectFilledMultiColor({x0, yBot2}, {xm, yBot}, solid, solid, clear, clear);
            dl->AddRectFilledMultiColor({xm, yTop}, {xr, yTop2}, clear, clear, clear, solid);
            dl->AddRectFilledMultiColor({xm, yBot2}, {xr, yBot}, solid, clear, clear, clear);
        }
    }
    const ImU32 top = !enabled ? rgba(170, 175, 200, 180) : lit ? rgba(255, 214, 64) : rgba(250, 250, 255);
    const ImU32 bottom = lit && enabled ? rgba(255, 160, 50) : top;
    draw_gradient_text(dl, ImGui::GetFont(), ImGui::GetFontSize(), P, top, bottom, label, enabled ? 0.05f * h : 0);
    ImGui::PopFont();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    reserve({0, 0.16f * h});
    // Closes both ItemSpacing pushes of this function; it stands before the first return so that
    // no path leaves them on the stack.
    ImGui::PopStyleVar(2);
    if (!enabled || !pressed) return 0;
    if (left == nullptr || right == nullptr) return 2;
    ImGui::PushFont(menu_font);
    // The width of the label up to the quote is the quote's offset from the label's start.
    const float xL = P.x + ImGui::CalcTextSize(label, left).x, xR = P.x + ImGui::CalcTextSize(label, right).x;
    const float a = ImGui::CalcTextSize("\xE2\x80\xB9").x;
    ImGui::PopFont();
    const float m = 0.35f * h;
    // The mouse position decides even for a press by keyboard or gamepad; with the pointer away
    // from the quotes such a press gives 2. Where the widened areas of the quotes overlap, the
    // left one wins.
    const ImVec2 mouse = ImGui::GetMousePos();
    if (mouse.y < P.y - m || mouse.y > P.y + h + m) return 2;
    if (mouse.x >= xL - m && mouse.x <= xL + a + m) return -1;
    if (mouse.x >= xR - m && mouse.x <= xR + a + m) return 1;
    return 2;
}

int settings_row(const char* label, const char* value, bool non_default, bool focused, bool arrows,
                 const char* description) {
    // Inside a rows block the child window already sets the left edge, so the margin applies only
    // outside one.
    if (!g_rows.open) ImGui::SetCursorPosX(screen_margin());
    ImGui::PushFont(body_font);
    const int result = draw_row(label, value, non_default, focused, arrows, description, true);
    ImGui::PopFont();
    return result;
}

// Draws a row over the available width in the current font and returns 0, 2 for a press, or -1 and
// 1 for a click on an arrow. It also records its description for end_rows, even when no block is
// open; begin_rows clears what such rows left behind.
int draw_row(const char* label, const char* value, bool non_default, bool focused, bool arrows,
             const char* description, bool upper_case) {
    ImGui::PushID(label);
    const ImVec2 P = ImGui::GetCursorScreenPos();
    const float aw = ImGui::GetContentRegionAvail().x, fs = ImGui::GetFontSize(), rh = 1.9f * fs;
    ImGui::PushStyleColor(ImGuiCol_NavHighlight, ImVec4(0, 0, 0, 0));
    // ImGui does not accept a button of zero width, hence the minimum of 1.
    const bool pressed = ImGui::InvisibleButton("##row", {std::max(aw, 1.0f), rh});
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopStyleColor();
    const char* own = description != nullptr ? description : "";
    // A row without a description stores an empty text, which end_rows treats as no choice. If
    // several rows claim focus, the last one drawn counts.
    if (focused) g_rows.focused = own;
    if (hovered) g_rows.hovered = own;
    // The first non-empty description in the block becomes the fallback, unless
    // set_rows_fallback_text has already set one.
    if (description != nullptr && g_rows.fallback.empty()) g_rows.fallback = description;
    const bool active = focused || hovered;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(P, {P.x + aw, P.y + rh}, active ? rgba(255, 255, 255, 22) : rgba(0, 0, 0, 40), 9);
    dl->AddRect(P, {P.x + aw, P.y + rh}, active ? rgba(236, 194, 84) : rgba(255, 255, 255, 38), 9, 0,
                active ? 2.0f : 1.0f);
    std::string text = label;
    if (upper_case)
        for (char& c : text) c = char(std::toupper((unsigned char)c));
    const float ly = P.y + (rh - fs) / 2;
    dl->AddText({P.x + ui_scale_x(16), ly}, rgba(240, 236, 224), text.c_str());
    const float right = P.x + aw - ui_scale_x(16);
    const bool has_value = value != nullptr && value[0] != '\0';
    float end = right;
    if (arrows && has_value) {
        // Placed from the right edge inwards: arrow, gap, value, gap, arrow. With a font size of
        // 20 the arrows are 8.4 wide and the gaps 11, so a value 100 wide ends 19.4 before the
        // right edge, and the left arrow spans 138.8 to 130.4 before it.
        const float a = 0.42f * fs, g = 0.55f * fs, cy = ly + 0.52f * fs, half = 0.75f * a;
        const float vr = right - a - g, vw = ImGui::CalcTextSize(value).x;
        const float l0 = vr - vw - g - a, l1 = vr - vw - g;
        const ImU32 col = active ? rgba(236, 194, 84) : rgba(170, 170, 160);
        dl->AddTriangleFilled({l0, cy}, {l1, cy - half}, {l1, cy + half}, col);
        dl->AddTriangleFilled({right, cy}, {right - a, cy - half}, {right - a, cy + half}, col);
        if (pressed) {
            const float mx = ImGui::GetMousePos().x;
            int arrow = 0;
            // The arrow areas reach one gap to either side and so stop just where the value begins
            // and ends; a press on the value itself counts as a plain press.
            if (mx >= l0 - g && mx <= l1 + g) arrow = -1;
            else if (mx >= right - a - g && mx <= right + g) arrow = 1;
            if (arrow != 0) {
                // This early return needs its own PopID to keep the id stack balanced.
                ImGui::PopID();
                return arrow;
            }
        }
        end = vr;
    }
    if (has_value)
        dl->AddText({end - ImGui::CalcTextSize(value).x, ly}, non_default ? rgba(255, 255, 255) : rgba(205, 205, 195),
                    value);
    ImGui::PopID();
    return pressed ? 2 : 0;
}

// Opens an id scope, a child window and a style value that end_rows closes, so the two must be
// called in pairs, with the rows between them. The shown description is not cleared, which keeps
// the last text on screen while no row is focused or hovered.
void begin_rows(const char* id) {
    g_rows.focused.clear();
    g_rows.hovered.clear();
    g_rows.fallback.clear();
    g_rows.open = true;
    ImGui::PushID(id);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The rows take 48% of the width; end_rows gives the rest to the description.
    ImGui::BeginChild("##rows", {0.48f * avail.x, avail.y}, false, ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, ui_scale_x(4)});
}

// Call it between begin_rows, which clears the fallback, and end_rows, which reads it. It
// overrides a row's description, while a null or empty text changes nothing.
void set_rows_fallback_text(const char* text) {
    if (text != nullptr && text[0] != '\0') g_rows.fallback = text;
}

void end_rows() {
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // A hovered row wins over the focused one. With neither, the previous text stays, and the
    // fallback is used only while nothing has been shown yet.
    if (!g_rows.hovered.empty())
        g_rows.shown = g_rows.hovered;
    else if (!g_rows.focused.empty())
        g_rows.shown = g_rows.focused;
    else if (g_rows.shown.empty())
        g_rows.shown = g_rows.fallback;
    // Goes back up beside the finished child, so the description starts level with the rows.
    ImGui::SameLine(0, 0);
    const ImVec2 q = ImGui::GetCursorScreenPos(), avail = ImGui::GetContentRegionAvail();
    const float gap = ui_scale_x(24);
    ImGui::GetWindowDrawList()->AddLine({q.x + gap / 2, q.y}, {q.x + gap / 2, q.y + avail.y}, rgba(236, 194, 84, 110),
                                        1);
    ImGui::SetCursorScreenPos({q.x + gap, q.y});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {ui_scale_x(14), ui_scale_x(6)});
    ImGui::BeginChild("##desc", {0, avail.y}, false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushFont(body_font);
    ImGui::PushTextWrapPos(0);
    // Printed unformatted, so a percent sign in a description stays plain text.
    ImGui::TextUnformatted(g_rows.shown.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopID();
    g_rows.open = false;
}

// Refers to the shared text itself, so a later end_rows can change what the caller sees; copy it
// to keep it.
const std::string& rows_shown_description() {
    return g_rows.shown;
}

// Returns the index picked in this frame, or -1 while the popup is closed or nothing is picked.
// The caller must open it with ImGui::OpenPopup under the same id scope. EndPopup may follow only
// a successful BeginPopup, hence the early return.
int choice_popup(const char* id, const char* const* items, int count, int current) {
    if (!ImGui::BeginPopup(id, ImGuiWindowFlags_NoMove)) return -1;
    ImGui::PushFont(body_font);
    int picked = -1;
    for (int i = 0; i < count; ++i) {
        // The index as id lets two items carry the same label.
        ImGui::PushID(i);
        if (ImGui::Selectable(items[i], i == current)) picked = i;
        ImGui::PopID();
    }
    ImGui::PopFont();
    ImGui::EndPopup();
    return picked;
}

void player_row(const char* name, bool is_you, int ping_ms) {
    ImGui::SetCursorPosX(screen_margin());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float cw = std::max(0.0f, g_viewport.x - 2 * screen_margin()), ch = ui_scale_x(36);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, {p.x + cw, p.y + ch}, rgba(255, 255, 255, 12), 8);
    dl->AddRect(p, {p.x + cw, p.y + ch}, rgba(255, 255, 255, 38), 8, 0, 1);
    ImGui::PushFont(body_font);
    const float fs = ImGui::GetFontSize();
    dl->AddCircleFilled({p.x + ui_scale_x(20), p.y + ch / 2}, ui_scale_x(5),
                        is_you ? rgba(236, 194, 84) : rgba(140, 230, 140), 20);
    std::string label = name != nullptr ? name : "";
    if (is_you) label += " (you)";
    const float y = p.y + (ch - fs) / 2;
    dl->AddText({p.x + ui_scale_x(36), y}, rgba(240, 236, 224), label.c_str());
    // A negative ping stands for an unknown one and shows as a dash.
    const std::string ping = ping_ms < 0 ? "\xE2\x80\x94" : std::to_string(ping_ms) + " ms";
    dl->AddText({p.x + cw - ui_scale_x(16) - ImGui::CalcTextSize(ping.c_str()).x, y}, rgba(205, 205, 195),
                ping.c_str());
    ImGui::PopFont();
    reserve({0, ch + ui_scale_x(6)});
}

// Returns true in the frame the card is pressed; putting the text on the clipboard is left to the
// caller. The whole card reacts, not only the COPY square. Its button has a fixed id, so two cards
// in one window need their own id scopes.
bool copy_card(const std::string& text) {
    ImGui::SetCursorPosX(screen_margin());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float cw = std::max(0.0f, g_viewport.x - 2 * screen_margin()), pad = ui_scale_x(16), b = ui_scale_x(36);
    ImGui::PushFont(body_font);
    // Leaves room for the square and a gap of 12: on a 1280 by 720 screen the card is 1100 wide
    // and the text wraps at 1020.
    const float wrap = cw - 2 * pad - b - ui_scale_x(12);
    const float text_h = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y;
    // A short text still gets the height of the square plus padding, 68 units.
    const float ch = std::max(2 * pad + b, 2 * pad + text_h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, {p.x + cw, p.y + ch}, rgba(255, 255, 255, 10), 9);
    dl->AddRect(p, {p.x + cw, p.y + ch}, rgba(255, 255, 255, 38), 9, 0, 1);
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), {p.x + pad, p.y + pad}, rgba(240, 236, 224), text.c_str(),
                nullptr, wrap);
    const ImVec2 square = {p.x + cw - pad - b, p.y + pad};
    dl->AddRectFilled(square, {square.x + b, square.y + b}, rgba(255, 255, 255, 16), 8);
    const float copy_w = ImGui::CalcTextSize("COPY").x;
    dl->AddText({square.x + (b - copy_w) / 2, square.y + (b - ImGui::GetFontSize()) / 2}, rgba(240, 236, 224),
                "COPY");
    ImGui::PopFont();
    // The button must start at the card's own corner to cover what was painted.
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton("##copycard", {std::max(cw, 1.0f), std::max(ch, 1.0f)});
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    // The button covers the card; the space the card takes is reserved once, from its top.
    ImGui::SetCursorScreenPos(p);
    reserve({0, ch + ui_scale_x(8)});
    return clicked;
}

void text_paragraph(const char* text, ImU32 colour) {
    ImGui::SetCursorPosX(screen_margin());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float wrap = std::max(0.0f, g_viewport.x - 2 * screen_margin());
    ImGui::PushFont(body_font);
    // Measured with the same font and wrap width as the drawing below, so the reserved height fits
    // the wrapped lines.
    const float h = ImGui::CalcTextSize(text, nullptr, false, wrap).y;
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), p, colour, text, nullptr, wrap);
    ImGui::PopFont();
    reserve({0, h + ui_scale_x(4)});
}

void spinner(float radius, float thickness) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 centre = {p.x + radius, p.y + radius};
    // The angle comes from ImGui's clock, so no state is kept: 2.4 radians a second make a turn in
    // about 2.6 s, and the arc covers 252 degrees.
    const float start = float(ImGui::GetTime()) * 2.4f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(centre, radius, start, start + 1.4f * IM_PI, 24);
    dl->PathStroke(rgba(236, 194, 84), 0, thickness);
    reserve({0, 2 * radius + ui_scale_x(8)});
}

void dim_screen(float alpha) {
    // Written this way round so that a NaN also returns here, before the conversion to int.
    if (!(alpha > 0)) return;
    const int a = alpha > 1 ? 255 : int(alpha * 255);
    // The foreground list lies above the windows, so this also covers what is drawn after it in
    // the frame. An alpha of 0.5 gives 127.
    ImGui::GetForegroundDrawList()->AddRectFilled({0, 0}, g_viewport, rgba(0x12, 0x22, 0x28, a));
}

} // namespace qor_setup
