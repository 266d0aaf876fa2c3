#pragma once
// The per-port, per-slot card records the serial ports and the card protocol work on, their automatic
// ejection (a card shown absent for 60 frames so that the game notices a change) and the busy count
// that keeps save states and card swaps away from a card being written.

#include "common/Types.h"

struct McdState {
    u8 term = 0x55; // the terminator appended to replies: 0x55 ready, 0x66 while ejected
    bool goodSector = false;
    u32 sectorAddr = 0;
    u32 transferAddr = 0; // raw byte offset of the next read or write
    u8 port = 0, slot = 0;
    u64 autoEjectTicks = 0;

    void Reset(u8 own_port, u8 own_slot);
};

// Port-major: mcds[port][slot].
extern McdState mcds[2][4];
extern McdState* currentMcd;

// Every record back to its reset state, and the current record to port 0 slot 0.
void McdResetAll();

namespace AutoEject {
inline constexpr u64 kEjectTicks = 60;
void Set(u32 port, u32 slot);
void SetAll();
void ClearAll();
// Every vertical blank.
void CountDownTicks();
// True when any record's count runs.
bool AnyRunning();
void ReIndexAll(const char* filter);
} // namespace AutoEject

namespace FileMcd {
inline constexpr u32 kBusyTicks = 300;
inline constexpr u32 kSaveReminderFrames = 432001;
bool IsBusy();
void SetBusy();
void ClearBusy();
void DecrementBusyTicks();
void CheckSaveStateDependency();
// The vertical-blank count of the last write, as save states carry it.
u32 GetLastWriteFrame();
void SetLastWriteFrame(u32 frame);
// Where the machine's vertical-blank count is read; without one it reads 0.
void SetFrameCounter(const u32* counter);
} // namespace FileMcd
