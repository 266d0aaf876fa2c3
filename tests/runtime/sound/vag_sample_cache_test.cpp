// VAG decoding against FFmpeg's decoder, and what the cache keeps.
#include "runtime/sound/vag_sample_cache.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qor_runtime::decode_vag;
using qor_runtime::VagSampleCache;

// Builds small VAG files in memory and checks what decode_vag makes of them and which samples
// VagSampleCache keeps and picks. put_be32 writes the big-endian header fields for vag_file, which
// joins a 48-byte header and 16-byte blocks; random_blocks supplies blocks where the content is
// free. The decoder is compared with ffmpeg for unfiltered blocks and with worked numbers for
// filters, clamping and fallbacks. The cache tests then store such files under guest addresses and
// look at the keys.
void put_be32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

// A header and the given blocks; the data size says what the caller asks.
std::vector<uint8_t> vag_file(const std::vector<std::array<uint8_t, 16>>& blocks, uint32_t rate,
                              int64_t data_size = -1) {
    std::vector<uint8_t> v(48, 0);
    std::memcpy(v.data(), "VAGp", 4);
    put_be32(v, 4, 0x20);
    // A negative data_size means the true size; anything else is written as given, so a test can
    // declare more or less than is there. The parameter is 64 bits wide to keep 0xFFFFFFFF apart
    // from the default of -1.
    put_be32(v, 12, data_size < 0 ? uint32_t(blocks.size() * 16) : uint32_t(data_size));
    put_be32(v, 16, rate);
    for (const auto& b : blocks) v.insert(v.end(), b.begin(), b.end());
    return v;
}

std::vector<std::array<uint8_t, 16>> random_blocks(size_t count, uint32_t seed, uint32_t filters = 5) {
    std::mt19937 rng(seed);
    std::vector<std::array<uint8_t, 16>> blocks(count);
    for (auto& b : blocks) {
        // The high nibble picks the filter, from 0 to filters - 1, and the low nibble the shift.
        // With filters = 1 every block is unfiltered.
        b[0] = uint8_t((rng() % filters) << 4 | (rng() % 13)); // shifts 0-12
        b[1] = 0;
        for (int i = 2; i < 16; ++i) b[i] = uint8_t(rng());
    }
    return blocks;
}

// FFmpeg's decoder predicts without the rounding term of the console's filters, so the files compared here use
// the unfiltered form only; the filters are checked against worked values below.
TEST(DecodeVag, AgreesWithFfmpegSampleForSample) {
    // The shell's exit status tells whether ffmpeg is on the path; without it there is nothing to
    // compare with, so the test is skipped rather than failed.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh)";
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    const std::vector<uint8_t> file = vag_file(random_blocks(200, 7, 1), 22050);
    const fs::path vag = dir / "tone.vag", raw = dir / "tone.raw";
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before ffmpeg opens it.
    std::ofstream(vag, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string cmd = "ffmpeg -v error -y -f vag -i '" + vag.string() + "' -f s16le -acodec pcm_s16le '" +
                            raw.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(raw, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    std::vector<int16_t> theirs(bytes.size() / 2);
    std::memcpy(theirs.data(), bytes.data(), theirs.size() * 2);

    const auto ours = decode_vag(file.data(), file.size());
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->rate, 22050u);
    // A block has 14 data bytes of two nibbles each, hence 28 samples.
    ASSERT_EQ(ours->pcm.size(), 200u * 28);
    // The sizes must agree before the loop, which indexes both by the length of theirs.
    ASSERT_EQ(theirs.size(), ours->pcm.size());
    for (size_t i = 0; i < theirs.size(); ++i) ASSERT_EQ(ours->pcm[i], theirs[i]) << "sample " << i;
}

TEST(DecodeVag, FiltersPredictFromTheTwoLastSamplesWithRounding) {
    // The first block ends on 28672, -32768 (nibbles 7 and -8 under shift 0); the second block's nibbles are 1.
    std::array<uint8_t, 16> first{}, second{};
    // The low nibble comes first: 7 << 12 is 28672, then -8 << 12 is -32768, so each pair, and
    // with it the block, ends on these two values.
    for (int i = 2; i < 16; ++i) first[i] = 0x87;
    for (int i = 2; i < 16; ++i) second[i] = 0x11;
    struct Case {
        uint8_t header;
        int expected; // the first sample of the second block
    } cases[] = {
        {0x0C, 1},
        {0x1C, 1 + (60 * -32768 + 32) / 64},
        {0x1B, 2 + (60 * -32768 + 32) / 64},
        {0x2C, -32768}, // 1 + (115 * -32768 - 52 * 28672 + 32) / 64, clamped
        {0x3C, -32768},
    };
    // For header 0x1C the nibble 1 under shift 12 is 1, and the prediction is (60 * -32768 + 32) /
    // 64 = -30719 after truncation, giving -30718. Shift 11 doubles the nibble, so 0x1B gives
    // -30717. For 0x2C the prediction is about -82175, far below the 16-bit range, so the sample
    // is clamped.
    for (const Case& c : cases) {
        second[0] = c.header;
        // 80 is the 48-byte header plus two blocks. The temporary file lives until the end of this
        // statement, long enough for the call.
        const auto d = decode_vag(vag_file({first, second}, 0).data(), 80);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->pcm[26], 28672);
        EXPECT_EQ(d->pcm[27], -32768);
        EXPECT_EQ(d->pcm[28], c.expected) << std::hex << int(c.header);
    }
    // The division truncates: 60 x -1 + 32 = -28 predicts 0, where a floor would give -1.
    std::array<uint8_t, 16> a{}, b{};
    // Shift 12 leaves a nibble at its own value, so 0xF decodes to exactly -1; under shift 0 it
    // would be -4096.
    a[0] = 0x0C;
    a[15] = 0xF0; // the block's last sample is -1
    b[0] = 0x1C;
    const auto d = decode_vag(vag_file({a, b}, 0).data(), 80);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pcm[27], -1);
    EXPECT_EQ(d->pcm[28], 0);
}

TEST(DecodeVag, ShiftAndFilterOutOfRangeFallBack) {
    // One block of the nibble 1 under each header byte, against the same block with the fallback spelled out.
    struct Case {
        uint8_t given, same_as;
    } cases[] = {{0x0D, 0x09}, {0x0F, 0x09}, {0x52, 0x02}, {0x7C, 0x0C}, {0x5E, 0x09}};
    // A shift above 12 acts as 9 and a filter above 4 as 0, each on its own: 0x52 keeps its shift
    // of 2, and 0x5E falls back in both halves. Two blocks are decoded so that a wrong filter
    // would show in the second, which has nonzero samples before it.
    for (const Case& c : cases) {
        std::array<uint8_t, 16> a{}, b{};
        a[0] = c.given;
        b[0] = c.same_as;
        for (int i = 2; i < 16; ++i) a[i] = b[i] = 0x71;
        const auto x = decode_vag(vag_file({a, a}, 0).data(), 80);
        const auto y = decode_vag(vag_file({b, b}, 0).data(), 80);
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->pcm, y->pcm) << std::hex << int(c.given);
        EXPECT_EQ(x->rate, 44100u);
    }
}

TEST(DecodeVag, TheSizeComesFromTheBytesPresent) {
    const auto blocks = random_blocks(3, 1);
    struct Case {
        int64_t declared;
        size_t samples;
    } cases[] = {{0, 0}, {16, 28}, {17, 56}, {48, 84}, {0xFFFFFFFF, 84}};
    // The declared size is rounded up to whole blocks, so 17 bytes give two blocks and 56 samples,
    // and is then limited by the three blocks present. The capacity check makes sure that a
    // declared 0xFFFFFFFF does not drive the allocation either.
    for (const Case& c : cases) {
        const std::vector<uint8_t> f = vag_file(blocks, 8000, c.declared);
        const auto d = decode_vag(f.data(), f.size());
        ASSERT_TRUE(d) << c.declared;
        EXPECT_EQ(d->pcm.size(), c.samples) << c.declared;
        EXPECT_LE(d->pcm.capacity(), 84u) << c.declared;
    }
    // The magic is accepted in reversed byte order as well, with the other fields unchanged. Any
    // other magic, a buffer one byte short of the header and a null pointer are refused.
    std::vector<uint8_t> reversed = vag_file(blocks, 8000);
    std::memcpy(reversed.data(), "pGAV", 4);
    EXPECT_TRUE(decode_vag(reversed.data(), reversed.size()));
    std::vector<uint8_t> foreign = reversed;
    std::memcpy(foreign.data(), "RIFF", 4);
    EXPECT_FALSE(decode_vag(foreign.data(), foreign.size()));
    EXPECT_FALSE(decode_vag(reversed.data(), 47));
    EXPECT_FALSE(decode_vag(nullptr, 100));
}

TEST(VagSampleCache, KeepsThirtyTwoRecentAndEveryKey) {
    VagSampleCache cache;
    const std::vector<uint8_t> f = vag_file(random_blocks(1, 3), 0);
    const std::vector<uint8_t> empty = vag_file({}, 0);
    qor_runtime::vag_cache_store(cache, empty.data(), 47, 0x100000); // shorter than a header: not stored
    EXPECT_TRUE(cache.samples.empty());
    qor_runtime::vag_cache_store(cache, empty.data(), empty.size(), 0x100000);
    // Checked first because operator[] below would insert an empty entry for a missing key and
    // hide the failure.
    ASSERT_EQ(cache.samples.count(0x100000), 1u);
    EXPECT_TRUE(cache.samples[0x100000].pcm.empty());
    EXPECT_EQ(cache.samples[0x100000].rate, 44100u);
    // The 33 keys run from 0x200000 to 0x220000. Only 32 fit in recent, so it now begins at
    // 0x201000, while samples still holds all 33 and the entry at 0x100000, 34 in total.
    for (uint32_t i = 0; i < 33; ++i) qor_runtime::vag_cache_store(cache, f.data(), f.size(), 0x200000 + i * 0x1000);
    EXPECT_EQ(cache.recent.size(), 32u);
    EXPECT_EQ(cache.recent_keys.front(), 0x201000u);
    EXPECT_EQ(cache.samples.size(), 34u);
    // 0x22100000 keeps only its low 25 bits and becomes 0x100000, the key of the empty entry,
    // which this store replaces.
    qor_runtime::vag_cache_store(cache, f.data(), f.size(), 0x22000000 + 0x100000); // masked to 25 bits
    EXPECT_EQ(cache.last_key, 0x0100000u);
    EXPECT_EQ(cache.samples[0x100000].pcm.size(), 28u); // the later one
    EXPECT_EQ(cache.recent.size(), 32u);
}

TEST(VagSampleCache, SoundRequestsPickTheFirstGuestAddress) {
    VagSampleCache cache;
    const std::vector<uint8_t> f = vag_file(random_blocks(1, 3), 0);
    // Makes 0x345000 the last key, the answer expected when a request holds no usable address.
    qor_runtime::vag_cache_store(cache, f.data(), f.size(), 0x345000);
    // Lays the words out low byte first, as they stand in guest memory.
    auto request = [](std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> r;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) r.push_back(uint8_t(w >> (8 * i)));
        return r;
    };
    struct Case {
        uint32_t server, function;
        std::vector<uint8_t> req;
        uint32_t chosen;
    } cases[] = {
        {0x80000701, 0x8010, request({0, 0, 0, 0x10, 0x2000, 0x3000}), 0x2000},
        {0x80000701, 0x8105, request({0, 0, 0, 0x0FFF, 0x2000000, 0x1FFFFFF}), 0x1FFFFFF},
        {0x80000701, 0x8010, request({0, 0, 0, 0, 0}), 0x345000},  // none: the last key
        {0x80000701, 0x8010, request({0, 0, 0, 0x2000}), 0},       // 16 bytes: too short
        {0x80000702, 0x8010, request({0, 0, 0, 0x2000, 0}), 0},    // another server
        {0x80000701, 0x8200, request({0, 0, 0, 0x2000, 0}), 0},    // another function
    };
    // The first word that can be a guest address wins: 0x10 and 0x0FFF are too low, 0x2000000 is
    // just past the 32 MB, and 0x1FFFFFF is the last one accepted. Requests that do not qualify
    // give 0, not the last key, even when they hold 0x2000.
    for (const Case& c : cases)
        EXPECT_EQ(qor_runtime::vag_cache_sound_request(cache, c.server, c.function, c.req.data(), c.req.size(), nullptr, 0),
                  c.chosen)
            << std::hex << c.server << " " << c.function;
}

} // namespace
