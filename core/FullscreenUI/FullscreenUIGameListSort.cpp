// The sorted entry list behind the grid and list views; the cover paths are kept in the interface state.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/HostSettings.h"
#include "common/Path.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include <strings.h>

#include <algorithm>
#include <unordered_map>

namespace FullscreenUI {
namespace {

// The memo behind RefreshSortedGameList: the four inputs of the last sort sit beside its result.
// Its entries are borrowed pointers obtained through GetEntryByIndex, so the order is only as
// current as the stored version.
struct SortedList {
    std::vector<const GameList::Entry*> sorted, snapshot;
    int key = -1;
    bool reverse = false, prefer_english = false;
    u64 version = ~u64{0};
    u64 sorts = 0;
};

SortedList& sl() {
    static SortedList state;
    return state;
}

// Comparing instead of subtracting keeps unsigned values such as CRCs and sizes from wrapping
// round to the wrong sign.
template <typename T>
int three_way(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_text(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Case-insensitive over the shorter length: "game" and "game2" tie.
int compare_prefix_nocase(std::string_view a, std::string_view b) {
    // The bound keeps strncasecmp inside both views, which need not end in a NUL.
    const int c = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Returns -1, 0 or 1 for the chosen field alone. A key outside the listed cases gives 0 for every
// pair, which leaves the order to the title comparison in GameListEntryLess.
int compare_key(const GameList::Entry& a, const GameList::Entry& b, int key) {
    switch (static_cast<GameListSortKey>(key)) {
    case GameListSortKey::Type:
        return three_way(static_cast<s32>(a.type), static_cast<s32>(b.type));
    case GameListSortKey::Serial:
        return compare_text(a.serial, b.serial);
    case GameListSortKey::FileTitle:
        return compare_prefix_nocase(Path::GetPathFileTitle(a.path), Path::GetPathFileTitle(b.path));
    case GameListSortKey::CRC:
        return three_way(a.crc, b.crc);
    case GameListSortKey::TimePlayed:
        return three_way(a.total_played_time, b.total_played_time);
    case GameListSortKey::LastPlayed:
        // Negated so the most recent comes first: times 200 and 100 compare as 1, which turns into
        // -1 and puts 200 ahead.
        return -three_way(a.last_played_time, b.last_played_time);
    case GameListSortKey::Size:
        return three_way(a.total_size, b.total_size);
    default:
        return 0;
    }
}

} // namespace

// An English title, when preferred and present, wins even over title_sort. The reference points
// into the entry itself, so it must not outlive it.
const std::string& GetEntrySortTitle(const GameList::Entry& entry, bool prefer_english) {
    if (prefer_english && !entry.title_en.empty()) return entry.title_en;
    return entry.title_sort.empty() ? entry.title : entry.title_sort;
}

const std::string& GetEntryDisplayTitle(const GameList::Entry& entry, bool prefer_english) {
    return prefer_english && !entry.title_en.empty() ? entry.title_en : entry.title;
}

// Titles break ties on the key. Reversing tests c > 0 instead of negating c < 0, so two equal
// entries are still not less than each other, as std::sort demands.
bool GameListEntryLess(const GameList::Entry& a, const GameList::Entry& b, int key, bool reverse, bool prefer_english) {
    int c = compare_key(a, b, key);
    if (c == 0) c = compare_text(GetEntrySortTitle(a, prefer_english), GetEntrySortTitle(b, prefer_english));
    return reverse ? c > 0 : c < 0;
}

void RefreshSortedGameList(int key, bool reverse, bool prefer_english) {
    SortedList& s = sl();
    // The list's version says whether any record moved, without a walk over them every frame.
    const u64 version = GameList::GetEntriesVersion();
    if (key == s.key && reverse == s.reverse && prefer_english == s.prefer_english && version == s.version) return;
    const u32 count = GameList::GetEntryCount();
    s.version = version;
    s.key = key;
    s.reverse = reverse;
    s.prefer_english = prefer_english;
    s.snapshot.resize(count);
    for (u32 i = 0; i < count; ++i) s.snapshot[i] = GameList::GetEntryByIndex(i);
    s.sorted = s.snapshot;
    std::sort(s.sorted.begin(), s.sorted.end(), [&](const GameList::Entry* a, const GameList::Entry* b) {
        return GameListEntryLess(*a, *b, key, reverse, prefer_english);
    });
    // Counts real rebuilds only; the early return above leaves it alone.
    ++s.sorts;
}

void RefreshSortedGameList(bool prefer_english) {
    RefreshSortedGameList(Host::GetBaseIntSettingValue("UI", "FullscreenUIGameSort", 0),
                          Host::GetBaseBoolSettingValue("UI", "FullscreenUIGameSortReverse", false), prefer_english);
}

// The vector is shared: a later refresh or clear changes it under whoever still iterates.
const std::vector<const GameList::Entry*>& GetSortedGameList() { return sl().sorted; }
u64 GetGameListSortCount() { return sl().sorts; }

// Resetting key and version makes the next refresh with an ordinary key miss the memo and rebuild.
// The sort count carries on.
void ClearSortedGameList() {
    SortedList& s = sl();
    s.sorted.clear();
    s.snapshot.clear();
    s.key = -1;
    s.version = ~u64{0};
}

// An empty result is cached too, so an entry without a cover is searched for once and not again
// until ClearCoverImageCache. That call also ends the life of the returned reference.
const std::string& LookupEntryCoverPath(const GameList::Entry& entry) {
    auto& covers = S().cover_image_cache;
    auto it = covers.find(entry.path);
    if (it == covers.end()) it = covers.emplace(entry.path, GameList::FindCoverImagePath(entry)).first;
    return it->second;
}

// Null tells the caller to draw a placeholder.
ImGuiFullscreen::FullscreenTexture* LookupEntryCover(const GameList::Entry& entry) {
    const std::string& path = LookupEntryCoverPath(entry);
    return path.empty() ? nullptr : ImGuiFullscreen::GetCachedTexture(path);
}

void ClearCoverImageCache() { S().cover_image_cache.clear(); }
size_t CoverImageCacheSize() { return S().cover_image_cache.size(); }

} // namespace FullscreenUI
