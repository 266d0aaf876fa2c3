#include "common/MD5Digest.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

std::string Hex(const u8 digest[16]) {
    char text[33];
    for (int i = 0; i < 16; i++)
        std::snprintf(text + i * 2, 3, "%02x", digest[i]);
    return text;
}

std::string DigestOf(const std::string& data, size_t piece = 0) {
    MD5Digest md5;
    if (piece == 0) {
        md5.Update(data.data(), static_cast<u32>(data.size()));
    } else {
        for (size_t i = 0; i < data.size(); i += piece)
            md5.Update(data.data() + i, static_cast<u32>(std::min(piece, data.size() - i)));
    }
    u8 digest[16];
    md5.Final(digest);
    return Hex(digest);
}

} // namespace

TEST(MD5Digest, Rfc1321TestSuite) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors)
        EXPECT_EQ(DigestOf(input), digest) << input;
}

TEST(MD5Digest, PiecesGiveTheSameDigestAsOneUpdate) {
    std::string data(10000, '\0');
    std::mt19937 rng(5);
    for (char& c : data)
        c = static_cast<char>(rng());
    const std::string whole = DigestOf(data);
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u})
        EXPECT_EQ(DigestOf(data, piece), whole) << piece;
}

TEST(MD5Digest, AgreesWithMd5sum) {
    TempDir tmp;
    std::string data(123457, '\0');
    std::mt19937 rng(11);
    for (char& c : data)
        c = static_cast<char>(rng());
    WriteWholeFile(tmp.file("blob"), data);
    const std::string command = "md5sum '" + tmp.file("blob") + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(DigestOf(data), std::string(line, 32));
}
