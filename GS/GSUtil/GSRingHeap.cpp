/*
 * Hands out blocks from a ring split into four quarters, and enters a quarter again only once its
 * count of live blocks is back to zero. Allocate tries the current ring first; if that fails, it
 * makes a new one and drops the heap's reference to the old. The 8 bytes before each block hold
 * its ring's address, so Free finds the right ring even after such a change.
 */
#include "GS/GSUtil/GSRingHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

u64 quarter_bit(u64 q) { return u64{1} << (16 * q); }
u64 quarter_count(u64 usage, u64 q) { return (usage >> (16 * q)) & 0xFFFF; }

} // namespace

GSRingHeap::GSRingHeap() : m_ring(Create()) {}

GSRingHeap::~GSRingHeap() { Release(m_ring); }

GSRingHeap::Ring* GSRingHeap::CreateRing(s32 shift) {
    const u64 size = u64{4} << shift;
    // Block offsets are aligned inside the ring, so the ring itself carries the largest alignment asked for.
    void* mem = std::aligned_alloc(64, size);
    if (!mem) throw std::bad_alloc();
    Ring* r = new (mem) Ring{};
    r->refs.store(1);
    r->usage.store(0);
    r->size = size;
    r->next = kHeaderSize;
    r->shift = shift;
    return r;
}

GSRingHeap::Ring* GSRingHeap::Create() { return CreateRing(14); }

void GSRingHeap::Release(Ring* ring) {
    if (ring && ring->refs.fetch_sub(1) == 1) {
        ring->~Ring();
        std::free(ring);
    }
}

void* GSRingHeap::TryAllocate(Ring* q, size_t size, size_t align, size_t prefix) {
    const u64 need = size + prefix + 8;
    // A block of at most half the ring touches at most three quarters, as many as Free's three
    // probes can find.
    if (need > q->size / 2) return nullptr;
    const s32 shift = q->shift;
    const u64 prev = (q->next - 1) >> shift;
    const u64 usage = q->usage.load();
    // From next 64 with size 24, prefix 8 and mask 7, start is 87 rounded down to 80: the ring
    // address goes to 64, the caller gets 72, and next becomes 104.
    u64 start = (q->next + prefix + align + 8) & ~static_cast<u64>(align);
    u64 first = prev + 1; // the first quarter newly claimed
    if (((start + size - 1) >> shift) >= 4) {
        start = (prefix + align + 8 + kHeaderSize) & ~static_cast<u64>(align);
        first = 0;
    }
    const u64 lo = (start - prefix) >> shift, hi = (start + size - 1) >> shift;
    for (u64 k = first; k <= hi; ++k)
        if (quarter_count(usage, k)) return nullptr;
    u64 add = 0;
    for (u64 k = lo; k <= hi; ++k) add += quarter_bit(k);
    q->next = start + size;
    q->usage.fetch_add(add);
    q->refs.fetch_add(need);
    u8* base = reinterpret_cast<u8*>(q);
    std::memcpy(base + start - prefix - 8, &q, sizeof q);
    return base + start - prefix;
}

void* GSRingHeap::Allocate(size_t size, size_t align_mask, size_t prefix) {
    if (void* p = TryAllocate(m_ring, size, align_mask, prefix)) return p;
    const u64 need = size + prefix + 8;
    s32 s = m_ring->shift + 1;
    while ((u64{1} << (s + 1)) < need) ++s;
    // From shift 24 a small request gives s = 25, which is refused and set back to 24, so the
    // replacement has 64 MB again. A request above 2^s bytes still gets the larger ring.
    if (s - 1 > 23 && (u64{1} << s) >= need) {
        std::fprintf(stderr, "GSRingHeap: Refusing to grow to %umb\n", static_cast<unsigned>((u64{1} << (s + 2)) >> 20));
        --s;
    }
    Ring* grown = CreateRing(s);
    Release(m_ring);
    m_ring = grown;
    return TryAllocate(m_ring, size, align_mask, prefix);
}

void GSRingHeap::Free(void* block, size_t size) {
    u8* p = static_cast<u8*>(block);
    Ring* q;
    std::memcpy(&q, p - 8, sizeof q);
    const u64 off = static_cast<u64>(p - reinterpret_cast<u8*>(q));
    const u64 a = off >> q->shift, b = (off + size / 2) >> q->shift, c = (off + size - 1) >> q->shift;
    u64 sub = quarter_bit(a);
    if (b != a) sub += quarter_bit(b);
    if (c != b && c != a) sub += quarter_bit(c);
    // Has to come before the drop of refs: after that, another thread may give up the last
    // reference and free the ring.
    q->usage.fetch_sub(sub);
    if (q->refs.fetch_sub(size + 8) == size + 8) {
        q->~Ring();
        std::free(q);
    }
}
