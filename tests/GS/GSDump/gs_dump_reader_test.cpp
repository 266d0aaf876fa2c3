// Reading dumps back: each writer's files, files the command-line tools made, the older form, and
// truncated or damaged files with their error texts.
#include "tests/GS/GSDump/gs_dump_sample.h"

#include "GS/GSDump/GSDumpFile.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_dump_test;

// The outcome of one read. It keeps the file object alive, because the packets' data is looked at
// after the read has returned. The file may be set while ok is false, when opening worked but
// reading did not.
struct ReadResult {
    bool ok = false;
    std::string error;
    std::unique_ptr<GSDumpFile> file;
};

// Opening and reading share one Error, so its text comes from whichever step failed. A null reader
// skips ReadFile. After a good read the text is empty, which the table of damaged files relies on.
ReadResult read_dump(const std::string& path) {
    ReadResult r;
    Error e;
    r.file = GSDumpFile::OpenGSDump(path.c_str(), &e);
    r.ok = r.file && r.file->ReadFile(&e);
    r.error = e.GetDescription();
    return r;
}

// Compares a parsed dump with the sample it came from. The packets must be one Path3 transfer, one
// FIFO read, then a register packet and a vsync for each frame; with two vsyncs that makes six.
void expect_sample(const GSDumpFile& f, const Sample& s) {
    EXPECT_EQ(f.GetSerial(), s.serial);
    EXPECT_EQ(f.GetCRC(), s.crc);
    EXPECT_EQ(f.GetStateData(), s.state);
    EXPECT_EQ(f.GetRegsData(), s.regs);
    const auto& p = f.GetPackets();
    // Stops here on a wrong count, because the indexes below assume it.
    ASSERT_EQ(p.size(), 2u + 2u * s.vsyncs);
    EXPECT_EQ(p[0].id, GSDumpPacketType::Transfer);
    EXPECT_EQ(p[0].path, GSDumpTransferPath::Path3);
    ASSERT_EQ(p[0].length, s.transfer.size());
    EXPECT_EQ(0, std::memcmp(p[0].data, s.transfer.data(), s.transfer.size()));
    EXPECT_EQ(p[1].id, GSDumpPacketType::ReadFifo);
    EXPECT_EQ(p[1].length, 4u);
    for (int i = 0; i < s.vsyncs; ++i) {
        EXPECT_EQ(p[2 + 2 * i].id, GSDumpPacketType::Registers);
        // Frame i has its registers at 2 + 2 * i and its vsync right after, so frame 1 uses
        // packets 4 and 5. The vsync's byte is the field, alternating 0 and 1.
        EXPECT_EQ(p[2 + 2 * i].length, kGSDumpRegsSize);
        EXPECT_EQ(p[3 + 2 * i].id, GSDumpPacketType::VSync);
        EXPECT_EQ(p[3 + 2 * i].data[0], i & 1);
    }
}

// Appends the value in the host's byte order, which on a little-endian machine agrees with the
// lengths spelled out by hand in the tests below.
void append_u32(std::string& s, u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// The same sample goes through the uncompressed, xz and zstd writers and must read back alike,
// whatever the container.
TEST(GSDumpReader, ReadsBackWhatEachWriterWrote) {
    qor_test::TempDir dir("gs-dump");
    const Sample s;
    for (const Create& c : {kUncompressed, kXz, kZst}) {
        const ReadResult r = read_dump(s.Write(c, dir.file("d")));
        ASSERT_TRUE(r.ok) << r.error;
        expect_sample(*r.file, s);
    }
}

TEST(GSDumpReader, ReadsFilesTheCommandLineToolsMade) {
    qor_test::TempDir dir("gs-dump");
    Sample s;
    // A transfer of 300000 bytes makes the dump span several blocks: at 65536 bytes a block it
    // needs at least five. A reader that handled just the first block would fail the comparison.
    s.transfer.resize(300000);
    for (size_t i = 0; i < s.transfer.size(); ++i) s.transfer[i] = static_cast<u8>((i * 2654435761u) >> 13);
    const std::string raw = s.Write(kUncompressed, dir.file("raw"));
    const std::string q = qor_test::quoted(raw);
    const std::string half1 = dir.file("h1"), half2 = dir.file("h2");
    const std::string bytes = qor_test::read_file(raw);
    // The halves are cut at an odd offset, so the second stream or frame does not begin on a word
    // boundary of the dump. Joined again after decompression they must give the same bytes.
    qor_test::write_file(half1, bytes.substr(0, 100001));
    qor_test::write_file(half2, bytes.substr(100001));
    const std::string h1 = qor_test::quoted(half1), h2 = qor_test::quoted(half2);
    // The cases vary the container and leave the dump alone: block sizes, check types, streams and
    // frames set end to end, zero padding between xz streams, and an extension in capitals. Piping
    // through cat leaves zstd without a known input size, so the frame cannot announce it.
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"one.gs.xz", "xz -c " + q},
        {"blocks.gs.xz", "xz -c --block-size=65536 " + q},
        {"sha256.gs.xz", "xz -c -C sha256 --block-size=50001 " + q},
        {"nocheck.gs.xz", "xz -c -C none -1 " + q},
        {"streams.gs.xz", "{ xz -c " + h1 + "; xz -c --block-size=30000 " + h2 + "; }"},
        {"padded.gs.xz", "{ xz -c " + h1 + "; printf '\\0\\0\\0\\0\\0\\0\\0\\0'; xz -c " + h2 + "; }"},
        {"CAPS.GS.XZ", "xz -c " + q},
        {"one.gs.zst", "zstd -q -c " + q},
        {"frames.gs.zst", "{ zstd -q -c " + h1 + "; zstd -q -c -19 " + h2 + "; }"},
        {"blocks.gs.zst", "zstd -q -c -B65536 " + q},
        {"nocount.gs.zst", "cat " + q + " | zstd -q -c"},
        {"nochecksum.gs.zst", "zstd -q -c --no-check " + q},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // The shell writes the file, so a missing xz or zstd command fails here instead of showing
        // up as a read error.
        ASSERT_TRUE(qor_test::run(output_into(c.command, qor_test::quoted(path)))) << c.command;
        const ReadResult r = read_dump(path);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        expect_sample(*r.file, s);
    }
}

TEST(GSDumpReader, TheOlderFormHasNoSerialAndTakesItsFirstWordAsTheCrc) {
    qor_test::TempDir dir("gs-dump");
    std::string f;
    // A first word other than 0xFFFFFFFF marks this form and is itself the CRC. Next come the
    // state's size, 3, the state "abc", the registers, and a single vsync packet of two bytes.
    append_u32(f, 0xCAFEF00D);
    append_u32(f, 3);
    f += "abc";
    f += std::string(kGSDumpRegsSize, '\x11');
    f += std::string("\x01\x01", 2);
    qor_test::write_file(dir.file("old.gs"), f);
    const ReadResult r = read_dump(dir.file("old.gs"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file->GetSerial(), "");
    EXPECT_EQ(r.file->GetCRC(), 0xCAFEF00Du);
    EXPECT_EQ(std::string(r.file->GetStateData().begin(), r.file->GetStateData().end()), "abc");
    ASSERT_EQ(r.file->GetPackets().size(), 1u);
    EXPECT_EQ(r.file->GetPackets()[0].id, GSDumpPacketType::VSync);
}

// A current-form file: header block of the given size and serial, a state of 2 bytes, registers, then tail.
std::string current_form(u32 block_size, u32 serial_offset, u32 serial_size, const std::string& tail) {
    std::string f;
    // This marker takes the place of the CRC and says that a sized header block follows.
    append_u32(f, 0xFFFFFFFF);
    append_u32(f, block_size);
    std::string block(block_size, '\0');
    // Nine words make 36 bytes, so a serial placed straight after them has offset 36. The second
    // word is the state's size and must match the two bytes "zz" appended below.
    const u32 h[9] = {9, 2, serial_offset, serial_size, 0x77, 0, 0, 36 + serial_size, 0};
    // Copies no more than the block holds, so a block size of 35 gives a header one byte short
    // without writing past the string.
    std::memcpy(block.data(), h, std::min<size_t>(block_size, 36));
    // The serial is filled in only when it fits. A block of 40 bytes has room for 4 letters; with
    // a claimed size of 8 the block stays as it is and the header points outside itself.
    if (block_size >= 36 + serial_size) std::memset(block.data() + 36, 'S', serial_size);
    f += block;
    f += "zz";
    f += std::string(kGSDumpRegsSize, '\0');
    return f + tail;
}

TEST(GSDumpReader, DamagedAndTruncatedFilesGiveTheirErrors) {
    qor_test::TempDir dir("gs-dump");
    // The length is passed because the literal starts with a zero byte, which would otherwise end
    // the string at once. The packet promises 8 bytes and brings 4.
    std::string transfer_then_cut("\x00\x03", 2);
    append_u32(transfer_then_cut, 8);
    transfer_then_cut += "1234";
    // A transfer of length zero followed by a vsync. Both must be counted, so the reader has to go
    // on after an empty body.
    std::string empty_transfer("\x00\x03", 2);
    append_u32(empty_transfer, 0);
    empty_transfer += std::string("\x01\x00", 2);
    // The cuts follow the layout: 8 bytes of marker and block size, 36 of header, 2 of state, then
    // the registers. Keeping 8 + 36 + 1 bytes therefore ends inside the state. In the case with a
    // state size of 0x7FFFFFFF, "abc" is a separate literal because its letters would be read as
    // more hex digits.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        const char* error;
        size_t packets;
    } cases[] = {
        {"short header", std::string("\xFF\xFF\xFF\xFF\x10", 5), false, "The file ends before a dump's header: it is not a GS dump, or it was cut short.", 0},
        {"state cut", std::string("\x01\0\0\0\xFF\xFF\xFF\x7F" "abc", 11), false, "The file ends inside the GS state: the dump was cut short or is damaged.", 0},
        {"header of 35 bytes", current_form(35, 36, 0, ""), false, "The dump's header is damaged: it is too short.", 0},
        {"header of 36 bytes", current_form(36, 36, 0, ""), true, "", 0},
        {"serial past the header", current_form(40, 36, 8, ""), false, "The dump's header is damaged: its serial lies outside it.", 0},
        {"serial offset past the header", current_form(44, 100, 1, ""), false, "The dump's header is damaged: its serial lies outside it.", 0},
        {"real state cut", current_form(36, 36, 0, "").substr(0, 8 + 36 + 1), false, "The file ends inside the GS state: the dump was cut short or is damaged.", 0},
        {"registers cut", current_form(36, 36, 0, "").substr(0, 8 + 36 + 2 + 100), false, "The file ends inside the GS registers: the dump was cut short or is damaged.", 0},
        {"transfer without path", current_form(36, 36, 0, std::string("\x00", 1)), false, "The file ends inside a packet: the dump was cut short or is damaged.", 0},
        {"transfer without length", current_form(36, 36, 0, std::string("\x00\x03\x01", 3)), false, "The file ends inside a packet: the dump was cut short or is damaged.", 0},
        {"unknown type", current_form(36, 36, 0, std::string("\x01\x00\x05", 3)), false, "The dump holds a packet of unknown type 5: the file is damaged or is not a GS dump.", 0},
        {"last body cut", current_form(36, 36, 0, std::string("\x02\x01\0\0\0\x01\x00", 7) + transfer_then_cut), false, "The file ends inside a packet: the dump was cut short or is damaged.", 0},
        {"empty transfer", current_form(36, 36, 0, empty_transfer), true, "", 2},
        {"serial read", current_form(40, 36, 4, ""), true, "", 0},
    };
    for (const auto& c : cases) {
        qor_test::write_file(dir.file("d.gs"), c.bytes);
        const ReadResult r = read_dump(dir.file("d.gs"));
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // A failed read may have no file object, so the packets are counted only after a good one.
        if (r.ok) {
            EXPECT_EQ(r.file->GetPackets().size(), c.packets) << c.name;
        }
    }
    // Reads the file that the loop's last case left behind. The "serial read" case must therefore
    // stay at the end of the table.
    const ReadResult serial = read_dump(dir.file("d.gs"));
    EXPECT_EQ(serial.file->GetSerial(), "SSSS");
}

// The path is still read when the length is zero, and the data pointer is null, so code using
// packets must look at the length first.
TEST(GSDumpReader, AnEmptyTransferHasNoBody) {
    qor_test::TempDir dir("gs-dump");
    std::string tail("\x00\x02", 2);
    append_u32(tail, 0);
    qor_test::write_file(dir.file("t.gs"), current_form(36, 36, 0, tail));
    const ReadResult r = read_dump(dir.file("t.gs"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.file->GetPackets().size(), 1u);
    EXPECT_EQ(r.file->GetPackets()[0].data, nullptr);
    EXPECT_EQ(r.file->GetPackets()[0].path, GSDumpTransferPath::Path2);
}

TEST(GSDumpReader, DamagedCompressedFilesAreRefused) {
    qor_test::TempDir dir("gs-dump");
    const Sample s;
    const std::string xz = qor_test::read_file(s.Write(kXz, dir.file("x")));
    const std::string zst = qor_test::read_file(s.Write(kZst, dir.file("z")));
    // The frame header says a checksum follows the frame.
    ASSERT_GT(zst.size(), 5u);
    // The byte after the four-byte magic number is the frame header's descriptor, and bit 2 of it
    // is the checksum flag. The cases that drop or change the last four bytes depend on it.
    EXPECT_NE(zst[4] & 0x04, 0);
    std::string xz_flipped = xz;
    // Flips bits in the middle and keeps the size, so the file's start and end still look whole
    // and the damage has to be found while decoding.
    xz_flipped[xz.size() / 2] ^= 0x55;
    std::string zst_flipped = zst;
    zst_flipped[zst.size() / 2] ^= 0x01;
    std::string checksum_flipped = zst;
    // The last byte belongs to the checksum: the content decodes as before, and the mismatch alone
    // must make the read fail.
    checksum_flipped[zst.size() - 1] ^= 0x01;
    // Files whose xz structure is broken give the message about a whole xz file, while damage
    // inside the data gives the general one. Only a part of the text is compared, since the rest
    // may carry details.
    const struct {
        const char* name;
        std::string bytes;
        const char* error_part;
    } cases[] = {
        {"junk.gs.xz", "not an xz file at all", "The file is not a whole xz file: "},
        {"cut.gs.xz", xz.substr(0, xz.size() - 7), "The file is not a whole xz file: "},
        {"empty.gs.xz", "", "The file is not a whole xz file: "},
        {"flipped.gs.xz", xz_flipped, "cut short or is damaged"},
        {"cut.gs.zst", zst.substr(0, 12), "cut short or is damaged"},
        {"halved.gs.zst", zst.substr(0, zst.size() / 2), "cut short or is damaged"},
        {"no-checksum-end.gs.zst", zst.substr(0, zst.size() - 4), "cut short or is damaged"},
        {"last-byte-gone.gs.zst", zst.substr(0, zst.size() - 1), "cut short or is damaged"},
        {"flipped.gs.zst", zst_flipped, "cut short or is damaged"},
        {"checksum-flipped.gs.zst", checksum_flipped, "cut short or is damaged"},
        {"junk.gs.zst", std::string(64, 'j'), "The dump could not be read: the dump was cut short or is damaged."},
    };
    for (const auto& c : cases) {
        // Each case has its own file name because the extension belongs to the test: it names the
        // container the bytes claim to be.
        qor_test::write_file(dir.file(c.name), c.bytes);
        const ReadResult r = read_dump(dir.file(c.name));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.name << ": " << r.error;
    }
}

TEST(GSDumpReader, AnXzFileWithNoBlocksIsRefused) {
    qor_test::TempDir dir("gs-dump");
    // Compressing empty input gives a well-formed xz file without blocks, so this is told apart
    // from a damaged file and has its own message.
    ASSERT_TRUE(qor_test::run(output_into("printf '' | xz -c", qor_test::quoted(dir.file("none.gs.xz")))));
    const ReadResult r = read_dump(dir.file("none.gs.xz"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "The xz file holds no data: it is not a GS dump.");
}

// A missing file is reported at opening: there is no reader to call ReadFile on, and the Error
// must already be set.
TEST(GSDumpReader, AFileThatDoesNotExistGivesNoReader) {
    qor_test::TempDir dir("gs-dump");
    Error e;
    EXPECT_EQ(GSDumpFile::OpenGSDump(dir.file("absent.gs").c_str(), &e), nullptr);
    EXPECT_TRUE(e.IsValid());
}

} // namespace
