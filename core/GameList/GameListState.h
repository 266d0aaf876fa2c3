#pragma once
// The game list's module state, shared by its units.

#include "core/GameList/GameList.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace GameList {

struct State {
    std::recursive_mutex lock;
    std::vector<Entry> entries;
    // Counts every change of the list's records (added, replaced, removed), so that a view over them can tell
    // without a walk that nothing moved.
    u64 entries_version = 0;
    // The listed paths with ASCII letters folded, and how many records have each: two paths that name the
    // same record fold alike, so a path missing here needs no walk over the list. Under the list lock.
    std::unordered_map<std::string, u32> folded_paths;
    // The cache stream has a lock of its own: scans append to it outside the list lock.
    std::mutex cache_lock;
    std::FILE* cache = nullptr;
    // The cache file holds exactly the listed records in list order: true after a rewrite, kept while each
    // scan appends a new record to both in the same order, so that such a scan needs no rewrite.
    bool cache_mirrors_list = false;
    // Appends to the cache so far; a scan keeps the mirror only when no other append came after its own.
    u64 cache_appends = 0;
};

std::string FoldPath(std::string_view path);

State& state();
// One record without the flush: the rewrite from the list flushes once at its end.
bool WriteEntryToCacheUnflushed(const Entry& entry);

} // namespace GameList
