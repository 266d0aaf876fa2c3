#pragma once
// Between the drive and the disc sources: one path per source type, the current source, the disc's media
// code, and the block dump that every drive read passes through.

#include "core/cdvd/CdvdSource.h"

#include <string>

class Error;
class OutputIsoFile;
class ProgressCallback;

// What this layer reaches of its neighbours: the drive's new-disc handler, the on-screen messages, the
// removable-drive test; a null entry is a neighbour that is not there (messages then go to the log).
struct CdvdCommonHooks {
    void (*new_disc)() = nullptr;
    void (*queue_osd_message)(const char* key, const std::string& message, float seconds) = nullptr;
    bool (*is_removable_drive)(const std::string& path) = nullptr;
};
void CdvdSetCommonHooks(const CdvdCommonHooks& hooks);

bool CdvdTryLock(Error* error);
void CdvdUnlock();

void CdvdSetSourcePath(CdvdSourceType type, std::string path);
const std::string& CdvdGetSourcePath(CdvdSourceType type);
CdvdSourceType CdvdGetCurrentSourceType();
void CdvdClearSourcePaths();
void CdvdSetSourceType(CdvdSourceType type);
// The current source's table (the no-disc source before any is chosen).
const CdvdSource& CdvdCurrentSource();

bool CdvdOpenDisc(Error* error);
void CdvdCloseDisc();
s32 CdvdDetectDiscType();
void CdvdForgetDiscType();
bool CdvdPrecache(ProgressCallback* progress, Error* error);

// The drive's reads; each sector read goes into the block dump when one is written.
s32 CdvdReadTrack(u32 lsn, int mode);
s32 CdvdGetBuffer(u8* buffer);
// The same where the image-file source holds the sector as it is delivered: `data` points at it there, valid
// until the source's next call, and `buffer` is left alone; otherwise it is `buffer`, filled as by
// CdvdGetBuffer. `length`: the bytes given from `data` (all of `buffer` when it is `buffer`).
s32 CdvdGetBufferInPlace(u8* buffer, const u8*& data, u32& length);
s32 CdvdReadSectorDumped(u8* buffer, u32 lsn, int mode);

OutputIsoFile& CdvdBlockDump();

// Whether the block device that holds `path` is removable (the kernel's flag for it).
bool CdvdPathIsOnRemovableDrive(const std::string& path);
