#include "disc_fixtures.h"

#include "setup/iso9660.h"

#include <gtest/gtest.h>

using namespace qor_test;

namespace {

std::string tool(const std::string& args, int* rc, const std::string& env = "") {
    return run_output(env + " " + quoted(qor_disc_tool()) + " " + args, rc);
}

TEST(QorDiscTool, ListCheckAndCopy) {
    const SharedImages& s = shared_images();
    int rc = -1;
    const std::string iso_list = tool("list " + quoted(s.iso), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(iso_list.find("MODULES/1000.FPK\t"), std::string::npos);
    EXPECT_EQ(tool("list " + quoted(s.cd_chd), &rc), iso_list);

    const std::string check = tool("check " + quoted(s.iso), &rc);
    EXPECT_EQ(rc, 1); // the fixture is not the release
    EXPECT_NE(check.find("code: 16"), std::string::npos) << check;

    TempDir dir;
    const std::string out = tool("copy " + quoted(s.zip_deflated) + " " + quoted(dir / "game"), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "done: 6 written, 0 kept, 0 restarts\n");
    EXPECT_EQ(read_file(dir / "game/DATA.AFS"), s.tree.data);
    tool("list", &rc);
    EXPECT_EQ(rc, 2);
}

// QOR_TEST_FAULT is read once per process, so each value runs the copy in a process of its own.
TEST(QorDiscTool, InjectedFaults) {
    const SharedImages& s = shared_images();
    TempDir work;
    write_file(work / "m.toml", [&] {
        std::string text = "[[variant]]\nid = \"jp\"\n";
        for (const auto& [path, bytes] : s.tree.files)
            text += "[[variant.file]]\npath = \"" + path + "\"\nsize = " + std::to_string(bytes.size()) +
                    "\nsha256 = \"" + sha256_of(bytes) + "\"\n";
        return text;
    }());
    struct Case {
        const char* value;
        const char* expect;
    };
    const Case cases[] = {
        {"eio@read", "failed: Reading stopped at 0 % (input/output error).\ncode: 19\ndetail: 0\n"},
        {"eio@read:3", "code: 19\n"},
        {"enospc@copy:50%", " (disk full?)\ncode: 31\n"},
        {"eio@copy", "done: 6 written"},
        {"eio@read:2,eio@read:2", "code: 19\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int rc = -1;
        const std::string out =
            tool("copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + quoted(work / "m.toml"),
                 &rc, std::string("QOR_TEST_FAULT='") + c.value + "'");
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.value << "\n" << out;
    }
    // eio@read:3 fires at the third block read, in disc order and 1 MiB blocks.
    qor_setup::DiscImage image;
    std::string error;
    ASSERT_TRUE(qor_setup::open_disc_image(image, s.iso, error));
    std::vector<qor_setup::IsoFileEntry> files;
    ASSERT_TRUE(qor_setup::list_iso_files(image, files));
    std::vector<uint64_t> blocks;
    uint64_t total = 0;
    for (const auto& f : files) {
        total += f.size;
        for (uint64_t at = 0; at < f.size; at += 1048576)
            blocks.push_back(std::min<uint64_t>(1048576, f.size - at));
    }
    ASSERT_GE(blocks.size(), 3u);
    const uint64_t before_third = blocks[0] + blocks[1];
    TempDir dir;
    int rc = -1;
    const std::string third =
        tool("copy " + quoted(s.iso) + " " + quoted(dir / "g") + " --manifest " + quoted(work / "m.toml"),
             &rc, "QOR_TEST_FAULT=eio@read:3");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(third.find("detail: " + std::to_string(before_third * 100 / total) + "\n"), std::string::npos)
        << third;
    EXPECT_FALSE(fs::exists(dir / "g" / "DATA.AFS.part"));
}

} // namespace
