#pragma once
// Stand-ins for the units a save state reaches that are not built yet, under the names their units will
// have: the BIOS image's identity, the IOP's register file, counters, SIF area and register space, the
// core SPU2's freeze, USB's wrapper state, and the units whose sections hold no state until they exist (VU micro
// registers, VIF, IPU, GIF, VU1 thread, CD-ROM, CDVD, input recording, IOP host handles). Each keeps a
// little state of its own so that a save and a load can be checked.

#include "common/Types.h"

#include <string>

class StateWrapper;

namespace BiosImage {
u32 Checksum();
std::string Description();
} // namespace BiosImage

namespace IopCpuState {
inline constexpr u32 kRegistersSize = 952;
inline constexpr u32 kSifRegistersSize = 256;
inline constexpr u32 kHwRegistersSize = 0x10000;
u8* Registers();
u64& NextEventStart();
s32& NextEventDelta();
u8* SifRegisters();
u8* HwRegisters();
} // namespace IopCpuState

// The VU microprogram recompilers' two state blocks.
namespace VuRecompilerState {
inline constexpr u32 kBlockSize = 96;
u8* Block(u32 vu);
} // namespace VuRecompilerState

struct FreezeData {
    s32 size;
    u8* data;
};
// Mode 0 load, 1 save, 2 size query; 0 on success.
s32 SPU2Freeze(s32 mode, FreezeData* data);

namespace USB {
bool DoState(StateWrapper& sw);
}
namespace VMNeighbours {
void SetBios(u32 checksum, std::string description);
// A failing SPU2 freeze for the next save or load.
void SetSpu2FreezeFails(bool fails);
// The SPU2 stand-in's state, which its freeze carries.
u8* Spu2State();
inline constexpr u32 kSpu2StateSize = 64;
} // namespace VMNeighbours
