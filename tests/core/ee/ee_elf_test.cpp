// The ELF reader on a cross-built program: entry and text range as readelf gives them, and damaged copies
// (cut by head -c, overwritten by dd) refused with their message or read without going past the file.
#include <gtest/gtest.h>

#include "common/Error.h"
#include "core/ee/elf/ElfObject.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

namespace {

const std::string kProgram = QOR_EE_CORE_ELF;

std::string readelf(const std::string& args, const std::string& path) {
    return qor_test::run_output("readelf " + args + " " + qor_test::quoted(path));
}

#define REQUIRE_PROGRAM() \
    if (kProgram.empty()) GTEST_SKIP() << "no cross-built guest program (mipsel-linux-gnu-gcc missing)"

TEST(EeElf, EntryAndTextRangeAreReadelfs) {
    REQUIRE_PROGRAM();
    ElfObject elf;
    Error error;
    ASSERT_TRUE(elf.OpenFile(kProgram, false, &error)) << error.GetDescription();
    std::smatch m;
    const std::string header = readelf("-h", kProgram);
    ASSERT_TRUE(std::regex_search(header, m, std::regex("Entry point address:\\s+0x([0-9a-f]+)")));
    EXPECT_EQ(elf.GetEntryPoint(), std::stoul(m[1], nullptr, 16));
    // The first LOAD segment whose memory holds the entry: its address and memory size.
    const std::string segments = readelf("-lW", kProgram);
    const std::regex load("LOAD\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+0x[0-9a-f]+\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)");
    u32 start = 0, size = 0;
    for (auto it = std::sregex_iterator(segments.begin(), segments.end(), load); it != std::sregex_iterator(); ++it) {
        const u32 vaddr = std::stoul((*it)[1], nullptr, 16), memsz = std::stoul((*it)[2], nullptr, 16);
        if (vaddr <= elf.GetEntryPoint() && elf.GetEntryPoint() < vaddr + memsz) {
            start = vaddr, size = memsz;
            break;
        }
    }
    ASSERT_NE(size, 0u) << segments;
    EXPECT_EQ(elf.GetTextRange(), std::make_pair(start, size));
    EXPECT_TRUE(elf.SectionName(1).has_value());
}

TEST(EeElf, TheCrcIsTheXorOfTheWholeWords) {
    ElfObject elf;
    std::vector<u8> bytes(61, 0);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 7 + 1);
    ASSERT_TRUE(elf.OpenData("test", bytes, false, nullptr));
    u32 crc = 0;
    for (size_t i = 0; i + 4 <= 60; i += 4) {
        u32 w;
        std::memcpy(&w, bytes.data() + i, 4);
        crc ^= w;
    }
    EXPECT_EQ(elf.ComputeCrc(), crc) << "the trailing byte is left out";
}

TEST(EeElf, DamagedCopies) {
    REQUIRE_PROGRAM();
    qor_test::TempDir dir("ee-elf");
    const std::string cut52 = dir.file("cut52.elf"), cut53 = dir.file("cut53.elf"), cut_tables = dir.file("cut.elf"),
                      names = dir.file("names.elf");
    const auto cut = [&](int bytes, const std::string& out) {
        return qor_test::run("head -c " + std::to_string(bytes) + " " + qor_test::quoted(kProgram) +
                             " | dd status=none of=" + qor_test::quoted(out));
    };
    ASSERT_TRUE(cut(52, cut52));
    ASSERT_TRUE(cut(53, cut53));
    ASSERT_TRUE(cut(200, cut_tables));
    // e_shstrndx (offset 50) past e_shnum, and e_phnum (offset 44) of 0x7FFF: the tables run past the file.
    ASSERT_TRUE(qor_test::run("cp " + qor_test::quoted(kProgram) + " " + qor_test::quoted(names) +
                              " && printf '\\377\\177' | dd of=" + qor_test::quoted(names) +
                              " bs=1 seek=44 conv=notrunc 2>/dev/null && printf '\\376\\377' | dd of=" +
                              qor_test::quoted(names) + " bs=1 seek=50 conv=notrunc 2>/dev/null"));

    ElfObject elf;
    Error error;
    EXPECT_FALSE(elf.OpenFile(cut52, false, &error));
    EXPECT_EQ(error.GetDescription(), "Unexpected end of ELF file.");
    EXPECT_TRUE(ElfObject().OpenFile(cut53, false, nullptr)) << "53 bytes pass the size check";
    EXPECT_FALSE(ElfObject().OpenFile(dir.file("missing.elf"), false, &error));
    EXPECT_EQ(error.GetDescription(), "Failed to read ELF from '" + dir.file("missing.elf") + "'");

    ElfObject short_file;
    ASSERT_TRUE(short_file.OpenFile(cut_tables, false, nullptr));
    EXPECT_EQ(short_file.ProgramHeaderCount(), 2u) << "both program headers lie in the first 200 bytes";
    EXPECT_EQ(short_file.SegmentBytes(*short_file.ProgramHeader(0)), nullptr) << "its segment does not";
    EXPECT_FALSE(short_file.SectionName(1).has_value()) << "the section headers are past the end";

    ElfObject bad;
    ASSERT_TRUE(bad.OpenFile(names, false, nullptr));
    EXPECT_EQ(bad.ProgramHeaderCount(), 0u);
    EXPECT_FALSE(bad.SectionName(1).has_value()) << "e_shstrndx is past e_shnum";
}

TEST(EeElf, APsxExeEntry) {
    std::vector<u8> bytes(2048 + 16, 0);
    std::memcpy(bytes.data(), "PS-X EXE", 8);
    const u32 pc = 0x80010000, text = 16;
    std::memcpy(bytes.data() + 16, &pc, 4);
    std::memcpy(bytes.data() + 28, &text, 4);
    ElfObject elf;
    ASSERT_TRUE(elf.OpenData("psx", bytes, true, nullptr));
    EXPECT_EQ(elf.GetEntryPoint(), pc);
    EXPECT_EQ(elf.GetTextRange(), std::make_pair(0u, 0u));
    ElfObject small;
    ASSERT_TRUE(small.OpenData("psx", std::vector<u8>(100, 0), true, nullptr));
    EXPECT_EQ(small.GetEntryPoint(), 0xFFFFFFFFu);
}

} // namespace
