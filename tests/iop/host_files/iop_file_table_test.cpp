/*
 * Opens files by guest path through a descriptor table and checks what read, write, seek, close
 * and stat report for them. The fixture points the three device folders into a temporary directory
 * and fills a ROM image held in memory, so open() reaches either real files or ROM bytes. put()
 * and get() go around the table, which lets a test compare what the table did with what is on
 * disk.
 */
#include "iop/host_files/iop_file_table.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kiro::iop;
namespace fs = std::filesystem;

namespace {

class IopFiles : public testing::Test {
protected:
    // Just the host folder is created here; cd and mc are named in the folders but not made, so
    // opening a file on cdrom0 finds nothing.
    void SetUp() override {
        tmp_ = std::make_unique<qor_test::TempDir>("qor-iopfiles");
        root = tmp_->path();
        fs::create_directories(root / "host");
        folders = {(root / "host"), (root / "cd"), (root / "mc")};
        rom_image_init(rom);
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the table opens it.
    void put(const std::string& name, const std::string& text) { std::ofstream(root / "host" / name) << text; }
    std::string get(const std::string& name) {
        std::ifstream in(root / "host" / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int32_t open(const std::string& path, int32_t flags) { return open_iop_file(table, path, flags, folders, rom); }

    // Declared first and therefore destroyed last, after the table.
    std::unique_ptr<qor_test::TempDir> tmp_;
    fs::path root;
    IopDeviceFolders folders;
    RomImage rom;
    IopFileTable table;
};

} // namespace

TEST_F(IopFiles, RomFilesAreServedReadOnlyFromMemory) {
    const int32_t fd = open("rom0:ROMVER", open_flag::read);
    ASSERT_EQ(fd, 3) << "the first descriptor";
    // Zero filled and larger than the 14 bytes read, so the text is terminated for the string
    // comparison.
    char buffer[32] = {};
    EXPECT_EQ(table.read(fd, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "0200AC20040614");
    EXPECT_EQ(table.seek(fd, 0, 2), 14) << "seek to exactly the size";
    EXPECT_EQ(table.read(fd, buffer, 4), 0);
    EXPECT_EQ(table.seek(fd, 15, 0), -1);
    // The last successful seek left the position at 14, so adding INT64_MAX to it would not fit in
    // an int64_t.
    EXPECT_EQ(table.seek(fd, INT64_MAX, 1), -1);
    // Origins 0, 1 and 2 count from the start, the current position and the end; 3 is no origin.
    EXPECT_EQ(table.seek(fd, 0, 3), -1);
    EXPECT_EQ(table.write(fd, "x", 1), -1);
    EXPECT_EQ(table.close(fd), 0);
    EXPECT_EQ(table.close(fd), -1);
    EXPECT_EQ(table.read(fd, buffer, 1), -1);
    // Asking for write access fails the whole open instead of granting a read-only descriptor.
    EXPECT_EQ(open("rom0:ROMVER", open_flag::read | open_flag::write), -1);
    EXPECT_EQ(open("rom0:OSDSYS", open_flag::read), -1);
    // The two refused opens before this one used up no number: 3 is followed by 4.
    EXPECT_EQ(open("rom0:ROMVER", open_flag::read), 4) << "descriptors are not reused";
}

TEST_F(IopFiles, OpenModesKeepOrEmptyFilesAsTheFlagsSay) {
    namespace of = open_flag;
    struct Case {
        int32_t flags;
        bool existing;
        int32_t expect_ok;
        const char* after; // file content after writing "XY" (null: no write made)
    };
    // Writing starts at offset 0 unless append is set, so "XY" over "abcdef" gives "XYcdef". A
    // missing file needs create, and exclusive turns an existing file into a failure.
    const Case cases[] = {
        {of::read, true, 1, nullptr},
        {of::read, false, 0, nullptr},
        {of::write | of::create, true, 1, "XYcdef"}, // create without truncate keeps the existing bytes
        {of::write | of::create | of::truncate, true, 1, "XY"},
        {of::write | of::create, false, 1, "XY"},
        {of::write, false, 0, nullptr},
        {of::write | of::append, true, 1, "abcdefXY"},
        {of::read | of::write | of::create, false, 1, "XY"},
        {of::read | of::write, true, 1, "XYcdef"},
        {of::read | of::write | of::truncate, true, 1, "XY"},
        {of::read | of::write | of::append, true, 1, "abcdefXY"},
        {of::write | of::create | of::exclusive, true, 0, nullptr},
        {of::write | of::create | of::exclusive, false, 1, "XY"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name per row keeps one row's file from counting as existing in the next.
        const std::string name = "f" + std::to_string(n++);
        if (c.existing) put(name, "abcdef");
        const int32_t fd = open("host0:" + name, c.flags);
        ASSERT_EQ(fd >= 3, c.expect_ok != 0) << name << " flags " << std::hex << c.flags;
        if (fd < 0) continue;
        if (c.after) {
            EXPECT_EQ(table.write(fd, "XY", 2), 2) << name;
        }
        // Closed before get() reads through its own stream, so bytes still buffered by the table
        // cannot be missed.
        EXPECT_EQ(table.close(fd), 0);
        if (c.after) {
            EXPECT_EQ(get(name), c.after) << name << " flags " << std::hex << c.flags;
        }
    }
}

TEST_F(IopFiles, ReadsSeeksAndStat) {
    put("data.bin", "0123456789");
    // The backslash and the ";1" suffix are dropped, which leads to the data.bin written above.
    const int32_t fd = open("host0:\\data.bin;1", open_flag::read);
    ASSERT_GE(fd, 3);
    char buffer[8] = {};
    EXPECT_EQ(table.seek(fd, 4, 0), 4);
    EXPECT_EQ(table.read(fd, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Two back from the end of ten bytes is offset 8.
    EXPECT_EQ(table.seek(fd, -2, 2), 8);
    EXPECT_EQ(table.seek(fd, int64_t(1) << 40, 0), -1) << "offsets beyond 32 bits";
    EXPECT_EQ(table.read(fd, nullptr, 1), -1);
    EXPECT_EQ(table.write(fd, "x", 1), -1) << "a read-only stream refuses writes";

    IopFileStat st;
    ASSERT_TRUE(stat_iop_path("host0:data.bin", folders, rom, st));
    EXPECT_EQ(st.size, 10u);
    EXPECT_EQ(st.isDirectory, 0);
    EXPECT_GT(st.modifyTime, 1500000000);
    EXPECT_EQ(st.modifyTime, st.createTime);
    // A device with nothing after the colon names its folder.
    ASSERT_TRUE(stat_iop_path("host0:", folders, rom, st));
    EXPECT_EQ(st.isDirectory, 1);
    ASSERT_TRUE(stat_iop_path("rom0:ROMVER", folders, rom, st));
    EXPECT_EQ(st.size, 14u);
    EXPECT_EQ(st.readOnly, 1);
    EXPECT_FALSE(stat_iop_path("host0:missing", folders, rom, st));
    // The path would end inside the host folder, but it climbs above it on the way and is refused
    // for that.
    EXPECT_FALSE(stat_iop_path("host0:../host/data.bin", folders, rom, st));
    EXPECT_EQ(open("host0:../host/data.bin", open_flag::read), -1);
    EXPECT_EQ(open("cdrom0:missing", open_flag::read), -1);
}
