#include "common/Sha256Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The digest of `data` fed in pieces of `piece` bytes (all at once for 0).
std::string DigestOf(const std::string& data, size_t piece = 0) {
    Sha256Digest digest;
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
        for (size_t piece : {1, 63, 64, 65, 4097})
            EXPECT_EQ(DigestOf(c.data, piece), c.digest) << piece;
    }
}

TEST(Sha256Digest, IsUsedUpByItsResult) {
    Sha256Digest digest;
    digest.Update("abc", 3);
    EXPECT_EQ(digest.FinalHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest.FinalHex(), "");
}

} // namespace
