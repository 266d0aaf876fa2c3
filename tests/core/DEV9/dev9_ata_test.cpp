// The DEV9 disk through the speed chip: IDENTIFY read back by hdparm, DMA reads and writes through the FIFO
// checked against dd of the image, the writer queue's ordering and write-cache completion, the task file's
// error reporting and the "hddid" companion.
#include "tests/core/DEV9/dev9_ata_fixture.h"

#include "tests/support/files.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>

namespace core_test {
// A plain function pointer, so whatever is set here can't carry state of its own; HostWriteLimit
// below therefore collects the messages in a static vector.
extern void (*g_report_error)(std::string_view title, std::string_view message);
}

namespace {

using namespace dev9_test;
using qor_test::run_output;

// The 256 words are read straight after the command with no tick between, so the block has to be
// ready as soon as the command is written. All 512 bytes must be taken, since the last read is
// what ends the data phase and drops DRQ.
std::vector<u16> identify() {
    command(0xEC, 0, 0);
    std::vector<u16> words;
    for (int i = 0; i < 256; ++i) words.push_back(ata(ATA_R_DATA));
    return words;
}

// The probe is a program of its own that writes the identify block for hdparm to decode, so the
// words are judged by an independent reader. 40G is 83886080 sectors of 512 bytes; 128G is
// 268435456, one more than 28 bits can address, and only there may the 48-bit feature show.
TEST(Dev9Ata, HdparmReadsTheIdentifyWordsOfTheProbe) {
    if (!qor_test::run("command -v hdparm")) GTEST_SKIP() << "hdparm is not installed";
    const struct {
        const char* size;
        const char* sectors;
        bool lba48;
    } cases[] = {{"40G", "83886080", false}, {"128G", "268435456", true}};
    for (const auto& c : cases) {
        qor_test::TempDir dir("dev9-probe");
        const std::string image = dir.file("hdd.raw");
        ASSERT_TRUE(qor_test::run("truncate -s " + std::string(c.size) + " " + qor_test::quoted(image)));
        int rc = -1;
        const std::string out =
            run_output(qor_test::quoted(QOR_DEV9_ATA_PROBE) + " " + qor_test::quoted(image) + " | hdparm --Istdin", &rc);
        ASSERT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("user addressable sectors:") , std::string::npos) << out;
        EXPECT_NE(out.find(c.sectors), std::string::npos) << c.size << "\n" << out;
        EXPECT_EQ(out.find("48-bit Address feature set") != std::string::npos, c.lba48) << c.size << "\n" << out;
    }
}

TEST(Dev9Ata, IdentifyOfA40GiBImage) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("40G"));
    EXPECT_FALSE(dev9Ata->lba48Supported);
    const std::vector<u16> w = identify();
    // Words 60 and 61 hold the 28-bit sector count, low word first: 40 GiB / 512 = 83886080 =
    // 0x05000000.
    EXPECT_EQ(w[60] | w[61] << 16, 0x05000000);
    // A disk this large has more cylinders than the old geometry words can tell, so both the
    // default and the current count stand at ATA's ceiling of 16383.
    EXPECT_EQ(w[1], 16383);
    EXPECT_EQ(w[54], 16383);
    // Bit 10 of word 83 announces the 48-bit commands and has to agree with lba48Supported above.
    EXPECT_EQ(w[83] & 0x0400, 0);
    // The low byte of word 255 is the signature 0xA5 and its high byte the checksum that brings
    // all 512 bytes to 0 modulo 256. A change to any identify word must be made before that
    // checksum is computed, or this sum fails.
    u8 sum = 0;
    for (u16 v : w) sum = static_cast<u8>(sum + (v & 0xFF) + (v >> 8));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(w[255] & 0xFF, 0xA5);
    EXPECT_EQ(ata(ATA_R_ALT_STATUS) & ATA_STAT_DRQ, 0) << "the block is read out";
}

TEST(Dev9Ata, ExtendedCommandsNeedAnImageOverTheLba28Limit) {
    const struct {
        const char* size;
        bool accepted;
    } cases[] = {{"137438952960", false}, {"128G", true}}; // 0x0FFFFFFF sectors and one more
    for (const auto& c : cases) {
        AtaDisk disk;
        ASSERT_TRUE(disk.open(c.size));
        // LBA 0x10000000 equals the 128G image's sector count, so it lies just past the end even
        // there. Only the abort bit is compared for that reason: it tells a refused command from
        // one that was accepted, whatever other error follows.
        command(0x42, 0x10000000ull, 1, true); // READ VERIFY SECTORS EXT at the first LBA past 28 bits
        ASSERT_TRUE(tick_until_ready());
        EXPECT_EQ((ata(ATA_R_ERROR) & ATA_ERR_ABORT) != 0, !c.accepted) << c.size;
    }
}

// A 1M image has 2048 sectors, 0 to 2047, so LBA 2048 is the first one outside. The marker put at
// the DMA target shows that nothing was transferred, and the channel, started after the command
// had failed, stays busy because no data ever reaches it.
TEST(Dev9Ata, AReadDmaAtTheSectorCountFailsWithoutData) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("1M"));
    spd(SPD_R_INTR_MASK, IRQ_ATA);
    IopMemWrite32(0x40000, 0x12345678);
    dma_read(2048, 1, 0x40000);
    // SEEK is in the mask so that it has to be clear: the only one of these four bits left
    // standing is ERR.
    EXPECT_EQ(ata(ATA_R_ALT_STATUS) & (ATA_STAT_ERR | ATA_STAT_SEEK | ATA_STAT_DRQ | ATA_STAT_BUSY), ATA_STAT_ERR);
    EXPECT_EQ(ata(ATA_R_ERROR), ATA_ERR_ID);
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, IRQ_ATA);
    EXPECT_TRUE(dev9_event_pending());
    EXPECT_TRUE(dma8_busy()) << "no data phase";
    EXPECT_EQ(IopMemRead32(0x40000), 0x12345678u);
}

// A 2M image ends at LBA 4095, so 100 lies inside and 4096 is the first sector beyond. No tick
// comes between the command and the checks: a seek has its result at once. The whole status is
// compared, so BUSY and DRQ must be clear as well.
TEST(Dev9Ata, SeekInsideAndBeyondTheImage) {
    const struct {
        u64 lba;
        u16 status, error;
    } cases[] = {{100, ATA_STAT_READY | ATA_STAT_SEEK, 0}, {4096, ATA_STAT_READY | ATA_STAT_ERR, ATA_ERR_ID}};
    for (const auto& c : cases) {
        AtaDisk disk;
        ASSERT_TRUE(disk.open("2M"));
        command(0x70, c.lba, 0);
        EXPECT_EQ(ata(ATA_R_STATUS), c.status) << c.lba;
        EXPECT_EQ(ata(ATA_R_ERROR), c.error) << c.lba;
    }
}

TEST(Dev9Ata, HighOrderBytesAndTheInterruptDisableBit) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("1M"));
    ata(ATA_R_NSECTOR, 0x12);
    // Each task file register keeps its previous value behind the current one. After 0x12 and then
    // 0x34 the current byte is 0x34, and bit 7 of the control register makes reads return the
    // older 0x12. The 48-bit commands get their high bytes this way.
    ata(ATA_R_NSECTOR, 0x34);
    ata(ATA_R_CONTROL, 0x80);
    EXPECT_EQ(ata(ATA_R_NSECTOR), 0x12);
    ata(ATA_R_CONTROL, 0x02); // interrupts off
    spd(SPD_R_INTR_MASK, IRQ_ATA);
    command(0xE1, 0, 0); // IDLE IMMEDIATE
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, 0);
    // No new command is sent here, so the interrupt seen next can only be the one IDLE IMMEDIATE
    // left behind.
    ata(ATA_R_CONTROL, 0x00);
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, IRQ_ATA) << "the pending interrupt comes when they are on again";
}

// 16 KiB is 32 sectors, twice what the 16-sector ring holds, so the ring has to be refilled while
// the one DMA runs. All of it happens inside the register writes of dma_read, as no tick is given
// before the checks.
TEST(Dev9Ata, A16KiBReadMovesThroughTheRingWithOneCompletion) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("1M"));
    const std::vector<u8> data = pattern(16384, 3);
    qor_test::write_file(disk.dir / "data", std::string(data.begin(), data.end()));
    // The disk already has the image open when dd changes it, so the read has to fetch these
    // sectors from the file. conv=notrunc keeps the image at 1M; without it dd would cut the file
    // after sector 71.
    ASSERT_TRUE(qor_test::run("dd if=" + qor_test::quoted(disk.dir / "data") + " of=" + qor_test::quoted(disk.image) +
                              " bs=512 seek=40 conv=notrunc status=none"));
    spd(SPD_R_INTR_MASK, IRQ_ATA);
    dma_read(40, 32, 0x40000);
    EXPECT_FALSE(dma8_busy());
    EXPECT_TRUE(dma8_flagged());
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, IRQ_ATA);
    EXPECT_EQ(ata(ATA_R_ALT_STATUS) & (ATA_STAT_BUSY | ATA_STAT_DRQ | ATA_STAT_ERR), 0);
    std::vector<u8> got(data.size());
    IopMemReadBytes(0x40000, got.data(), static_cast<u32>(got.size()));
    EXPECT_TRUE(got == data);
}

// A read taken by the IOP in blocks of its own size, its channel started before or after the command: every
// byte arrives in order, and after each block the ring holds what is left of the command, up to its 16 sectors.
TEST(Dev9Ata, AReadTakenInBlocksOfAnySizeArrivesWholeWithTheRingRefilledBetween) {
    struct Case {
        u32 sectors, block, dma_first;
    };
    // The pairs cover blocks larger than the ring (32, 24, 256), blocks that don't divide the
    // command (40 sectors by 7 gives five blocks of 7 and one of 5) and single sectors. For 256
    // sectors the count register is written as 0, which a 28-bit ATA command takes as 256.
    for (const Case c : {Case{32, 32, 0}, Case{32, 32, 1}, Case{40, 7, 0}, Case{40, 7, 1}, Case{48, 24, 1},
                         Case{256, 256, 1}, Case{256, 16, 0}, Case{33, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.sectors << " sectors in blocks of " << c.block
                                        << (c.dma_first ? ", channel first" : ", command first"));
        AtaDisk disk;
        ASSERT_TRUE(disk.open("1M"));
        const std::vector<u8> data = pattern(c.sectors * 512, c.sectors + c.block);
        qor_test::write_file(disk.dir / "data", std::string(data.begin(), data.end()));
        ASSERT_TRUE(qor_test::run("dd if=" + qor_test::quoted(disk.dir / "data") + " of=" + qor_test::quoted(disk.image) +
                                  " bs=512 seek=100 conv=notrunc status=none"));
        // The same set-up as in dma_read, written out because here the channel may have to start
        // before the command.
        spd(SPD_R_INTR_MASK, IRQ_ATA);
        spd(IF_CTRL, 0x46);
        spd(SPD_R_XFR_CTRL, 0x80);
        u32 taken = 0;
        // `taken` counts a block as soon as its channel is started, so the checks below compare
        // the ring with what should be left after it.
        const auto block = [&] {
            const u32 n = std::min(c.block, c.sectors - taken);
            start_dma8(0x40000 + taken * 512, n * 512, false);
            taken += n;
        };
        // Started first, the channel finds an empty ring and must wait; the command then has to
        // feed it to its end before the loop's first check. With the command first, that check
        // sees the ring filled and nothing taken yet.
        if (c.dma_first) block();
        command(0xC8, 100, c.sectors);
        while (true) {
            ASSERT_FALSE(dma8_busy()) << "after " << taken << " sectors";
            if (taken == c.sectors) break;
            // For 40 sectors in blocks of 7: after 21 taken, 19 are left, so the ring holds 16 and
            // the disk isn't done; after 28 taken, 12 are left, all in the ring, and the interrupt
            // is up.
            EXPECT_EQ(spd(SPD_R_DBUF_STAT) & 0x1F, std::min<u32>(16, c.sectors - taken)) << "after " << taken;
            // The disk is done once its last sector is in the ring.
            EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, c.sectors - taken <= 16 ? IRQ_ATA : 0) << "after " << taken;
            block();
        }
        EXPECT_EQ(spd(SPD_R_DBUF_STAT) & 0x1F, 0);
        EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, IRQ_ATA);
        EXPECT_EQ(ata(ATA_R_ALT_STATUS) & (ATA_STAT_BUSY | ATA_STAT_DRQ | ATA_STAT_ERR), 0);
        std::vector<u8> got(data.size());
        IopMemReadBytes(0x40000, got.data(), static_cast<u32>(got.size()));
        EXPECT_TRUE(got == data);
    }
}

// Each write is 64 sectors, or 0x8000 bytes, which is why the second starts at LBA 1064 and at
// 0x48000. The read goes to 0x60000, clear of the source at 0x40000 to 0x4FFFF, so the data can't
// match merely by having been there before.
TEST(Dev9Ata, WrittenSectorsReadBackAndReachTheImage) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("4M"));
    const std::vector<u8> data = pattern(65536, 9);
    IopMemWriteBytes(0x40000, data.data(), static_cast<u32>(data.size()));
    // 64 KiB in two writes of 32 KiB, read back at once: the writes may still be queued.
    dma_write(1000, 64, 0x40000);
    ASSERT_FALSE(dma8_busy());
    dma_write(1064, 64, 0x48000);
    ASSERT_FALSE(dma8_busy());
    dma_read(1000, 128, 0x60000);
    ASSERT_FALSE(dma8_busy());
    std::vector<u8> got(data.size());
    IopMemReadBytes(0x60000, got.data(), static_cast<u32>(got.size()));
    EXPECT_TRUE(got == data) << "the read sees the queued writes";
    // dd looks at the file from outside and knows nothing of the writer queue, so the image is
    // closed first; the comparison relies on the close having written out whatever was queued.
    dev9Ata->CloseImage();
    qor_test::write_file(disk.dir / "expected", std::string(data.begin(), data.end()));
    ASSERT_TRUE(qor_test::run("dd if=" + qor_test::quoted(disk.image) + " of=" + qor_test::quoted(disk.dir / "written") +
                              " bs=512 skip=1000 count=128 status=none"));
    EXPECT_TRUE(qor_test::run("cmp " + qor_test::quoted(disk.dir / "expected") + " " + qor_test::quoted(disk.dir / "written")));
}

TEST(Dev9Ata, WithTheWriteCacheOffAWriteCompletesOnceTheQueueIsEmpty) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("1M"));
    // SET FEATURES (0xEF) with subcommand 0x82 turns the write cache off.
    ata(ATA_R_FEATURE, 0x82);
    command(0xEF, 0, 0);
    ASSERT_TRUE(tick_until_ready());
    const std::vector<u8> data = pattern(4096, 5);
    IopMemWriteBytes(0x40000, data.data(), static_cast<u32>(data.size()));
    spd(SPD_R_INTR_MASK, IRQ_ATA);
    dma_write(8, 8, 0x40000);
    ASSERT_FALSE(dma8_busy());
    // The DMA is finished here, but the data may still be in the queue. With the cache off the
    // interrupt has to wait until a tick finds the queue empty.
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & IRQ_ATA, 0) << "not complete before the queue is seen empty";
    ASSERT_TRUE(tick_until_irq());
    // Complete means on disk: the file holds the sectors now.
    const std::string on_disk = qor_test::read_file(disk.image).substr(8 * 512, data.size());
    EXPECT_TRUE(on_disk == std::string(data.begin(), data.end()));
}

// Writes past `bytes` of any file fail for this process (EFBIG, its signal ignored) while this lives; the
// error reports the core makes meanwhile are kept.
struct HostWriteLimit {
    // Static because the hook is a plain function pointer and its lambda can't capture; only one
    // limit may therefore live at a time. The messages outlast the object, so the constructor
    // clears them.
    static inline std::vector<std::string> reports;
    rlimit before{};
    void (*handler)(int) = nullptr;
    explicit HostWriteLimit(rlim_t bytes) {
        reports.clear();
        core_test::g_report_error = [](std::string_view, std::string_view message) { reports.emplace_back(message); };
        getrlimit(RLIMIT_FSIZE, &before);
        // The signal is ignored before the limit is lowered. SIGXFSZ ends the process by default,
        // so in the other order a write from any thread in between could kill the test run.
        handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down. The hard limit is kept, which lets the destructor raise
        // the soft one again without privileges.
        const rlimit low{bytes, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &low);
    }
    // Undone in the reverse order: the limit is lifted before the old signal handler returns, so
    // no write can meet the low limit with the default action in place.
    ~HostWriteLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
        core_test::g_report_error = nullptr;
    }
};

// With the limit at 512 KiB, the write at LBA 8 (4 KiB into the image) fits, while the one at LBA
// 1536 (1536 * 512 = 768 KiB) fails. The limit ends with its block, before the image is examined.
TEST(Dev9Ata, AHostWriteErrorKeepsWhatWasWrittenReportsItAndSwitchesTheDiskOff) {
    AtaDisk disk;
    ASSERT_TRUE(disk.open("1M"));
    const std::vector<u8> first = pattern(4096, 3), second = pattern(4096, 4);
    IopMemWriteBytes(0x40000, first.data(), static_cast<u32>(first.size()));
    IopMemWriteBytes(0x48000, second.data(), static_cast<u32>(second.size()));
    {
        HostWriteLimit limit(512 * 1024);
        dma_write(8, 8, 0x40000);
        ASSERT_FALSE(dma8_busy());
        dma_write(1536, 8, 0x48000); // at 768 KiB: the host refuses it
        ASSERT_FALSE(dma8_busy());
        // The DMA of the failing write ends normally; its error only comes out later, so the
        // device is ticked until a report arrives. The loop's bound keeps a missing report from
        // hanging the test.
        for (long i = 0; i < 100'000'000 && HostWriteLimit::reports.empty(); ++i) DEV9Tick(1);
        ASSERT_EQ(HostWriteLimit::reports.size(), 1u);
        EXPECT_NE(HostWriteLimit::reports[0].find("DEV9: ATA: File write error on '" + disk.image +
                                                  "'; the hard disk is switched off."),
                  std::string::npos)
            << HostWriteLimit::reports[0];
    }
    EXPECT_FALSE(EmuConfig.DEV9.HddEnable);
    // The write queued before the failing one is on disk.
    const std::string on_disk = qor_test::read_file(disk.image);
    // The refused write must leave no trace: the size is still 1 MiB, and its sectors still read
    // as the zeros that truncate gave them.
    ASSERT_EQ(on_disk.size(), 1u << 20);
    EXPECT_TRUE(on_disk.substr(8 * 512, first.size()) == std::string(first.begin(), first.end()));
    EXPECT_TRUE(on_disk.substr(1536 * 512, second.size()) == std::string(second.size(), '\0'));
}

TEST(Dev9Ata, TheHddidCompanionIsUsedUpTo512Bytes) {
    const struct {
        size_t bytes;
        bool used;
    } cases[] = {{16, true}, {512, true}, {513, false}};
    for (const auto& c : cases) {
        AtaDisk disk;
        // The companion has to be there when the image is opened, so the image is made by hand and
        // reopen() is called after the file is written. It lies beside hdd.raw with the same stem.
        ASSERT_TRUE(qor_test::run("truncate -s 1M " + qor_test::quoted(disk.image)));
        const std::vector<u8> id = pattern(c.bytes, 11);
        qor_test::write_file(disk.dir / "hdd.hddid", std::string(id.begin(), id.end()));
        ASSERT_TRUE(disk.reopen());
        ata(ATA_R_FEATURE, 0xEC);
        command(0x8E, 0, 0);
        std::vector<u8> got;
        for (int i = 0; i < 256; ++i) {
            const u16 w = ata(ATA_R_DATA);
            // Each word carries its low byte first, so splitting it this way restores the file's
            // byte order.
            got.push_back(static_cast<u8>(w));
            got.push_back(static_cast<u8>(w >> 8));
        }
        if (c.used) {
            EXPECT_TRUE(std::equal(id.begin(), id.end(), got.begin())) << c.bytes;
            // A shorter file is padded with zeros up to the 512-byte block; at exactly 512 bytes
            // this range is empty.
            EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(c.bytes), got.end(), [](u8 b) { return b == 0; }));
        } else {
            EXPECT_FALSE(std::equal(got.begin(), got.begin() + 16, id.begin())) << "the built-in block";
            EXPECT_NE(got[0], 0);
        }
    }
}

} // namespace
