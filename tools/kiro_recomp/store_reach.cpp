/*
 * Walks one pass of a loop body from its head and records, as byte ranges measured from by's value
 * there, what one store writes and the given loads read. A worklist carries Offsets along the
 * edges, place by place (address and copy), and merges them where ways meet until nothing changes.
 * The recorded ranges are then compared pairwise: within the pass for loads that may follow the
 * store, and across later passes through the step. An access whose base offset is unknown ends the
 * walk with false.
 */
#include "tools/kiro_recomp/store_reach.h"

#include "tools/kiro_recomp/copy_places.h"

#include <array>
#include <optional>

namespace kiro {

namespace {

struct Offsets {
    std::array<std::optional<int64_t>, 32> off{}; // from by's value at the head
    bool stored = false;                           // the store may lie behind
    bool meet(const Offsets& o) {
        bool changed = false;
        for (size_t r = 0; r < off.size(); ++r)
            if (off[r] && off[r] != o.off[r]) {
                // Offsets only go from known to unknown and stored only from false to true, so the
                // worklist runs dry.
                off[r].reset();
                changed = true;
            }
        if (o.stored && !stored) changed = stored = true;
        return changed;
    }
};

struct Bytes {
    int64_t at = 0;
    uint32_t size = 0;
    bool after = false;
};

bool meet_bytes(int64_t a, uint32_t as, int64_t b, uint32_t bs) {
    return a < b + bs && b < a + as;
}

// Whether the load, some pass d >= 1 later (its bytes d steps on), reads the stored bytes.
bool later_meets(Bytes st, Bytes ld, int32_t step) {
    if (step == 0) return meet_bytes(st.at, st.size, ld.at, ld.size);
    // A falling step is mirrored into a rising one: bytes 8 to 11 (at 8, size 4) become -12 to -9
    // (at -12).
    if (step < 0) {
        st.at = -st.at - st.size;
        ld.at = -ld.at - ld.size;
        step = -step;
    }
    // The first pass whose bytes reach past the store's first byte.
    int64_t d = (st.at - ld.size - ld.at) / step + 1;
    // Pass 0 is the store's own, which the caller tests by the after flag. With 4-byte words, a
    // store at 16 and a load at 0, step 8 gives d = 12 / 8 + 1 = 2 and a load at 16, which meets;
    // step 12 also gives d = 2, but its load at 24 misses.
    if (d < 1) d = 1;
    return ld.at + step * d < st.at + st.size;
}

} // namespace

bool store_misses_loads(const StoreReachBody& body, uint32_t store, const std::set<uint32_t>& loads, int by,
                        int32_t step) {
    const CopyPlaces places(body.unrolled);
    std::map<uint64_t, Offsets> at;
    Offsets entry;
    entry.off[by] = 0;
    at[CopyPlaces::place(body.head, 0)] = entry;
    std::vector<uint64_t> work{CopyPlaces::place(body.head, 0)};
    std::vector<Bytes> stores, loaded;
    while (!work.empty()) {
        const uint64_t p = work.back();
        work.pop_back();
        const uint32_t a = static_cast<uint32_t>(p), c = static_cast<uint32_t>(p >> 32);
        const Instruction& in = *body.code.at(a);
        Offsets st = at.at(p);
        MemoryAccess m;
        const bool access = plain_access(in, m);
        if (access && (a == store || (loads.count(a) && in.op == Op::LWC1 && !body.reloads.count(a)))) {
            if (!st.off[m.base]) return false;
            // (A place seen again records again: its offsets only lose what they knew, so the last holds.)
            (a == store ? stores : loaded).push_back({*st.off[m.base] + m.offset, m.size, st.stored});
            if (a == store) st.stored = true;
        }
        const uint32_t written = general_registers(in, op_facts(in.op).writes) & ~1u;
        for (int x = 1; x < 32; ++x) {
            if (!((written >> x) & 1)) continue;
            std::optional<int64_t> made;
            // Only a constant added or a plain move keeps an offset; any other write leaves the
            // register unknown.
            if (written == 1u << x) {
                if ((in.op == Op::ADDIU || in.op == Op::DADDIU) && st.off[in.rs]) made = *st.off[in.rs] + in.simm();
                else if ((in.op == Op::ADDU || in.op == Op::DADDU || in.op == Op::OR) && in.rt == 0) made = st.off[in.rs];
                else if ((in.op == Op::ADDU || in.op == Op::DADDU || in.op == Op::OR) && in.rs == 0) made = st.off[in.rt];
            }
            st.off[x] = made;
        }
        auto it = body.next.find(a);
        if (it == body.next.end()) continue;
        for (uint32_t b : it->second) {
            uint64_t q = 0;
            // The way back to the head is not followed, because later_meets accounts for later
            // passes by the step.
            if (b == body.head || !places.edge_to(a, c, b, q)) continue;
            auto [slot, fresh] = at.emplace(q, st);
            if (fresh || slot->second.meet(st)) work.push_back(q);
        }
    }
    // A load at the store's own offset, with 4-byte words and step 4, passes when it runs before
    // the store, since the next pass reads 4 bytes on; after the store it fails.
    for (const Bytes& s : stores)
        for (const Bytes& l : loaded)
            if ((l.after && meet_bytes(s.at, s.size, l.at, l.size)) || later_meets(s, l, step)) return false;
    return true;
}

} // namespace kiro
