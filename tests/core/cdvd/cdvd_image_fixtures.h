// Disc images for the core's CDVD tests: an ISO made by genisoimage in the test's own folder, its other
// layouts made from it, and a small CSO/ZSO writer (no Debian tool writes them).
#pragma once

#include "core/cdvd/images/InputIsoFile.h"
#include "tests/setup/disc_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cdvd_test {

namespace fs = std::filesystem;

// An ISO of a game tree with `extra` more bytes of data in BIG.BIN; the ISO's bytes.
std::string make_game_iso(const fs::path& dir, const fs::path& iso, size_t extra = 0);

// The ISO's 2048-byte sectors in another layout: `block` bytes per sector (2048, 2336, 2352 or 2448) after
// `lead_in` bytes of zeros; 2352 and 2448 are raw mode 2 form 1 sectors (2448 with zero subchannel bytes).
std::string relayout(const std::string& iso, uint32_t block, uint32_t lead_in);

struct CsoOptions {
    bool zso = false;
    uint32_t frame_size = 2048;
    uint8_t index_shift = 0;
    uint8_t version = 1;
    // Frames written uncompressed (bit 31 of the index).
    std::vector<uint32_t> stored_frames;
};
std::string write_cso(const std::string& data, const CsoOptions& options);

// Every sector of the image in format 3 equals the ISO's 2048 bytes: first in order, then `shuffled` of them
// in a shuffled order. The image's block count is `blocks` (the ISO's sector count when 0).
void expect_sectors_equal(InputIsoFile& file, const std::string& iso, const std::string& label, u32 blocks = 0,
                          size_t shuffled = SIZE_MAX);

// A test suite over one game ISO made once in the suite's own folder.
class IsoSuite : public ::testing::Test {
protected:
    static void make(const char* prefix, size_t extra = 0);
    static void TearDownTestSuite();
    static const std::string& iso() { return *iso_; }
    static std::string path(const std::string& name) { return dir_->file(name); }

    static qor_test::TempDir* dir_;
    static std::string* iso_;
};

// The bytes of one logged message level and up, kept while the object lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;
    bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
    void clear();
};

} // namespace cdvd_test
