#pragma once
// The PS1's CD-ROM controller that a PS1 game talks to through 0x1F801800-0x1F801803: four registers
// multiplexed by an index, commands answered by one or two responses on IOP interrupt line 2, sector reads
// paced by the sector time, data through the data register or DMA channel 3.

#include "common/Types.h"

#include <type_traits>

class SaveStateBase;

inline constexpr u32 kCdromSectorSize = 2352;

// One global record, saved raw in the "cdrom" section.
struct CdromController {
    u8 dataReady;
    u8 interruptMask;
    u8 control;                        // bits 0-1 register index, bit 7 busy
    u8 interruptType;                  // 0 none, 1 data ready, 2 complete, 3 acknowledge, 5 disc error
    u8 driveStatus;                    // bit 0 error, 1 motor on, 4 shell open, 5 reading, 7 playing
    u8 sectorBuffer[kCdromSectorSize]; // from the sector header on
    // The next byte of the sector buffer to hand out, as an offset: the buffer's size and beyond give zeros.
    u32 transferPointer;
    u8 lastPosition[3];
    u8 params[8];
    u8 paramCount;
    u8 results[8];
    u8 resultCount, resultPos, resultReady;
    u8 command;
    u8 targetPending;
    u8 dataPhase; // 0 none, 1 transfer enabled, 0xFF read started and no sector yet
    u32 readingMode;
    u8 trackRange[2];
    u8 trackTime[3];
    u8 target[4], playPosition[4]; // binary minute, second, frame
    u8 trackNumber;
    u32 playing;
    u32 mode; // bit 7 double speed, bit 5 whole sector, bit 1 stop at end of file, bit 0 audio
    u32 file, channel;
    s32 readResult;
    u8 pendingIrq;
    u32 secondResponseDelay;
    // The head's seek time and the sector time; saved with the record so a loaded state reads at the pace
    // it was saved at.
    u32 seekTime;
    u32 sectorReadTime;
};
static_assert(std::is_trivially_copyable_v<CdromController>);
extern CdromController cdrom;

u8 CdromRegisterRead(u32 r);
void CdromRegisterWrite(u32 r, u8 value);
void CdromInterrupt();
void CdromReadInterrupt();
void CdromSetReadSpeed(u32 speed);
void CdromReset();
bool CdromFreeze(SaveStateBase& s);
// DMA channel 3 in PS1 mode: 4 x (BCR & 0xFFFF) bytes of the sector to IOP RAM.
void CdromDmaTransfer(u32 madr, u32 bcr);
