/*
 * Keeps one static block per VU and picks it by the low bit of the index.
 */
#include "core/VMManager/VMStateNeighbours.h"

namespace {

u8 g_vu_rec[2][VuRecompilerState::kBlockSize] = {};

} // namespace

u8* VuRecompilerState::Block(u32 vu) {
    return g_vu_rec[vu & 1];
}
