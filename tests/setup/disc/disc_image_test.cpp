/*
 * Opens one and the same disc image in plain, gzip, zip and CHD form and checks listings, reads
 * and failures. The good images come from shared_images; tests that need damage copy bytes into a
 * TempDir of their own and alter the copy there. A DiscImage goes through open_disc_image before
 * it is listed, read or drained. A refusal at open is told by the error string, a failed read by
 * last_error.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace qor_setup;
using namespace qor_test;

namespace {

// A failed read is recorded but does not stop the test, since gtest's fatal assertions need a
// function that returns void.
std::string read_all(DiscImage& image, uint64_t offset, uint64_t length) {
    std::string bytes(length, '\0');
    EXPECT_TRUE(read_disc_bytes(image, offset, bytes.data(), length)) << "last_error " << image.last_error;
    return bytes;
}

// The defaulted equality compares path, lba and size, so one EXPECT_EQ on two vectors also checks
// the order of the files.
struct ListedFile {
    std::string path;
    uint64_t lba;
    uint64_t size;
    bool operator==(const ListedFile&) const = default;
};

std::vector<ListedFile> listing(const fs::path& path) {
    DiscImage image;
    std::string error;
    EXPECT_TRUE(open_disc_image(image, path, error)) << error;
    std::vector<IsoFileEntry> files;
    EXPECT_TRUE(list_iso_files(image, files));
    std::vector<ListedFile> out;
    for (const auto& f : files)
        out.push_back({f.path, f.lba, f.size});
    return out;
}

TEST(DiscImage, EveryFormGivesTheSameListingAndBytes) {
    const SharedImages& s = shared_images();
    const auto reference = listing(s.iso);
    // Without this count, two walks that both came back empty would compare as equal below.
    ASSERT_EQ(reference.size(), s.tree.files.size());
    const std::pair<fs::path, uint32_t> forms[] = {{s.iso, kDiscPlain},
                                                   {s.gzip, kDiscGzip},
                                                   {s.zip_stored, kDiscZipStored},
                                                   {s.zip_deflated, kDiscZipDeflated},
                                                   {s.zip64, kDiscZipDeflated},
                                                   {s.dvd_chd, kDiscChd},
                                                   {s.cd_chd, kDiscChd}};
    for (const auto& [path, kind] : forms) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(listing(path), reference);
        DiscImage image;
        std::string error;
        ASSERT_TRUE(open_disc_image(image, path, error)) << error;
        EXPECT_EQ(image.kind, kind);
        std::vector<IsoFileEntry> files;
        ASSERT_TRUE(list_iso_files(image, files));
        for (const auto& [name, bytes] : s.tree.files) {
            const auto entry = find_iso_file(files, name);
            ASSERT_TRUE(entry) << name;
            // An lba counts sectors of 2048 bytes, so lba 30 starts at byte 61440. Nothing sorts
            // these reads by lba, so a compressed form may have to go back in its stream.
            EXPECT_EQ(read_all(image, entry->lba * 2048, entry->size), bytes) << name;
        }
        EXPECT_TRUE(drain_compressed_stream(image));
    }
}

TEST(DiscImage, ListingMatchesIsoinfo) {
    const SharedImages& s = shared_images();
    const std::string oracle = run_output("isoinfo -l -i " + quoted(s.iso));
    for (const ListedFile& file : listing(s.iso)) {
        // The listing drops the version suffix that isoinfo prints, so MODULES/1000.FPK is looked
        // up as 1000.FPK;1. The folder is cut off too, so file names must be unique in the tree.
        const std::string name = fs::path(file.path).filename().string() + ";1";
        // isoinfo prints size, then "[ lba 00]" and the name.
        const size_t at = oracle.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        const size_t line = oracle.rfind('\n', at) + 1;
        const std::string text = oracle.substr(line, at - line);
        EXPECT_NE(text.find(" " + std::to_string(file.size) + " "), std::string::npos) << text;
        // The lba is right-aligned in seven columns: 30 becomes five blanks and the digits. The
        // min keeps the unsigned subtraction from wrapping on longer numbers.
        EXPECT_NE(text.find("[" + std::string(7 - std::min<size_t>(7, std::to_string(file.lba).size()), ' ') +
                            std::to_string(file.lba) + " 00]"),
                  std::string::npos)
            << text;
    }
}

TEST(DiscImage, EmptyFileIsAPlainImageOfUnknownSize) {
    TempDir dir;
    write_file(dir / "empty.iso", "");
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "empty.iso", error));
    EXPECT_EQ(image.kind, kDiscPlain);
    EXPECT_EQ(image.size, 0u);
    // Size 0 here means not known rather than known to be empty, yet the read below still has to
    // fail.
    EXPECT_FALSE(image.size_known);
    char byte;
    EXPECT_FALSE(read_disc_bytes(image, 0, &byte, 1));
    EXPECT_EQ(image.last_error, kReadOutside);
}

TEST(DiscImage, PlainReadEndsExactlyAtTheSize) {
    TempDir dir;
    write_file(dir / "x.bin", std::string(5000, 'a'));
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "x.bin", error));
    char buffer[100];
    // 4900 + 100 is exactly 5000 and passes; one byte further on, 4901 + 100 = 5001 is refused as
    // a whole, not shortened.
    EXPECT_TRUE(read_disc_bytes(image, 4900, buffer, 100));
    EXPECT_FALSE(read_disc_bytes(image, 4901, buffer, 100));
    EXPECT_EQ(image.last_error, kReadOutside);
    // Added in 64 bits, this offset and 100 give 89, which would look like a range inside the
    // file.
    EXPECT_FALSE(read_disc_bytes(image, UINT64_MAX - 10, buffer, 100)); // no wrap-around
    EXPECT_EQ(image.last_error, kReadOutside);
    DiscImage missing;
    EXPECT_FALSE(open_disc_image(missing, dir / "missing.iso", error));
    EXPECT_EQ(error, "cannot open the file");
}

// Paths that are no disc file are refused with what they are, found from the open file or, where even the
// open is refused (a socket), from the path.
TEST(DiscImage, PathsThatAreNoFileSayWhatTheyAre) {
    TempDir dir;
    fs::create_directory(dir / "folder.iso");
    const fs::path socket_path = dir / "socket.iso";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        fs::path path;
        const char* error;
    } cases[] = {
        {dir / "folder.iso", "cannot open the file: it is a folder"},
        {socket_path, "cannot open the file: it is a socket"},
        {dir / "missing.iso", "cannot open the file"},
    };
    for (const auto& c : cases) {
        DiscImage image;
        std::string error;
        EXPECT_FALSE(open_disc_image(image, c.path, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    ::close(sock);
}

// A file shorter than any signature is a plain image, read up to its last byte.
TEST(DiscImage, AFileShorterThanASignatureIsPlain) {
    TempDir dir;
    write_file(dir / "short.iso", "xyz");
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "short.iso", error)) << error;
    EXPECT_EQ(image.kind, kDiscPlain);
    EXPECT_EQ(image.size, 3u);
    EXPECT_EQ(read_all(image, 1, 2), "yz");
}

TEST(DiscImage, GzipBackwardReadRestartsOnce) {
    const SharedImages& s = shared_images();
    DiscImage fresh;
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(fresh, s.iso, error));
    ASSERT_TRUE(open_disc_image(image, s.gzip, error));
    // Reading sector 16 first moves the stream past sector 0. Deflate data can only be inflated
    // forwards, so the second read has to begin again from the start, while the first must not
    // count as a restart.
    const std::string sector16 = read_all(image, 16 * 2048, 2048);
    const std::string sector0 = read_all(image, 0, 2048);
    EXPECT_EQ(image.restarts, 1u);
    EXPECT_EQ(sector16, read_all(fresh, 16 * 2048, 2048));
    EXPECT_EQ(sector0, read_all(fresh, 0, 2048));
}

TEST(DiscImage, GzipCutShortOrCorrupt) {
    const SharedImages& s = shared_images();
    TempDir dir;
    const std::string gz = read_file(s.gzip);
    write_file(dir / "cut.iso", gz.substr(0, gz.size() / 2)); // starts 1F 8B: gzip whatever the name
    DiscImage cut;
    std::string error;
    ASSERT_TRUE(open_disc_image(cut, dir / "cut.iso", error));
    EXPECT_EQ(cut.kind, kDiscGzip);
    // 4 MiB is more than the cut stream can yield, so the read runs into the early end. That
    // counts as reading outside the image, not as corrupt data.
    std::vector<char> buffer(4 << 20);
    EXPECT_FALSE(read_disc_bytes(cut, 0, buffer.data(), buffer.size()));
    EXPECT_EQ(cut.last_error, kReadOutside);

    std::string bad = gz;
    // The 100 inverted bytes lie behind the gzip header, so the file still opens as gzip and the
    // damage is met only while inflating.
    for (size_t i = 2000; i < 2100; i++)
        bad[i] = char(~bad[i]);
    write_file(dir / "bad.gz", bad);
    DiscImage corrupt;
    ASSERT_TRUE(open_disc_image(corrupt, dir / "bad.gz", error));
    EXPECT_FALSE(drain_compressed_stream(corrupt));
    EXPECT_EQ(corrupt.last_error, kReadCorrupt);
}

TEST(DiscImage, ReadPastTheEndOfACompressedStream) {
    const SharedImages& s = shared_images();
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, s.gzip, error));
    const uint64_t size = fs::file_size(s.iso);
    char buffer[4096];
    // The first 2048 bytes of this range exist, yet the read fails as a whole. The size asked for
    // afterwards must still be right.
    EXPECT_FALSE(read_disc_bytes(image, size - 2048, buffer, 4096));
    EXPECT_EQ(image.last_error, kReadOutside);
    EXPECT_EQ(disc_image_size(image), size);
}

// error is what open_disc_image reports, reason is what stays in zip_reason. The reason is empty
// when the zip itself cannot be read, as opposed to a readable zip that holds no usable image.
struct ZipCase {
    const char* name;
    const char* make; // shell command run in the folder that holds game.iso
    const char* error;
    const char* reason;
};

TEST(DiscImage, ZipRefusalsAndFailures) {
    const SharedImages& s = shared_images();
    // The first archive holds a full image, but its member name ends in .txt, so the choice goes
    // by name. The last file begins with the signature of a local file header but has no central
    // directory.
    const ZipCase cases[] = {
        {"no-iso", "cp game.iso disc.iso.txt && zip -q z.zip disc.iso.txt", "zip: no-iso", "no-iso"},
        {"several", "mkdir -p b && cp game.iso a.iso && cp game.iso b/a.iso && zip -q -0 z.zip a.iso b/a.iso",
         "zip: several-isos", "several-isos"},
        {"password", "zip -q -P secret z.zip game.iso", "zip: password", "password"},
        {"bzip2", "zip -q -Z bzip2 z.zip game.iso", "zip: unsupported-method", "unsupported-method"},
        {"no-directory", "printf 'PK\\003\\004 not really a zip' | tee z.zip", "no zip directory", ""},
    };
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy_file(s.iso, dir / "game.iso");
        ASSERT_TRUE(run("cd " + quoted(dir.path()) + " && " + c.make));
        DiscImage image;
        std::string error;
        EXPECT_FALSE(open_disc_image(image, dir / "z.zip", error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(image.zip_reason, c.reason);
    }
}

TEST(DiscImage, ZipUpperCaseMemberAndStoredBounds) {
    const SharedImages& s = shared_images();
    TempDir dir;
    fs::copy_file(s.iso, dir / "DISC.ISO");
    ASSERT_TRUE(run("cd " + quoted(dir.path()) +
                    " && echo notes > readme.txt && zip -q -0 z.zip readme.txt DISC.ISO"));
    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "z.zip", error)) << error;
    EXPECT_EQ(image.kind, kDiscZipStored);
    EXPECT_EQ(image.data_length, fs::file_size(s.iso));
    char buffer[2];
    EXPECT_TRUE(read_disc_bytes(image, image.data_length - 1, buffer, 1));
    // The image is the last member, so the archive's directory follows its data in the file. Only
    // the bound at data_length keeps the second byte from being read out of that directory.
    EXPECT_FALSE(read_disc_bytes(image, image.data_length - 1, buffer, 2));
    EXPECT_EQ(image.last_error, kReadOutside);
}

TEST(DiscImage, Zip64CountWithoutLocatorIsBad) {
    const SharedImages& s = shared_images();
    TempDir dir;
    std::string zip = read_file(s.zip_deflated);
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    // These four bytes are the two entry counts of the end record. 0xFFFF in them says that the
    // real count is in a zip64 record, which is found through a locator that this archive does not
    // have.
    zip[end + 8] = zip[end + 9] = zip[end + 10] = zip[end + 11] = char(0xFF);
    write_file(dir / "z.zip", zip);
    DiscImage image;
    std::string error;
    EXPECT_FALSE(open_disc_image(image, dir / "z.zip", error));
    EXPECT_EQ(error, "bad zip64");
}

TEST(DiscImage, FlippedByteInADeflatedMemberFailsItsCrcAtTheEnd) {
    const SharedImages& s = shared_images();
    TempDir dir;
    // A stored zip with one byte of the last sector changed, then the directory's CRC kept: re-zip the
    // altered image and put the original CRC back, so the data inflates cleanly and only the CRC differs.
    std::string iso = read_file(s.iso);
    iso[iso.size() - 5] = char(iso[iso.size() - 5] ^ 0x01);
    write_file(dir / "game.iso", iso);
    ASSERT_TRUE(run("cd " + quoted(dir.path()) + " && zip -q z.zip game.iso"));
    std::string zip = read_file(dir / "z.zip");
    const std::string good = read_file(s.zip_deflated);
    // The archive has one member, hence one directory header, with its CRC-32 at offset 16. The
    // copy stored with the member still fits the altered data, so the test also shows that the
    // directory's value is the one compared.
    const size_t central = zip.rfind(std::string("PK\x01\x02", 4));
    const size_t good_central = good.rfind(std::string("PK\x01\x02", 4));
    zip.replace(central + 16, 4, good.substr(good_central + 16, 4));
    write_file(dir / "z.zip", zip);

    DiscImage image;
    std::string error;
    ASSERT_TRUE(open_disc_image(image, dir / "z.zip", error)) << error;
    std::string sector(2048, '\0');
    // The CRC covers the whole member and can only be judged once the last byte is out, so an
    // early read succeeds.
    EXPECT_TRUE(read_disc_bytes(image, 0, sector.data(), sector.size()));
    EXPECT_FALSE(drain_compressed_stream(image));
    EXPECT_EQ(image.last_error, kReadCorrupt);

    DiscImage whole;
    ASSERT_TRUE(open_disc_image(whole, dir / "z.zip", error));
    std::string all(iso.size(), '\0');
    // A read that ends exactly at the member's end must meet the CRC check too, with no drain
    // after it.
    EXPECT_FALSE(read_disc_bytes(whole, 0, all.data(), all.size()));
    EXPECT_EQ(whole.last_error, kReadCorrupt);
}

} // namespace
