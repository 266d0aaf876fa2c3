#pragma once
// The game list as the full-screen interface shows it: the entries in the chosen sort order, the cover of
// each entry (found once per path and kept), and the grid and list views with the landing header.

#include "common/Types.h"
#include "core/GameList/GameList.h"

#include <imgui.h>

#include <string>
#include <string_view>
#include <vector>

namespace ImGuiFullscreen {
class FullscreenTexture;
}

namespace FullscreenUI {

// The sort keys, as "UI"/"FullscreenUIGameSort" stores them.
enum class GameListSortKey : int { Type = 0, Serial, Title, FileTitle, CRC, TimePlayed, LastPlayed, Size, Count };

// The title an entry sorts by, and the one it shows.
const std::string& GetEntrySortTitle(const GameList::Entry& entry, bool prefer_english);
const std::string& GetEntryDisplayTitle(const GameList::Entry& entry, bool prefer_english);
// The order of two entries under a key; reverse flips the key and its tie-break by title alike.
bool GameListEntryLess(const GameList::Entry& a, const GameList::Entry& b, int key, bool reverse, bool prefer_english);

// Rebuilds the sorted list when the key, the reverse flag, the title preference or the game list's entries
// changed since the last sort (one pass over the pointers otherwise). Call with the game-list lock held; the
// pointers stay valid only while it is.
void RefreshSortedGameList(int key, bool reverse, bool prefer_english);
// The same with the key and flag of the base settings layer.
void RefreshSortedGameList(bool prefer_english);
const std::vector<const GameList::Entry*>& GetSortedGameList();
// How many times the list was sorted (a frame that sorts when nothing changed is a fault).
u64 GetGameListSortCount();
void ClearSortedGameList();

// The cover image path of an entry, looked up once per path; empty when it has none.
const std::string& LookupEntryCoverPath(const GameList::Entry& entry);
ImGuiFullscreen::FullscreenTexture* LookupEntryCover(const GameList::Entry& entry);
void ClearCoverImageCache();
size_t CoverImageCacheSize();

// The cover, or the entry's placeholder icon, fitted into a rectangle; at the layout cursor for a size.
void DrawEntryCoverInRect(const GameList::Entry& entry, ImDrawList* dl, const ImVec2& min, const ImVec2& max);
void DrawEntryCoverImage(const GameList::Entry& entry, const ImVec2& size);
void DrawPlaceholderCoverImage(const ImVec2& size);
// The longest prefix of the text that fits in width with "…" after it (the whole text when it fits).
std::string_view EllipsizeToWidth(ImFont* font, float size, std::string_view text, float width);

// The grid's geometry in pixels: columns, the row's left edge, the item's size and pitch.
struct GameGridLayout {
    u32 columns = 1;
    float x0 = 0.0f, item_width = 0.0f, item_height = 0.0f, row_pitch = 0.0f;
    float cover_width = 0.0f, cover_height = 0.0f;
};
GameGridLayout ComputeGameGridLayout(float window_width, float scale, float medium_font_size);
// The rows [first, last) of a grid that show in a scroll window of view_height at scroll_y.
void VisibleGridRows(u32 row_count, float row_pitch, float scroll_y, float view_height, u32* first, u32* last);

// GS thread, inside the game list window (which holds the game-list lock).
void DrawGameGridView(float header_height);
void DrawGameListView(float header_height);
// The header of the landing, start and exit pages; the area below it.
void DrawLandingHeader(ImVec2* content_pos, ImVec2* content_size);
// Offers the resume state of the entry, else boots it.
void StartGameListEntry(const GameList::Entry& entry);
// The options menu of an entry.
void HandleGameListOptions(const GameList::Entry* entry);

} // namespace FullscreenUI
