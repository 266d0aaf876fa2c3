// qor-gsdump on dumps written by our writers: the listing, a replay through the library, refusals.
#include "GS/GSDump/GSDumpWriter.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gs_state_blob.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace gif_test;

using CreateDump = std::unique_ptr<GSDumpBase> (*)(const std::string&, const std::string&, u32,
                                                  const GSDumpScreenshot&, const GSDumpState&, const u8*);

// A dump of a real state blob, a sprite packet per frame and four vsyncs.
std::string write_dump(const std::string& base, CreateDump create = GSDumpBase::CreateZstDump) {
    // The dump state carries only a size and a bare pointer, so the blob has to outlive the create
    // call.
    const std::vector<u8> blob = fresh_gs_state_blob();
    const std::vector<u8> regs(kGSDumpRegsSize);
    auto d = create(base, "QRVX-31804", 0x55AA, {}, {static_cast<s32>(blob.size()), blob.data()}, regs.data());
    // Each frame's packet is a 16-byte GIF tag and five register writes of 16 bytes, 96 bytes in
    // all, so a dump holds 4 * 96 = 384 bytes of GIF data. The tests below expect exactly that
    // figure, or a multiple of it per loop; changing the register list changes their numbers too.
    for (int n = 0; n < 4; ++n) {
        Gif g;
        g.regs({{0x4C, frame(0, 10, 0)}, {0x40, scissor(0, 639, 0, 447)}, {0x00, 6}, {0x05, xyz(n, 0)},
                {0x05, xyz(50, 50)}});
        d->AddTransfer(3, g.data(), g.size());
        // The first argument alternates 0, 1, 0, 1 over the frames, and the second is true for the
        // final one alone. Each call also stores a register image, so a frame adds three packets:
        // transfer, registers and vsync.
        d->AddVSync(n & 1, n == 3, regs.data());
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(d->Finish());
    return d->FileName();
}

// The arguments go through a shell as they stand, so callers quote paths themselves; this is also
// what lets a case pass an empty argument as ''.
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
    // Two loops over four vsyncs and 384 bytes give the 8 vsyncs and 768 bytes expected below.
    const std::string out = tool("--loops 2 --png " + qor_test::quoted(dir.path()) + " " + dump, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("replayed: 8 vsyncs, 768 bytes of GIF data"), std::string::npos) << out;
}

// Paced at 60 fields a second, 40 vsyncs last more than one half-second window, however loaded the machine.
TEST(QorGsdump, StatsPrintThePublishedFiguresDuringAReplay) {
    qor_test::TempDir dir("gsdump-stats");
    const std::string dump = qor_test::quoted(write_dump(dir.file("clip")));
    int code = -1;
    // Ten loops of four vsyncs make 40, which take about 0.67 s at 60 a second and so outlast the
    // half-second window. With fewer loops the replay could end before any figures are printed.
    const std::string out = tool("--stats --speed 1 --loops 10 " + dump, &code);
    EXPECT_EQ(code, 0) << out;
    const size_t at = out.find("stats: ");
    ASSERT_NE(at, std::string::npos) << out;
    double vps = 0, fps = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "stats: %lf vsyncs/s, %lf frames/s", &vps, &fps), 2) << out;
    EXPECT_GT(vps, 0.0);
    // The bound lies a little above the paced 60 a second, so a replay that ignored the pacing and
    // ran freely would exceed it. There is no matching lower bound, since a loaded machine may
    // fall behind.
    EXPECT_LT(vps, 65.0);
    EXPECT_GE(fps, 0.0);
    EXPECT_NE(out.find("replayed: 40 vsyncs"), std::string::npos) << out;
}

TEST(QorGsdump, RefusesBadArgumentsAndDamagedDumps) {
    // The damaged files are all derived from valid dumps, so each refusal comes from the one
    // change made here.
    qor_test::TempDir dir("gsdump-tool");
    const std::string dump = write_dump(dir.file("cut"));
    // Twenty bytes are left of the compressed file. This one is replayed without --check, so the
    // refusal is tested on the replay's path as well.
    std::filesystem::resize_file(dump, 20);
    const std::string whole = write_dump(dir.file("whole"));
    const std::string raw = write_dump(dir.file("raw"), GSDumpBase::CreateUncompressedDump);
    const std::string raw_cut = dir.file("raw-cut.gs");
    const std::string raw_bytes = qor_test::read_file(raw);
    // Inside the last register image.
    qor_test::write_file(raw_cut, raw_bytes.substr(0, raw_bytes.size() - 40));
    std::string zst_bytes = qor_test::read_file(whole);
    const std::string zst_cut = dir.file("zst-cut.gs.zst");
    qor_test::write_file(zst_cut, zst_bytes.substr(0, zst_bytes.size() - 3));
    // A flipped bit keeps the file's length, so this damage can only be noticed from the content,
    // unlike the cut copy above.
    zst_bytes[zst_bytes.size() / 2] ^= 0x01;
    const std::string zst_flipped = dir.file("flipped.gs.zst");
    qor_test::write_file(zst_flipped, zst_bytes);
    // Any file reads as packets of some kind: a disc image's zeros are transfers without a body.
    const std::string disc = dir.file("disc.iso");
    qor_test::write_file(disc, std::string(64 * 1024, '\0') + "\x01CD001");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang. The
    // two cases that use it finish only if the tool recognises the file's kind without waiting on
    // it.
    const std::string fifo = dir.file("pipe.gs");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string q = qor_test::quoted(whole);
    // Exit code 2 stands for a command line that is wrong, 1 for a file that cannot be used. The
    // number cases cover a value below the range, trailing characters after a digit, and no digits
    // at all.
    const struct {
        std::string args;
        int code;
        const char* text;
    } cases[] = {
        {"", 2, "no dump given"},
        {"--loops 0 " + q, 2, "--loops needs a whole number from 1 to 1000000, got '0'"},
        {"--loops 2x " + q, 2, "--loops needs a whole number from 1 to 1000000, got '2x'"},
        {"--speed abc " + q, 2, "--speed needs a number from 0 to 1000, got 'abc'"},
        {"--speed -1 " + q, 2, "--speed needs a number from 0 to 1000, got '-1'"},
        {"--png '' " + q, 2, "empty value for --png"},
        {"--speed '' " + q, 2, "empty value for --speed"},
        {q + " --png", 2, "missing value for --png"},
        {"--frobnicate x.gs", 2, "unknown or incomplete argument: --frobnicate"},
        {qor_test::quoted(dir.file("absent.gs")), 1, "absent.gs: no such file"},
        {qor_test::quoted(fifo), 1, "pipe.gs: not a regular file"},
        {"--check " + qor_test::quoted(fifo), 1, "pipe.gs: not a regular file"},
        {qor_test::quoted(dump), 1, "cut short"},
        {"--check " + qor_test::quoted(raw_cut), 1, "The file ends inside a packet"},
        {"--check " + qor_test::quoted(zst_cut), 1, "cut short or is damaged"},
        {"--check " + qor_test::quoted(zst_flipped), 1, "cut short or is damaged"},
        {"--check " + qor_test::quoted(disc), 1, "disc.iso: not a GS dump"},
        {qor_test::quoted(disc), 1, "disc.iso: not a GS dump"},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so a code left from the previous one cannot satisfy the check.
        int code = -1;
        const std::string out = tool(c.args, &code);
        EXPECT_EQ(code, c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
    // The uncut uncompressed dump passes, which shows that raw-cut.gs is refused for its missing
    // 40 bytes and not for being uncompressed.
    int code = -1;
    const std::string out = tool("--check " + qor_test::quoted(raw), &code);
    EXPECT_EQ(code, 0) << out;
}

// A dump of 1 GiB, most of it holes, replays in bounded memory: the tool runs under an address-space limit
// that reading the whole file would pass, and each loop reads the file again from its first packet.
TEST(QorGsdump, AGigabyteDumpReplaysInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be reserved under the address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The feature test sits in an #if of its own because a preprocessor without __has_feature
    // cannot parse the call form, even after a false defined() in the same condition.
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be reserved under the address-space limit";
#endif
#endif
    qor_test::TempDir dir("gsdump-tool");
    const std::string dump = write_dump(dir.file("big"), GSDumpBase::CreateUncompressedDump);
    constexpr u64 kBody = 16u << 20;
    constexpr int kTransfers = 64;
    {
        // Transfers on no path, each with 16 MiB of zeros the file system keeps as a hole.
        std::FILE* f = std::fopen(dump.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
        // The end of the valid dump is where the first appended packet starts.
        u64 at = static_cast<u64>(std::ftell(f));
        for (int i = 0; i < kTransfers; ++i) {
            // The size bytes 00 00 00 01 read as 0x01000000, which is 16 << 20 and must stay equal
            // to kBody. Only these six bytes are written; the next header is placed a whole body
            // further on, and the skipped range reads back as zeros.
            const u8 head[6] = {0, 4, 0, 0, 0x00, 0x01}; // Transfer, PathNone, 16 MiB little-endian
            ASSERT_EQ(::fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(head, 1, sizeof head, f), sizeof head);
            at += sizeof head + kBody;
        }
        // This write also gives the last transfer its body: a seek alone does not lengthen a file,
        // so without it the dump would end right after the 64th header.
        const u8 vsync[2] = {1, 0};
        ASSERT_EQ(::fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(vsync, 1, sizeof vsync, f), sizeof vsync);
        ASSERT_EQ(std::fclose(f), 0);
    }
    ASSERT_GT(std::filesystem::file_size(dump), u64(kTransfers) * kBody);
    // Well above what the replay needs with one packet in hand, well below the file.
    constexpr u64 kLimitKiB = 768u << 10;
    // ulimit -v counts in KiB, so the limit is 768 MiB against a file of over 1024 MiB. It applies
    // to the shell, and exec lets the tool take that process over with the limit in place.
    int code = -1;
    const std::string out = qor_test::run_output(
        "ulimit -v " + std::to_string(kLimitKiB) + " && exec " + std::string(QOR_GSDUMP) + " --loops 2 " +
            qor_test::quoted(dump),
        &code);
    EXPECT_EQ(code, 0) << out;
    // The written dump has 4 * 3 = 12 packets; 64 transfers and one vsync bring it to 77.
    EXPECT_NE(out.find("packets: 77\n"), std::string::npos) << out;
    // Five vsyncs per loop make 10. The appended transfers belong to no path and add nothing to
    // the GIF data, which stays at 2 * 384 = 768 bytes.
    EXPECT_NE(out.find("replayed: 10 vsyncs, 768 bytes of GIF data"), std::string::npos) << out;
}

TEST(QorGsdump, MakesThePictureFolderItIsGiven) {
    qor_test::TempDir dir("gsdump-tool");
    const std::string dump = qor_test::quoted(write_dump(dir.file("clip")));
    // Neither "new" nor "pictures" exists yet, so the tool has to create the parent as well.
    const std::filesystem::path pictures = std::filesystem::path(dir.path()) / "new" / "pictures";
    int code = -1;
    const std::string out = tool("--png " + qor_test::quoted(pictures.string()) + " " + dump, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_TRUE(std::filesystem::is_directory(pictures)) << out;
    EXPECT_EQ(out.find("cannot write"), std::string::npos) << out;

    // A file where the folder should be is named once, before any frame.
    const std::string blocked = dir.file("blocked");
    qor_test::write_file(blocked, "x");
    // The parent of the requested folder is a regular file, so creating it must fail whatever
    // rights the user has.
    const std::string refused = tool("--png " + qor_test::quoted(blocked + "/sub") + " " + dump, &code);
    EXPECT_EQ(code, 1) << refused;
    EXPECT_NE(refused.find("cannot make the folder"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("cannot write"), std::string::npos) << refused;
}

} // namespace
