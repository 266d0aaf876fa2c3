#pragma once
// The CDVD drive as the IOP sees it: its 8-bit registers at 0x1F402004-0x1F40203A, the N-commands that move
// the head and read, the S-commands of the housekeeping processor, the simulated tray, the read timing with
// its 16-sector read-ahead, sector delivery by DMA channel 3 and the drive's interrupt on IOP line 2.

#include "core/cdvd/CdvdNvram.h"

#include "common/Types.h"

#include <cstddef>
#include <string>
#include <type_traits>

class SaveStateBase;

enum CdvdDiscType : u8 {
    CdvdNoDisc = 0x00,
    CdvdDetecting = 0x01,
    CdvdDetectingCd = 0x02,
    CdvdDetectingDvdSingle = 0x03,
    CdvdDetectingDvdDual = 0x04,
    CdvdPs1Cd = 0x10,
    CdvdPs1CdAudio = 0x11,
    CdvdPs2Cd = 0x12,
    CdvdPs2CdAudio = 0x13,
    CdvdPs2Dvd = 0x14,
    CdvdAudioCd = 0xFD,
    CdvdDvdVideo = 0xFE,
    CdvdIllegal = 0xFF,
};

struct CdvdTrayTimer {
    s32 secondsLeft;
    u32 trayState; // 0 idle, 1 seeking new disc, 2 spinning up, 3 ejected, 4 disc change requested
};

// One global record, saved raw in the "cdvd" section: its field order binds stored states.
struct CdvdDrive {
    u8 lastNCommand;
    u8 driveState; // 0x40 ready, 0x80 busy, 0x01 error
    u8 errorCode;
    u8 interruptFlags; // 0x01 command complete, 0x08 media removed
    u8 status;         // 0x00 stopped, 0x01 tray open, 0x02 spinning, 0x06 reading, 0x0A paused, 0x12 seeking
    u8 statusSticky;
    u8 discType;
    u8 sCommand;
    u8 sStatus;
    u8 howTo;
    u8 nParams[16];
    u8 sParams[16];
    u8 sResult[16];
    u8 nParamCount, nParamPos;
    u8 sParamCount, sParamPos;
    u8 sResultCount, sResultPos;
    CdvdConfigAccess config;
    double clockFraction;
    CdvdClock clock;
    u32 sector;
    s32 sectorsLeft;
    u32 readStarted;
    u32 reading;
    u32 waitingForDma;
    u32 readMode;
    u32 blockSize;
    u32 speed;
    s32 retryLimit, retryCount;
    s32 readResult;
    u32 spindleControl; // bits 0-5 speed code, bit 6 nominal, bit 7 CAV
    u8 action;          // 0 none, 1 seek, 2 standby, 3 stop, 4 failed command
    u32 seekTarget;
    u32 maxSector;
    u32 sectorReadTime;
    s32 revolutionTime;
    bool spinning;
    CdvdTrayTimer trayTimer;
    u8 sectorsBuffered;
    bool abortRequested;
    // The sector the source handed over, the largest block a read delivers.
    u8 sectorBuffer[2448];
};
static_assert(std::is_trivially_copyable_v<CdvdDrive>);
extern CdvdDrive cdvd;

enum : u8 { CdvdActionNone = 0, CdvdActionSeek, CdvdActionStandby, CdvdActionStop, CdvdActionFailed };
inline constexpr u8 kCdvdReadAhead = 16;

// What the drive reaches of the machine around it; a null entry is a neighbour that is not there.
struct CdvdDriveHooks {
    bool (*fast_boot_pending)() = nullptr;
    std::string (*disc_serial)() = nullptr;
    void (*request_shutdown)() = nullptr;
    // The current video frequency in fields a second (59.94 when null).
    double (*video_frequency)() = nullptr;
    // The memory cards' once-a-second step.
    void (*memcard_second)() = nullptr;
};
void CdvdSetDriveHooks(const CdvdDriveHooks& hooks);
const CdvdDriveHooks& CdvdDriveNeighbours();

bool CdvdIsDvdType(u8 discType);
inline u8 CdvdFromBcd(u8 b) {
    return static_cast<u8>((b & 0x0F) + (b >> 4) * 10);
}
// The status register, every value also kept in the sticky one.
void CdvdSetStatus(u8 status);
// DMA channel 3 ends: its busy bit cleared and its completion raised.
void CdvdEndDma3();

u8 CdvdRegisterRead(u8 reg);
void CdvdRegisterWrite(u8 reg, u8 value);
void CdvdDriveReset();
void CdvdVsync();
s32 CdvdTrayOpen();
s32 CdvdTrayClose();
void CdvdNewDisc();
void CdvdRaiseInterrupt(u8 bits);
void CdvdScheduleAction(s32 cycles);
void CdvdActionInterrupt();
bool CdvdFreeze(SaveStateBase& s);

// The S-command channel.
void CdvdIssueSCommand(u8 command);
u8 CdvdReadSResult();

// Read timing and sector delivery.
s32 CdvdRevolutionTime(bool dvd);
s32 CdvdBeginSeek(u32 target, bool dvd, bool cavToClv);
void CdvdScheduleRead(s32 cycles);
void CdvdScheduleSectorReady(s32 cycles);
void CdvdReadInterrupt();
void CdvdSectorReadyInterrupt();
// The sector at `sector` (the drive's buffer, or where the image holds it) into IOP memory by DMA.
s32 CdvdTransferSector(const u8* sector);

// DMA channel 3's start (MADR, BCR, CHCR), for the drive and the PS1 CD-ROM.
void IopDma3Transfer(u32 madr, u32 bcr, u32 chcr);

// The drive and the PS1 CD-ROM behind the IOP's register dispatch, DMA channel 3, the event slots and the
// once-a-field step.
void CdvdDriveInstall();
