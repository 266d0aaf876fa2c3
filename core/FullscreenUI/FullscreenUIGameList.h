#pragma once
// The game list as the full-screen interface shows it: the entries in the chosen sort order, the cover of
// each entry (found once per path and kept), and the grid and list views with the landing header.

#include "common/Types.h"
#include "core/GameList/GameList.h"

#include <string>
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

} // namespace FullscreenUI
