#pragma once
// The drive's view of a disc: one table of sixteen operations per source (image file, physical disc,
// no disc), chosen by index, and the sector formats they deliver.

#include "common/Types.h"

#include <string>

class Error;
class InputIsoFile;
class ProgressCallback;

enum class CdvdSourceType : u8 {
    Iso = 0,
    Disc = 1,
    NoDisc = 2,
};
inline constexpr u32 kCdvdSourceTypeCount = 3;

// Sector formats, as windows on a raw 2352-byte sector.
enum CdvdSectorMode : int {
    CDVD_MODE_2352 = 0,
    CDVD_MODE_2340 = 1,
    CDVD_MODE_2328 = 2,
    CDVD_MODE_2048 = 3,
    CDVD_MODE_2368 = 4, // audio reads; no window on an image
};

// Sub-channel Q; times in BCD.
struct CdvdSubQ {
    u8 ctrl_adr;
    u8 trackNum;
    u8 trackIndex;
    u8 trackM, trackS, trackF;
    u8 pad;
    u8 discM, discS, discF;
};
static_assert(sizeof(CdvdSubQ) == 10);

struct CdvdTrackRange {
    u8 strack;
    u8 etrack;
};
static_assert(sizeof(CdvdTrackRange) == 2);

struct CdvdTrackInfo {
    u32 lsn;
    u8 type; // 0x01 audio, 0x41 data mode 1, 0x61 data mode 2
};

inline constexpr u8 kCdvdAudioTrack = 0x01;
inline constexpr u8 kCdvdMode1Track = 0x41;
inline constexpr u8 kCdvdMode2Track = 0x61;

struct CdvdSource {
    void (*close)();
    bool (*open)(std::string filename, Error* error);
    bool (*precache)(ProgressCallback* progress, Error* error);
    s32 (*readTrack)(u32 lsn, int mode);
    s32 (*getBuffer)(u8* buffer);
    s32 (*readSubQ)(u32 lsn, CdvdSubQ* subq);
    s32 (*getTN)(CdvdTrackRange* range);
    s32 (*getTD)(u8 track, CdvdTrackInfo* info);
    s32 (*getTOC)(void* toc);
    s32 (*getDiskType)();
    s32 (*getTrayStatus)();
    s32 (*ctrlTrayOpen)();
    s32 (*ctrlTrayClose)();
    void (*newDiskCB)(void (*callback)());
    s32 (*readSector)(u8* buffer, u32 lsn, int mode);
    s32 (*getDualInfo)(s32* dualType, u32* layer1Start);
};

extern const CdvdSource IsoSource;
extern const CdvdSource DiscSource;
extern const CdvdSource NullSource;
// The sources by CdvdSourceType.
extern const CdvdSource* const CdvdSourceTable[kCdvdSourceTypeCount];

// The one opened disc image behind the image-file source.
InputIsoFile& CdvdIsoFile();
// The image-file source's getBuffer, without the copy where the image holds the sector as it is delivered
// (see InputIsoFile::FinishReadInPlace).
s32 CdvdIsoGetBufferInPlace(u8* buffer, const u8*& data, u32& length);

u8 CdvdToBcd(u32 value);
// The BCD minutes, seconds and frames of a frame count.
void CdvdFramesToMsf(u32 frames, u8* msf);
