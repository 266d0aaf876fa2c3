// The game list's sort: every key in both directions with ties broken by the sort title, the title
// preferences, and a list that is sorted again only when its key, direction, preference or entries change.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using FullscreenUI::GameListEntryLess;
using GameList::Entry;

Entry entry(const char* title, const char* path, u32 type, const char* serial, u32 crc, s64 played, s64 last, u64 size) {
    Entry e;
    e.title = title;
    e.path = path;
    e.type = static_cast<GameList::EntryType>(type);
    e.serial = serial;
    e.crc = crc;
    e.total_played_time = played;
    e.last_played_time = last;
    e.total_size = size;
    return e;
}

std::string order(std::vector<Entry> entries, int key, bool reverse, bool english = false) {
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b) { return GameListEntryLess(a, b, key, reverse, english); });
    std::string out;
    for (const Entry& e : entries) out += e.title;
    return out;
}

TEST(GameListSort, EachKeyEachWayTiesByTitle) {
    const std::vector<Entry> games = {
        entry("C", "/g/game2.iso", 0, "SLUS-2", 0x30, 100, 0, 700),
        entry("A", "/g/Game.iso", 2, "SLUS-10", 0x10, 100, 1700000000, 700),
        entry("B", "/g/b.iso", 0, "SLES-1", 0xF0000000, 50, 1800000000, 50),
        entry("D", "/g/a.iso", 1, "SLUS-1", 0x20, 200, 1700000000, 900),
    };
    struct Case {
        int key;
        const char* ascending;
        const char* reversed;
    } cases[] = {
        {0, "BCDA", "ADCB"},  // type, ties by title
        {1, "BDAC", "CADB"},  // serial bytes: "SLUS-1" before "SLUS-10" before "SLUS-2"
        {2, "ABCD", "DCBA"},  // title
        {3, "DBAC", "CABD"},  // file title without case; "Game" and "game2" tie on their common prefix
        {4, "ADCB", "BCDA"},  // CRC unsigned
        {5, "BACD", "DCAB"},  // time played, ties by title
        {6, "BADC", "CDAB"},  // last played, most recent first; never played last
        {7, "BACD", "DCAB"},  // size
        {9, "ABCD", "DCBA"},  // an unknown key sorts by title
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order(games, c.key, false), c.ascending) << "key " << c.key;
        EXPECT_EQ(order(games, c.key, true), c.reversed) << "key " << c.key;
    }
}

TEST(GameListSort, TitlesFollowThePreference) {
    Entry a = entry("Zeta", "/a.iso", 0, "", 0, 0, 0, 0), b = entry("Alpha", "/b.iso", 0, "", 0, 0, 0, 0);
    a.title_en = "Able";
    b.title_sort = "Omega";
    EXPECT_EQ(order({a, b}, 2, false, false), "AlphaZeta");  // "Omega" < "Zeta"
    EXPECT_EQ(order({a, b}, 2, false, true), "ZetaAlpha");   // "Able" < "Omega"
    EXPECT_EQ(FullscreenUI::GetEntryDisplayTitle(a, true), "Able");
    EXPECT_EQ(FullscreenUI::GetEntryDisplayTitle(b, true), "Alpha");
    EXPECT_EQ(FullscreenUI::GetEntrySortTitle(b, true), "Omega");
}

TEST(GameListSort, TheListIsSortedAgainOnlyWhenSomethingChanged) {
    namespace fs = std::filesystem;
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    qor_test::TempDir tmp("fsui-sort");
    const fs::path dir = tmp.path();
    game_list_test::use_game_folders(dir);
    GameList::ClearEntries();
    FullscreenUI::ClearSortedGameList();
    std::vector<std::string> elves;
    for (const char* name : {"b.elf", "c.elf", "a.elf"}) elves.push_back(game_list_test::make_elf(dir, name));
    if (elves[0].empty()) GTEST_SKIP() << "the MIPS cross compiler is not installed";
    for (const std::string& e : elves) GameList::RescanPath(e);

    auto lock = GameList::GetLock();
    const u64 before = FullscreenUI::GetGameListSortCount();
    FullscreenUI::RefreshSortedGameList(3, false, false);
    FullscreenUI::RefreshSortedGameList(3, false, false);
    EXPECT_EQ(FullscreenUI::GetGameListSortCount(), before + 1);
    ASSERT_EQ(FullscreenUI::GetSortedGameList().size(), 3u);
    EXPECT_EQ(fs::path(FullscreenUI::GetSortedGameList()[0]->path).filename(), "a.elf");
    FullscreenUI::RefreshSortedGameList(3, true, false);
    EXPECT_EQ(fs::path(FullscreenUI::GetSortedGameList()[0]->path).filename(), "c.elf");
    FullscreenUI::RefreshSortedGameList(3, true, true);
    EXPECT_EQ(FullscreenUI::GetGameListSortCount(), before + 3);
    // A new entry sorts again.
    const std::string d = game_list_test::make_elf(dir, "d.elf");
    GameList::RescanPath(d);
    FullscreenUI::RefreshSortedGameList(3, true, true);
    EXPECT_EQ(FullscreenUI::GetGameListSortCount(), before + 4);
    EXPECT_EQ(fs::path(FullscreenUI::GetSortedGameList()[0]->path).filename(), "d.elf");
    GameList::CloseCacheFile();
    GameList::ClearEntries();
    FullscreenUI::ClearSortedGameList();
}

} // namespace
