// The blocks of one start pair: states that read no flag are found by their quick key in creation
// order; states that do are compared whole, most recently found first.

#include <cstdlib>

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

namespace {
bool states_equal(const PipelineState& a, const PipelineState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void free_links(BlockLink* link) {
    while (link) {
        BlockLink* next = link->next;
        // The jump table belongs to the block and goes with it; a block that never linked at run
        // time has a null one.
        delete[] link->block.jumpTable;
        delete link;
        link = next;
    }
}
}  // namespace

BlockList::~BlockList() {
    free_links(quickHead);
    free_links(fullHead);
}

BlockRecord* BlockList::search(const PipelineState& state, bool statusFlagHack) {
    if (state.exactMatch) {
        BlockLink* previous = nullptr;
        for (BlockLink* link = fullHead; link; previous = link, link = link->next) {
            if (!states_equal(state, link->block.pState)) continue;
            // The match moves to the front: A, B, C becomes C, A, B when C is found, and the tail,
            // if it was C, is now B.
            if (previous) {
                previous->next = link->next;
                if (fullTail == link) fullTail = previous;
                link->next = fullHead;
                fullHead = link;
            }
            return &link->block;
        }
        return nullptr;
    }
    const u64 key = state.quickKey();
    for (const QuickLookupEntry& entry : lookup) {
        // Under the status flag option, keys that differ only in the bits of kStatusHackKeyMask
        // count as one state.
        const bool match = entry.key == key ||
                           (statusFlagHack && (entry.key & ~kStatusHackKeyMask) == (key & ~kStatusHackKeyMask));
        if (match) return entry.block;
    }
    return nullptr;
}

// A state already in the list gets its old record back and `record` is dropped. Links are
// allocated one by one and later only relinked, so a returned pointer holds until the list is
// destroyed.
BlockRecord* BlockList::add(const BlockRecord& record, bool statusFlagHack) {
    if (BlockRecord* found = search(record.pState, statusFlagHack)) return found;
    auto* link = new BlockLink{record, nullptr};
    BlockLink*& head = record.pState.exactMatch ? fullHead : quickHead;
    BlockLink*& tail = record.pState.exactMatch ? fullTail : quickTail;
    if (tail) tail->next = link; else head = link;
    tail = link;
    ++(record.pState.exactMatch ? fullCount : quickCount);
    lookup.push_back({&link->block, record.pState.quickKey()});
    return &link->block;
}

}  // namespace qor::vu::rec
