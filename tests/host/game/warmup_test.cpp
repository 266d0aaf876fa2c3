/*
 * Checks the warmup by its log line: files in subfolders are counted and their bytes added up, and
 * an empty folder gives zero totals. The movie archive is recognized by its exact file name.
 */
#include "tests/support/test_folder.h"
#include "host/game/warmup.h"

#include <gtest/gtest.h>

namespace {

TEST(Warmup, MovieArchiveIsNamedExactly) {
    EXPECT_TRUE(qor_host::is_movie_archive("/g/MOVIE.AFS"));
    EXPECT_FALSE(qor_host::is_movie_archive("/g/movie.afs"));
    // Only the last part of the path counts, not a folder of that name.
    EXPECT_FALSE(qor_host::is_movie_archive("/MOVIE.AFS/x"));
}

TEST(Warmup, ReadsEveryFileOnceAndReportsTotals) {
    const auto dir = fresh_test_dir("warmup");
    write_file(dir / "QRVX_318.04", std::string(10, 'e'));
    write_file(dir / "DATA.AFS", std::string(3000, 'd'));
    write_file(dir / "MOVIE.AFS", std::string(5, 'm'));
    std::filesystem::create_directories(dir / "sub");
    write_file(dir / "sub" / "x.bin", std::string(2u << 20, 'x'));
    testing::internal::CaptureStderr();
    qor_host::warmup_files(dir);
    const std::string err = testing::internal::GetCapturedStderr();
    // 10 + 3000 + 5 + 2097152 = 2100167, the last being the 2 MiB file in the subfolder.
    EXPECT_NE(err.find(", 4 files, 2100167 bytes\n"), std::string::npos) << err;
    // Found at position 0, so nothing is logged before it.
    EXPECT_EQ(err.rfind("[qor] warmup ", 0), 0u);

    const auto empty = fresh_test_dir("warmup-empty");
    testing::internal::CaptureStderr();
    qor_host::warmup_files(empty);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(", 0 files, 0 bytes\n"), std::string::npos);
}

} // namespace
