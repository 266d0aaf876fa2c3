#pragma once
// The drive's housekeeping memory: the 1024-byte NVRAM and the MEC version kept beside the BIOS image, its
// region defaults and bounded access, the configuration areas the S-commands open, the OSD configuration,
// and the console clock at UTC+9.

#include "common/Types.h"

inline constexpr u32 kNvramSize = 1024;
inline constexpr u32 kDefaultMecVersion = 0x00020603;

// Where each item lies in one of the two NVRAM layouts (A up to BIOS 1.69, B from 1.70).
struct NvmLayout {
    u32 regparams, recordSCmd, modelNum, ilinkId, consoleId, config2, config0, config1, osdConfig, defaultConfig;
};
const NvmLayout& CdvdNvmLayout();

extern u8 s_nvram[kNvramSize];
extern u32 mecVersion;
extern u32 OsdConfigParam;
extern u8 timeZoneLocation;
extern u8 OsdConfigParam2[4];
extern bool osdConfigLoaded;

void NvramLoad();
void NvramSave();
void NvramRead(u8* dst, s32 offset, s32 bytes);
void NvramWrite(const u8* src, s32 offset, s32 bytes);

// The configuration area S-command 0x40 opened.
struct CdvdConfigAccess {
    u8 configWriteMode = 0;
    u8 configArea = 0;
    u8 configBlockCount = 0;
    u8 configBlockIndex = 0;
};
// Both live in the drive's record, which the savestate keeps whole.
extern CdvdConfigAccess& g_cdvdConfig;
// Whether the VM asked for a fast boot (a stand-in for the VM manager's flag until the drive reads it there).
extern bool (*CdvdFastBootRequested)();
// Whether input recording runs (the input recorder is not built: null means it does not).
extern bool (*CdvdInputRecordingActive)();

s32 CdvdConfigRead(u8* config);
s32 CdvdConfigWrite(const u8* config);
void CdvdReadOsdConfigBlock(u8* dst);
void CDVD_DeriveConsoleBytesOnce();

// The console clock in binary: month 1-12, year since 2000.
struct CdvdClock {
    u8 second, minute, hour, pad, day, month, year, pad2;
};
extern CdvdClock& g_cdvdClock;
void CdvdClockInit();
void CdvdClockTick();
