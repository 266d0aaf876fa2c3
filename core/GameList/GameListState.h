#pragma once
// The game list's module state, shared by its units.

#include "core/GameList/GameList.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace GameList {

struct State {
    std::recursive_mutex lock;
    std::vector<Entry> entries;
    // The cache stream has a lock of its own: scans append to it outside the list lock.
    std::mutex cache_lock;
    std::FILE* cache = nullptr;
};

State& state();
// One record without the flush: the rewrite from the list flushes once at its end.
bool WriteEntryToCacheUnflushed(const Entry& entry);

} // namespace GameList
