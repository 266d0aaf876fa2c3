#include "spu2/voices/voice_walk.h"

namespace qor_spu2 {

void spu2WalkSilent(const int16_t* ram, VoiceWalk& w, uint32_t fetches) {
    // Where the walk was after its first jump back to a loop, and how many fetches were left then.
    bool marked = false;
    uint32_t markNext = 0, markLoop = 0, markLeft = 0;
    while (fetches > 0) {
        spu2ReadBlockHeader(ram, w);
        const bool looping = (w.nextAddr & 7) + fetches >= 8 && (w.loopFlags & 1);
        fetches -= spu2FetchInBlock(w, fetches);
        if (!looping) continue;
        // From here the walk depends only on these two addresses: the same pair again means a cycle.
        if (marked && w.nextAddr == markNext && w.loopAddr == markLoop) {
            fetches %= markLeft - fetches;
            marked = false;
        } else if (!marked) {
            marked = true;
            markNext = w.nextAddr;
            markLoop = w.loopAddr;
            markLeft = fetches;
        }
    }
}

} // namespace qor_spu2
