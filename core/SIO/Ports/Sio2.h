#pragma once
// SIO2, the PS2's serial unit: the IOP queues up to sixteen transfer descriptors, streams each command
// into the input FIFO (by register writes or DMA 11), and the unit runs the command against a pad, a
// memory card or the multitap at once, leaving the reply in the output FIFO (read back or by DMA 12).

#include "common/Types.h"

#include <deque>

class StateWrapper;

struct Sio2Registers {
    u32 send3[16] = {}; // bit 0 the port, bits 8-17 the command length (0 ends the list)
    u32 send1[4] = {}, send2[4] = {};
    u32 dataIn = 0, dataOut = 0;
    u32 ctrl = 0x3BC; // bit 0 raises the SIO2 interrupt
    u32 recv1 = 0x1D100, recv2 = 0xF, recv3 = 0;
    u32 unknown1 = 0, unknown2 = 0;
    u32 iStat = 0;
    u8 port = 0;
    bool send3Read = false;
    u64 send3Position = 0;
    u64 commandLength = 0;
    u64 reserved = 0;
    u64 dmaBlockSize = 0; // bytes per block of the input DMA, 0 when bytes come by register writes
    bool send3Complete = false;
};
extern Sio2Registers g_Sio2;
extern std::deque<u8> g_Sio2FifoIn;
extern std::deque<u8> g_Sio2FifoOut;

namespace Sio2 {
// The most bytes a FIFO may hold as a save state gives it: sixteen commands of the longest length.
inline constexpr u32 kMaxFifoBytes = 16 * 0x3FF;
void Write(u8 value);
u8 Read();
void SetCtrl(u32 value);
// Register writes in page 8 besides the data and control registers (the offset within the page).
void SetRegister(u32 offset, u32 value);
u32 GetRegister(u32 offset);
// The input DMA's block size in words, before its bytes arrive.
void BeginDmaIn(u32 block_words);
void FullReset();
bool Freeze(StateWrapper& sw);
} // namespace Sio2

// Byte from the input FIFO, 0 with a warning when the guest sent fewer bytes than its command reads.
u8 Sio2TakeIn(const char* who);
// Appends 0x00 until the output FIFO holds `n` bytes.
void Sio2PadOut(size_t n);
