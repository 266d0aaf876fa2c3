// Dear ImGui's vector operators, before anything includes its internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
// The game list's grid and list views, the covers of entries and the landing pages' header.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUISaveStates.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "common/Path.h"
#include "core/Achievements/Achievements.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "common/HostSettings.h"

#include <imgui_internal.h>

#include <cmath>
#include <ctime>

namespace FullscreenUI {
namespace {

constexpr const char* kEllipsis = "\u2026";

// While one of these is up, a close request is left to it and not taken by the view underneath.
bool any_overlay_open() {
    const State& s = S();
    return s.save_state_selector_open || s.about_window_open || s.cover_downloader_open || s.achievements_login_open ||
           s.input_binding_active != 0 || ImGuiFullscreen::IsFileSelectorOpen() || ImGuiFullscreen::IsChoiceDialogOpen();
}

// Without the overlay test, the press meant to dismiss a dialog could also throw the user back to
// the landing page. The focus reset is queued because the item that had focus belongs to the view
// being left.
void back_to_landing_on_close() {
    if (!any_overlay_open() && ImGuiFullscreen::IsCloseMenuRequested()) {
        S().current_window = FullscreenWindow::Landing;
        ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
    }
}

// Says only that the input arrived, not for which entry; both views pair it with the hovered one.
bool options_pressed() {
    return ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadFaceLeft) ||
           ImGuiKeys::IsKeyPressed(ImGuiKeys::F3);
}

// The texture's own width and height give the aspect, so a cover of unusual shape is not stretched
// to fill the box. A null texture draws nothing.
void draw_fitted(ImDrawList* dl, ImGuiFullscreen::FullscreenTexture* tex, const ImVec2& min, const ImVec2& max) {
    if (!tex) return;
    const ImGuiFullscreen::Rect r = ImGuiFullscreen::FitRectToAspect(
        {min.x, min.y, max.x, max.y}, static_cast<float>(tex->GetWidth()), static_cast<float>(tex->GetHeight()), false);
    dl->AddImage(tex->GetID(), ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
}

// The icon is a square on the box's shorter side, centred along the longer one. In a box of 206 by
// 274 it is 206 wide and leaves 34 above and below. The texture is requested at that size.
void draw_placeholder(ImDrawList* dl, const char* icon, const ImVec2& min, const ImVec2& max) {
    const float side = std::min(max.x - min.x, max.y - min.y);
    ImGuiFullscreen::FullscreenTexture* tex = ImGuiFullscreen::GetCachedTextureAtSize(icon, side, side, 0);
    if (!tex) return;
    const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    dl->AddImage(tex->GetID(), ImVec2(c.x - side * 0.5f, c.y - side * 0.5f), ImVec2(c.x + side * 0.5f, c.y + side * 0.5f));
}

const char* placeholder_icon(const GameList::Entry& entry) {
    return entry.type == GameList::EntryType::ELF ? "fullscreenui/applications-system.svg" : "fullscreenui/media-cdrom.svg";
}

} // namespace

// Both views and the info panel draw covers through here. A null texture from LookupEntryCover
// leads to the icon for the entry's type, so callers need no fallback of their own.
void DrawEntryCoverInRect(const GameList::Entry& entry, ImDrawList* dl, const ImVec2& min, const ImVec2& max) {
    if (ImGuiFullscreen::FullscreenTexture* tex = LookupEntryCover(entry))
        draw_fitted(dl, tex, min, max);
    else
        draw_placeholder(dl, placeholder_icon(entry), min, max);
}

// Painting into the draw list does not move ImGui's cursor, so the Dummy claims the same area for
// layout; without it the next item would land on top of the cover.
void DrawEntryCoverImage(const GameList::Entry& entry, const ImVec2& size) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    DrawEntryCoverInRect(entry, ImGui::GetWindowDrawList(), pos, pos + size);
    ImGui::Dummy(size);
}

// Takes up exactly the space DrawEntryCoverImage would for the same size, so the layout stays put
// when nothing is selected.
void DrawPlaceholderCoverImage(const ImVec2& size) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    draw_placeholder(ImGui::GetWindowDrawList(), "fullscreenui/media-cdrom.svg", pos, pos + size);
    ImGui::Dummy(size);
}

// Returns a prefix of text without the ellipsis; the callers add it when the result is shorter
// than the title. The view points into the caller's text, which must stay alive. With a width of
// 100, an ellipsis of 10 and characters of 25, the room is 90: three characters take 75, a fourth
// would make 100, so three remain.
std::string_view EllipsizeToWidth(ImFont* font, float size, std::string_view text, float width) {
    if (font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x <= width) return text;
    const float room = width - font->CalcTextSizeA(size, FLT_MAX, 0.0f, kEllipsis).x;
    // Whole characters, not words, as long as they fit.
    const char* p = text.data();
    const char* const stop = text.data() + text.size();
    float w = 0.0f;
    while (p < stop) {
        unsigned int c = 0;
        // Steps by the decoded byte length, so the cut never falls inside a multi-byte character.
        // The code point itself isn't used; only the length matters.
        const int len = ImTextCharFromUtf8(&c, p, stop);
        const float cw = font->CalcTextSizeA(size, FLT_MAX, 0.0f, p, p + len).x;
        // Tested before p moves, so p rests just after the last character that fits. If even the
        // first is too wide, the result is empty.
        if (w + cw > room) break;
        w += cw;
        p += len;
    }
    return text.substr(0, static_cast<size_t>(p - text.data()));
}

// Pure arithmetic with no ImGui state. At scale 1 a cell is 256 wide, the cover 256 - 20 - 30 =
// 206 wide and about 274 high. A window of 1920 then holds 7 columns, 1792 in all, and the
// remaining 128 is split into margins of 64.
GameGridLayout ComputeGameGridLayout(float window_width, float scale, float medium_font_size) {
    // Rounds each measure up to a whole pixel, so at scale 1.5 a padding of 15 becomes 23 and not
    // 22.5.
    auto u = [scale](float n) { return std::ceil(n * scale); };
    GameGridLayout l;
    l.item_width = u(256.0f);
    const float g = u(20.0f);
    // A cell's width includes the gap to its neighbour, so the gap comes off as well as the
    // padding on both sides.
    l.cover_width = l.item_width - g - 2.0f * u(15.0f);
    l.cover_height = 1.33f * l.cover_width;
    // Padding above and below, the cover, a space and one line of title. The title line is counted
    // even when titles are switched off, so the setting does not alter the row pitch.
    l.item_height = 2.0f * u(10.0f) + l.cover_height + u(10.0f) + medium_font_size;
    l.row_pitch = l.item_height + g;
    // At least one column, however narrow the window: DrawGameGridView divides by this number.
    l.columns = std::max<u32>(1, static_cast<u32>(std::floor(window_width / l.item_width)));
    l.x0 = (window_width - static_cast<float>(l.columns) * l.item_width) * 0.5f;
    return l;
}

// Gives a half-open range, first included and last not. With a pitch of 300, a scroll of 650 and a
// view of 600, first is floor(2.17) = 2 and last is ceil(4.17) + 1 = 6, so rows 2 to 5 are drawn.
// Both ends are clamped to row_count, so scrolling past the end yields an empty range.
void VisibleGridRows(u32 row_count, float row_pitch, float scroll_y, float view_height, u32* first, u32* last) {
    // A pitch of zero cannot be divided by, so every row counts as visible.
    if (row_pitch <= 0.0f) {
        *first = 0;
        *last = row_count;
        return;
    }
    // A negative scroll would otherwise reach the conversion to unsigned, where it has no defined
    // value.
    const float top = std::max(0.0f, scroll_y);
    *first = std::min(row_count, static_cast<u32>(std::floor(top / row_pitch)));
    *last = std::min(row_count, static_cast<u32>(std::ceil((top + view_height) / row_pitch)) + 1);
}

// A true result from OfferResumeState means the start is not made here; the entry's path is
// started directly only when it returns false. Both views start games this way.
void StartGameListEntry(const GameList::Entry& entry) {
    if (!OfferResumeState(entry)) DoStartPath(entry.path);
}

// Draws the order left by the last RefreshSortedGameList and does not refresh it, so that call has
// to come first. The window fills the space between the header and 34 layout units at the bottom.
void DrawGameGridView(float header_height) {
    using namespace ImGuiFullscreen;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const UIColors& colors = Colors();
    if (!BeginFullscreenWindow(ImVec2(0.0f, header_height),
                               ImVec2(display.x, display.y - header_height - LayoutScale(34.0f)), "game_grid",
                               colors.background)) {
        // The end call is made on this path too, so begin and end stay paired.
        EndFullscreenWindow();
        return;
    }
    back_to_landing_on_close();
    ApplyQueuedFocusReset();
    BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    const FontPair medium = MediumFont();
    const GameGridLayout l = ComputeGameGridLayout(ImGui::GetWindowWidth(), GetLayoutScale().scale, medium.size);
    const std::vector<const GameList::Entry*>& entries = GetSortedGameList();
    // Rounds up so a partly filled row counts: 11 entries in 5 columns give (11 + 4) / 5 = 3 rows.
    // An empty list gives 0 and the loops do not run.
    const u32 rows = (static_cast<u32>(entries.size()) + l.columns - 1) / l.columns;
    u32 first = 0, last = 0;
    // Only the rows in view are laid out; the others are one reserved block each side.
    VisibleGridRows(rows, l.row_pitch, ImGui::GetScrollY(), ImGui::GetWindowHeight(), &first, &last);
    // Taken before any cell moves the cursor, because every cell and the closing block are placed
    // relative to it.
    const float top = ImGui::GetCursorPosY();
    const bool titles = Host::GetBaseBoolSettingValue("UI", "FullscreenUIShowGameGridTitles", true);
    const bool english = S().prefer_english_titles;
    const float g = LayoutScale(20.0f);
    for (u32 row = first; row < last; ++row) {
        for (u32 col = 0; col < l.columns; ++col) {
            const size_t index = static_cast<size_t>(row) * l.columns + col;
            // The last row may be short: with 11 entries in 5 columns, row 2 stops at column 1,
            // whose index would be 11.
            if (index >= entries.size()) break;
            const GameList::Entry& entry = *entries[index];
            // Each position follows from row and column alone, not from the item before it. That
            // is what lets the skipped rows go without any items.
            ImGui::SetCursorPos(ImVec2(l.x0 + static_cast<float>(col) * l.item_width,
                                       top + g + static_cast<float>(row) * l.row_pitch));
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            const ImVec2 size(l.item_width - g, l.item_height);
            // All the buttons share one label, so the path is what tells their IDs apart. It also
            // keeps an ID with its entry when the sort order changes.
            ImGui::PushID(entry.path.c_str());
            // The button supplies input and focus for the whole cell; everything visible is
            // painted over it through the draw list.
            const bool pressed = ImGui::InvisibleButton("##game", size);
            const bool hovered = ImGui::IsItemHovered();
            // These queries refer to the last submitted item, so they must stay directly behind
            // the button. The frame is painted before the cover and title, which puts it beneath
            // them.
            if (hovered || ImGui::IsItemFocused()) DrawHoverFrame(pos, pos + size, ImGui::IsItemActive(), 0.7f, true);
            ImGui::PopID();
            const ImVec2 cover_min = pos + LayoutScale(15.0f, 10.0f);
            DrawEntryCoverInRect(entry, ImGui::GetWindowDrawList(), cover_min,
                                 cover_min + ImVec2(l.cover_width, l.cover_height));
            if (titles) {
                const std::string& title = GetEntryDisplayTitle(entry, english);
                const std::string_view cut = EllipsizeToWidth(medium.font, medium.size, title, l.cover_width);
                const std::string text = fmt::format("{}{}", cut, cut.size() < title.size() ? kEllipsis : "");
                // Measured with the ellipsis already attached, so a shortened title is centred as
                // it appears.
                const float tw = medium.font->CalcTextSizeA(medium.size, FLT_MAX, 0.0f, text.c_str()).x;
                ImGui::GetWindowDrawList()->AddText(
                    medium.font, medium.size,
                    ImVec2(cover_min.x + (l.cover_width - tw) * 0.5f, cover_min.y + l.cover_height + LayoutScale(10.0f)),
                    ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
            }
            // A press takes precedence, so one entry never starts and opens its options in the
            // same frame. The hover test ties the options input to this cell.
            if (pressed)
                StartGameListEntry(entry);
            else if (hovered && options_pressed())
                HandleGameListOptions(&entry);
        }
    }
    // Moves to the end of all rows, drawn or not, and places a small item there. ImGui sizes the
    // scroll range by its items, so without this the range would end near the last row drawn.
    ImGui::SetCursorPos(ImVec2(0.0f, top + g + static_cast<float>(rows) * l.row_pitch));
    ImGui::Dummy(ImVec2(1.0f, 1.0f));
    EndMenuButtonList();
    EndFullscreenWindow();
}

// Two columns: entries on the left and, in the 530 units on the right, details of the hovered one.
// The left column has to be drawn first, since it sets the selection that the right one reads in
// the same frame. Like the grid, it relies on an earlier RefreshSortedGameList.
void DrawGameListView(float header_height) {
    using namespace ImGuiFullscreen;
    const UIColors& colors = Colors();
    const bool english = S().prefer_english_titles;
    // Pushed before the columns begin, so the early return has to pop it as well.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colors.background);
    if (!BeginFullscreenColumns(nullptr, header_height, true, true)) {
        EndFullscreenColumns();
        ImGui::PopStyleColor();
        return;
    }
    back_to_landing_on_close();
    // Starts at null every frame, so the selection is never a pointer kept from an earlier list.
    // With nothing hovered the panel falls back to its placeholder.
    const GameList::Entry* selected = nullptr;
    const FontPair large = LargeFont(), medium = MediumFont();
    if (BeginFullscreenColumnWindow(0.0f, -530.0f, "game_list_entries", colors.background)) {
        ApplyQueuedFocusReset();
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
        // Unlike the grid, this submits a frame for every entry. Only rows reported visible go on
        // to build text and look up covers.
        for (const GameList::Entry* entry : GetSortedGameList()) {
            bool visible, hovered;
            ImVec2 min, max;
            const bool pressed = MenuButtonFrameWithBounds(entry->path.c_str(), true, 50.0f, &visible, &hovered, &min, &max,
                                                           0, 0.7f);
            if (!visible) continue;
            // An entry without a serial starts with its region, so no stray dash is left in front.
            std::string summary = entry->serial.empty()
                                      ? fmt::format("{} - ", GameList::RegionToString(entry->region, true))
                                      : fmt::format("{} - {} - ", entry->serial, GameList::RegionToString(entry->region, true));
            summary += Path::GetPathFileName(entry->path);
            const ImVec2 cover_max(min.x + LayoutScale(34.0f), min.y + LayoutScale(50.0f));
            DrawEntryCoverInRect(*entry, ImGui::GetWindowDrawList(), min, cover_max);
            const float tx = cover_max.x + LayoutScale(15.0f);
            // Limits both lines of text to the area right of the small cover, so a long title or
            // file name cannot run out of its row.
            const ImRect clip(ImVec2(tx, min.y), max);
            const std::string& title = GetEntryDisplayTitle(*entry, english);
            ImGui::PushFont(large.font);
            RenderClippedText(ImVec2(tx, min.y), max, title.c_str(), nullptr, nullptr, ImVec2(0.0f, 0.0f), &clip);
            ImGui::PopFont();
            ImGui::PushFont(medium.font);
            RenderClippedText(ImVec2(tx, min.y + large.size + LayoutScale(4.0f)), max, summary.c_str(), nullptr, nullptr,
                              ImVec2(0.0f, 0.0f), &clip);
            ImGui::PopFont();
            if (pressed) StartGameListEntry(*entry);
            if (hovered) selected = entry;
        }
        // Handled after the loop, once the whole list has been walked, and so at most once per
        // frame.
        if (selected && options_pressed()) HandleGameListOptions(selected);
        EndMenuButtonList();
    }
    EndFullscreenColumnWindow();

    if (BeginFullscreenColumnWindow(-530.0f, 0.0f, "game_list_info", colors.primary_dark)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float inner = std::floor(ImGui::GetWindowHeight() - 2.0f * std::max(style.WindowPadding.x, style.WindowPadding.y));
        // Height left for the cover once the text has its share: two margins of 20, seven detail
        // lines of 14 + 8, the title's 22, the serial's 14, two spacings of 8 and 24 of extra
        // space, 270 in all at scale 1. An inner height of 600 leaves 330, while from 670 upwards
        // the cover stays at 400. Another detail line below needs another 22 here.
        const float avail = inner - 2.0f * LayoutScale(20.0f) - 7.0f * (LayoutScale(14.0f) + LayoutScale(8.0f)) -
                            LayoutScale(22.0f) - 2.0f * LayoutScale(8.0f) - LayoutScale(14.0f) - 2.0f * LayoutScale(12.0f);
        const ImVec2 cover(LayoutScale(275.0f), std::min(LayoutScale(400.0f), avail));
        // 128 is about half of 530 - 275, which centres the cover in the column.
        ImGui::SetCursorPos(LayoutScale(128.0f, 20.0f));
        if (selected)
            DrawEntryCoverImage(*selected, cover);
        else
            DrawPlaceholderCoverImage(cover);
        // The cover's height plus the margin above it and an equal one below.
        ImGui::SetCursorPos(ImVec2(LayoutScale(50.0f), cover.y + 2.0f * LayoutScale(20.0f)));
        // The same 8 units that the height calculation above counts for each line; the two must
        // change together.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, LayoutScale(8.0f)));
        ImGui::PushTextWrapPos(LayoutScale(490.0f));
        ImGui::BeginGroup();
        const float content = ImGui::GetContentRegionAvail().x;
        if (selected) {
            ImGui::PushFont(large.font);
            const std::string& title = GetEntryDisplayTitle(*selected, english);
            const std::string_view cut = EllipsizeToWidth(large.font, large.size, title, content);
            const std::string text = fmt::format("{}{}", cut, cut.size() < title.size() ? kEllipsis : "");
            // Centres by moving the cursor half the unused width. CalcTextSize measures with the
            // current font, so the large font has to be pushed before this.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (content - ImGui::CalcTextSize(text.c_str()).x) * 0.5f);
            ImGui::TextUnformatted(text.c_str());
            ImGui::PopFont();
            ImGui::PushFont(medium.font);
            // The serial is centred the same way, now measured in the medium font.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (content - ImGui::CalcTextSize(selected->serial.c_str()).x) * 0.5f);
            ImGui::TextUnformatted(selected->serial.c_str());
            ImGui::Dummy(ImVec2(0.0f, LayoutScale(12.0f)));
            // A translated format string is known only at run time, hence fmt::runtime. A
            // translation has to keep a placeholder that suits the argument.
            ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("File: {}")), Path::GetPathFileName(selected->path)).c_str());
            // Padded to eight digits, so 0x1A2B shows as 00001A2B.
            ImGui::TextUnformatted(fmt::format("CRC: {:08X}", selected->crc).c_str());
            ImGui::TextUnformatted(Tr("Region: ").c_str());
            ImGui::SameLine();
            // If there is no flag texture, the region's name still follows on the same line.
            if (FullscreenTexture* flag = GetCachedTextureAtSize(
                    fmt::format("icons/flags/{}.svg", GameList::RegionToFlagName(selected->region)), LayoutScale(23.0f),
                    LayoutScale(16.0f), 0))
                ImGui::Image(flag->GetID(), LayoutScale(23.0f, 16.0f));
            ImGui::SameLine();
            ImGui::Text(" (%s)", GameList::RegionToString(selected->region, true));
            ImGui::TextUnformatted(Tr("Compatibility: ").c_str());
            ImGui::SameLine();
            const u32 rating = static_cast<u32>(selected->compatibility_rating);
            // Ratings 1 to 6 map to textures 0 to 5. The range test comes first, so a rating of 0
            // never turns into an index, and a texture that is not loaded leaves just the text.
            if (rating >= 1 && rating <= 6 && S().rating_star_textures[rating - 1]) {
                ImGui::Image(S().rating_star_textures[rating - 1]->GetID(), LayoutScale(64.0f, 16.0f));
                ImGui::SameLine();
            }
            ImGui::Text(" (%s)", GameList::CompatibilityRatingToString(selected->compatibility_rating, true));
            ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("Time Played: {}")),
                                               GameList::FormatTimespan(selected->total_played_time, false)).c_str());
            ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("Last Played: {}")),
                                               GameList::FormatTimestamp(selected->last_played_time)).c_str());
            // Divided as a double to keep the fraction: 1572864 bytes show as 1.50.
            ImGui::TextUnformatted(fmt::format(fmt::runtime(Tr("Size: {:.2f} MB")),
                                               static_cast<double>(selected->total_size) / 1048576.0).c_str());
            ImGui::PopFont();
        } else {
            ImGui::PushFont(large.font);
            const std::string none = Tr("No Game Selected");
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (content - ImGui::CalcTextSize(none.c_str()).x) * 0.5f);
            ImGui::TextUnformatted(none.c_str());
            ImGui::PopFont();
        }
        ImGui::EndGroup();
        ImGui::PopTextWrapPos();
        ImGui::PopStyleVar();
    }
    EndFullscreenColumnWindow();
    EndFullscreenColumns();
    ImGui::PopStyleColor();
}

// Draws the bar at the top and tells the caller what area remains. At scale 1 the bar is 26 + 20 +
// 2 = 48 high, so on a display of 1280 by 720 the content starts at 48 and is 720 - 48 - 34 = 638
// high. Both outputs are set before the window begins, so they hold even if the bar is not drawn.
void DrawLandingHeader(ImVec2* content_pos, ImVec2* content_size) {
    using namespace ImGuiFullscreen;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const UIColors& colors = Colors();
    const float h = LayoutScale(26.0f) + 2.0f * LayoutScale(10.0f) + LayoutScale(2.0f);
    *content_pos = ImVec2(0.0f, h);
    *content_size = ImVec2(display.x, display.y - h - LayoutScale(34.0f));
    if (BeginFullscreenWindow(ImVec2(0.0f, 0.0f), ImVec2(display.x, h), "landing_heading", colors.primary)) {
        const FontPair large = LargeFont();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const u32 text = PackColor(colors.primary_text);
        const ImVec2 icon_pos = LayoutScale(15.0f, 10.0f);
        const float icon = LayoutScale(26.0f);
        if (FullscreenTexture* tex = GetCachedTexture("icons/AppIconLarge.png"))
            dl->AddImage(tex->GetID(), icon_pos, icon_pos + ImVec2(icon, icon));
        dl->AddText(large.font, large.size, ImVec2(icon_pos.x + icon + LayoutScale(15.0f), icon_pos.y), text, "ZAMRIX");
        char clock[64];
        const std::time_t now = std::time(nullptr);
        std::strftime(clock, sizeof(clock), "%X", std::localtime(&now));
        // The right edge of the free space, moving left as each piece is placed. On a display 1280
        // wide it starts at 1265; a clock 100 wide is drawn at 1165, and the edge moves to 1150
        // for the user name.
        float right = display.x - LayoutScale(15.0f);
        const float cw = large.font->CalcTextSizeA(large.size, FLT_MAX, 0.0f, clock).x;
        dl->AddText(large.font, large.size, ImVec2(right - cw, LayoutScale(10.0f)), text, clock);
        right -= cw + LayoutScale(15.0f);
        if (Achievements::IsActive()) {
            // Held until the name and badge are drawn, because user is a bare pointer obtained
            // from the achievements client.
            auto lock = Achievements::LockClient();
            if (const char* user = Achievements::GetLoggedInUserName()) {
                const float uw = large.font->CalcTextSizeA(large.size, FLT_MAX, 0.0f, user).x;
                dl->AddText(large.font, large.size, ImVec2(right - uw, LayoutScale(10.0f)), text, user);
                right -= uw + LayoutScale(15.0f);
                const std::string badge = Achievements::GetLoggedInUserBadgePath();
                // The badge goes left of the name, at the edge the name has just moved; an empty
                // path leaves that space blank.
                if (!badge.empty())
                    if (FullscreenTexture* tex = GetCachedTexture(badge))
                        dl->AddImage(tex->GetID(), ImVec2(right - icon, LayoutScale(10.0f)),
                                     ImVec2(right, LayoutScale(10.0f) + icon));
            }
        }
    }
    EndFullscreenWindow();
}

} // namespace FullscreenUI
