// Disc images through the core's readers: layouts probed from images made by genisoimage, sectors in the
// drive's formats, block dumps, CSO and ZSO.
#include "core/cdvd/images/FlatFileReader.h"
#include "core/cdvd/images/InputIsoFile.h"
#include "core/cdvd/images/OutputIsoFile.h"

#include "common/Error.h"
#include "common/ProgressCallback.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace cdvd_test;
using qor_test::read_file;
using qor_test::write_file;


class CdvdImages : public IsoSuite {
protected:
    static void SetUpTestSuite() { make("qor-cdvd-images"); }
};

TEST_F(CdvdImages, LayoutsAreFoundAndEverySectorReadsBack) {
    struct Case {
        u32 block, lead_in;
        s32 blockofs;
    };
    const Case cases[] = {
        {2048, 0, 24}, {2336, 0, 16}, {2352, 0, 0}, {2448, 0, 0}, {2048, 307200, 24}, {2352, 307200, 0}, {2448, 307200, 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.block) + "+" + std::to_string(c.lead_in);
        const std::string name = path("layout" + label + ".bin");
        write_file(name, relayout(iso(), c.block, c.lead_in));
        InputIsoFile file;
        Error error;
        ASSERT_TRUE(file.Open(name, &error)) << label << ": " << error.GetDescription();
        EXPECT_EQ(file.GetBlockSize(), c.block) << label;
        EXPECT_EQ(file.GetDataOffset(), s32(c.lead_in)) << label;
        EXPECT_EQ(file.GetBlockOffset(), c.blockofs) << label;
        EXPECT_EQ(file.GetType(), IsoImageType::Cd) << label;
        expect_sectors_equal(file, iso(), label, u32((c.lead_in + iso().size() / 2048 * c.block) / c.block));
    }
}

TEST_F(CdvdImages, ModeZeroOfACookedImageCarriesTheSynthesisedHeader) {
    const std::string name = path("cooked.iso");
    write_file(name, iso());
    InputIsoFile file;
    ASSERT_TRUE(file.Open(name, nullptr));
    u8 sector[2448];
    // LSN 300 + 150 = 450 frames: 0 minutes, 6 seconds, frame 0.
    file.StartRead(300);
    ASSERT_EQ(file.FinishRead(sector, 0), 0);
    const u8 header[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x06, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(sector, header, 24), 0);
    EXPECT_EQ(std::memcmp(sector + 24, iso().data() + 300 * 2048, 2048), 0);

    // Mode 1 starts at the header, mode 2 at the data of a cooked sector.
    file.StartRead(1234 % file.GetBlockCount());
    const u32 lsn = 1234 % file.GetBlockCount();
    ASSERT_EQ(file.FinishRead(sector, 1), 0);
    EXPECT_EQ(sector[3], 2);
    EXPECT_EQ(std::memcmp(sector + 12, iso().data() + size_t(lsn) * 2048, 2048), 0);

    // Mode 4 names no window: nothing is written.
    std::memset(sector, 0xAA, sizeof sector);
    file.StartRead(20);
    EXPECT_EQ(file.FinishRead(sector, 4), 0);
    EXPECT_TRUE(std::all_of(sector, sector + sizeof sector, [](u8 b) { return b == 0xAA; }));

    // A sector past the end fails and writes nothing, so no caller parses the previous sector again.
    file.StartRead(file.GetBlockCount());
    EXPECT_EQ(file.FinishRead(sector, 3), -1);
    EXPECT_TRUE(std::all_of(sector, sector + sizeof sector, [](u8 b) { return b == 0xAA; }));
    EXPECT_EQ(file.ReadBlock(sector, file.GetBlockCount()), -1);
}

// A sector taken in place is the window FinishRead writes, byte for byte, and leaves the caller's buffer
// alone; where the window must be put together (a cooked image's header) it is written as FinishRead does.
TEST_F(CdvdImages, SectorsTakenInPlaceAreTheWindowsFinishReadWrites) {
    struct Case {
        u32 block;
        u32 mode;
        bool inPlace;
        u32 length;
    };
    const Case cases[] = {{2048, 3, true, 2048},  {2048, 2, true, 2048},  {2048, 1, false, 2060},
                          {2048, 0, false, 2072}, {2352, 0, true, 2352},  {2352, 1, true, 2340},
                          {2352, 3, true, 2048},  {2448, 0, true, 2352},  {2336, 3, true, 2048},
                          {2336, 0, false, 2352}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.block) + " mode " + std::to_string(c.mode);
        const std::string name = path("in place " + std::to_string(c.block) + ".bin");
        if (!std::filesystem::exists(name)) write_file(name, relayout(iso(), c.block, 0));
        InputIsoFile file;
        ASSERT_TRUE(file.Open(name, nullptr)) << label;
        for (u32 lsn : {16u, 17u, 18u, 300u, 5u, 6u, file.GetBlockCount() - 1}) {
            u8 copied[2448];
            std::memset(copied, 0xAA, sizeof copied);
            file.StartRead(lsn);
            ASSERT_EQ(file.FinishRead(copied, c.mode), 0) << label << " lsn " << lsn;
            u8 scratch[2448];
            std::memset(scratch, 0x55, sizeof scratch);
            const u8* data = nullptr;
            u32 length = 0;
            file.StartRead(lsn);
            ASSERT_EQ(file.FinishReadInPlace(scratch, c.mode, data, length), 0) << label << " lsn " << lsn;
            EXPECT_EQ(data != scratch, c.inPlace) << label;
            ASSERT_EQ(length, c.length) << label;
            EXPECT_EQ(std::memcmp(data, copied, length), 0) << label << " lsn " << lsn;
            if (c.inPlace)
                EXPECT_TRUE(std::all_of(scratch, scratch + sizeof scratch, [](u8 b) { return b == 0x55; })) << label;
        }
        u8 scratch[2448];
        const u8* data = nullptr;
        u32 length = 1;
        file.StartRead(file.GetBlockCount());
        EXPECT_EQ(file.FinishReadInPlace(scratch, c.mode, data, length), -1) << label;
        EXPECT_EQ(length, 0u) << label;
    }
}

TEST_F(CdvdImages, ModeZeroOfARawImageIsTheStoredSector) {
    const std::string raw = relayout(iso(), 2352, 0);
    const std::string name = path("raw.bin");
    write_file(name, raw);
    InputIsoFile file;
    ASSERT_TRUE(file.Open(name, nullptr));
    u8 sector[2448];
    file.StartRead(40);
    ASSERT_EQ(file.FinishRead(sector, 0), 0);
    EXPECT_EQ(std::memcmp(sector, raw.data() + 40 * 2352, 2352), 0);
}

TEST_F(CdvdImages, SmallOrForeignFilesAreRefusedOrTakenAsAudio) {
    const std::string small = path("small.iso");
    write_file(small, iso().substr(0, 16 * 2048));
    InputIsoFile file;
    Error error;
    EXPECT_FALSE(file.Open(small, &error));
    EXPECT_EQ(error.GetDescription(), "Unable to identify the ISO image type for 'small.iso'");
    EXPECT_FALSE(file.IsOpened());

    const std::string audio = path("audio.bin");
    write_file(audio, std::string(40 * 2448, '\x11'));
    ASSERT_TRUE(file.Open(audio, &error));
    EXPECT_EQ(file.GetType(), IsoImageType::AudioCd);
    EXPECT_EQ(file.GetBlockSize(), 2448u);
    EXPECT_EQ(file.GetBlockCount(), 40u);
}

TEST_F(CdvdImages, ReadsAcrossChunksAndAShortLastChunk) {
    // Not a multiple of the 128 KiB chunk: the last chunk is short and its last block still reads whole.
    const std::string data = iso().substr(0, 100 * 2048 + 64 * 2048 + 5 * 2048);
    const std::string name = path("chunks.iso");
    write_file(name, data);
    FlatFileReader reader;
    ASSERT_TRUE(reader.Open(name, nullptr));
    std::vector<u8> out(169 * 2048);
    EXPECT_EQ(reader.ReadBlocks(out.data(), 0, 169), s32(out.size()));
    EXPECT_EQ(std::memcmp(out.data(), data.data(), out.size()), 0);
    EXPECT_EQ(reader.ReadBlocks(out.data(), 60, 100), 100 * 2048);
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 60 * 2048, 100 * 2048), 0);
    EXPECT_EQ(reader.ReadBlocks(out.data(), 168, 1), 2048);
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 168 * 2048, 2048), 0);
    // A read running past the end delivers the blocks before it, and nothing for a start past the end.
    std::fill(out.begin(), out.end(), u8(0xEE));
    EXPECT_EQ(reader.ReadBlocks(out.data(), 165, 10), 4 * 2048);
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 165 * 2048, 4 * 2048), 0);
    EXPECT_EQ(out[4 * 2048], 0xEE) << "nothing is written past what the file holds";
    EXPECT_EQ(reader.ReadBlocks(out.data(), 170, 2), 0);
}

// Drops the file's bytes from `from` on out of the system's file cache; false when some of them stay.
bool drop_from_file_cache(const std::string& name, size_t from) {
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const off_t size = lseek(fd, 0, SEEK_END);
    bool dropped = fdatasync(fd) == 0 && posix_fadvise(fd, off_t(from), 0, POSIX_FADV_DONTNEED) == 0;
    const long page = sysconf(_SC_PAGESIZE);
    void* view = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) dropped = false;
    else {
        std::vector<unsigned char> resident(size_t((size + page - 1) / page));
        dropped = dropped && mincore(view, size_t(size), resident.data()) == 0;
        // Only whole pages are dropped.
        for (size_t i = (from + size_t(page) - 1) / size_t(page); dropped && i < resident.size(); i++)
            dropped = !(resident[i] & 1);
        munmap(view, size_t(size));
    }
    close(fd);
    return dropped;
}

// Sectors the file cache holds are read on the caller's thread and the rest by the worker: an image out
// of the cache, and one whose second half alone is, read in order and at random equal the file.
TEST_F(CdvdImages, ImagesOutOfTheFileCacheReadThroughTheWorker) {
    const std::string name = path("uncached.iso");
    write_file(name, iso());
    for (const size_t from : {size_t(0), iso().size() / 2 & ~size_t(0xFFFF)}) {
        const std::string label = from ? "second half out of the cache" : "whole image out of the cache";
        if (!drop_from_file_cache(name, from)) GTEST_SKIP() << "the file cache keeps the image's pages";
        InputIsoFile file;
        ASSERT_TRUE(file.Open(name, nullptr)) << label;
        expect_sectors_equal(file, iso(), label);
    }
}

TEST_F(CdvdImages, APrecachedFlatImageReadsWithItsFileGone) {
    const std::string name = path("precached.iso");
    write_file(name, iso());
    InputIsoFile file;
    ASSERT_TRUE(file.Open(name, nullptr));
    Error error;
    if (!ThreadedFileReader::CheckMemoryForPrecache(iso().size(), nullptr))
        GTEST_SKIP() << "less than 2 GiB of physical memory is free for a precache";
    // Sectors read in order first: the next run is on its way when the precache starts, and a block read
    // comes between.
    u8 sector[2448];
    for (u32 lsn : {0u, 1u, 2u}) {
        file.StartRead(lsn);
        ASSERT_EQ(file.FinishRead(sector, 3), 0);
    }
    ASSERT_EQ(file.ReadBlock(sector, 100), 2048);
    EXPECT_EQ(std::memcmp(sector + 24, iso().data() + 100 * 2048, 2048), 0);
    ASSERT_TRUE(file.Precache(NullProgressCallbacks::Instance(), &error)) << error.GetDescription();
    std::filesystem::remove(name);
    expect_sectors_equal(file, iso(), "precached");

    EXPECT_FALSE(ThreadedFileReader::CheckMemoryForPrecache(u64(1) << 60, &error));
    EXPECT_NE(error.GetDescription().find("GB required"), std::string::npos) << error.GetDescription();
}

TEST_F(CdvdImages, ABlockDumpReadsBackOnlyTheDumpedSectors) {
    const std::string source = path("dumpsource.iso");
    write_file(source, iso());
    InputIsoFile in;
    ASSERT_TRUE(in.Open(source, nullptr));
    const std::string dump = path("game.dump");
    {
        OutputIsoFile out;
        ASSERT_TRUE(out.Create(dump, OutputIsoFile::kBlockDumpVersion));
        out.WriteHeader(0, 2048, in.GetBlockCount());
        for (u32 lsn : {16u, 17u, 18u, 30u, 17u, 31u}) {
            u8 sector[2448];
            in.StartRead(lsn);
            ASSERT_EQ(in.FinishRead(sector, 3), 0);
            out.WriteSector(sector, lsn);
        }
    }
    // The repeated LSN is written once.
    EXPECT_EQ(std::filesystem::file_size(dump), 16u + 5u * (2048u + 4u));

    InputIsoFile file;
    Error error;
    ASSERT_TRUE(file.Open(dump, &error)) << error.GetDescription();
    EXPECT_EQ(file.GetType(), IsoImageType::Cd);
    EXPECT_EQ(file.GetBlockCount(), in.GetBlockCount());
    u8 sector[2448];
    for (u32 lsn : {16u, 17u, 18u, 30u, 31u}) {
        file.StartRead(lsn);
        ASSERT_EQ(file.FinishRead(sector, 3), 0) << lsn;
        EXPECT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
    for (u32 lsn : {0u, 19u, 29u, 32u}) {
        file.StartRead(lsn);
        EXPECT_EQ(file.FinishRead(sector, 3), -1) << lsn;
    }
}

TEST_F(CdvdImages, BlockDumpHeadersOutsideTheFormatsAreRefused) {
    struct Case {
        std::string magic;
        u32 block_size;
        std::string message;
    };
    const Case cases[] = {
        {"BDV2", 0, "Failed to read block dump information."},
        {"BDV2", 0xFFFFFFFC, "Failed to read block dump information."},
        {"BDV2", 1000, "Failed to read block dump information."},
        {"BDV1", 2048, "Block dump signature is invalid."},
    };
    for (const Case& c : cases) {
        std::string bytes = c.magic;
        const u32 fields[3] = {c.block_size, 40, 0};
        bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
        bytes.append(40 * 2052, '\0');
        const std::string name = path("bad.dump");
        write_file(name, bytes);
        InputIsoFile file;
        Error error;
        EXPECT_FALSE(file.Open(name, &error)) << c.block_size;
        EXPECT_EQ(error.GetDescription(), c.message) << c.block_size;
    }
    // A header cut short.
    const std::string name = path("short.dump");
    write_file(name, "BDV2\x00\x08");
    InputIsoFile file;
    Error error;
    EXPECT_FALSE(file.Open(name, &error));
    EXPECT_EQ(error.GetDescription(), "Failed to read block dump information.");
}

TEST_F(CdvdImages, CsoAndZsoFramesReadBackAsTheImage) {
    struct Case {
        CsoOptions options;
        const char* ext;
    };
    const Case cases[] = {
        {{false, 2048, 0, 1, {}}, "cso"},
        {{true, 2048, 0, 1, {}}, "zso"},
        {{false, 8192, 2, 0, {0, 3, 7}}, "cso"},
        {{true, 16384, 4, 1, {1}}, "zso"},
        // The magic decides, not the extension.
        {{true, 2048, 0, 1, {}}, "cso"},
        {{false, 2048, 0, 1, {}}, "zso"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = path("frames" + std::to_string(n++) + "." + c.ext);
        write_file(name, write_cso(iso(), c.options));
        InputIsoFile file;
        Error error;
        ASSERT_TRUE(file.Open(name, &error)) << name << ": " << error.GetDescription();
        EXPECT_EQ(file.GetType(), IsoImageType::Cd);
        expect_sectors_equal(file, iso(), name);
    }
}

TEST_F(CdvdImages, CsoHeadersAreChecked) {
    const std::string good = write_cso(iso(), {});
    struct Case {
        size_t at;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {0, "NISO", "File is not a CSO or ZSO."},
        {20, std::string(1, '\x02'), "Only CSOv1 files are supported."},
        {16, std::string("\x00\x00\x00\x00", 4), "CSO frame size must be at least one sector."},
        {16, std::string("\xB8\x0B\x00\x00", 4), "CSO frame size must be a power of two."},
        {21, std::string(1, '\x20'), "CSO index shift is too large."},
        // An image far larger than the index the file holds.
        {8, std::string("\x00\x00\x00\x00\x00\x01\x00\x00", 8), "Unable to read index data from CSO."},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        const std::string name = path("bad.cso");
        write_file(name, bytes);
        InputIsoFile file;
        Error error;
        EXPECT_FALSE(file.Open(name, &error)) << c.message;
        EXPECT_EQ(error.GetDescription(), c.message);
    }
    const std::string name = path("cut.cso");
    write_file(name, good.substr(0, 20));
    InputIsoFile file;
    Error error;
    EXPECT_FALSE(file.Open(name, &error));
    EXPECT_EQ(error.GetDescription(), "Failed to read CSO file header.");
}

TEST_F(CdvdImages, ABadCsoFrameFailsAloneAndTheNextStillDecodes) {
    std::string bytes = write_cso(iso(), {});
    auto entry = [&](u32 frame) {
        u32 v;
        std::memcpy(&v, bytes.data() + 24 + 4 * frame, 4);
        return v;
    };
    // Frame 20's deflate data is cut to its first bytes (the stream ends early); frame 21 is untouched.
    const u32 start = entry(20), end = entry(21);
    for (u32 i = start + 2; i < end; i++) bytes[i] = '\0';
    // Frame 40 claims more stored bytes than any frame of the file could hold.
    const u32 huge = entry(40) + 0x200000;
    std::memcpy(bytes.data() + 24 + 4 * 41, &huge, 4);
    const std::string name = path("damaged.cso");
    write_file(name, bytes);

    LogCapture log;
    InputIsoFile file;
    ASSERT_TRUE(file.Open(name, nullptr));
    u8 sector[2448];
    for (u32 lsn : {20u, 40u}) {
        file.StartRead(lsn);
        EXPECT_EQ(file.FinishRead(sector, 3), -1) << lsn;
    }
    EXPECT_TRUE(log.has("Unable to decompress CSO frame using zlib")) << log.text();
    for (u32 lsn : {21u, 22u, 39u}) {
        file.StartRead(lsn);
        ASSERT_EQ(file.FinishRead(sector, 3), 0) << lsn;
        EXPECT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
    // Read in order, the run that meets a bad frame keeps the sectors before it, and the bad one fails again
    // when the drive retries it (frame 41 starts where frame 40's claimed end lies, past the file).
    InputIsoFile in_order;
    ASSERT_TRUE(in_order.Open(name, nullptr));
    for (u32 lsn = 0; lsn < in_order.GetBlockCount(); lsn++) {
        const bool bad = lsn == 20 || lsn == 40 || lsn == 41;
        for (int attempt = 0; attempt < (bad ? 2 : 1); attempt++) {
            in_order.StartRead(lsn);
            ASSERT_EQ(in_order.FinishRead(sector, 3), bad ? -1 : 0) << lsn;
        }
        if (!bad) ASSERT_EQ(std::memcmp(sector, iso().data() + size_t(lsn) * 2048, 2048), 0) << lsn;
    }
}

} // namespace
