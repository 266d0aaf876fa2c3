/*
 * Builds disc images in memory and checks a reader against them. One plain ISO is the reference:
 * relayout and write_cso wrap its bytes in other containers, and expect_sectors_equal reads an
 * opened image back and compares it with the ISO. IsoSuite keeps its folder and ISO in static
 * members, so make must run before a test uses them. LogCapture objects share one global buffer
 * and one host callback, so only one should be alive at a time.
 */
#include "tests/core/cdvd/cdvd_image_fixtures.h"

#include "common/Console.h"
#include "setup/disc/chd/cd_ecc.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

namespace cdvd_test {

std::string make_game_iso(const fs::path& dir, const fs::path& iso, size_t extra) {
    const fs::path tree = dir / "tree";
    qor_test::make_game_tree(tree);
    if (extra) qor_test::write_file(tree / "BIG.BIN", qor_test::fixture_bytes(extra, 11));
    if (!qor_test::make_iso(tree, iso)) throw std::runtime_error("genisoimage failed");
    return qor_test::read_file(iso);
}

namespace {
// Puts one decimal digit in each nibble: 42 gives 4 << 4 | 2 = 0x42. Values from 100 up do not
// fit.
uint8_t bcd(uint32_t v) {
    return uint8_t(((v / 10) << 4) | (v % 10));
}
} // namespace

std::string relayout(const std::string& iso, uint32_t block, uint32_t lead_in) {
    std::string out(lead_in, '\0');
    for (size_t lba = 0; lba * 2048 < iso.size(); lba++) {
        // Zeroed for each sector, which pads a short last sector and leaves the 96 bytes after
        // 2352 empty.
        uint8_t raw[2448] = {};
        std::memcpy(raw, qor_chd::kCdSyncHeader, 12);
        // Sector 0 sits two seconds into the disc, at 75 frames a second. LBA 300 becomes frame
        // 450, stored as 00:06:00.
        const uint32_t address = uint32_t(lba) + 150;
        raw[12] = bcd(address / 4500);
        raw[13] = bcd((address / 75) % 60);
        raw[14] = bcd(address % 75);
        raw[15] = 2;
        const uint8_t subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
        std::memcpy(raw + 16, subheader, 8);
        std::memcpy(raw + 24, iso.data() + lba * 2048, std::min<size_t>(2048, iso.size() - lba * 2048));
        // The check bytes are computed from the sector's contents, so this comes after the header,
        // subheader and data are in place.
        qor_chd::cd_ecc_generate(raw);
        // 2336-byte blocks start after the header, 2048-byte ones hold the data alone.
        const uint32_t from = block == 2048 ? 24 : block == 2336 ? 16 : 0;
        out.append(reinterpret_cast<const char*>(raw + from), block);
    }
    return out;
}

namespace {
void put32(std::string& s, size_t at, uint32_t v) {
    std::memcpy(&s[at], &v, 4);
}
} // namespace

std::string write_cso(const std::string& data, const CsoOptions& o) {
    // Rounds up, so 5000 bytes in frames of 2048 make 3 frames.
    const uint32_t frames = uint32_t((data.size() + o.frame_size - 1) / o.frame_size);
    // The index has one entry more than there are frames: a frame's length is the next entry minus
    // its own, and the last entry closes the last frame.
    std::string out(24 + 4 * (size_t(frames) + 1), '\0');
    std::memcpy(&out[0], o.zso ? "ZISO" : "CISO", 4);
    put32(out, 4, 24);
    const uint64_t total = data.size();
    std::memcpy(&out[8], &total, 8);
    put32(out, 16, o.frame_size);
    out[20] = char(o.version);
    out[21] = char(o.index_shift);
    const uint32_t align = 1u << o.index_shift;
    for (uint32_t f = 0; f <= frames; f++) {
        while (out.size() % align) out.push_back('\0');
        // Entries hold the offset shifted right. The padding above keeps the lost bits zero: with
        // a shift of 2, offset 98 is padded to 100 and stored as 25.
        const uint32_t position = uint32_t(out.size() >> o.index_shift);
        if (f == frames) {
            put32(out, 24 + 4 * f, position);
            break;
        }
        std::string frame = data.substr(size_t(f) * o.frame_size, o.frame_size);
        frame.resize(o.frame_size, '\0');
        const bool stored = std::find(o.stored_frames.begin(), o.stored_frames.end(), f) != o.stored_frames.end();
        // Bit 31 is the flag, so shifted positions must stay below 0x80000000.
        put32(out, 24 + 4 * f, position | (stored ? 0x80000000u : 0));
        if (stored) {
            out += frame;
        } else if (o.zso) {
            std::string packed(size_t(LZ4_compressBound(int(frame.size()))), '\0');
            const int n = LZ4_compress_default(frame.data(), packed.data(), int(frame.size()), int(packed.size()));
            out.append(packed.data(), size_t(n));
        } else {
            z_stream z{};
            // Negative window bits give a raw deflate stream, without zlib's header and checksum.
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            std::string packed(deflateBound(&z, frame.size()), '\0');
            z.next_in = reinterpret_cast<Bytef*>(frame.data());
            z.avail_in = uInt(frame.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            // One call finishes the stream because the buffer has the size deflateBound asked for.
            deflate(&z, Z_FINISH);
            out.append(packed.data(), z.total_out);
            deflateEnd(&z);
        }
    }
    return out;
}

void expect_sectors_equal(InputIsoFile& file, const std::string& iso, const std::string& label, u32 blocks,
                          size_t shuffled) {
    const u32 count = u32(iso.size() / 2048);
    // The block count is the file's: a lead-in counts too.
    ASSERT_EQ(file.GetBlockCount(), blocks ? blocks : count) << label;
    std::vector<u32> order(count);
    for (u32 i = 0; i < count; i++) order[i] = i;
    std::vector<u32> mixed = order;
    // The fixed seed repeats the same order on each run, so a failure can be reproduced.
    std::shuffle(mixed.begin(), mixed.end(), std::mt19937(5));
    mixed.resize(std::min(mixed.size(), shuffled));
    order.insert(order.end(), mixed.begin(), mixed.end());
    u8 sector[2448];
    for (u32 lsn : order) {
        file.StartRead(lsn);
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_EQ(file.FinishRead(sector, 3), 0) << label << " lsn " << lsn;
        ASSERT_EQ(std::memcmp(sector, iso.data() + size_t(lsn) * 2048, 2048), 0) << label << " lsn " << lsn;
    }
}

qor_test::TempDir* IsoSuite::dir_ = nullptr;
std::string* IsoSuite::iso_ = nullptr;

void IsoSuite::make(const char* prefix, size_t extra) {
    // The folder comes first, since the ISO is built inside it.
    dir_ = new qor_test::TempDir(prefix);
    iso_ = new std::string(make_game_iso(dir_->path(), dir_->path() / "game.iso", extra));
}

void IsoSuite::TearDownTestSuite() {
    delete iso_;
    delete dir_;
    iso_ = nullptr;
    dir_ = nullptr;
}

namespace {
std::mutex g_log_mutex;
std::string g_log;
// Drops level and colour, and ends each message with a newline so that a search cannot match
// across two of them.
void capture(LogLevel, LogColour, std::string_view message) {
    std::lock_guard lock(g_log_mutex);
    g_log.append(message);
    g_log.push_back('\n');
}
} // namespace

LogCapture::LogCapture() {
    // Emptied before the callback is installed, so text from an earlier capture cannot satisfy a
    // check.
    clear();
    SetHostLogCallback(LogLevel::Dev, capture);
}
LogCapture::~LogCapture() {
    SetHostLogCallback(LogLevel::None, nullptr);
}
std::string LogCapture::text() const {
    std::lock_guard lock(g_log_mutex);
    return g_log;
}
void LogCapture::clear() {
    std::lock_guard lock(g_log_mutex);
    g_log.clear();
}

} // namespace cdvd_test
