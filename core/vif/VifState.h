#pragma once
// The state of the two VIFs: the record each keeps beside its register page (its raw bytes are the
// "VIF0dma"/"VIF1dma" save-state format, so the layout is fixed), the register page words, and the bits
// of STAT, ERR and the DMA channel that the VIF's code reads.

#include "common/Types.h"
#include "core/ee/dmac/Dmac.h"

#include <cstddef>

namespace qor::vif {

struct VifState {
    u32 maskRow[4];
    u32 maskCol[4];
    u32 tagAddr;  // word index for STROW/STCOL, byte address for MPG and UNPACK
    u32 tagSize;  // words the running command still expects
    u32 tagCmd;
    u32 reserved0;
    u32 cmd;  // command byte of the VIFcode in progress, 0 = none
    u32 pass; // 0: the VIFcode itself, 1: its data
    u32 unpackCl;
    u8 unpackUsn, unpackAlign;
    u8 pad0[2];
    u32 irq;
    bool done;
    u8 pad1[3];
    bool stalled;
    u8 pad2[3];
    u32 stallReason; // 1 timing break, 2 interrupt stall
    u8 reservedFlag;
    bool waitForVu;
    u8 pad3[2];
    s32 unpackCalls;
    u8 reserved1[24];
    u32 lastDownloadSize;
    bool offsetEnabled;
    u8 pad4[3];
    u32 offsetWords;
    u32 packetSize;
    u8 inProgress; // bit 0 a block is being fed, bit 4 the MFIFO ring ran empty
    u8 dmaMode;    // 0 to memory, 1 normal, 2 chain
    bool queuedProgram;
    u8 pad5;
    s32 queuedPc;
    bool queuedGifWait;
    u8 pad6[7];
};
static_assert(sizeof(VifState) == 144);
static_assert(offsetof(VifState, irq) == 64 && offsetof(VifState, stallReason) == 76);
static_assert(offsetof(VifState, unpackCalls) == 84 && offsetof(VifState, lastDownloadSize) == 112);
static_assert(offsetof(VifState, inProgress) == 128 && offsetof(VifState, queuedPc) == 132);
static_assert(offsetof(VifState, queuedGifWait) == 136);

// The code the command walk hands its handler, in one register: its word (what CODE shows once the walk
// stops) and the words the packet still holds from where the handler starts.
struct VifCode {
    u32 word;
    u32 size;
};
// A handler's answer, in a register each (8-byte aligned fields), so the walk takes the pass without
// unpacking it: the words it consumed and the pass the code goes on with, or kVifCodeEnded.
struct VifStep {
    alignas(8) u32 used;
    alignas(8) u32 pass;
};
static_assert(sizeof(VifStep) == 16);
inline constexpr u32 kVifCodeEnded = 0xFFFFFFFF;

extern VifState vif0, vif1;
inline VifState& Vif(u32 idx) { return idx ? vif1 : vif0; }

inline constexpr u32 kVif0Base = 0x10003800, kVif1Base = 0x10003C00, kVifPageBytes = 0x188;

enum VifRegister : u32 {
    kStat = 0x00, kFbrst = 0x10, kErr = 0x20, kMark = 0x30, kCycle = 0x40, kMode = 0x50, kNum = 0x60,
    kMask = 0x70, kCode = 0x80, kItops = 0x90, kBase = 0xA0, kOfst = 0xB0, kTops = 0xC0, kItop = 0xD0,
    kTop = 0xE0, kMskPath3 = 0xF0, kRow0 = 0x100, kCol0 = 0x140,
};
// A word of the VIF's register page; inline, as the command walk reads several per VIFcode.
inline u32& VifReg(u32 idx, u32 offset) {
    return DmacHw32((idx ? kVif1Base : kVif0Base) + offset);
}

namespace Stat {
inline constexpr u32 VPS = 3, VEW = 1u << 2, VGW = 1u << 3, MRK = 1u << 6, DBF = 1u << 7, VSS = 1u << 8,
                     VFS = 1u << 9, VIS = 1u << 10, INT = 1u << 11, ER0 = 1u << 12, ER1 = 1u << 13,
                     FDR = 1u << 23, FQC_SHIFT = 24, FQC_MASK = 0x1Fu << 24, STOPPED = VSS | VFS | VIS;
}
namespace Err {
inline constexpr u32 MII = 1, ME1 = 4;
}

inline constexpr u32 kChcrStr = 0x100;

// Memory sizes of the two units.
inline constexpr u32 VuMemBytes(u32 idx) { return idx ? 0x4000u : 0x1000u; }

} // namespace qor::vif
