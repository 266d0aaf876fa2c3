#pragma once
// The physical-disc source's handle on a host CD/DVD drive: the medium's kind, size, layer break and tracks,
// user and raw sector reads, the drive's sub-channel Q and whether a medium is in. The host's form sits in
// drive_posix.cpp (the kernel's CD-ROM requests) beside drive_win32.cpp; a test installs its own.

#include "core/cdvd/CdvdSource.h"

#include <memory>
#include <string>
#include <vector>

struct OpticalTrack {
    u32 lsn;
    u8 track;
    u8 control; // control in the high four bits, ADR in the low four
};

class OpticalDrive {
public:
    static constexpr s32 kMediaCd = -1;
    static constexpr s32 kMediaDvdSingle = 0;
    static constexpr s32 kMediaDvdParallel = 1;
    static constexpr s32 kMediaDvdOpposite = 2;

    virtual ~OpticalDrive() = default;

    virtual bool OpenDevice(Error* error) = 0;
    virtual bool ReadUserSectors(u32 lsn, u32 count, u8* dst) = 0;
    virtual bool ReadRawSectors(u32 lsn, u32 count, u8* dst) = 0;
    virtual bool ReadCurrentSubQ(CdvdSubQ* subq) = 0;
    virtual bool IsDiscReady() = 0;

    s32 GetMediaType() const { return m_mediaType; }
    u32 GetSectorCount() const { return m_sectors; }
    u32 GetLayerBreak() const { return m_layerBreak; }
    const std::vector<OpticalTrack>& GetTrackList() const { return m_tracks; }

protected:
    s32 m_mediaType = 0;
    u32 m_sectors = 0;
    u32 m_layerBreak = 0;
    std::vector<OpticalTrack> m_tracks;
};

// The host's optical drives and a drive for one of them; a test replaces both.
struct OpticalDriveHost {
    std::vector<std::string> (*list)() = nullptr;
    std::unique_ptr<OpticalDrive> (*open)(const std::string& path) = nullptr;
};
void CdvdSetOpticalDriveHost(const OpticalDriveHost& host);
const OpticalDriveHost& CdvdOpticalDriveHost();
// The host's own.
std::vector<std::string> ListOpticalDrives();
std::unique_ptr<OpticalDrive> MakeHostOpticalDrive(const std::string& path);

// Keeps a name that names an optical drive, else takes the first one; empty when there is none.
void SelectDrivePath(std::string& path);
