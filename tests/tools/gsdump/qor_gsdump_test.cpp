// qor-gsdump on dumps written by our writers: the listing, a replay through the library, refusals.
#include "GS/GSDump/GSDumpWriter.h"
#include "GS/GSRenderer/GSRenderer.h"
#include "tests/support/command.h"
#include "tests/support/gif_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace gif_test;

// A dump of a real state blob, a sprite packet per frame and four vsyncs.
std::string write_dump(const std::string& base) {
    GSRendererRecording gs;
    GSFreezeData fd;
    gs.Freeze(&fd, true);
    std::vector<u8> blob(static_cast<size_t>(fd.size));
    fd.data = blob.data();
    gs.Freeze(&fd, false);
    const std::vector<u8> regs(kGSDumpRegsSize);
    auto d = GSDumpBase::CreateZstDump(base, "QRVX-31804", 0x55AA, {}, {fd.size, blob.data()}, regs.data());
    for (int n = 0; n < 4; ++n) {
        Gif g;
        g.regs({{0x4C, frame(0, 10, 0)}, {0x40, scissor(0, 639, 0, 447)}, {0x00, 6}, {0x05, xyz(n, 0)},
                {0x05, xyz(50, 50)}});
        d->AddTransfer(3, g.data(), g.size());
        d->AddVSync(n & 1, n == 3, regs.data());
    }
    EXPECT_TRUE(d->Finish());
    return d->FileName();
}

std::string tool(const std::string& args, int* code) {
    return qor_test::run_output(std::string(QOR_GSDUMP) + " " + args, code);
}

TEST(QorGsdump, ListsTheDumpAndReplaysItThroughTheLibrary) {
    qor_test::TempDir dir("gsdump-tool");
    const std::string dump = qor_test::quoted(write_dump(dir.file("clip")));
    int code = -1;
    const std::string listing = tool("--check " + dump, &code);
    EXPECT_EQ(code, 0) << listing;
    EXPECT_NE(listing.find("serial: QRVX-31804\ncrc: 000055aa\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("transfers: 4 (384 bytes)\nvsyncs: 4\nfifo reads: 0\nregisters: 4\n"), std::string::npos)
        << listing;
    const std::string out = tool("--loops 2 --png " + qor_test::quoted(dir.path()) + " " + dump, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("replayed: 8 vsyncs, 768 bytes of GIF data"), std::string::npos) << out;
}

TEST(QorGsdump, RefusesBadArgumentsAndDamagedDumps) {
    qor_test::TempDir dir("gsdump-tool");
    const std::string dump = write_dump(dir.file("cut"));
    std::filesystem::resize_file(dump, 20);
    const struct {
        std::string args;
        int code;
        const char* text;
    } cases[] = {
        {"", 2, "usage: qor-gsdump"},
        {"--loops 0 x.gs", 2, "usage: qor-gsdump"},
        {"--frobnicate x.gs", 2, "unknown or incomplete argument: --frobnicate"},
        {qor_test::quoted(dir.file("absent.gs")), 1, "absent.gs"},
        {qor_test::quoted(dump), 1, "Failed to read"},
    };
    for (const auto& c : cases) {
        int code = -1;
        const std::string out = tool(c.args, &code);
        EXPECT_EQ(code, c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
}

} // namespace
