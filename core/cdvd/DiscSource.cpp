// The physical-disc source: a host drive read in 16-sector blocks through an IO thread that serves a
// queue, prefetches after each request and fills a block cache; it also tells the drive of a removed or
// inserted disc, and a keep-alive thread keeps the spindle turning.
#include "core/cdvd/OpticalDrive.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr u32 kSectorsPerBlock = 16;
// Sized for raw CD sectors. A DVD block uses only its first 16 * 2048 = 32768 bytes.
constexpr u32 kBlockBytes = kSectorsPerBlock * 2352;
constexpr u32 kCacheEntries = 4096;
// Block numbers are multiples of 16, so this value can never equal one.
constexpr u32 kEmpty = ~0u;
constexpr u32 kPrefetchBlocks = 16;

struct TrackEntry {
    u32 lsn = 0;
    u8 type = 0;
};

// The data is meaningful only while lsn holds a block number; emptying the cache resets lsn and
// leaves the bytes.
struct CacheEntry {
    u32 lsn = kEmpty;
    u8 data[kBlockBytes];
};

// Folds a block number into 0 to 4095: 0x12340 ^ 0x12 is 0x12352, whose low twelve bits give slot
// 0x352. The shift by 12 also brings in low bits, which are 0 in every block number. Blocks can
// share a slot, so an entry's lsn must be compared before its data is used.
u32 cache_index(u32 b) {
    return ((b ^ (b >> 12)) & 0xFFF) ^ (b >> 24);
}

// Shared by the caller, the IO thread and the keep-alive thread. cacheLock guards the cache
// entries and requestLock the queue; ioLock and keepAliveLock serve the threads' sleeping and
// stopping.
class DiscState {
public:
    std::unique_ptr<OpticalDrive> drive;
    TrackEntry tracks[100];
    u8 firstTrack = 1, lastTrack = 0;
    std::atomic<s32> discType{0};
    std::atomic<s32> trayStatus{0};
    void (*newDisc)() = nullptr;

    std::unique_ptr<CacheEntry[]> cache;
    std::mutex cacheLock;
    std::deque<u32> requests;
    std::mutex requestLock;
    // The block the IO thread served last: read-ahead continues from it, and the keep-alive thread
    // reads there.
    std::atomic<u32> lastBlock{0};
    u32 prefetchLeft = 0;
    std::thread ioThread;
    std::atomic<bool> ioRunning{false};
    std::mutex ioLock;
    std::condition_variable ioWake;
    std::thread keepAlive;
    std::atomic<bool> keepAliveRunning{false};
    std::mutex keepAliveLock;
    std::condition_variable keepAliveWake;
    bool changePending = false;
    std::atomic<bool> inCallback{false};

    u32 readLsn = 0;
    int readMode = 0;
    u8 syncBuffer[2352];
    bool syncValid = false;
    // Separate block buffers for disc_get_buffer, for direct sector reads and for the IO thread,
    // so that a drive read in one does not overwrite a block another is using.
    u8 getBufferBlock[kBlockBytes];
    u8 readSectorBlock[kBlockBytes];
    u8 ioBlock[kBlockBytes];

    bool isCd() const { return drive && drive->GetMediaType() == OpticalDrive::kMediaCd; }
    u32 sectors() const { return drive ? drive->GetSectorCount() : 0; }

    void emptyCache() {
        std::lock_guard lock(cacheLock);
        for (u32 i = 0; i < kCacheEntries; i++) cache[i].lsn = kEmpty;
    }

    bool readBlockFromDrive(u32 b, u8* dst) {
        // The disc's last block may be short: with 1000 sectors, block 992 reads 8. The caller
        // must ensure b is below the sector count, or the unsigned subtraction wraps round.
        const u32 count = std::min(sectors() - b, kSectorsPerBlock);
        for (int attempt = 0; attempt < 2; attempt++) {
            if (isCd() ? drive->ReadRawSectors(b, count, dst) : drive->ReadUserSectors(b, count, dst)) return true;
        }
        return false;
    }

    // The block holding `lsn` in `buffer`, from the cache or the drive; false when the drive read failed.
    bool fetchBlock(u32 lsn, u8* buffer) {
        // Rounds down to the block's first sector: 37 becomes 32.
        const u32 b = lsn & ~(kSectorsPerBlock - 1);
        CacheEntry& entry = cache[cache_index(b)];
        {
            std::lock_guard lock(cacheLock);
            if (entry.lsn == b) {
                std::memcpy(buffer, entry.data, kBlockBytes);
                return true;
            }
        }
        // The drive is read without cacheLock held, so the other threads can use the cache
        // meanwhile. The lock is taken again only to store the result.
        if (!readBlockFromDrive(b, buffer)) return false;
        std::lock_guard lock(cacheLock);
        entry.lsn = b;
        std::memcpy(entry.data, buffer, kBlockBytes);
        return true;
    }

    // Where the mode's bytes of `lsn` start in its block, and how many they are.
    std::pair<const u8*, u32> sectorIn(const u8* block, u32 lsn, int mode) const {
        // DVD sectors arrive as 2048 user bytes with no header, so the mode makes no difference.
        if (!isCd()) return {block + (lsn % kSectorsPerBlock) * 2048, 2048};
        const u8* raw = block + (lsn % kSectorsPerBlock) * 2352;
        switch (mode) {
        case CDVD_MODE_2340: return {raw + 12, 2340};
        case CDVD_MODE_2328: return {raw + 24, 2328};
        // Byte 15 of a raw sector is its mode. Mode 2 has an 8-byte subheader between the header
        // and the user data, which moves the data from offset 16 to 24.
        case CDVD_MODE_2048: return {raw + ((raw[15] & 3) == 2 ? 24 : 16), 2048};
        default: return {raw, 2352};
        }
    }

    // Reads without the queue, on the calling thread. The range check comes first because
    // readBlockFromDrive depends on it. `block` is the caller's scratch space of kBlockBytes, and
    // dst needs room for up to 2352 bytes.
    s32 readSectorNow(u32 lsn, int mode, u8* dst, u8* block) {
        if (!drive || lsn >= sectors()) return -1;
        // A failed drive read is a failed sector, so that the drive's retries run.
        if (!fetchBlock(lsn, block)) return -1;
        const auto [from, length] = sectorIn(block, lsn, mode);
        std::memcpy(dst, from, length);
        return 0;
    }

    void buildTrackTable() {
        for (TrackEntry& t : tracks) t = {};
        if (sectors() == 0) {
            discType = 0;
            // First above last makes an empty range: refreshDiscType takes it as no disc, and
            // disc_get_td refuses every track number but 0.
            firstTrack = 1;
            lastTrack = 0;
            return;
        }
        if (!isCd()) {
            firstTrack = lastTrack = 1;
            tracks[1] = {0, kCdvdMode1Track};
            return;
        }
        // Starting values for the minimum and maximum below. If the list yields no valid track
        // they remain 255 and 0, which is again an empty range.
        firstTrack = 255;
        lastTrack = 0;
        for (const OpticalTrack& t : drive->GetTrackList()) {
            if (t.track == 0 || t.track >= 100) {
                LogWarning("CDVD: Invalid track index %u, ignoring\n", t.track);
                continue;
            }
            firstTrack = std::min(firstTrack, t.track);
            lastTrack = std::max(lastTrack, t.track);
            tracks[t.track].lsn = t.lsn;
            tracks[t.track].type = kCdvdAudioTrack;
            // A data track's mode is not in the track list, so its first sector is read and byte
            // 15 tested. If that read fails, the track counts as mode 1.
            if ((t.control & 0xC0) == 0x40) {
                u8 raw[2352];
                tracks[t.track].type = drive->ReadRawSectors(t.lsn, 1, raw) && (raw[15] & 3) == 2 ? kCdvdMode2Track
                                                                                                   : kCdvdMode1Track;
            }
        }
    }

    // Rebuilds what depends on the inserted disc. The types set here, 2 for CD, 3 for single-layer
    // and 4 for double-layer DVD, are the ones disc_get_toc tests. The cache is emptied so that no
    // block of the previous disc is served.
    void refreshDiscType() {
        buildTrackTable();
        const char* name = "No Disc";
        if (lastTrack != 0 && lastTrack >= firstTrack) {
            if (isCd()) {
                discType = 2;
                name = "CD-ROM";
            } else if (drive->GetMediaType() != 0) {
                discType = 4;
                name = "Double-Layer DVD";
            } else {
                discType = 3;
                name = "Single-Layer DVD";
            }
        } else {
            discType = 0;
        }
        trayStatus = 0;
        std::printf(" * CDVD: Disk Type: %s\n", name);
        emptyCache();
    }

    // Called from ioLoop, so newDisc runs on the IO thread with ioLock held. It must not close
    // this source: stopIo would take the same lock and then join its own thread.
    void callBack() {
        inCallback = true;
        if (newDisc) newDisc();
        inCallback = false;
    }

    // One pass checks the disc, then serves one queued block or, with the queue empty, one block
    // of read-ahead. ioLock is held throughout and released only while waiting.
    void ioLoop() {
        std::printf(" * CDVD: IO thread started...\n");
        std::unique_lock lock(ioLock);
        while (ioRunning) {
            if (!drive->IsDiscReady()) {
                // changePending makes a removal reported once, although the loop polls every 10 ms
                // until a disc is ready again.
                if (!changePending) {
                    changePending = true;
                    discType = 0;
                    trayStatus = 1;
                    callBack();
                }
                ioWake.wait_for(lock, std::chrono::milliseconds(10));
                prefetchLeft = 0;
                continue;
            }
            if (changePending) {
                discType = 0;
                trayStatus = 0;
                changePending = false;
                // The type and track table are rebuilt and requests meant for the old disc thrown
                // away before the callback, so newDisc already sees the new disc.
                refreshDiscType();
                {
                    std::lock_guard requestsLock(requestLock);
                    requests.clear();
                }
                callBack();
            }
            if (prefetchLeft == 0) {
                bool queued;
                {
                    std::lock_guard requestsLock(requestLock);
                    queued = !requests.empty();
                }
                // Sleeps only with no request and no read-ahead left. request_block notifies
                // without taking ioLock, so a wake-up can fall between the check and this wait;
                // the time limit bounds that delay, and also how long a removed disc goes
                // unnoticed.
                if (!queued) ioWake.wait_for(lock, std::chrono::milliseconds(250));
            }
            u32 block;
            bool requested;
            {
                std::lock_guard requestsLock(requestLock);
                requested = !requests.empty();
                if (requested) {
                    block = requests.front();
                    requests.pop_front();
                }
            }
            // Requests come before read-ahead, which goes on one block past the last: after block
            // 32 come 48, 64 and so on.
            if (!requested) {
                if (prefetchLeft == 0) continue;
                block = lastBlock + kSectorsPerBlock;
                prefetchLeft--;
            }
            CacheEntry& entry = cache[cache_index(block)];
            bool cached;
            {
                std::lock_guard cache_lock(cacheLock);
                cached = entry.lsn == block;
            }
            if (!cached) {
                if (!readBlockFromDrive(block, ioBlock)) {
                    // A failed block ends the read-ahead and is not queued again. The caller's
                    // fetchBlock then misses the cache, reads the drive itself and reports the
                    // failure.
                    prefetchLeft = 0;
                    continue;
                }
                std::lock_guard cache_lock(cacheLock);
                entry.lsn = block;
                std::memcpy(entry.data, ioBlock, kBlockBytes);
            }
            lastBlock = block;
            // Only a request renews the read-ahead; a read-ahead block does not, so it runs out.
            // With 1000 sectors and block 960 requested, (1000 - 960 - 1) / 16 = 2 blocks follow:
            // 976 and 992.
            if (requested) {
                // Only whole blocks that still start inside the disc are read ahead.
                prefetchLeft = block + kSectorsPerBlock < sectors()
                                   ? std::min(kPrefetchBlocks, (sectors() - block - 1) / kSectorsPerBlock)
                                   : 0;
            }
        }
        std::printf(" * CDVD: IO thread finished.\n");
    }

    void startIo() {
        // The exchange makes a second start do nothing, since assigning over a running std::thread
        // would end the program.
        if (ioRunning.exchange(true)) return;
        emptyCache();
        ioThread = std::thread([this] { ioLoop(); });
    }
    void stopIo() {
        if (!ioRunning.exchange(false)) return;
        {
            // Taking and releasing the lock after clearing the flag ensures that the IO thread is
            // either waiting, and gets the notification, or will test the flag again. Without it
            // the notification could fall between its test and its wait.
            std::lock_guard lock(ioLock);
        }
        ioWake.notify_all();
        ioThread.join();
    }
    void startKeepAlive() {
        if (keepAliveRunning.exchange(true)) return;
        keepAlive = std::thread([this] {
            std::printf(" * CDVD: KeepAlive thread started...\n");
            std::unique_lock lock(keepAliveLock);
            while (keepAliveRunning) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                // Returns true only on a stop. Reaching the 30-second deadline leads to a
                // one-sector read whose data is discarded, as only the drive's activity matters.
                if (keepAliveWake.wait_until(lock, deadline, [this] { return !keepAliveRunning; })) break;
                u8 sector[2352];
                if (isCd()) drive->ReadRawSectors(lastBlock, 1, sector);
                else drive->ReadUserSectors(lastBlock, 1, sector);
            }
            std::printf(" * CDVD: KeepAlive thread finished.\n");
        });
    }
    void stopKeepAlive() {
        {
            std::lock_guard lock(keepAliveLock);
            if (!keepAliveRunning.exchange(false)) return;
        }
        keepAliveWake.notify_all();
        keepAlive.join();
    }
};

DiscState& state() {
    static DiscState s;
    return s;
}

void disc_close() {
    DiscState& s = state();
    // Both threads use the drive through its pointer, so they must be joined before it is
    // destroyed.
    s.stopKeepAlive();
    s.stopIo();
    s.drive.reset();
}

bool disc_open(std::string name, Error* error) {
    DiscState& s = state();
    disc_close();
    std::string path = name;
    // May replace the name with the first listed drive, or empty it when there is none; the error
    // text therefore uses the original name.
    SelectDrivePath(path);
    if (path.empty()) {
        Error::SetString(error, fmt::format("Failed to get drive for {}", name));
        return false;
    }
    s.drive = CdvdOpticalDriveHost().open(path);
    if (!s.drive || !s.drive->OpenDevice(error)) {
        s.drive.reset();
        return false;
    }
    // Allocated on the first open and kept over later ones: 4096 blocks of 37,632 bytes, about 154
    // million bytes. It must exist before startIo, which empties it.
    if (!s.cache) s.cache = std::make_unique<CacheEntry[]>(kCacheEntries);
    // Reset while no IO thread is running, because ioLoop uses both fields without a lock of their
    // own.
    s.changePending = false;
    s.prefetchLeft = 0;
    s.startIo();
    s.startKeepAlive();
    s.refreshDiscType();
    return true;
}

bool disc_precache(ProgressCallback*, Error* error) {
    Error::SetStringView(error, Host::TranslateView("CDVD", "Precaching is not supported for discs."));
    return false;
}

// Queues the block holding `lsn` unless it is cached or lies past the end. A block may be queued
// twice; the IO thread then finds the second one in the cache.
void request_block(u32 lsn) {
    DiscState& s = state();
    if (lsn >= s.sectors()) return;
    const u32 b = lsn & ~(kSectorsPerBlock - 1);
    {
        std::lock_guard lock(s.cacheLock);
        if (s.cache[cache_index(b)].lsn == b) return;
    }
    {
        std::lock_guard lock(s.requestLock);
        s.requests.push_back(b);
    }
    s.ioWake.notify_all();
}

s32 disc_read_track(u32 lsn, int mode) {
    DiscState& s = state();
    // Remembered for disc_get_buffer, which takes no position of its own. The two calls form a
    // pair, and a read error on the queued path shows only in the second.
    s.readLsn = lsn;
    s.readMode = mode;
    if (s.inCallback) {
        // The IO thread runs the callback and cannot serve its own queue: read now.
        if (s.readSectorNow(lsn, mode, s.syncBuffer, s.readSectorBlock) != 0) return -1;
        s.syncValid = true;
        return 0;
    }
    request_block(lsn);
    return 0;
}

s32 disc_get_buffer(u8* buffer) {
    DiscState& s = state();
    if (!s.drive || s.readLsn >= s.sectors()) return 0;
    if (s.syncValid) {
        // The sector read during the callback is handed out once; the next call goes through the
        // cache again.
        s.syncValid = false;
        const u32 length = s.readMode == CDVD_MODE_2340   ? 2340
                           : s.readMode == CDVD_MODE_2328 ? 2328
                           : s.readMode == CDVD_MODE_2048 || !s.isCd() ? 2048
                                                                        : 2352;
        std::memcpy(buffer, s.syncBuffer, length);
        return 0;
    }
    // Does not wait for the IO thread: if the requested block has not reached the cache yet, this
    // thread reads it from the drive.
    if (!s.fetchBlock(s.readLsn, s.getBufferBlock)) return -1;
    const auto [from, length] = s.sectorIn(s.getBufferBlock, s.readLsn, s.readMode);
    std::memcpy(buffer, from, length);
    return 0;
}

s32 disc_read_subq(u32 lsn, CdvdSubQ* subq) {
    DiscState& s = state();
    if (lsn >= s.sectors()) return -1;
    // Clears the record up to and including its pad byte; the disc time after it is filled by the
    // next call, which writes three bytes from discM on.
    std::memset(subq, 0, 7);
    // Disc time is 150 frames, two seconds, ahead of the sector number: sector 0 is 00:02:00.
    CdvdFramesToMsf(lsn + 150, &subq->discM);
    // Finds the last track starting at or before the sector, to give the time inside that track.
    u8 track = s.firstTrack;
    while (track < s.lastTrack && s.tracks[track + 1].lsn <= lsn) track++;
    u8 msf[3];
    CdvdFramesToMsf(lsn - s.tracks[track].lsn, msf);
    subq->trackM = msf[0];
    subq->trackS = msf[1];
    subq->trackF = msf[2];
    subq->ctrl_adr = s.tracks[track].type & 0x0F;
    // The drive's own sub-channel data is preferred. When it cannot be read, the track number from
    // the table and index 1 stand in for it.
    if (!s.drive->ReadCurrentSubQ(subq)) {
        subq->ctrl_adr |= 0x10;
        subq->trackNum = track;
        subq->trackIndex = 1;
    }
    return 0;
}

s32 disc_get_tn(CdvdTrackRange* range) {
    range->strack = state().firstTrack;
    range->etrack = state().lastTrack;
    return 0;
}

s32 disc_get_td(u8 track, CdvdTrackInfo* info) {
    DiscState& s = state();
    // Track 0 stands for the end of the disc: its position is the sector count.
    if (track == 0) {
        if (!s.drive) return -1;
        info->lsn = s.sectors();
        info->type = 0;
        return 0;
    }
    if (track < s.firstTrack || track > s.lastTrack) return -1;
    info->lsn = s.tracks[track].lsn;
    info->type = s.tracks[track].type;
    return 0;
}

void put_be32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

// Builds the table of contents from the disc type and track table. The caller's buffer must hold
// 2048 bytes for a DVD and 1024 for a CD; with no disc the result is -1 and nothing is written.
s32 disc_get_toc(void* toc) {
    DiscState& s = state();
    u8* out = static_cast<u8*>(toc);
    const s32 type = s.discType;
    if (type == 3 || type == 4) {
        if (s.isCd()) return -1;
        std::memset(out, 0, 2048);
        const s32 media = s.drive ? s.drive->GetMediaType() : 0;
        if (media == OpticalDrive::kMediaDvdSingle) {
            const u8 head[6] = {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72};
            const u8 info[8] = {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00};
            std::memcpy(out, head, 6);
            std::memcpy(out + 12, info, 8);
            // The number of the last data sector, counted from 0x30000: 1000 sectors give 0x30000
            // + 999, which is the count plus 0x2FFFF.
            put_be32(out + 20, s.drive ? s.sectors() + 0x2FFFF : 0x2FFFF);
        } else {
            const bool opposite = media == OpticalDrive::kMediaDvdOpposite;
            const u8 head[6] = {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95};
            const u8 info[8] = {0x01, 0x02, u8(opposite ? 0x31 : 0x21), 0x00, 0x01, 0x03, 0x00, 0x00};
            std::memcpy(out, head, 6);
            std::memcpy(out + 12, info, 8);
            // Here the number is that of layer 0's last sector. It is placed at byte 24 for
            // opposite tracks and at byte 20 for parallel ones.
            put_be32(out + (opposite ? 24 : 20), s.drive->GetLayerBreak() + 0x30000);
        }
        return 0;
    }
    if (type == 2) {
        std::memset(out, 0, 1024);
        out[0] = 0x41;
        // Entries are ten bytes long, with the point at byte 2 and the time or track number from
        // byte 7. The first three give the first track, the last track and the end of the disc.
        out[2] = 0xA0;
        out[7] = CdvdToBcd(s.firstTrack);
        out[12] = 0xA1;
        out[17] = CdvdToBcd(s.lastTrack);
        out[22] = 0xA2;
        CdvdFramesToMsf(s.sectors() + 150, out + 27);
        std::fprintf(stderr, "Track 0: %u mins %u secs %u frames\n", (s.sectors() + 150) / 4500,
                     ((s.sectors() + 150) / 75) % 60, (s.sectors() + 150) % 75);
        // Track entries follow from byte 30. The bound keeps each one whole inside the 1024 bytes:
        // the 99th ends at byte 1019, and a 100th would end at 1029.
        for (u32 t = s.firstTrack, k = 0; t <= s.lastTrack && 30 + 10 * k + 9 < 1024; t++, k++) {
            const u32 start = s.tracks[t].lsn + 150;
            out[30 + 10 * k] = s.tracks[t].type;
            out[32 + 10 * k] = CdvdToBcd(t);
            CdvdFramesToMsf(start, out + 37 + 10 * k);
            std::fprintf(stderr, "Track %u: %u mins %u secs %u frames\n", t, start / 4500, (start / 75) % 60, start % 75);
        }
        return 0;
    }
    return -1;
}

s32 disc_get_disk_type() {
    return state().discType;
}
s32 disc_get_tray_status() {
    return state().trayStatus;
}
s32 disc_tray_open() {
    // Only the reported status changes; the host drive's tray is not moved.
    state().trayStatus = 1;
    return 0;
}
s32 disc_tray_close() {
    state().trayStatus = 0;
    return 0;
}
void disc_new_disk_cb(void (*callback)()) {
    state().newDisc = callback;
}
s32 disc_read_sector(u8* buffer, u32 lsn, int mode) {
    return state().readSectorNow(lsn, mode, buffer, state().readSectorBlock);
}
// Fails for a CD or without a drive and then leaves both outputs untouched, so callers set them to
// 0 first.
s32 disc_get_dual_info(s32* dualType, u32* layer1Start) {
    DiscState& s = state();
    if (!s.drive) return -1;
    switch (s.drive->GetMediaType()) {
    case OpticalDrive::kMediaDvdSingle:
        *dualType = 0;
        *layer1Start = 0;
        return 0;
    // The media type is passed on as the layer kind, so the parallel and opposite constants have
    // to agree with the kinds 1 and 2 that the DVD header code tests. Layer 1 starts one sector
    // after the break.
    case OpticalDrive::kMediaDvdParallel:
    case OpticalDrive::kMediaDvdOpposite:
        *dualType = s.drive->GetMediaType();
        *layer1Start = s.drive->GetLayerBreak() + 1;
        return 0;
    default: return -1;
    }
}

// The functions that list and open host drives, replaceable through CdvdSetOpticalDriveHost; a new
// set takes effect at the next open.
OpticalDriveHost s_host = {ListOpticalDrives, MakeHostOpticalDrive};

} // namespace

void CdvdSetOpticalDriveHost(const OpticalDriveHost& host) {
    s_host = host;
}

const OpticalDriveHost& CdvdOpticalDriveHost() {
    return s_host;
}

// Keeps a path that is in the host's list, otherwise replaces it with the first listed drive. An
// empty string afterwards means that no drive was found.
void SelectDrivePath(std::string& path) {
    const std::vector<std::string> drives = s_host.list();
    if (std::find(drives.begin(), drives.end(), path) == drives.end()) path = drives.empty() ? std::string() : drives.front();
    if (path.empty()) return;
    std::printf(" * CDVD: Opening drive '%s'...\n", path.c_str());
}

// The entries are matched to CdvdSource by position alone, so their order must follow the order of
// its fields.
const CdvdSource DiscSource = {disc_close,      disc_open,        disc_precache,    disc_read_track,   disc_get_buffer,
                               disc_read_subq,  disc_get_tn,      disc_get_td,      disc_get_toc,      disc_get_disk_type,
                               disc_get_tray_status, disc_tray_open, disc_tray_close, disc_new_disk_cb, disc_read_sector,
                               disc_get_dual_info};
