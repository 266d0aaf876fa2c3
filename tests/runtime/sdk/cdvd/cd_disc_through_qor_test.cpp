// A guest program of ours reads a disc file by search, by sector and through the stream under qor: from the
// game's folder alone, and with the folder made into an ISO, a CHD and a gzip image whose own directory it
// then reads as well. Every read gives the file's bytes.
#include "tests/setup/disc_fixtures.h"
#include "tests/runtime/sdk/support/guest_program_runner.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

std::string hex8(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

uint32_t fnv(const std::string& bytes) {
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

Ended run_qor(const fs::path& elf, const fs::path& user, const std::string& image) {
    GuestProgramRun run{CD_DISC_MODULE, elf, user};
    if (!image.empty()) run.args = {"--iso", image};
    return run_guest_program(run);
}

class CdDiscThroughQor : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = qor_test::fixture_bytes(70000, 19); // 35 sectors, the last one partly
        qor_test::write_file(game / "DATA" / "FILE.BIN", bytes);
        qor_test::write_file(game / "DATA" / "OTHER.BIN", qor_test::fixture_bytes(5000, 3));
        fs::copy_file(CD_DISC_ELF, game / "cd_disc.elf");
        sum = hex8(fnv(bytes));
    }
    void expect_reads(const Ended& e, bool image) {
        ASSERT_EQ(e.code, 0) << e.out;
        const std::string lines[] = {"search lsn 00100000", "search size 00011170", "sector read " + sum,
                                     "stream read " + sum, "error 00000000"};
        for (const std::string& line : lines)
            EXPECT_NE(e.out.find(line + "\n"), std::string::npos) << line << "\n" << e.out;
        EXPECT_NE(e.out.find(image ? "image read " + sum + "\n" : std::string("no image\n")), std::string::npos)
            << e.out;
    }

    qor_test::TempDir dir{"qor-cd-disc"};
    fs::path game = dir / "game";
    std::string bytes, sum;
};

TEST_F(CdDiscThroughQor, TheGameFolderAloneServesSearchSectorsAndStream) {
    expect_reads(run_qor(game / "cd_disc.elf", dir / "user", ""), false);
}

TEST_F(CdDiscThroughQor, EveryImageKindGivesTheSameSectors) {
    const fs::path iso = dir / "game.iso", chd = dir / "game.chd", gz = dir / "game.iso.gz";
    ASSERT_TRUE(qor_test::run("xorriso -as mkisofs -quiet -V QORCD -o " + qor_test::quoted(iso) + " " +
                              qor_test::quoted(game)));
    ASSERT_TRUE(qor_test::make_dvd_chd(iso, chd));
    ASSERT_TRUE(qor_test::run("gzip -k " + qor_test::quoted(iso)));
    for (const fs::path& image : {iso, chd, gz}) {
        SCOPED_TRACE(image.filename().string());
        expect_reads(run_qor(game / "cd_disc.elf", dir / "user", image.string()), true);
    }
}

} // namespace
