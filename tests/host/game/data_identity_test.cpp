/*
 * Checks the data identity by building small game folders and comparing the result with a hash
 * worked out here over the exact bytes it should cover. The full identity takes the ELF's bytes,
 * then the size and contents of DATA, BGM, SE and MOVIE in that order. The start identity takes
 * the ELF's size and bytes, then only the four archive sizes. The last test feeds a stream that
 * breaks off, to show that a failed read is not taken for the end of a file.
 */
#include "host/game/data_identity.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <istream>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

// Xor first, then multiply, wrapping modulo 2^64. The unsigned char matters: a byte over 0x7F read
// as a signed char would be sign-extended and flip the upper bits of the hash.
uint64_t fnv(const std::string& bytes) {
    uint64_t h = qor_host::kFnvOffsetBasis;
    for (unsigned char c : bytes)
        h = (h ^ c) * qor_host::kFnvPrime;
    return h;
}

// Eight bytes, lowest first: 3 becomes 03 and seven zero bytes. The string carries its length, so
// the zero bytes are hashed too.
std::string size_bytes(uint64_t n) {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s.push_back(char(n >> (8 * i)));
    return s;
}

fs::path make_game(const std::string& name, const std::string& se) {
    const fs::path dir = fresh_test_dir(name);
    write_file(dir / "QRVX_318.04", "elf!");
    write_file(dir / "DATA.AFS", "data");
    write_file(dir / "BGM.AFS", "bgm");
    write_file(dir / "SE.AFS", se);
    write_file(dir / "MOVIE.AFS", "");
    return dir;
}

TEST(DataIdentity, HashesTheElfAndEveryArchive) {
    const fs::path a = make_game("id-a", "se");
    std::string error;
    const uint64_t id = qor_host::compute_data_identity((a / "QRVX_318.04").string(), error);
    EXPECT_EQ(error, "");
    // The ELF adds its bytes without a size. The empty MOVIE.AFS still adds eight zero bytes for
    // its size.
    EXPECT_EQ(id, fnv("elf!" + size_bytes(4) + "data" + size_bytes(3) + "bgm" + size_bytes(2) + "se" +
                      size_bytes(0)));
    // "sf" is as long as "se", so only the contents tell the two folders apart.
    const fs::path b = make_game("id-b", "sf");
    EXPECT_NE(qor_host::compute_data_identity((b / "QRVX_318.04").string(), error), id);
    // The ELF's name is not part of it.
    fs::rename(b / "QRVX_318.04", b / "renamed.elf");
    // With the old contents back, only the folder and the ELF's name differ from the first game.
    write_file(b / "SE.AFS", "se");
    EXPECT_EQ(qor_host::compute_data_identity((b / "renamed.elf").string(), error), id);
}

TEST(DataIdentity, MissingArchiveGivesZeroAndItsPath) {
    const fs::path a = make_game("id-missing", "se");
    fs::remove(a / "BGM.AFS");
    std::string error;
    EXPECT_EQ(qor_host::compute_data_identity((a / "QRVX_318.04").string(), error), 0u);
    EXPECT_EQ(error, "cannot read the size of " + (a / "BGM.AFS").string());
}

TEST(DataIdentity, StartIdentityTakesOnlyArchiveSizes) {
    const fs::path a = fresh_test_dir("id-start");
    write_file(a / "QRVX_318.04", "elf!");
    const std::string zero = size_bytes(0);
    // Absent archives count as size zero here, where the full identity reports an error.
    EXPECT_EQ(qor_host::start_data_identity((a / "QRVX_318.04").string()),
              fnv(size_bytes(4) + "elf!" + zero + zero + zero + zero));
    // The 5 has to land in the third of the four sizes, the place of SE.AFS.
    write_file(a / "SE.AFS", "12345");
    EXPECT_EQ(qor_host::start_data_identity((a / "QRVX_318.04").string()),
              fnv(size_bytes(4) + "elf!" + zero + zero + size_bytes(5) + zero));
}

// Gives its bytes, then either ends or fails the next read as a disc or network file system can.
class FailingAfter : public std::streambuf {
public:
    FailingAfter(std::string bytes, bool fail) : bytes_(std::move(bytes)), fail_(fail) {
        // The read pointers refer to the member, not to the parameter it was moved from.
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

protected:
    int_type underflow() override {
        // Reached once the bytes are used up. The istream catches the exception and sets its bad
        // bit, which is how the hash can tell a failure from an end.
        if (fail_) throw std::ios_base::failure("input/output error");
        return traits_type::eof();
    }

private:
    std::string bytes_;
    bool fail_;
};

TEST(DataIdentity, AReadThatFailsPartWayIsAnError) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "fails" : "ends");
        FailingAfter buffer("abc", fail);
        std::istream in(&buffer);
        uint64_t h = qor_host::kFnvOffsetBasis;
        EXPECT_EQ(qor_host::hash_stream_contents(in, h), !fail);
        if (!fail) {
            EXPECT_EQ(h, fnv("abc"));
        }
    }
    // A folder opens like a file, and its first read fails.
    const fs::path a = make_game("id-unreadable", "se");
    fs::remove(a / "QRVX_318.04");
    fs::create_directory(a / "QRVX_318.04");
    std::string error;
    EXPECT_EQ(qor_host::compute_data_identity((a / "QRVX_318.04").string(), error), 0u);
    EXPECT_EQ(error, "cannot read " + (a / "QRVX_318.04").string());
}

} // namespace
