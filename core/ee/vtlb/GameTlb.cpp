/*
 * Carries a game's own mapping table over into the vtlb: the preload maps its valid entries, and
 * the unload unmaps the entries of one key and frees them in the table. The table is read and
 * written in guest memory, so the game sees the freed entries too.
 */
#include "core/ee/vtlb/GameTlb.h"

#include "common/Console.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {

constexpr u32 kValid = 0, kStart = 3, kPhysical = 4, kEnd = 6, kKey = 7;
constexpr u32 kMirror = 0x20000000, kFreed = 0xFEFEFEFE;

// A word of an entry; the table is read through the physical map, so a machine without RAM there reads 0.
u8* word_at(u32 entry, u32 word) { return VtlbGetHostPtr(kGameTlbTable + kGameTlbEntryBytes * entry + 4 * word); }

u32 get(u32 entry, u32 word) {
    u32 v = 0;
    if (const u8* p = word_at(entry, word)) std::memcpy(&v, p, 4);
    return v;
}

// Without RAM at the table the write is dropped, just as a read gives 0.
void set(u32 entry, u32 word, u32 v) {
    if (u8* p = word_at(entry, word)) std::memcpy(p, &v, 4);
}

bool page_unmapped(u32 vaddr) {
    const s64 e = vtlbdata.vmap[vaddr >> kVtlbPageShift];
    return e < 0 && (e & 0xFF) == VtlbHandlerTlbMiss;
}

} // namespace

void GameTlbPreload() {
    for (u32 i = 0; i < kGameTlbEntries; i++) {
        const u32 start = get(i, kStart), end = get(i, kEnd), physical = get(i, kPhysical);
        // The start page stands for the whole range. An entry whose start an earlier call mapped
        // is skipped here, so the preload can be repeated.
        if (get(i, kValid) != 1 || start == end || !page_unmapped(start)) continue;
        LogDev("GameTLB: preloading entry %u key %x: %08x -> %08x, %u pages", i, get(i, kKey), start, physical,
               (end - start) >> kVtlbPageShift);
        VtlbVMap(start, physical, end - start);
        VtlbVMap(start | kMirror, physical, end - start);
    }
}

void GameTlbUnload(u32 key) {
    for (u32 i = 0; i < kGameTlbEntries; i++) {
        if (get(i, kKey) != key) continue;
        if (get(i, kValid) != 1) {
            log_dev_error("GameTLB: entry %u of key %x is not valid", i, key);
            continue;
        }
        // Both are needed for the unmapping and the log, and the last step of the loop overwrites
        // them.
        const u32 start = get(i, kStart), end = get(i, kEnd);
        LogDev("GameTLB: unloading entry %u key %x: %08x-%08x, %u pages", i, key, start, end,
               (end - start) >> kVtlbPageShift);
        VtlbVMapUnmap(start, end - start);
        VtlbVMapUnmap(start | kMirror, end - start);
        set(i, kValid, 0);
        // Equal start and end mark the entry as empty for the preload and the log, and the changed
        // key keeps a later unload of the old key from matching it.
        for (u32 w : {kKey, kStart, kEnd}) set(i, w, kFreed);
    }
}

void GameTlbLogTable() {
    for (u32 i = 0; i < kGameTlbEntries; i++) {
        const u32 start = get(i, kStart), end = get(i, kEnd);
        if (start == end) continue;
        LogDev("GameTLB: entry %u key %x: %08x-%08x -> %08x (%s)", i, get(i, kKey), start, end, get(i, kPhysical),
               get(i, kValid) == 1 ? "valid" : "invalid");
    }
}
