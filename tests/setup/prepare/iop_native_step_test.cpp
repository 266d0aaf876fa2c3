// The prepare step that translates the game's IOP sound module: found in MODULES/1000.FPK (either byte order)
// or beside it, written as iop_native/adxi_native.cpp with its summary note, and its failures' codes.
#include "setup/prepare/iop_native_step.h"

#include "setup/disc/setup_error_codes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace qor_setup;
namespace fs = std::filesystem;

namespace {

// Writes v at byte offset at, least significant byte first unless big is set: 16 becomes 10 00 00
// 00, or 00 00 00 10.
void put32(std::vector<uint8_t>& a, size_t at, uint32_t v, bool big = false) {
    // Growing on demand lets a caller append by passing a.size() as the offset.
    if (a.size() < at + 4) a.resize(at + 4);
    for (int i = 0; i < 4; ++i) a[at + size_t(i)] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// An IRX of one code section: a return, then zeros up to the end of the translated range.
std::vector<uint8_t> tiny_module() {
    // A 32-bit ELF header takes 52 bytes and each of the two section headers 40, so the code
    // begins at offset 132.
    std::vector<uint8_t> m(52 + 80, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(m.data(), ident, sizeof ident);
    put32(m, 32, 52);
    // Section header size and count are 16-bit fields; both values fit the low byte, and the high
    // byte is already zero.
    m[46] = 40, m[48] = 2;
    // Section 0 stays all zero, as ELF reserves it; the code section is the second header, at 92.
    const size_t h = 52 + 40;
    // Type 1 is program data, flags 6 mean loaded and executable. The file offset has to be taken
    // here, while m.size() is still 132; the 8 bytes are the two words appended next.
    put32(m, h + 4, 1), put32(m, h + 8, 6), put32(m, h + 16, uint32_t(m.size())), put32(m, h + 20, 8);
    // This is jr ra; the zero word after it is the nop in its delay slot.
    put32(m, m.size(), 0x03E00008);
    put32(m, m.size(), 0);
    return m;
}

// A size other than the data's length makes archive() describe the entry as compressed.
struct Entry {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t size = 0; // 0: the data's own size (stored)
};

// Lays out a 16-byte header, a table of 48-byte entries, then the data in the same order. One
// 140-byte module thus begins at 64 and the whole is 204 bytes long. A non-zero count replaces the
// true number in the header, so a test can make the header lie.
std::string archive(const std::vector<Entry>& entries, bool big = false, uint32_t count = 0) {
    std::vector<uint8_t> a(16 + 48 * entries.size(), 0);
    put32(a, 4, count ? count : uint32_t(entries.size()), big);
    put32(a, 8, 16, big);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = 16 + 48 * i;
        std::memcpy(a.data() + e, entries[i].name.data(), std::min<size_t>(32, entries[i].name.size()));
        // The data's offset is the size before the insert below. Positions are kept as offsets,
        // not pointers, because that insert may move the buffer.
        put32(a, e + 36, uint32_t(a.size()), big);
        put32(a, e + 40, uint32_t(entries[i].data.size()), big);
        put32(a, e + 44, entries[i].size ? entries[i].size : uint32_t(entries[i].data.size()), big);
        a.insert(a.end(), entries[i].data.begin(), entries[i].data.end());
    }
    // The total length is known only once all the data is in.
    put32(a, 12, uint32_t(a.size()), big);
    return std::string(a.begin(), a.end());
}

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An empty folder name, archive name or loose content means that the item is not created.
struct Case {
    const char* what;
    std::string modulesFolder, archiveName, archiveBytes, looseBytes;
    bool ok;
    uint16_t code;
    std::string message; // the failure's message, or the start of the note
    bool written;
};

// An archive entry takes precedence over a loose file even when it cannot be unpacked, and finding
// no module at all is a success that writes nothing.
TEST(IopNativeStep, FindsTranslatesAndWritesTheSoundModule) {
    const std::vector<uint8_t> module = tiny_module();
    const std::string garbage = "not an IOP module";
    // In the row with two matching entries the second holds three useless bytes, so success proves
    // that the first was taken. The last two rows give the same message because 3 and 17 bytes are
    // both shorter than an ELF header.
    const Case cases[] = {
        {"lower-case names, stored entry", "modules", "1000.fpk", archive({{"CRI_ADXI.IRX", module}}), "", true, 0,
         "functions (refused 0)", true},
        {"big-endian archive", "MODULES", "1000.FPK", archive({{"cri_adxi.irx", module}}, true), "", true, 0,
         "functions (refused 0)", true},
        {"a folder prefix in the entry name", "MODULES", "1000.FPK", archive({{"IOP/Cri_Adxi.irx", module}}), "", true,
         0, "functions (refused 0)", true},
        {"4096 entries: no archive, the loose file", "MODULES", "1000.FPK", archive({{"x", module}}, false, 4096),
         text(module), true, 0, "functions (refused 0)", true},
        {"broken compressed entry beats a loose file", "MODULES", "1000.FPK",
         archive({{"cri_adxi.irx", {0xFF, 0x00, 0x13}, 1000}}), text(module), false, kErrorTranslateFailed,
         "the cri_adxi entry of MODULES/1000.FPK cannot be unpacked", false},
        {"first of two matching entries", "MODULES", "1000.FPK",
         archive({{"cri_adxi.irx", module}, {"CRI_ADXI.IRX", {1, 2, 3}}}), "", true, 0, "functions (refused 0)", true},
        {"no matching entry, no loose file", "MODULES", "1000.FPK", archive({{"other.irx", module}}), "", true, 0,
         "cri_adxi not found under MODULES: nothing generated, the build goes on without it", false},
        {"no modules folder", "", "", "", "", true, 0,
         "cri_adxi not found under MODULES: nothing generated, the build goes on without it", false},
        {"a damaged module", "MODULES", "1000.FPK", archive({{"cri_adxi.irx", {1, 2, 3}}}), "", false,
         kErrorTranslateFailed, "cri_adxi could not be translated: module is truncated", false},
        {"not an ELF at all", "MODULES", "", "", garbage, false, kErrorTranslateFailed,
         "cri_adxi could not be translated: module is truncated", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qor_test::TempDir dir("qor-iop-step");
        PrepareWork work;
        work.game_folder = dir / "game";
        work.gen_folder = dir / "gen";
        fs::create_directories(work.game_folder);
        if (!c.modulesFolder.empty()) {
            fs::create_directories(work.game_folder / c.modulesFolder);
            if (!c.archiveName.empty())
                qor_test::write_file(work.game_folder / c.modulesFolder / c.archiveName, c.archiveBytes);
            if (!c.looseBytes.empty())
                qor_test::write_file(work.game_folder / c.modulesFolder / "cri_adxi.IRX", c.looseBytes);
        }
        const StepResult r = build_iop_native_module(work);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.code, c.code);
        // On success the text may stand anywhere in the note, which leaves the function count
        // free; a failure's message must match as a whole.
        if (c.ok) {
            EXPECT_NE(work.iop_note.find(c.message), std::string::npos) << work.iop_note;
        } else {
            EXPECT_EQ(r.message, c.message);
        }
        const fs::path out = work.gen_folder / "iop_native" / "adxi_native.cpp";
        EXPECT_EQ(fs::exists(out), c.written);
        if (!c.written) {
            // Not even the folder may be there, so it must not be created before there is
            // something to write.
            EXPECT_FALSE(fs::exists(work.gen_folder / "iop_native"));
        } else {
            const std::string source = qor_test::read_file(out);
            // The range runs from 0x6e000 to 0x78500 although the module brings 8 bytes of code:
            // it does not follow the section's length.
            EXPECT_NE(source.find("constexpr uint32_t kCodeLo = 0x6e000u;"), std::string::npos);
            EXPECT_NE(source.find("constexpr uint32_t kCodeSize = 0xa500u;"), std::string::npos);
            EXPECT_NE(work.iop_note.find(" entry points"), std::string::npos);
        }
    }
}

TEST(IopNativeStep, AnOutputThatCannotBeWrittenIsCode31) {
    qor_test::TempDir dir("qor-iop-step");
    PrepareWork work;
    work.game_folder = dir / "game";
    work.gen_folder = dir / "gen";
    qor_test::write_file(work.game_folder / "MODULES" / "CRI_ADXI.IRX", text(tiny_module()));
    // A plain file in the folder's place makes the write fail whatever rights the test runs with.
    qor_test::write_file(work.gen_folder / "iop_native", "a file where the folder should be");
    // A failed step must leave the earlier note as it was.
    work.iop_note = "before";
    const StepResult r = build_iop_native_module(work);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, kErrorPreparingPaused);
    EXPECT_EQ(r.message, "cannot write " + (work.gen_folder / "iop_native" / "adxi_native.cpp").string());
    EXPECT_EQ(work.iop_note, "before");
}

} // namespace
