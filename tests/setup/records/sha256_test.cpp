// The pipeline's own SHA-256 against sha256sum, at the padding boundaries and the file chunk boundary.
#include "setup/records/sha256.h"
#include "tests/support/command.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string sha256sum_of(const fs::path& file) {
    return qor_test::run_output("sha256sum " + qor_test::quoted(file)).substr(0, 64);
}

TEST(Sha256, AgreesWithSha256sumAtEveryBoundary) {
    const fs::path dir = fresh_test_dir("sha256-sizes");
    for (const size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) & 0xFF);
        const fs::path file = dir / ("f" + std::to_string(size));
        write_file(file, bytes);
        const std::string expected = sha256sum_of(file);
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_EQ(qor_setup::sha256_file_hex(file), expected);
        EXPECT_EQ(qor_setup::sha256_buffer_hex(bytes), expected);
    }
}

TEST(Sha256, StandardVectors) {
    EXPECT_EQ(qor_setup::sha256_buffer_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(qor_setup::sha256_buffer_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, NoDigestForWhatIsNotAReadableFile) {
    const fs::path dir = fresh_test_dir("sha256-none");
    EXPECT_EQ(qor_setup::sha256_file_hex(dir / "missing"), "");
    EXPECT_EQ(qor_setup::sha256_file_hex(dir), "");
}

} // namespace
