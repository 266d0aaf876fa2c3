/*
 * Routes the drive's disc access through whichever source table is selected and keeps the state
 * that goes with it. A source type and its path have to be set before CdvdOpenDisc, which opens
 * that source, works out the media code and may start a block dump. CdvdReadTrack then notes the
 * sector and block size that CdvdGetBuffer needs to file the delivered sector in the dump. Apart
 * from the dump object, the shared state sits in s_common; its mutex is taken only through
 * CdvdTryLock, so the other functions do not lock by themselves.
 */
#include "core/cdvd/CdvdCommon.h"

#include "core/cdvd/IsoReader.h"
#include "core/cdvd/images/OutputIsoFile.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>
#include <string_view>

namespace {

// A single-track disc with more sectors than this is called a DVD by size alone; at 452849 or
// fewer, sector 16 has to decide.
constexpr u32 kDvdSectorThreshold = 452849;

struct CdvdCommonState {
    std::string paths[kCdvdSourceTypeCount];
    CdvdSourceType type = CdvdSourceType::NoDisc;
    const CdvdSource* source = nullptr;
    // -1 means not detected yet; 0 is a real answer of detect(), so it cannot serve as the marker.
    s32 discType = -1;
    // Set by CdvdReadTrack, because getBuffer is not told which sector it delivers.
    u32 lastSector = 0;
    u32 lastBlockSize = 2048;
    CdvdCommonHooks hooks;
    std::mutex lock;
};
CdvdCommonState s_common;

void queue_message(const char* key, const std::string& message, float seconds) {
    if (s_common.hooks.queue_osd_message)
        s_common.hooks.queue_osd_message(key, message, seconds);
    else
        LogInfo("%s", message.c_str());
}

// Handed to the source as its callback. The hook is looked up at each call, so hooks set after the
// disc was opened still take effect.
void new_disc() {
    if (s_common.hooks.new_disc) s_common.hooks.new_disc();
}

// Falls back to NullSource, so callers can use the table without a null test.
const CdvdSource& source() {
    return s_common.source ? *s_common.source : NullSource;
}

// Track 0 asks for the end of the disc, whose lsn serves as the sector count. A failed query gives
// 0, which makes CdvdGetBuffer dump nothing.
u32 disc_sectors() {
    CdvdTrackInfo end{};
    return source().getTD(0, &end) == 0 ? end.lsn : 0;
}

// A sector read for the dump in the dump's own block size.
void dump_sector(const u8* buffer, u32 lsn, int mode) {
    OutputIsoFile& dump = CdvdBlockDump();
    if (!dump.IsOpened()) return;
    // A 2448-byte dump takes raw data, so a sector that came in a mode other than 2352 is read a
    // second time. If that read fails, the sector is left out of the dump.
    if (dump.GetBlockSize() == 2448 && mode != CDVD_MODE_2352) {
        u8 raw[2448] = {};
        if (source().readSector(raw, lsn, CDVD_MODE_2352) != 0) return;
        dump.WriteSector(raw, lsn);
    } else {
        dump.WriteSector(buffer, lsn);
    }
}

// Settles CD or DVD first, which yields two candidates: base for a disc without data tracks, main
// for one whose SYSTEM.CNF has BOOT2. The files on the disc and then the audio tracks refine the
// result.
s32 detect() {
    const CdvdSource& src = source();
    if (src.getTrayStatus() == 1 || src.getDiskType() == 0) return 0;
    CdvdTrackRange range{};
    src.getTN(&range);
    s32 base, main;
    if (range.etrack > range.strack) {
        LogInfo(" * CDVD Disk Open: CD, %d tracks (%d to %d):", range.etrack - range.strack + 1, range.strack,
                range.etrack);
        base = 0x02;
        main = 0x12;
    } else {
        const auto dvd = [&] {
            s32 kind = 0;
            u32 layer1 = 0;
            if (src.getDualInfo(&kind, &layer1) < 0 || kind <= 0) {
                LogInfo(" * CDVD Disk Open: DVD, Single layer or unknown:");
                base = 0x03;
            } else {
                LogInfo(" * CDVD Disk Open: DVD, Double layer:");
                base = 0x04;
            }
            main = 0x14;
        };
        u8 sector[2448] = {};
        if (disc_sectors() > kDvdSectorThreshold) {
            dvd();
        } else if (src.readSector(sector, 16, CDVD_MODE_2048) != 0) {
            base = 0xFF;
            main = 0x14;
        } else {
            dump_sector(sector, 16, CDVD_MODE_2048);
            // Equal 16-bit values at offsets 166 and 171 mean CD, differing ones DVD. They are
            // copied out with memcpy because 171 is odd and a direct u16 load there would be
            // misaligned.
            u16 a, b;
            std::memcpy(&a, sector + 166, 2);
            std::memcpy(&b, sector + 171, 2);
            if (a == b) {
                LogInfo(" * CDVD Disk Open: CD, %d tracks (%d to %d):", 1, range.strack, range.etrack);
                base = 0x02;
                main = 0x12;
            } else {
                dvd();
            }
        }
    }

    s32 result = base;
    u32 audio = 0, data = 0;
    const u32 discEnd = disc_sectors();
    for (u32 track = range.strack; track <= range.etrack && track != 0; track++) {
        CdvdTrackInfo info{}, next{};
        src.getTD(u8(track), &info);
        // A track ends where the next begins; the last one, or one whose successor cannot be
        // queried, ends with the disc. A last track starting at 1000 on a disc of 5000 sectors is
        // 4000 long.
        const u32 nextStart = track < range.etrack && src.getTD(u8(track + 1), &next) == 0 ? next.lsn : discEnd;
        const u32 length = nextStart - info.lsn;
        if (info.type == kCdvdAudioTrack) {
            LogInfo(" * * Track %d: Audio (%d sectors)", track, length);
            audio++;
        } else {
            LogInfo(" * * Track %d: Data (Mode %d) (%d sectors)", track, info.type == kCdvdMode1Track ? 1 : 2, length);
            data++;
        }
        // Track numbers go to getTD as u8, so 256 would turn into 0 and ask for the end of the
        // disc.
        if (track == 255) break;
    }
    if (data) {
        IsoReader reader;
        if (!reader.Open()) {
            result = 0xFF;
        } else {
            std::vector<u8> cnf;
            if (reader.ReadFile("SYSTEM.CNF", &cnf)) {
                const std::string_view text(reinterpret_cast<const char*>(cnf.data()), cnf.size());
                // BOOT is also contained in BOOT2, so BOOT2 has to be searched for first.
                result = text.find("BOOT2") != std::string_view::npos  ? main
                         : text.find("BOOT") != std::string_view::npos ? 0x10
                                                                        : 0xFF;
            } else if (reader.FileExists("P2L_0100.02")) {
                result = 0x14;
            } else if (reader.FileExists("PSX.EXE")) {
                result = 0x10;
            } else if (reader.FileExists("VIDEO_TS/VIDEO_TS.IFO")) {
                result = 0xFE;
            } else {
                result = 0xFF;
            }
        }
    }
    // Audio tracks shift the two game CD codes by one (0x12 to 0x13, 0x10 to 0x11); any other
    // result becomes 0xFD, as for an audio-only CD that still holds base 0x02.
    if (audio) result = result == 0x12 ? 0x13 : result == 0x10 ? 0x11 : 0xFD;
    return result;
}

} // namespace

void CdvdSetCommonHooks(const CdvdCommonHooks& hooks) {
    s_common.hooks = hooks;
}

// Fails at once instead of waiting. Each true result needs one CdvdUnlock from the same thread,
// and a thread that already holds the lock must not call this again.
bool CdvdTryLock(Error* error) {
    if (s_common.lock.try_lock()) return true;
    Error::SetStringView(error, Host::TranslateView("CDVD", "The CDVD system is currently in use."));
    return false;
}

void CdvdUnlock() {
    s_common.lock.unlock();
}

void CdvdSetSourcePath(CdvdSourceType type, std::string path) {
    if (Path::IsAbsolutePath(path)) {
        const bool removable = s_common.hooks.is_removable_drive ? s_common.hooks.is_removable_drive(path)
                                                                 : CdvdPathIsOnRemovableDrive(path);
        if (removable)
            queue_message("RemovableDriveWarning",
                          Host::TranslateStdString("CDVD", "Game disc location is on a removable drive, performance "
                                                           "issues such as jittering and freezing may occur."),
                          10.0f);
    }
    s_common.paths[u32(type)] = std::move(path);
}

const std::string& CdvdGetSourcePath(CdvdSourceType type) {
    return s_common.paths[u32(type)];
}

CdvdSourceType CdvdGetCurrentSourceType() {
    return s_common.type;
}

void CdvdClearSourcePaths() {
    for (std::string& path : s_common.paths) path.clear();
}

void CdvdSetSourceType(CdvdSourceType type) {
    if (s_common.source) {
        // The dump and the old source are closed while s_common.source still points at the old
        // table; after the switch, close() would reach the new source.
        CdvdBlockDump().Close();
        s_common.source->close();
        s_common.discType = -1;
    }
    s_common.type = type;
    s_common.source = CdvdSourceTable[u32(type)];
}

const CdvdSource& CdvdCurrentSource() {
    return source();
}

void CdvdCloseDisc() {
    CdvdBlockDump().Close();
    source().close();
    s_common.discType = -1;
}

bool CdvdOpenDisc(Error* error) {
    const CdvdSource& src = source();
    src.newDiskCB(new_disc);
    if (!src.open(s_common.paths[u32(s_common.type)], error)) return false;
    const s32 type = CdvdDetectDiscType();
    OutputIsoFile& dump = CdvdBlockDump();
    if (type == 0 || !EmuConfig.CdvdDumpBlocks) {
        dump.Close();
        // An open source counts as success even when detection finds no disc.
        return true;
    }
    std::string title(Path::GetPathFileTitle(s_common.paths[u32(s_common.type)]));
    if (title.empty()) title = "Untitled";
    // The fallback is written back into the configuration, so later dumps use the same directory.
    if (EmuConfig.BlockDumpSaveDirectory.empty()) EmuConfig.BlockDumpSaveDirectory = Path::GetWorkingDirectory();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: a tm_mon of 0 prints as 01.
    const std::string path = Path::CombinePath(EmuConfig.BlockDumpSaveDirectory, title) +
                             fmt::format(" ({:04}-{:02}-{:02} {:02}-{:02}-{:02})", local.tm_year + 1900,
                                         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) +
                             ".dump";
    const u32 blocks = disc_sectors();
    queue_message("BlockDumpCreate",
                  fmt::format(fmt::runtime(Host::TranslateStdString("CDVD", "Saving CDVD block dump to '{}'.")), path),
                  5.0f);
    if (dump.Create(path, OutputIsoFile::kBlockDumpVersion)) {
        // Codes 0x14, 0x03 and 0x04 give a dump with 2048-byte blocks. A CD such as 0x12 gets
        // 2448, which makes dump_sector fetch raw sectors.
        const bool dvd = type == 0x14 || (type >= 0x03 && type <= 0x04);
        dump.WriteHeader(0, dvd ? 2048 : 2448, blocks);
    }
    return true;
}

// Detection reads the disc, so its result is kept until closing, switching or CdvdForgetDiscType
// resets it to -1.
s32 CdvdDetectDiscType() {
    if (s_common.discType != -1) return s_common.discType;
    s_common.discType = detect();
    return s_common.discType;
}

void CdvdForgetDiscType() {
    s_common.discType = -1;
}

bool CdvdPrecache(ProgressCallback* progress, Error* error) {
    progress->SetTitle(Host::TranslateStdString("CDVD", "Precaching CDVD"));
    return source().precache(progress, error);
}

s32 CdvdReadTrack(u32 lsn, int mode) {
    static constexpr u32 kBlockSizes[4] = {2352, 2340, 2328, 2048};
    // A mode outside 0 to 3 leaves the previous block size in place.
    if (mode >= 0 && mode <= 3) s_common.lastBlockSize = kBlockSizes[mode];
    s_common.lastSector = lsn;
    return source().readTrack(lsn, mode);
}

s32 CdvdGetBuffer(u8* buffer) {
    const s32 result = source().getBuffer(buffer);
    OutputIsoFile& dump = CdvdBlockDump();
    // lastSector must lie inside the disc. A block size other than 2352 is reported as 2048 mode,
    // so a 2448-byte dump reads the sector again.
    if (result == 0 && dump.IsOpened() && s_common.lastSector < disc_sectors())
        dump_sector(buffer, s_common.lastSector, s_common.lastBlockSize == 2352 ? CDVD_MODE_2352 : CDVD_MODE_2048);
    return result;
}

s32 CdvdGetBufferInPlace(u8* buffer, const u8*& data, u32& length) {
    // A block dump may read the source again for the raw sector, which ends what the image lends.
    if (&source() != &IsoSource || CdvdBlockDump().IsOpened()) {
        data = buffer;
        // ~0u stands for all of buffer and is not a byte count to copy by.
        length = ~0u;
        return CdvdGetBuffer(buffer);
    }
    return CdvdIsoGetBufferInPlace(buffer, data, length);
}

// Takes lsn and mode from its own arguments and leaves the values noted by CdvdReadTrack
// untouched, so it can come between a CdvdReadTrack and its CdvdGetBuffer without misfiling that
// sector.
s32 CdvdReadSectorDumped(u8* buffer, u32 lsn, int mode) {
    const s32 result = source().readSector(buffer, lsn, mode);
    if (result == 0) dump_sector(buffer, lsn, mode);
    return result;
}

// Built on the first call and shared by all callers, who test IsOpened() to learn whether a dump
// is running.
OutputIsoFile& CdvdBlockDump() {
    static OutputIsoFile dump;
    return dump;
}
