// Gzip and zlib images made by gzip and pigz, read through their seek index.
#include "core/cdvd/images/GzippedFileReader.h"
#include "core/cdvd/images/InputIsoFile.h"

#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace cdvd_test;
using qor_test::read_file;
using qor_test::run;
using qor_test::write_file;

// The layer is a function-local static, so it stays alive for as long as the host may refer to it,
// across all suites in the process. It is installed only if no base layer is there yet.
MemorySettingsInterface& settings() {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    return base;
}

// The tool's output goes to the file; the subshell keeps the runner's own redirection off it.
bool compress(const std::string& tool, const std::string& in, const std::string& out) {
    // With -c the tool leaves its input in place, which matters because several outputs come from
    // one image. The size is looked at only after a successful run, as file_size throws if the
    // file is missing.
    return run("(" + tool + " -c " + qor_test::quoted(in) + " > " + qor_test::quoted(out) + ")") &&
           std::filesystem::file_size(out) > 0;
}

void set_template(const std::string& text) {
    settings().SetStringValue("VizIroz", "GzipIsoIndexTemplate", text.c_str());
}


class CdvdGzip : public IsoSuite {
protected:
    // With an index point at the start and others 4 MiB apart, 11 MiB is enough for at least three
    // points, at 0, 4 and 8 MiB.
    static void SetUpTestSuite() { make("qor-cdvd-gzip", 11 * 1024 * 1024); }
    void SetUp() override {
        // Put back for each test, because TheTemplatePlacesTheIndexOrFailsTheOpen changes it.
        // Without a folder in the template the index lands beside the image; with a relative one,
        // under DataRoot.
        set_template("$(f).index.tmp");
        EmuFolders::DataRoot = dir_->file("data");
    }
    // The image compressed by `tool` into a file of the name given.
    static std::string compressed(const std::string& tool, const std::string& name) {
        // The file is kept for the whole suite and made by the first test that asks for it, so its
        // index may also be there already.
        const std::string out = path(name);
        if (!std::filesystem::exists(out)) {
            EXPECT_TRUE(compress(tool, path("game.iso"), out)) << tool;
        }
        return out;
    }
};

TEST_F(CdvdGzip, TheIndexIsBuiltOnceAndReadBackOnTheNextOpen) {
    for (const auto& [tool, name] : {std::pair{"gzip -n", "game.iso.gz"}, std::pair{"pigz -z", "zlib.gz"}}) {
        const std::string image = compressed(tool, name);
        ASSERT_TRUE(std::filesystem::exists(image));
        const std::string index = image + ".index.tmp";
        // An index left by another test would be read back, and the scan expected below would not
        // happen.
        std::filesystem::remove(index);
        {
            LogCapture log;
            InputIsoFile file;
            Error error;
            ASSERT_TRUE(file.Open(image, &error)) << name << ": " << error.GetDescription();
            EXPECT_TRUE(log.has("Scanning compressed file to generate a quick access index")) << log.text();
            EXPECT_TRUE(log.has("Gzip quick access index file saved to disk: '" + index + "'")) << log.text();
            expect_sectors_equal(file, iso(), name, 0, 300);
        }
        const std::string bytes = read_file(index);
        ASSERT_EQ(bytes.compare(0, 18, "qor.index.gzip.v1|"), 0);
        u32 count;
        // Copied out with memcpy because offset 18 is not aligned for a u32.
        std::memcpy(&count, bytes.data() + 18, 4);
        // A point at the start and one after each 4 MiB span that is not the last.
        EXPECT_GE(count, 3u);
        // The size follows from the count alone: an 18-byte mark, 28 bytes of header that begin
        // with the count, and 32788 bytes a point. Three points make 98410 bytes.
        EXPECT_EQ(bytes.size(), 18u + 28u + 32788u * count);

        LogCapture log;
        InputIsoFile file;
        ASSERT_TRUE(file.Open(image, nullptr));
        EXPECT_TRUE(log.has("Gzip quick access index read from disk: '" + index + "'")) << log.text();
        EXPECT_FALSE(log.has("Scanning")) << log.text();
        expect_sectors_equal(file, iso(), std::string(name) + " again", 0, 300);
    }
}

TEST_F(CdvdGzip, TheTemplatePlacesTheIndexOrFailsTheOpen) {
    const std::string image = compressed("gzip -n", "game.iso.gz");
    std::filesystem::create_directories(path("data/indexes"));
    // The spaces around the template are trimmed, and $(f) stands for the image's file name
    // without its folder.
    set_template("  indexes/$(f).idx ");
    {
        InputIsoFile file;
        ASSERT_TRUE(file.Open(image, nullptr));
    }
    EXPECT_TRUE(std::filesystem::exists(path("data/indexes/game.iso.gz.idx")));

    // In order: no $(f), two of them, one with nothing added to the image's own name, and one that
    // isn't closed. All four fail the open with the same message.
    for (const char* bad : {"index.tmp", "$(f)a$(f).idx", "indexes/$(f)", "$(f"}) {
        set_template(bad);
        InputIsoFile file;
        Error error;
        EXPECT_FALSE(file.Open(image, &error)) << bad;
        EXPECT_NE(error.GetDescription().find("gzip index"), std::string::npos) << error.GetDescription();
        EXPECT_NE(error.GetDescription().find("exactly one '$(f)'"), std::string::npos) << error.GetDescription();
    }
}

TEST_F(CdvdGzip, AnIndexThatDoesNotFitItsImageIsRebuilt) {
    const std::string image = compressed("gzip -n", "game.iso.gz");
    const std::string index = image + ".index.tmp";
    {
        InputIsoFile file;
        ASSERT_TRUE(file.Open(image, nullptr));
    }
    const std::string good = read_file(index);

    // Another image's index: its points lie beyond this image's compressed bytes.
    const std::string small = path("small.iso");
    write_file(small, iso().substr(0, 64 * 2048));
    ASSERT_TRUE(compress("gzip -n", small, small + ".gz"));
    struct Case {
        std::string bytes;
        std::string message;
    };
    // Each case is turned down at a different check: a size that disagrees with the count, an
    // empty file, a wrong mark, and last a well-formed index whose points don't fit the small
    // image.
    const Case cases[] = {
        {good.substr(0, good.size() - 100), "Unexpected size of gzip index: '"},
        {"", "Invalid gzip index size: 0"},
        {"nope" + good.substr(4), "Incompatible gzip index: '"},
        {good, "Incompatible gzip index: '"},
    };
    for (const Case& c : cases) {
        // Written again for each case, since the open before it has replaced the bad index with a
        // rebuilt one.
        write_file(small + ".gz.index.tmp", c.bytes);
        LogCapture log;
        InputIsoFile file;
        Error error;
        // A bad index is not an error for the caller: the open succeeds, and the log is what shows
        // the rejection and the new scan.
        ASSERT_TRUE(file.Open(small + ".gz", &error)) << error.GetDescription();
        EXPECT_TRUE(log.has(c.message)) << c.message << "\n" << log.text();
        EXPECT_TRUE(log.has("Scanning compressed file")) << log.text();
        expect_sectors_equal(file, iso().substr(0, 64 * 2048), c.message);
    }
}

TEST_F(CdvdGzip, ATruncatedStreamFailsTheOpenWithItsCode) {
    const std::string image = compressed("gzip -n", "game.iso.gz");
    const std::string cut = path("cut.gz");
    // Keeps the first 3 MiB, so the stream starts well and breaks off during the scan. The
    // compressed image must be longer than that for this to be a cut.
    write_file(cut, read_file(image).substr(0, 3 * 1024 * 1024));
    InputIsoFile file;
    Error error;
    EXPECT_FALSE(file.Open(cut, &error));
    EXPECT_EQ(error.GetDescription(), "ERROR (-3): Index could not be generated for file '" + cut + "'");
    // The failed scan must leave no index behind, or the next open could take it for a finished
    // one.
    EXPECT_FALSE(std::filesystem::exists(cut + ".index.tmp"));
}

TEST_F(CdvdGzip, AFinalPartialBlockIsCounted) {
    const std::string odd = path("odd.iso");
    // 40 * 2048 + 100 = 82020 bytes, a little over 40 blocks, so the count has to round up to 41.
    write_file(odd, iso().substr(0, 40 * 2048) + std::string(100, 'x'));
    ASSERT_TRUE(compress("gzip -n", odd, odd + ".gz"));
    InputIsoFile file;
    ASSERT_TRUE(file.Open(odd + ".gz", nullptr));
    EXPECT_EQ(file.GetBlockCount(), 41u);
}

} // namespace
