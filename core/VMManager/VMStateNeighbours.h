#pragma once
// Stand-ins for the units a save state reaches that are not built yet, under the names their units will
// have: the BIOS image's identity and the units whose sections hold no state until they exist (VU micro
// registers, VIF, IPU, GIF, VU1 thread, CD-ROM, CDVD, input recording). Each keeps a
// little state of its own so that a save and a load can be checked.

#include "common/Types.h"

#include <string>

class StateWrapper;

namespace BiosImage {
u32 Checksum();
std::string Description();
} // namespace BiosImage

// The VU microprogram recompilers' two state blocks.
namespace VuRecompilerState {
inline constexpr u32 kBlockSize = 96;
u8* Block(u32 vu);
} // namespace VuRecompilerState

// The block of a component's freeze hook (the SPU2's, the GS's).
struct FreezeData {
    s32 size;
    u8* data;
};

namespace VMNeighbours {
void SetBios(u32 checksum, std::string description);
} // namespace VMNeighbours
