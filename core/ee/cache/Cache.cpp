/*
 * Models the EE data cache on host addresses: a tag holds the host page of its line in the upper
 * bits and the flags in the low twelve. Reads and writes go through CacheLookup, which finds the
 * line or replaces one, and writes stay in the cache until write_back copies the line out.
 * CacheSetEnabled routes the vtlb's accesses here, while CacheOperation works on the same eeCache
 * array for the CACHE instruction.
 */
#include "core/ee/cache/Cache.h"

#include "common/Console.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstdint>
#include <cstring>

CacheSet eeCache[kCacheSets];

namespace {
using namespace CacheTag;

constexpr u64 kPageMask = ~u64{0xFFF};

// Bits 6-11 choose the set: 0x1A48 falls in set 41, at byte 8 of the line.
u32 set_of(u32 a) {
    return (a >> 6) & 0x3F;
}

// The host address of a virtual address, or 0 where a handler serves it.
uintptr_t host_of(u32 a) {
    const s64 e = vtlbdata.vmap[a >> kVtlbPageShift];
    const s64 s = static_cast<s64>(static_cast<u64>(e) + a);
    return s < 0 ? 0 : static_cast<uintptr_t>(s);
}

// A line's place in memory must lie in the EE's memory block: a page field that CACHE planted from TagLo
// is no host address.
u8* line_memory(u64 tag, u32 set) {
    const uintptr_t at = static_cast<uintptr_t>(tag & kPageMask) + set * kCacheLineBytes;
    const uintptr_t base = reinterpret_cast<uintptr_t>(eeMem.Main);
    // Subtracting only after the at < base test avoids wraparound, and the limit leaves room for a
    // whole line at the end of the block.
    if (!eeMem.Main || at < base || at - base > kEeBlockSize - kCacheLineBytes) return nullptr;
    return reinterpret_cast<u8*>(at);
}

// Copies a line out if it is both valid and dirty. D is cleared even when the line has no F or no
// place in memory; the data then stays in the cache alone.
void write_back(u32 set, int way) {
    u64& tag = eeCache[set].tag[way];
    if ((tag & (V | D)) != (V | D)) return;
    if (tag & F) {
        if (u8* to = line_memory(tag, set)) std::memcpy(to, eeCache[set].data[way], kCacheLineBytes);
    }
    tag &= ~D;
}

void invalidate(u32 set, int way) {
    // LRF survives so that the replacement order of the set is kept. The page, the lock and the
    // other flags go.
    eeCache[set].tag[way] &= LRF;
    std::memset(eeCache[set].data[way], 0, kCacheLineBytes);
}

// The way that holds the host address, or -1.
int hit_way(u32 set, uintptr_t host) {
    for (int w = 0; w < 2; w++) {
        const u64 tag = eeCache[set].tag[w];
        // The XOR is below 4096 exactly when the page bits agree, so the flags in the tag's low
        // bits do not disturb the comparison.
        if ((tag & V) && ((static_cast<u64>(host) ^ tag) < 4096)) return w;
    }
    return -1;
}

u32 offset_of(u32 a, u32 bytes) {
    // Aligns the offset down to the access size, which must be a power of two up to 64: offset 7
    // with 4 bytes becomes 4, and the access cannot run past the line.
    return (a & 0x3F) & ~(bytes - 1);
}

u32& tag_lo() {
    return cpuRegs.cp0[COP0_TagLo];
}
} // namespace

// Switching leaves the lines as they are. CacheWritebackAll moves dirty data to memory, and
// CacheClear drops it.
void CacheSetEnabled(bool enabled) {
    vtlbDataCache.enabled = enabled;
    vtlbDataCache.read = [](u32 a, void* out, u32 bytes) { CacheRead(a, out, bytes, true); };
    vtlbDataCache.write = [](u32 a, const void* in, u32 bytes) { CacheWrite(a, in, bytes, true); };
}

bool CacheEnabled() {
    return vtlbDataCache.enabled;
}

u32 CacheLookup(u32 address, bool fill, int* way) {
    const u32 set = set_of(address);
    CacheSet& s = eeCache[set];
    const uintptr_t host = host_of(address);
    const int w = hit_way(set, host);
    if (w >= 0) {
        int result = w;
        if (s.tag[w] & L) {
            if (s.tag[w ^ 1] & L)
                LogError("CACHE: SECOND WAY IS LOCKED.");
            else
                result = w ^ 1;
        }
        *way = result;
        return set;
    }
    // On a miss the victim is way 0 when both LRF bits agree and way 1 when they differ. Filling a
    // way flips its LRF bit, so successive misses alternate: 0/0 takes way 0, 1/0 takes way 1, 1/1
    // takes way 0 again.
    int v = static_cast<int>(((s.tag[0] ^ s.tag[1]) >> 4) & 1);
    if (s.tag[v] & L) {
        v ^= 1;
        if (s.tag[v] & L) LogWarning("CACHE: SECOND WAY IS LOCKED.");
    }
    // Must come before the tag and data are replaced, since it needs the old page and would
    // otherwise lose the dirty bytes.
    write_back(set, v);
    u64 tag = (fill ? F : 0) | (static_cast<u64>(host) & kPageMask) | (s.tag[v] & 0x7FF & ~D);
    const uintptr_t line = host & ~uintptr_t{0x3F};
    if (fill && host != 0)
        std::memcpy(s.data[v], reinterpret_cast<const void*>(line), kCacheLineBytes);
    else
        std::memset(s.data[v], 0, kCacheLineBytes);
    tag &= ~(V | D);
    // V was cleared just above, so the XOR sets it, while LRF flips from the victim's old value.
    tag ^= V | LRF;
    s.tag[v] = tag;
    *way = v;
    return set;
}

void CacheRead(u32 address, void* out, u32 bytes, bool fill) {
    int way = 0;
    const u32 set = CacheLookup(address, fill, &way);
    std::memcpy(out, eeCache[set].data[way] + offset_of(address, bytes), bytes);
}

void CacheWrite(u32 address, const void* in, u32 bytes, bool fill) {
    int way = 0;
    const u32 set = CacheLookup(address, fill, &way);
    // A write that misses allocates the line first, so the bytes around the stored ones are
    // present when the whole line is written back.
    eeCache[set].tag[way] |= D;
    std::memcpy(eeCache[set].data[way] + offset_of(address, bytes), in, bytes);
}

void CacheWritebackAll() {
    for (u32 set = 0; set < kCacheSets; set++)
        for (int w = 0; w < 2; w++) write_back(set, w);
}

void CacheClear() {
    std::memset(eeCache, 0, sizeof eeCache);
}

// The index operations take the way from address bit 0 and the word from bits 2-5. The hit
// operations search for the way by host address.
void CacheOperation(u32 op, u32 address) {
    const u32 set = set_of(address);
    const int way = static_cast<int>(address & 1);
    u64& tag = eeCache[set].tag[way];
    u8* word = eeCache[set].data[way] + (address & 0x3C);
    switch (op) {
    case 7:
    case 12:
        return;
    case 16: // index load tag
        write_back(set, way);
        tag_lo() = static_cast<u32>(tag & 0x7FF);
        return;
    case 17: // index load data
        std::memcpy(&tag_lo(), word, 4);
        return;
    case 18: // index store tag
        // Neither mask covers bit 11, where F sits, so F is kept from the old tag and TagLo cannot
        // change it.
        tag = (tag_lo() & 0xFFFFF000u) | (tag & F) | (tag_lo() & 0x7FF);
        return;
    case 19: // index store data
        std::memcpy(word, &tag_lo(), 4);
        return;
    case 20: // index write-back invalidate
        write_back(set, way);
        invalidate(set, way);
        return;
    case 22: // index invalidate
        invalidate(set, way);
        return;
    case 24: // hit write-back invalidate
    case 26: // hit invalidate
    case 28: { // hit write-back
        const uintptr_t host = host_of(address);
        const int w = host ? hit_way(set, host) : -1;
        if (w < 0) return;
        // Operation 26 drops dirty data, 28 keeps the line, and 24 does both steps. The write-back
        // has to come first because invalidate clears V and D and zeroes the data.
        if (op != 26) write_back(set, w);
        if (op != 28) invalidate(set, w);
        return;
    }
    default:
        LogDevWarning("Cache mode %x not implemented", op);
        return;
    }
}
