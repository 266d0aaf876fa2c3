/*
 * Checks Sha256Digest against fixed digests and against the sha256sum program. Each known message
 * is hashed in one call and again in pieces through DigestOf, so the result may not depend on how
 * the input is cut. The digest of a file must equal that of the same bytes in memory, and is an
 * empty string for a missing file, a directory or a pipe.
 */
#include "common/Sha256Digest.h"
#include "tests/common/outside_tools.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

// The digest of `data` fed in pieces of `piece` bytes (all at once for 0).
std::string DigestOf(const std::string& data, size_t piece = 0) {
    Sha256Digest digest;
    // A piece longer than the data makes the loop run once; for empty data it does not run, and
    // FinalHex comes with no Update before it.
    if (piece == 0) piece = data.size() + 1;
    for (size_t i = 0; i < data.size(); i += piece)
        digest.Update(data.data() + i, std::min(piece, data.size() - i));
    return digest.FinalHex();
}

TEST(Sha256Digest, KnownAnswers) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 16));
        EXPECT_EQ(Sha256Digest::Hex(c.data.data(), c.data.size()), c.digest);
        // SHA-256 works on 64-byte blocks: 63, 64 and 65 cut just before, on and just after a
        // block's edge, and 4097 is 64 whole blocks and one byte.
        for (size_t piece : {1, 63, 64, 65, 4097})
            EXPECT_EQ(DigestOf(c.data, piece), c.digest) << piece;
    }
}

TEST(Sha256Digest, IsUsedUpByItsResult) {
    Sha256Digest digest;
    digest.Update("abc", 3);
    EXPECT_EQ(digest.FinalHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The first call finished the digest, so a second gives an empty string, not the same digest
    // again.
    EXPECT_EQ(digest.FinalHex(), "");
}

TEST(Sha256Digest, FileDigestAgreesWithSha256sumAtEveryBoundary) {
    if (!HaveProgram("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    const TempDir dir;
    // Padding takes at least 9 bytes, a marker and an 8-byte length: 55 bytes still fill one
    // block, 56 need a second.
    for (const size_t size : {0, 1, 55, 56, 63, 64, 65, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // 131 is odd, so any 256 bytes in a row all differ and a misplaced or repeated piece
        // changes the digest.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) & 0xFF);
        const std::string file = (dir / ("f" + std::to_string(size))).string();
        WriteWholeFile(file, bytes);
        std::string out;
        ASSERT_EQ(RunCommand("sha256sum " + ShellQuote(file), &out), 0);
        // sha256sum prints the 64 hex digits first and the file name after them.
        const std::string expected = out.substr(0, 64);
        EXPECT_EQ(Sha256Digest::FileHex(file), expected);
        EXPECT_EQ(Sha256Digest::Hex(bytes.data(), bytes.size()), expected);
    }
}

TEST(Sha256Digest, NoFileDigestForWhatIsNotARegularFile) {
    const TempDir dir;
    EXPECT_EQ(Sha256Digest::FileHex(dir / "missing"), "");
    EXPECT_EQ(Sha256Digest::FileHex(dir.path()), "");
    const std::filesystem::path pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(Sha256Digest::FileHex(pipe), "");  // would block for good if read
}

} // namespace
