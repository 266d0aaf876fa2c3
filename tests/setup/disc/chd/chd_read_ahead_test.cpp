/*
 * Checks that reading hunks ahead on worker threads changes nothing a caller can see. Each hunk of
 * a long, mixed order is read once with chd_read and once through ChdReadAhead on the same open
 * CHD, and error code and bytes must agree. This is repeated for good and damaged images and for
 * several thread counts, with a new reader for each count.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/chd/chd_read_ahead.h"
#include "setup/disc/chd_image.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace qor_setup;
using namespace qor_test;

namespace {

struct HunkRead {
    qor_chd::ChdError error;
    std::string bytes;
    bool operator==(const HunkRead&) const = default;
};

HunkRead plain_read(qor_chd::ChdFile* chd, uint32_t hunk) {
    // The bytes are dropped on an error, because a failed read may leave part of a hunk in the
    // buffer and that part is not to be compared.
    std::string bytes(qor_chd::chd_get_header(chd)->hunkbytes, '\0');
    const qor_chd::ChdError error = qor_chd::chd_read(chd, hunk, bytes.data());
    return {error, error == qor_chd::CHDERR_NONE ? bytes : std::string()};
}

HunkRead ahead_read(qor_chd::ChdReadAhead& reader, qor_chd::ChdFile* chd, uint32_t hunk) {
    // Starts as no error, so a null result that leaves the error unset fails the check below. The
    // bytes are copied at once because the pointer belongs to the reader.
    qor_chd::ChdError error = qor_chd::CHDERR_NONE;
    const uint8_t* bytes = reader.hunk(hunk, error);
    EXPECT_EQ(bytes == nullptr, error != qor_chd::CHDERR_NONE);
    const uint32_t size = qor_chd::chd_get_header(chd)->hunkbytes;
    return {error, bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string()};
}

// In order, then backwards, then jumping about, then in order from the middle, then past the end.
std::vector<uint32_t> read_order(uint32_t hunks) {
    std::vector<uint32_t> order;
    for (uint32_t h = 0; h < hunks; h++)
        order.push_back(h);
    // The test compares before it decrements. With 500 hunks the bound is 400, so 499 down to 400
    // are added, 100 in all; with fewer than 100 hunks it goes down to 0.
    for (uint32_t h = hunks; h-- > hunks - std::min(hunks, 100u);)
        order.push_back(h);
    // With 500 hunks this gives 0, 419, 338 and so on, jumps that no run of neighbours can
    // foresee. The modulus needs at least one hunk.
    for (uint32_t i = 0; i < 200; i++)
        order.push_back((i * 7919u) % hunks);
    for (uint32_t h = hunks / 2; h < hunks; h++)
        order.push_back(h);
    // One past the last hunk, so the error for a number out of range is compared too.
    order.push_back(hunks);
    return order;
}

// The hunks read ahead on worker threads come out as chd_read gives them, errors included, whatever the
// order of reads, also where hunks are damaged.
TEST(ChdReadAhead, GivesTheBytesAndErrorsOfPlainReads) {
    const SharedImages& s = shared_images();
    TempDir dir;
    struct Case {
        const char* name;
        fs::path source;
        const char* codecs;
        bool damaged;
    };
    const fs::path zlib = dir / "zlib.chd";
    const fs::path none = dir / "none.chd";
    ASSERT_TRUE(make_dvd_chd(s.iso, zlib, "zlib"));
    ASSERT_TRUE(make_dvd_chd(s.iso, none, "none"));
    const Case cases[] = {
        {"dvd default", s.dvd_chd, "", false}, {"dvd zlib", zlib, "", false},
        {"dvd zlib damaged", zlib, "", true},  {"dvd none damaged", none, "", true},
        {"cd", s.cd_chd, "", false},           {"cd damaged", s.cd_chd, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = c.source;
        if (c.damaged) {
            std::string bytes = read_file(c.source);
            // Scattered damage, so several batches hold failing hunks next to good ones.
            for (size_t at : {bytes.size() / 5, bytes.size() / 3, bytes.size() / 2})
                for (size_t i = at; i < at + 48; i++)
                    bytes[i] = char(bytes[i] ^ 0x5A);
            path = dir / "damaged.chd";
            write_file(path, bytes);
        }
        ChdImage image;
        std::string error;
        ASSERT_TRUE(open_chd_image(image, path, error)) << error;
        const uint32_t hunks = qor_chd::chd_get_header(image.chd)->totalhunks;
        // Makes sure that the backward run has its full 100 hunks and that the modulus in
        // read_order is not zero.
        ASSERT_GT(hunks, 100u);
        for (unsigned threads : {0u, 1u, 3u}) {
            SCOPED_TRACE(threads);
            qor_chd::ChdReadAhead reader(image.chd, threads);
            int failures = 0;
            for (uint32_t hunk : read_order(hunks)) {
                const HunkRead expected = plain_read(image.chd, hunk);
                // The read past the end fails on good images as well, so it is not counted as
                // damage.
                failures += expected.error != qor_chd::CHDERR_NONE && hunk < hunks;
                ASSERT_TRUE(ahead_read(reader, image.chd, hunk) == expected) << "hunk " << hunk;
            }
            // Uncompressed hunks carry no checksum in the map, so damage there comes back as
            // changed bytes without an error. The two ways of reading must still give the same
            // bytes.
            const bool crc_checked = c.source != none;
            EXPECT_EQ(failures > 0, c.damaged && crc_checked);
        }
    }
}

} // namespace
