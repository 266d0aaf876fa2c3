// Disc information from SYSTEM.CNF and executables loaded by device path, over images made by genisoimage
// with an executable from Debian's MIPS cross tools.
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDiscInfo.h"
#include "core/ee/elf/ElfObject.h"

#include "common/Error.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using cdvd_test::LogCapture;
namespace fs = std::filesystem;

// The fixture is built anew for each test, with its own folder and executable. The selected source
// and the open disc are global to the program, so they have to be put back after every test.
class CdvdDiscInfo : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = dir_ / "boot.s";
        // A minimal program is enough: __start is the linker's default entry symbol for MIPS, and
        // the last nop fills the delay slot of the jump. The data words give the file some content
        // besides code.
        qor_test::write_file(source, ".globl __start\n__start:\n nop\n jr $ra\n nop\n.data\n.word 0x12345678, 0x9abcdef0\n");
        ASSERT_TRUE(qor_test::run("mipsel-linux-gnu-as -o " + qor_test::quoted(dir_ / "boot.o") + " " +
                                  qor_test::quoted(source) + " && mipsel-linux-gnu-ld -o " +
                                  qor_test::quoted(dir_ / "boot.elf") + " " + qor_test::quoted(dir_ / "boot.o")));
        elf_ = qor_test::read_file(dir_ / "boot.elf");
        // The CRC is the XOR of the file's little-endian words, worked out apart from the code under test.
        const std::string crc = qor_test::run_output(
            "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); c=0\n"
            "for i in range(0, len(d) - 3, 4): c ^= struct.unpack_from('<I', d, i)[0]\nprint(c)\" " +
            qor_test::quoted(dir_ / "boot.elf"));
        // The script prints an unsigned decimal that may exceed a signed 32-bit integer, hence
        // stoul. Only whole words count: a file of 10 bytes gives offsets 0 and 4, and its last
        // two bytes are left out.
        crc_ = u32(std::stoul(crc));
    }
    void TearDown() override {
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::NoDisc);
    }
    // Each call needs a new name, because the file tree of an earlier call stays on disk and its
    // files would end up in the new image too.
    void insert(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path tree = dir_ / name;
        for (const auto& [path, bytes] : files) qor_test::write_file(tree / path, bytes);
        const std::string iso = dir_.file(name + ".iso");
        ASSERT_TRUE(qor_test::make_iso(tree, iso));
        // A test may insert several discs in turn, so the one before is closed under its own
        // source settings before type and path change.
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::Iso);
        CdvdSetSourcePath(CdvdSourceType::Iso, iso);
        Error error;
        ASSERT_TRUE(CdvdOpenDisc(&error)) << error.GetDescription();
    }

    qor_test::TempDir dir_{"qor-cdvd-info"};
    std::string elf_;
    u32 crc_ = 0;
};

TEST_F(CdvdDiscInfo, SystemCnfGivesTheKindSerialVersionAndCrc) {
    // The exe field is the name the file gets on the disc, while cnf holds the name as the game
    // writes it; the two may differ in letter case. An empty exe puts no executable on the disc,
    // and crc says whether its checksum or 0 is expected.
    struct Case {
        std::string name, cnf, exe;
        s32 kind;
        std::string serial, path, version;
        bool crc;
    };
    // A serial is derived from the file name: ABCD_123.45 becomes ABCD-12345, and slus_000.01
    // becomes SLUS-00001 in capitals, while the path keeps its spelling. SYSTEM.ELF does not have
    // that shape and gives an empty serial. BOOT2 gives kind 2 and BOOT kind 1; with neither, the
    // version is still read.
    const Case cases[] = {
        {"ps2", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\nVER = 1.02\r\nVMODE = NTSC\r\n", "ABCD_123.45", 2, "ABCD-12345",
         "cdrom0:\\ABCD_123.45;1", "1.02", true},
        {"system", "BOOT2 = cdrom0:\\SYSTEM.ELF;1\r\n", "SYSTEM.ELF", 2, "", "cdrom0:\\SYSTEM.ELF;1", "", true},
        {"ps1", "BOOT = cdrom:\\slus_000.01;1\r\n", "SLUS_000.01", 1, "SLUS-00001", "cdrom:\\slus_000.01;1", "", true},
        {"later", "BOOT = cdrom:\\SLUS_000.01;1\r\nBOOT2 = cdrom0:\\ABCD_123.45;1\r\n", "ABCD_123.45", 2, "ABCD-12345",
         "cdrom0:\\ABCD_123.45;1", "", true},
        {"noboot", "VER = 1.00\r\n", "", 0, "", "", "1.00", false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> files = {{"SYSTEM.CNF", c.cnf}};
        if (!c.exe.empty()) files.emplace_back(c.exe, elf_);
        insert(c.name, files);
        // The outputs start with values that differ from the expected ones, so a field the call
        // leaves untouched shows up, also where the right answer is empty or 0.
        std::string serial = "x", path = "x", version = "x";
        u32 crc = 1;
        s32 kind = -1;
        LogCapture log;
        CdvdGetDiscInfo(&serial, &path, &version, &crc, &kind);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(serial, c.serial) << c.name;
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(crc, c.crc ? crc_ : 0u) << c.name;
        if (c.kind == 0) {
            EXPECT_TRUE(log.has("Disc image is *not* a PlayStation or PS2 game")) << log.text();
        }
    }
}

TEST_F(CdvdDiscInfo, AnEmptyLastValueIsIgnoredAndAnEarlierOneKept) {
    // The final VER has neither a value nor a line break after it. It is dropped with a warning,
    // and the 1.00 read before it stands.
    insert("lastver", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\nVER = 1.00\r\nVER ="}});
    std::string version;
    LogCapture log;
    CdvdGetDiscInfo(nullptr, nullptr, &version, nullptr, nullptr);
    EXPECT_EQ(version, "1.00");
    EXPECT_TRUE(log.has("(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:")) << log.text();

    // Here the empty entry is followed by more lines and counts as a value, replacing 1.00. The
    // string still holds 1.00 from the first call, so an empty result means it was really written.
    insert("earlyver", {{"SYSTEM.CNF", "VER = 1.00\r\nVER =\r\nBOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}});
    CdvdGetDiscInfo(nullptr, nullptr, &version, nullptr, nullptr);
    EXPECT_EQ(version, "");
}

TEST_F(CdvdDiscInfo, ExecutablesLoadByDevicePath) {
    insert("load", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\ABCD_123.45;1\r\n"}, {"ABCD_123.45", elf_}});
    // The device may be cdrom or cdrom0, the separator a backslash, a slash or missing, the
    // version suffix may be left off, and letter case does not matter.
    for (const char* path : {"cdrom0:\\ABCD_123.45;1", "cdrom:ABCD_123.45", "cdrom0:/abcd_123.45"}) {
        ElfObject elf;
        Error error;
        ASSERT_TRUE(cdvdLoadElf(&elf, path, false, &error)) << path << ": " << error.GetDescription();
        EXPECT_EQ(elf.ComputeCrc(), crc_) << path;
    }
    for (const char* path : {"cdrom1:ABCD_123.45", "disc:ABCD_123.45"}) {
        ElfObject elf;
        LogCapture log;
        EXPECT_FALSE(cdvdLoadElf(&elf, path, false, nullptr)) << path;
        EXPECT_TRUE(log.has(std::string("cdvdLoadElf(): Unknown device in ELF path '") + path + "'")) << log.text();
    }
    ElfObject elf;
    Error error;
    // Nothing is left of this path once device, separator and version suffix are taken away.
    EXPECT_FALSE(cdvdLoadElf(&elf, "cdrom0:\\;1", false, &error));
    EXPECT_EQ(error.GetDescription(), "ISO filename is empty.");
    // This function takes a path on the host, not on the disc. A file that cannot be found gives
    // 0.
    EXPECT_EQ(CdvdGetElfCrc((dir_ / "boot.elf").string()), crc_);
    EXPECT_EQ(CdvdGetElfCrc((dir_ / "missing.elf").string()), 0u);
}

} // namespace
