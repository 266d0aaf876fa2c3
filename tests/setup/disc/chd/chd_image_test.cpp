/*
 * Reads CHD disc images through the image reader and compares the result with the ISO they were
 * made from, or with the exact error expected. The images come from chdman, from shared fixtures
 * or, for version 4, from bytes put together by hand; damage is done to a copy in a temporary
 * folder, so the shared fixtures stay intact. read_image takes the plain path of open, size and
 * one read from 0, while tests that look at the layout, the cached hunk or the last error hold a
 * DiscImage themselves. Two tests go below that reader, to the CHD core's file callbacks and its
 * CRC-16.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/chd/byte_order.h"
#include "setup/disc/chd/chd_crc16.h"
#include "setup/disc/chd_image.h"
#include "setup/disc/disc_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

using namespace qor_setup;
using namespace qor_test;

namespace {

// A failed open gives an empty string and a failed read gives "read failed", so neither can equal
// an ISO by accident, and a test that expects "" knows the open itself was refused. error_out is
// written only when the open fails: after a success a reused string still holds the text of the
// call before.
std::string read_image(const fs::path& path, std::string* error_out = nullptr) {
    DiscImage image;
    std::string error;
    if (!open_disc_image(image, path, error)) {
        if (error_out) *error_out = error;
        return {};
    }
    std::string bytes(disc_image_size(image), '\0');
    if (!read_disc_bytes(image, 0, bytes.data(), bytes.size())) return "read failed";
    return bytes;
}

TEST(ChdImage, DvdCodecsReadBackTheIso) {
    const SharedImages& s = shared_images();
    const std::string iso = read_file(s.iso);
    TempDir dir;
    // The last entry offers several codecs at once, so the reader has to pick the decoder by what
    // the file says of a hunk rather than use one for the whole image.
    for (const char* codecs : {"none", "zlib", "lzma", "huff", "flac", "lzma,zlib,huff,flac"}) {
        SCOPED_TRACE(codecs);
        const fs::path chd = dir / (std::string(codecs) + ".chd");
        ASSERT_TRUE(make_dvd_chd(s.iso, chd, codecs));
        EXPECT_TRUE(read_image(chd) == iso);
    }
}

TEST(ChdImage, CdCodecsAndRawTracksReadBackTheIso) {
    const SharedImages& s = shared_images();
    const std::string iso = read_file(s.iso);
    TempDir dir;
    for (const char* codecs : {"none", "cdzl", "cdlz", "cdfl", "cdlz,cdzl,cdfl"}) {
        SCOPED_TRACE(codecs);
        const fs::path chd = dir / (std::string(codecs) + ".chd");
        ASSERT_TRUE(make_cd_chd(s.iso, chd, codecs));
        EXPECT_TRUE(read_image(chd) == iso);
    }
    // Raw sectors with valid parity: the CHD leaves sync and parity out, and the hunk CRC proves that the
    // reader computes them again byte for byte.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const fs::path bin = dir / ("m" + std::to_string(mode) + ".bin");
        make_raw_cd(s.iso, bin, mode);
        // The cue names the bin without a folder, so both have to lie in the same directory.
        // raw.cue is overwritten on the second pass, which is fine because chdman has finished
        // with it by then.
        write_file(dir / "raw.cue", "FILE \"" + bin.filename().string() + "\" BINARY\n  TRACK 01 MODE" +
                                        std::to_string(mode) + "/2352\n    INDEX 01 00:00:00\n");
        const fs::path chd = dir / ("m" + std::to_string(mode) + ".chd");
        ASSERT_TRUE(make_cd_chd(dir / "raw.cue", chd));
        // The sync takes 12 bytes of a 2352-byte sector and the P and Q parity 276, together 288.
        // Asking for more than 250 saved per sector leaves 38 for the map, the metadata and poor
        // compression, yet still fails if the parity is stored.
        EXPECT_LT(fs::file_size(chd),
                  fs::file_size(bin) - 250 * (fs::file_size(bin) / 2352)); // parity left out
        EXPECT_TRUE(read_image(chd) == iso);
    }
}

TEST(ChdImage, StoredPregapIsSkipped) {
    const SharedImages& s = shared_images();
    TempDir dir;
    make_raw_cd(s.iso, dir / "m2.bin", 2);
    const std::string raw = read_file(dir / "m2.bin");
    // The pregap is a copy of the image's own first 150 sectors, not silence. A reader that
    // started at the pregap would therefore find a valid volume descriptor at sector 16 and open
    // without complaint; only the position and the full comparison below tell the two apart. INDEX
    // 01 at 00:02:00 is 2 seconds of 75 sectors, the same 150.
    write_file(dir / "pg.bin", raw.substr(0, 2352 * 150) + raw);
    write_file(
        dir / "pg.cue",
        "FILE \"pg.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    ASSERT_TRUE(make_cd_chd(dir / "pg.cue", dir / "pg.chd"));
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "pg.chd", error)) << error;
    // A CHD sector takes 2448 bytes, 2352 of sector and 96 of subcode. User data of a MODE2 sector
    // starts after 12 bytes of sync, 4 of header and 8 of subheader, so the first byte is 150 *
    // 2448 + 24 = 367224.
    EXPECT_EQ(image.chd->first_byte, 150u * 2448 + 24);
    // The count leaves the pregap out: it is the sectors of raw, not those plus 150.
    EXPECT_EQ(image.chd->sector_count, raw.size() / 2352);
    EXPECT_TRUE(read_image(dir / "pg.chd") == read_file(s.iso));
}

TEST(ChdImage, LastSectorAndOneByteMore) {
    const SharedImages& s = shared_images();
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, s.cd_chd, error));
    EXPECT_EQ(image.size, fs::file_size(s.iso));
    // The size is that of the decoded disc; the size of the compressed file would fail here.
    EXPECT_GT(image.size, fs::file_size(s.cd_chd));
    // One byte more than a sector, so that the longer request below has room even if it were
    // wrongly carried out.
    char buffer[2049];
    EXPECT_TRUE(read_disc_bytes(image, image.size - 2048, buffer, 2048));
    const int64_t cached = image.chd->cached_hunk;
    // A request that passes the end by one byte is refused whole instead of being cut to 2048
    // bytes. The unchanged cached_hunk shows that the bounds are checked before another hunk is
    // loaded.
    EXPECT_FALSE(read_disc_bytes(image, image.size - 2048, buffer, 2049));
    EXPECT_EQ(image.last_error, kReadOutside);
    EXPECT_EQ(image.chd->cached_hunk, cached);
}

TEST(ChdImage, ReadAcrossTwoHunksKeepsTheSecond) {
    const SharedImages& s = shared_images();
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, s.dvd_chd, error));
    ASSERT_EQ(image.chd->hunk_bytes, 4096u);
    std::string two(4096, '\0');
    // Bytes 6144 to 10239 are wanted. Hunk 1 covers 4096 to 8191 and hunk 2 covers 8192 to 12287,
    // so each gives 2048 bytes, and the one decoded last stays cached.
    ASSERT_TRUE(
        read_disc_bytes(image, 2048 * 3, two.data(), two.size())); // hunk 1 second half, hunk 2 first half
    EXPECT_EQ(image.chd->cached_hunk, 2);
    EXPECT_EQ(two, read_file(s.iso).substr(2048 * 3, 4096));
}

TEST(ChdImage, ChildCdNeedsItsParent) {
    const SharedImages& s = shared_images();
    TempDir dir;
    // The -op option names the parent. The child is made from the same ISO as that parent, so its
    // hunks can be references to the parent instead of data of its own.
    ASSERT_TRUE(run("chdman createcd -f -i " + quoted(s.iso) + " -o " + quoted(dir / "child.chd") + " -op " +
                    quoted(s.cd_chd)));
    std::string error;
    EXPECT_EQ(read_image(dir / "child.chd", &error), "");
    EXPECT_EQ(error, "CHD: it needs its parent CHD (make a standalone one with chdman)");
}

// Only a CHD whose map takes hunks from a parent is a child; a header damaged where the parent's digest
// lies, or anywhere else, is a damaged file.
TEST(ChdImage, DamagedHeaderIsToldFromAChild) {
    const SharedImages& s = shared_images();
    TempDir dir;
    ASSERT_TRUE(run("chdman createcd -f -i " + quoted(s.iso) + " -o " + quoted(dir / "child.chd") + " -op " +
                    quoted(s.cd_chd)));
    const std::string own = read_file(s.cd_chd);
    // Works on a fresh copy of the standalone CHD each time, so the cases don't add up. XOR with a
    // nonzero value changes every byte in the range, whatever it held.
    auto flipped = [&](size_t from, size_t count) {
        std::string bytes = own;
        for (size_t i = from; i < from + count; i++)
            bytes[i] = char(bytes[i] ^ 0xA5);
        return bytes;
    };
    const std::string parent_text = "CHD: it needs its parent CHD (make a standalone one with chdman)";
    struct Case {
        const char* name;
        std::string bytes;
        bool child;
    };
    // The offsets are those of the version 5 header. The map offset is a big-endian 64-bit number
    // at 40, so 44 to 47 are its low half; the hunk size is at 56 and the parent's digest at 104.
    const Case cases[] = {
        {"a child made by chdman", read_file(dir / "child.chd"), true},
        {"the parent digest's bytes flipped", flipped(104, 20), false},
        {"one byte of the parent digest flipped", flipped(110, 1), false},
        {"the map offset's bytes flipped", flipped(44, 4), false},
        {"the hunk size's bytes flipped", flipped(56, 4), false},
    };
    for (const Case& c : cases) {
        write_file(dir / "x.chd", c.bytes);
        std::string error;
        EXPECT_EQ(read_image(dir / "x.chd", &error), "") << c.name;
        // Checks both directions: the real child must give the parent text, and a damaged header
        // must not, since that text would send the user looking for a parent that doesn't exist.
        EXPECT_EQ(error == parent_text, c.child) << c.name << ": " << error;
        EXPECT_TRUE(error.starts_with("CHD: ")) << c.name << ": " << error;
    }
}

TEST(ChdImage, AudioFirstTrackAndRawWithoutDvdTag) {
    TempDir dir;
    write_file(dir / "a.bin", std::string(2352 * 40, '\x11'));
    write_file(dir / "a.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(make_cd_chd(dir / "a.cue", dir / "a.chd"));
    std::string error;
    read_image(dir / "a.chd", &error);
    EXPECT_EQ(error, "CHD: the first track is AUDIO");

    // Units of 2048 bytes look just like a DVD's, but createraw writes no DVD metadata, so the
    // reader must refuse by the missing tag and not guess from the unit size.
    write_file(dir / "r.bin", fixture_bytes(4096 * 16, 5));
    ASSERT_TRUE(run("chdman createraw -f --hunksize 4096 --unitsize 2048 -i " + quoted(dir / "r.bin") +
                    " -o " + quoted(dir / "r.chd")));
    // error still holds the AUDIO text here. If this open succeeded, the string would stay as it
    // is and the comparison below would fail.
    read_image(dir / "r.chd", &error);
    EXPECT_EQ(error, "CHD: neither a DVD nor a CD image");
}

TEST(ChdImage, MetadataValues) {
    // The key is given with its colon, and the value runs to the next space or, as for PGTYPE, to
    // the end of the text. The V in front of the pregap type stays part of the value, and a
    // missing key gives an empty string.
    const std::string text = "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:1000 PREGAP:150 PGTYPE:VMODE2_RAW";
    EXPECT_EQ(chd_metadata_value(text, "TYPE:"), "MODE2_RAW");
    EXPECT_EQ(chd_metadata_value(text, "PGTYPE:"), "VMODE2_RAW");
    EXPECT_EQ(chd_metadata_value(text, "POSTGAP:"), "");
}

TEST(ChdImage, CorruptHunkIsAReadError) {
    const SharedImages& s = shared_images();
    TempDir dir;
    std::string chd = read_file(s.cd_chd);
    for (size_t i = chd.size() / 2; i < chd.size() / 2 + 64; i++)
        chd[i] = char(chd[i] ^ 0x5A);
    write_file(dir / "bad.chd", chd);
    DiscImage image;
    std::string error;
    // The open has to succeed, which shows that the 64 changed bytes lie in hunk data and not in
    // the header or map. Reading the whole image afterwards is sure to reach the damaged hunk.
    ASSERT_TRUE(open_disc_image(image, dir / "bad.chd", error)) << error;
    std::string all(image.size, '\0');
    EXPECT_FALSE(read_disc_bytes(image, 0, all.data(), all.size()));
    EXPECT_EQ(image.last_error, kReadCorrupt);
}

TEST(ChdImage, MapLengthBeyondTheFileIsRefusedBeforeAllocating) {
    const SharedImages& s = shared_images();
    TempDir dir;
    std::string chd = read_file(s.dvd_chd);
    // The version 5 header keeps the map's position at byte 40, and a compressed map begins with
    // its own length in four big-endian bytes. 0xFFFFFFF0 claims 4294967280 bytes, far more than
    // the file holds.
    const uint64_t map_offset = load_be64(reinterpret_cast<const uint8_t*>(chd.data()) + 40);
    chd.replace(map_offset, 4, "\xFF\xFF\xFF\xF0");
    write_file(dir / "big.chd", chd);
    std::string error;
    read_image(dir / "big.chd", &error);
    EXPECT_EQ(error, "CHD: invalid file");
}

// A file whose size is not known gets no bounds to check offsets against, so it is not opened.
TEST(ChdImage, FileOfUnknownSizeIsNotOpened) {
    // told_size is kept apart from bytes so that the size callback can deny knowing the size while
    // reads go on working. The refusal then rests on the size alone.
    struct Memory {
        std::string bytes;
        uint64_t position = 0;
        uint64_t told_size = 0;
    };
    Memory memory{read_file(shared_images().dvd_chd)};
    qor_chd::ChdCoreFile file;
    file.user = &memory;
    file.fsize = [](qor_chd::ChdCoreFile* f) { return static_cast<Memory*>(f->user)->told_size; };
    file.fread = [](void* buffer, size_t item, size_t count, qor_chd::ChdCoreFile* f) -> size_t {
        Memory& m = *static_cast<Memory*>(f->user);
        // The inner min keeps the subtraction from wrapping when the position lies beyond the end;
        // the count is then 0. As with fread, the result is in items, not bytes.
        const uint64_t n =
            std::min<uint64_t>(item * count, m.bytes.size() - std::min<uint64_t>(m.position, m.bytes.size()));
        std::memcpy(buffer, m.bytes.data() + m.position, n);
        m.position += n;
        return size_t(n / item);
    };
    // Nothing is released, because file and memory live on the stack and serve both rounds of the
    // loop.
    file.fclose = [](qor_chd::ChdCoreFile*) { return 0; };
    // The origin argument is ignored, so each offset is taken as counted from the start.
    file.fseek = [](qor_chd::ChdCoreFile* f, int64_t offset, int) {
        static_cast<Memory*>(f->user)->position = uint64_t(offset);
        return 0;
    };
    for (const uint64_t size : {uint64_t(memory.bytes.size()), uint64_t(0)}) {
        SCOPED_TRACE(size);
        memory.told_size = size;
        // Starts as null so that the check below can tell that a refused open hands out no handle.
        qor_chd::ChdFile* chd = nullptr;
        const qor_chd::ChdError rc =
            qor_chd::chd_open_core_file(&file, qor_chd::CHD_OPEN_READ, nullptr, &chd);
        EXPECT_EQ(rc == qor_chd::CHDERR_NONE, size != 0);
        EXPECT_EQ(chd != nullptr, size != 0);
        if (chd) qor_chd::chd_close(chd);
    }
}

TEST(ChdImage, Crc16MatchesTheBitwiseDefinition) {
    const std::string bytes = fixture_bytes(5000, 11);
    // The lengths include 8, 64, 80 and 4096 with a neighbour on each side, where code that works
    // in blocks would pass from one path to another. Length 0 must return the start value 0xFFFF.
    for (size_t length : {0, 1, 7, 8, 9, 63, 64, 65, 79, 80, 81, 1000, 4095, 4096, 4097, 5000}) {
        uint16_t crc = 0xFFFF;
        for (size_t i = 0; i < length; i++) {
            // The byte enters at the top and the bits leave from the top. For a first byte of 0
            // the value stays 0xFFFF; the first step shifts it to 0x1FFFE, XOR with 0x1021 gives
            // 0x1EFDF, and the cast drops bit 16 to leave 0xEFDF.
            crc ^= uint16_t(uint8_t(bytes[i]) << 8);
            for (int b = 0; b < 8; b++)
                crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        EXPECT_EQ(qor_chd::crc16_ccitt(reinterpret_cast<const uint8_t*>(bytes.data()), length), crc)
            << length;
    }
}

// A version 4 CHD with zlib hunks, an uncompressed hunk, a mini hunk and a self reference, as older
// chdman versions wrote them.
void put_be(std::string& s, size_t at, uint64_t v, int bytes) {
    // Writes v with its high byte first over bytes that already exist; the string is not made
    // longer. With v = 4096 and bytes = 4 the result is 00 00 10 00.
    for (int i = 0; i < bytes; i++)
        s[at + i] = char(v >> (8 * (bytes - 1 - i)));
}

TEST(ChdImage, Version4HunksAndDvdTag) {
    const uint32_t hunk = 4096;
    const std::string data = fixture_bytes(hunk * 3, 21);
    std::string hunks[4] = {data.substr(0, hunk), data.substr(hunk, hunk), std::string(hunk, '\0'),
                            data.substr(0, hunk)};
    for (size_t i = 0; i < hunk; i++)
        hunks[2][i] = "\x01\x02\x03\x04\x05\x06\x07\x08"[i % 8];
    // The header takes 108 bytes and the four map entries 16 each, so the first hunk's data starts
    // at 172. Header fields that are not set below, the digests among them, stay zero.
    std::string file(108 + 4 * 16, '\0');
    file.replace(0, 8, "MComprHD");
    put_be(file, 8, 108, 4);
    put_be(file, 12, 4, 4);
    put_be(file, 20, 1, 4); // zlib
    put_be(file, 24, 4, 4);
    put_be(file, 28, uint64_t(hunk) * 4, 8);
    put_be(file, 44, hunk, 4);
    for (int h = 0; h < 4; h++) {
        // A map entry holds an 8-byte offset, a 4-byte CRC-32, the low 16 bits of the length, its
        // high byte at 14 and the hunk's type at 15.
        const size_t entry = 108 + size_t(h) * 16;
        if (h == 0) { // zlib
            std::string packed(compressBound(hunk), '\0');
            z_stream z{};
            // Negative window bits ask for raw deflate without the zlib header and trailer, the
            // form CHD hunks use. compressBound gives enough room for a single deflate call with
            // Z_FINISH to complete.
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(hunks[0].data());
            z.avail_in = hunk;
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
            // The offset must be taken before the data is appended, while file.size() is still
            // where the hunk will begin.
            put_be(file, entry, file.size(), 8);
            // The CRC covers the 4096 decoded bytes, not the packed ones.
            put_be(file, entry + 8, crc32(0, reinterpret_cast<const Bytef*>(hunks[0].data()), hunk), 4);
            put_be(file, entry + 12, packed.size(), 2);
            file[entry + 15] = 1;
            file += packed;
        } else if (h == 1) { // uncompressed
            put_be(file, entry, file.size(), 8);
            put_be(file, entry + 8, crc32(0, reinterpret_cast<const Bytef*>(hunks[1].data()), hunk), 4);
            put_be(file, entry + 12, hunk & 0xFFFF, 2);
            file[entry + 14] = char(hunk >> 16);
            file[entry + 15] = 2;
            file += hunks[1];
        } else if (h == 2) { // mini
            // A mini hunk has no data in the file: the offset field itself holds eight bytes,
            // repeated 512 times to fill the hunk.
            put_be(file, entry, 0x0102030405060708ull, 8);
            file[entry + 15] = 3;
        } else { // self reference to hunk 0
            // For a self reference the offset field is a hunk number, not a position in the file.
            put_be(file, entry, 0, 8);
            file[entry + 15] = 4;
        }
    }
    // Metadata: one "DVD " entry.
    put_be(file, 36, file.size(), 8);
    std::string meta(16, '\0');
    // The tag spells "DVD " in ASCII. The length of 1 counts the single zero byte appended after
    // the entry, and the last eight bytes, left zero, say that no further entry follows.
    put_be(meta, 0, 0x44564420, 4);
    put_be(meta, 4, 1, 4);
    file += meta + std::string(1, '\0');

    TempDir dir;
    write_file(dir / "v4.chd", file);
    std::string error;
    const std::string bytes = read_image(dir / "v4.chd", &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(bytes == hunks[0] + hunks[1] + hunks[2] + hunks[3]);

    // The parent flag alone is a damaged header; with a hunk taken from the parent it is a child.
    file[19] = 1;
    write_file(dir / "v4flag.chd", file);
    read_image(dir / "v4flag.chd", &error);
    EXPECT_EQ(error, "CHD: invalid data");
    // Byte 171 is the type of hunk 3, turned from a self reference (4) into a parent reference
    // (5). The flag set above stays, so this file has both signs of a child.
    file[108 + 3 * 16 + 15] = 5;
    write_file(dir / "v4child.chd", file);
    read_image(dir / "v4child.chd", &error);
    EXPECT_EQ(error, "CHD: it needs its parent CHD (make a standalone one with chdman)");
}

} // namespace
