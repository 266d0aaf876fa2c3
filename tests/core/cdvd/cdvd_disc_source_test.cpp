// The physical-disc source over a fake drive that serves an image made by genisoimage: the IO thread, the
// block cache, the prefetch, disc removal and insertion, failed reads.
#include "core/cdvd/OpticalDrive.h"

#include "common/Error.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using namespace cdvd_test;

// What the fake drive holds and what it was asked; every change wakes the test's waits.
struct FakeDisc {
    // Guards the fields that the test's thread and the IO thread share. It is not recursive, so
    // nobody may call into the drive or wait() while holding it.
    std::mutex lock;
    std::condition_variable changed;
    std::string data; // 2048-byte sectors of a DVD, or 2352-byte raw sectors of a CD
    bool cd = false;
    std::vector<OpticalTrack> tracks;
    bool present = true;
    bool failReads = false;
    std::vector<std::pair<u32, u32>> reads; // first sector, count
    // The two counters serve as clocks: polls rises with each readiness check by the source,
    // callbacks with each disc change reported.
    u32 polls = 0;
    u32 callbacks = 0;
    bool readInCallback = false;
    std::string sectorInCallback;

    template <typename Pred>
    void wait(Pred pred) {
        // The predicate runs with the lock held, so it reads the fields directly and must not lock
        // again.
        std::unique_lock l(lock);
        changed.wait(l, pred);
    }
};
// The drive is made by a factory and the disc callback is a plain function, so both reach the
// test's disc through this pointer. It has to be set for as long as the source can call either.
FakeDisc* g_disc = nullptr;

class FakeDrive final : public OpticalDrive {
public:
    bool OpenDevice(Error*) override {
        std::lock_guard l(g_disc->lock);
        m_mediaType = g_disc->cd ? kMediaCd : kMediaDvdSingle;
        // The size comes from the data: 4,096,000 bytes of a DVD are 2000 sectors. An empty drive
        // still opens, but with 0 sectors.
        m_sectors = g_disc->present ? u32(g_disc->data.size() / (g_disc->cd ? 2352 : 2048)) : 0;
        m_tracks = g_disc->tracks;
        return true;
    }
    bool ReadUserSectors(u32 lsn, u32 count, u8* dst) override { return read(lsn, count, dst, 2048); }
    bool ReadRawSectors(u32 lsn, u32 count, u8* dst) override { return read(lsn, count, dst, 2352); }
    // The drive never supplies a subchannel, so the answer in the CD test has to come from the
    // track list.
    bool ReadCurrentSubQ(CdvdSubQ*) override { return false; }
    bool IsDiscReady() override {
        bool present;
        {
            std::lock_guard l(g_disc->lock);
            g_disc->polls++;
            present = g_disc->present;
        }
        // The lock is already released here, as it must be before OpenDevice below, which takes it
        // again.
        g_disc->changed.notify_all();
        if (!present) {
            m_sectors = 0;
            return false;
        }
        // Zero sectors is the sign that the disc was gone at the last look, so size and tracks are
        // read again only after an insertion and not on every poll.
        if (m_sectors == 0) OpenDevice(nullptr);
        return true;
    }

private:
    bool read(u32 lsn, u32 count, u8* dst, u32 size) {
        bool ok;
        {
            std::lock_guard l(g_disc->lock);
            // Every request is noted before its outcome is known, so the tests can also see reads
            // that fail.
            g_disc->reads.emplace_back(lsn, count);
            // The end of the range is checked, so with 2000 sectors a read of one at 1999 succeeds
            // and one at 2000 fails. A failed read leaves the destination untouched.
            ok = !g_disc->failReads && u64(lsn + count) * size <= g_disc->data.size();
            if (ok) std::memcpy(dst, g_disc->data.data() + size_t(lsn) * size, size_t(count) * size);
        }
        g_disc->changed.notify_all();
        return ok;
    }
};

void on_new_disc() {
    // The callback runs on the IO thread: a read from it is answered at once.
    std::string sector;
    // The read runs before the lock is taken, since the fake drive needs that lock to serve it. If
    // either half fails the string stays or becomes empty, which cannot be mistaken for a sector.
    if (g_disc->readInCallback && DiscSource.readTrack(16, CDVD_MODE_2048) == 0) {
        sector.resize(2048);
        if (DiscSource.getBuffer(reinterpret_cast<u8*>(sector.data())) != 0) sector.clear();
    }
    {
        std::lock_guard l(g_disc->lock);
        // The counter and the sector change under one lock, so a test that sees the new count also
        // sees the sector that belongs to it.
        g_disc->callbacks++;
        g_disc->sectorInCallback = sector;
    }
    g_disc->changed.notify_all();
}

class CdvdDiscSource : public IsoSuite {
protected:
    static void SetUpTestSuite() { make("qor-cdvd-disc"); }
    void SetUp() override {
        // Set before anything is registered, because the drive and the callback use the pointer
        // without checking it.
        g_disc = &disc_;
        disc_.data = iso();
        CdvdSetOpticalDriveHost({[] { return std::vector<std::string>{"/dev/fake0"}; },
                                 [](const std::string&) -> std::unique_ptr<OpticalDrive> {
                                     return std::make_unique<FakeDrive>();
                                 }});
        DiscSource.newDiskCB(on_new_disc);
    }
    void TearDown() override {
        // Closing comes first: the fake drive must be out of use before the pointer is cleared.
        // The host's real drive functions are then put back for whatever runs next in the process.
        DiscSource.close();
        DiscSource.newDiskCB(nullptr);
        CdvdSetOpticalDriveHost({ListOpticalDrives, MakeHostOpticalDrive});
        g_disc = nullptr;
    }
    u32 sectors() const { return u32(iso().size() / 2048); }

    FakeDisc disc_;
};

TEST_F(CdvdDiscSource, WithoutADriveTheOpenFails) {
    CdvdSetOpticalDriveHost({[] { return std::vector<std::string>{}; }, nullptr});
    Error error;
    EXPECT_FALSE(DiscSource.open("X", &error));
    EXPECT_EQ(error.GetDescription(), "Failed to get drive for X");
    EXPECT_FALSE(DiscSource.precache(nullptr, &error));
    EXPECT_EQ(error.GetDescription(), "Precaching is not supported for discs.");
}

TEST_F(CdvdDiscSource, ADvdReadsThroughTheCacheAndPrefetchesInsideTheDisc) {
    Error error;
    ASSERT_TRUE(DiscSource.open("/dev/fake0", &error)) << error.GetDescription();
    EXPECT_EQ(DiscSource.getDiskType(), 3);
    CdvdTrackInfo info{};
    ASSERT_EQ(DiscSource.getTD(0, &info), 0);
    // Track 0 stands for the end of the disc, so its start is the sector count. A DVD has no track
    // 2, and asking for it fails.
    EXPECT_EQ(info.lsn, sectors());
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(DiscSource.getTD(2, &info), -1);
    s32 kind = -1;
    u32 layer1 = 1;
    ASSERT_EQ(DiscSource.getDualInfo(&kind, &layer1), 0);
    EXPECT_EQ(kind, 0);

    u8 sector[2352];
    // Sectors 16 and 17 share one 16-sector block, 300 lies elsewhere, and the last one tests the
    // edge. Each is read both ways: as a request collected later, and in a single call.
    for (u32 lsn : {16u, 17u, 300u, sectors() - 1}) {
        ASSERT_EQ(DiscSource.readTrack(lsn, CDVD_MODE_2048), 0);
        ASSERT_EQ(DiscSource.getBuffer(sector), 0) << lsn;
        EXPECT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
        ASSERT_EQ(DiscSource.readSector(sector, lsn, CDVD_MODE_2048), 0) << lsn;
        EXPECT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
    EXPECT_EQ(DiscSource.readSector(sector, sectors(), CDVD_MODE_2048), -1);

    // A block near the end: the IO thread reads it, then only the whole blocks that still start inside.
    const u32 block = (sectors() - 60) & ~15u;
    // At most 16 blocks are fetched ahead. With 1000 sectors, block is 940 rounded down to 928 and
    // ahead is 71 / 16 = 4, giving 944, 960, 976 and 992. The last of these is cut to 8 sectors.
    const u32 ahead = std::min(16u, (sectors() - block - 1) / 16);
    ASSERT_EQ(DiscSource.readTrack(block + 3, CDVD_MODE_2048), 0);
    disc_.wait([&] {
        for (u32 k = 0; k <= ahead; k++)
            if (std::none_of(disc_.reads.begin(), disc_.reads.end(), [&](auto r) { return r.first == block + 16 * k; }))
                return false;
        return true;
    });
    // Two more passes of the IO thread: nothing further is read.
    u32 polls;
    {
        // The count is copied in a scope of its own because wait() takes the same lock.
        std::lock_guard l(disc_.lock);
        polls = disc_.polls;
    }
    disc_.wait([&] { return disc_.polls >= polls + 2; });
    std::lock_guard l(disc_.lock);
    for (auto [first, count] : disc_.reads) {
        EXPECT_LT(first, sectors());
        EXPECT_LE(first + count, sectors());
        EXPECT_LE(count, 16u);
    }
}

TEST_F(CdvdDiscSource, AFailedDriveReadIsAFailedSector) {
    ASSERT_TRUE(DiscSource.open("/dev/fake0", nullptr));
    {
        std::lock_guard l(disc_.lock);
        // Set only after the open, so that opening the disc is not affected.
        disc_.failReads = true;
    }
    u8 sector[2352];
    EXPECT_EQ(DiscSource.readSector(sector, 500, CDVD_MODE_2048), -1);
    // The request goes to the IO thread, which fails too; the buffer read then fails rather than give
    // another block's bytes.
    ASSERT_EQ(DiscSource.readTrack(700, CDVD_MODE_2048), 0);
    EXPECT_EQ(DiscSource.getBuffer(sector), -1);
}

TEST_F(CdvdDiscSource, RemovalAndInsertionCallTheDriveOnceEach) {
    ASSERT_TRUE(DiscSource.open("/dev/fake0", nullptr));
    {
        std::lock_guard l(disc_.lock);
        disc_.present = false;
    }
    disc_.wait([&] { return disc_.callbacks == 1; });
    EXPECT_EQ(DiscSource.getDiskType(), 0);
    EXPECT_EQ(DiscSource.getTrayStatus(), 1);
    u32 polls;
    {
        std::lock_guard l(disc_.lock);
        polls = disc_.polls;
    }
    // Three more polls with the drive still empty must not report the removal again.
    disc_.wait([&] { return disc_.polls >= polls + 3; });
    {
        std::lock_guard l(disc_.lock);
        EXPECT_EQ(disc_.callbacks, 1u);
        // Switched on under the same lock as the insertion, so the callback for the new disc is
        // certain to find it set.
        disc_.readInCallback = true;
        disc_.present = true;
    }
    disc_.wait([&] { return disc_.callbacks == 2; });
    EXPECT_EQ(DiscSource.getDiskType(), 3);
    EXPECT_EQ(DiscSource.getTrayStatus(), 0);
    std::lock_guard l(disc_.lock);
    EXPECT_EQ(disc_.sectorInCallback, iso().substr(16 * 2048, 2048));
}

TEST_F(CdvdDiscSource, ACdsTracksAreTypedFromTheirSectors) {
    // Kind, data and tracks have to be in place before the open, which copies them into the drive.
    disc_.cd = true;
    disc_.data = relayout(iso(), 2352, 0);
    const u32 audio = sectors() - 100;
    // Track 2 starts 100 sectors before the end. The third entry has track number 0, which is
    // logged and left out, so the range below still runs from 1 to 2.
    disc_.tracks = {{0, 1, 0x41}, {audio, 2, 0x01}, {0, 0, 0x41}};
    LogCapture log;
    ASSERT_TRUE(DiscSource.open("/dev/fake0", nullptr));
    EXPECT_TRUE(log.has("CDVD: Invalid track index 0, ignoring")) << log.text();
    EXPECT_EQ(DiscSource.getDiskType(), 2);
    CdvdTrackRange range{};
    ASSERT_EQ(DiscSource.getTN(&range), 0);
    EXPECT_EQ(range.strack, 1);
    EXPECT_EQ(range.etrack, 2);
    CdvdTrackInfo info{};
    ASSERT_EQ(DiscSource.getTD(1, &info), 0);
    EXPECT_EQ(info.type, kCdvdMode2Track);
    ASSERT_EQ(DiscSource.getTD(2, &info), 0);
    EXPECT_EQ(info.type, kCdvdAudioTrack);
    EXPECT_EQ(info.lsn, audio);
    u8 sector[2352];
    // The same sector is read twice: as its 2048 user bytes, compared with the ISO, and as all
    // 2352 raw bytes, compared with the drive's data.
    ASSERT_EQ(DiscSource.readSector(sector, 40, CDVD_MODE_2048), 0);
    EXPECT_EQ(std::memcmp(sector, iso().data() + 40 * 2048, 2048), 0);
    ASSERT_EQ(DiscSource.readSector(sector, 40, CDVD_MODE_2352), 0);
    EXPECT_EQ(std::memcmp(sector, disc_.data.data() + 40 * 2352, 2352), 0);
    CdvdSubQ subq{};
    // A CD plays 75 sectors a second, so this position lies exactly one second after the start of
    // track 2.
    ASSERT_EQ(DiscSource.readSubQ(audio + 75, &subq), 0);
    EXPECT_EQ(subq.trackNum, 2);
    EXPECT_EQ(subq.trackS, 0x01); // one second into track 2
}

} // namespace
