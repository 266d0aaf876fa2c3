// Save states of the EE machine (its real units, stand-ins for the IOP, sound and pads) behind a running GS
// thread: written to zip files that outside tools read, loaded back byte for byte and saved again equal;
// damaged containers crafted with Python's zipfile and ImageMagick refused with their messages; slot names,
// backups and the slot refusals.
#include "core/SPU2/Spu2.h"
#include "core/SaveState/SaveState.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/iop/bios/BiosTools.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/state/IopState.h"
#include "core/VMManager/VMStateNeighbours.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "tests/core/SaveStateZip/state_machine.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

namespace {

using namespace qor_test;

// The build supplies the folder as a macro. Tests hand this path to the shell only through
// quoted(), so a folder name with spaces still works.
const std::string kCraft = std::string(QOR_SAVESTATE_TEST_DIR) + "/craft_state.py";

// Counts calls of the handler that SetUp installs. Tests that compare it with one particular load
// set it to zero just before that load.
int g_resets = 0;
void count_reset() {
    ++g_resets;
}

// The bytes of every captured range, by entry name, for comparing two captures.
std::vector<std::pair<std::string, std::vector<u8>>> ranges(const SaveStateData& d) {
    // The bytes are copied, not referenced, because WriteZip takes the capture by move; a round
    // trip test has to keep its own copy to compare with later.
    std::vector<std::pair<std::string, std::vector<u8>>> out;
    for (const auto& e : d.entries)
        out.emplace_back(e.name,
                         std::vector<u8>(d.buffer.begin() + e.offset, d.buffer.begin() + e.offset + e.size));
    return out;
}

// Fixture for the tests here. SetUp starts a machine and points the global settings at a temporary
// folder, scribble marks the machine's state, save writes it to a zip and craft makes a damaged
// copy of one. Members are destroyed in reverse order, so the machine and its GS thread stop
// before the folder goes away.
class SaveStates : public ::testing::Test {
protected:
    TempDir dir{"qor-savestate"};
    save_state_test::StateMachine machine;

    // The machine, the folder, the BIOS identity, the card's busy flag, the handler and the
    // on-screen messages are process-wide, so each test sets them afresh rather than inheriting
    // what the previous one left.
    void SetUp() override {
        ASSERT_TRUE(machine.Start());
        EmuFolders::Savestates = dir.path().string();
        BiosChecksum = 0x1234ABCD;
        BiosDescription = "Test BIOS 2.00";
        FileMcd::ClearBusy();
        VMManager::Internal::SetResetHandler(count_reset);
        g_resets = 0;
        ImGuiManager::ClearOSDMessages();
    }
    // Waiting comes first: a slot save may still be writing its zip into the temporary folder,
    // which is removed once the fixture is destroyed. Clearing the disc details leaves the next
    // test with an empty serial, which SlotRefusals depends on.
    void TearDown() override {
        VMManager::WaitForSaveStateZips();
        VMManager::Internal::SetResetHandler(nullptr);
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
        VMManager::SetState(VMState::None);
    }

    // A machine with something of its own in every kind of state.
    static void scribble(u32 seed) {
        // One byte in every 4096 is marked with its page number XORed with the seed, as the shift
        // binds tighter than ^. With seed 9, page 3 gets 3 ^ 9 = 10. The cast keeps the low eight
        // bits, so pages 256 apart hold the same value.
        for (u32 i = 0; i < eeRamSize; i += 4096)
            eeMem.Main[i] = static_cast<u8>(i >> 12 ^ seed);
        // The small stores take the seed plus an offset of their own: seed 9 gives 9 here, 10 in
        // IOP memory, 11 in VU memory, 12 above 0x1000 in the IOP register, 13 in SPU2 and 14 in
        // the IOP register page. Sections restored into each other's place would therefore not
        // compare equal.
        eeMem.Scratch[100] = static_cast<u8>(seed);
        IopMemory()[77] = static_cast<u8>(seed + 1);
        VuMemory()[kVu1DataOffset + 5] = static_cast<u8>(seed + 2);
        cpuRegs.pc = 0x00100000 + seed * 4;
        cpuRegs.gpr[4].UD[0] = 0x1122334455667788ull ^ seed;
        fpuRegs.fpr[3] = 0x3F800000u + seed;
        iopRegs.gpr[5] = 0x1000u + seed + 3;
        iopCounters[4].target = 0x5000u + seed;
        iopHw[kIopIcfg] = static_cast<u8>(seed + 5);
        // This value and the next go in through the register write paths rather than straight into
        // a structure, and the round trip test reads them back through the matching read paths.
        SPU2Write16(0x1F900004, static_cast<u16>(seed + 4)); // voice 0's pitch
        VtlbWrite32(0x10000020, 0x1234 + seed); // timer 0's compare
    }

    // Builds a gradient with red in the lowest byte, then green, then blue. The largest values are
    // 63 * 4 = 252 and 47 * 5 = 235, so neither spills into the next channel. The top byte stays
    // zero here; the reader returns it as 0xFF.
    static std::unique_ptr<SaveStateScreenshot> screenshot() {
        auto s = std::make_unique<SaveStateScreenshot>();
        s->width = 64;
        s->height = 48;
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x)
                s->pixels.push_back(x * 4 | (y * 5) << 8 | 0x80u << 16);
        return s;
    }

    // Captures the current machine and writes it at once, returning the path even when a check
    // failed. The checks are EXPECT because gtest's ASSERT can only be used in functions that
    // return void.
    std::string save(const std::string& name, bool with_screenshot = true) {
        Error error;
        auto data = SaveState::CaptureState(&error);
        EXPECT_TRUE(data) << error.GetDescription();
        const std::string path = dir.file(name);
        EXPECT_TRUE(SaveState::WriteZip(std::move(data), with_screenshot ? screenshot() : nullptr,
                                        path.c_str(), &error))
            << error.GetDescription();
        return path;
    }

    // The damage of craft_state.py: a case and its arguments, each given to the shell quoted.
    std::string craft(const std::string& from, const std::string& what, std::vector<std::string> args = {}) {
        // The output name is fixed, so each call replaces the previous crafted file and a caller
        // must finish with one before asking for another.
        const std::string out = dir.file("crafted.qstate");
        // Without this, a script run that wrote nothing would leave the previous case's file to be
        // tested in its place.
        std::filesystem::remove(out);
        std::string cmd = "python3 " + qor_test::quoted(kCraft) + " " + what + " " + qor_test::quoted(from) +
                          " " + qor_test::quoted(out);
        for (const std::string& a : args)
            cmd += " " + qor_test::quoted(a);
        EXPECT_TRUE(run(cmd)) << cmd;
        return out;
    }
};

// Save with seed 9, overwrite everything with seed 200, load, and compare both the live machine
// and a second capture with what was saved.
TEST_F(SaveStates, AMachineComesBackWholeAndSavesAgainEqual) {
    scribble(9);
    Error error;
    auto first = SaveState::CaptureState(&error);
    ASSERT_TRUE(first) << error.GetDescription();
    // Taken before the capture is moved into WriteZip below, after which first no longer holds it.
    const auto before = ranges(*first);
    const std::string path = dir.file("a.qstate");
    ASSERT_TRUE(SaveState::WriteZip(std::move(first), screenshot(), path.c_str(), &error))
        << error.GetDescription();

    std::vector<u8> ram_before(eeMem.Main, eeMem.Main + eeRamSize);
    const R5900Regs regs_before = cpuRegs;
    // The reset and the second scribble replace the saved values, so a section that the load
    // skipped would show seed 200's values instead of passing on leftovers.
    ASSERT_TRUE(EeMachineReset(false));
    scribble(200);
    ASSERT_TRUE(SaveState::LoadZip(path, &error)) << error.GetDescription();
    // A successful load must not go through the reset handler. The direct EeMachineReset above is
    // not counted either, or this would not be zero.
    EXPECT_EQ(g_resets, 0);
    EXPECT_EQ(std::memcmp(ram_before.data(), eeMem.Main, eeRamSize), 0);
    EXPECT_EQ(std::memcmp(&regs_before, &cpuRegs, sizeof cpuRegs), 0);
    // The numbers from here on are seed 9 plus the offsets used in scribble, for example 9 + 1 =
    // 10 in IOP memory.
    EXPECT_EQ(eeMem.Scratch[100], 9);
    EXPECT_EQ(IopMemory()[77], 10);
    EXPECT_EQ(VuMemory()[kVu1DataOffset + 5], 11);
    EXPECT_EQ(iopRegs.gpr[5], 0x1000u + 12);
    EXPECT_EQ(iopCounters[4].target, 0x5000u + 9) << "the iopCounters section";
    EXPECT_EQ(iopHw[kIopIcfg], 14) << "the IOP register page";
    EXPECT_EQ(SPU2Read16(0x1F900004), 13);
    EXPECT_EQ(VtlbRead32(0x10000020) & 0xFFFF, 0x1234u + 9);

    auto second = SaveState::CaptureState(&error);
    ASSERT_TRUE(second) << error.GetDescription();
    const auto after = ranges(*second);
    // An ASSERT, because the loop indexes both lists with the first one's size.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].first, after[i].first);
        // Comparing inside EXPECT_TRUE makes a failure print the entry's name rather than elements
        // of two large vectors.
        EXPECT_TRUE(before[i].second == after[i].second)
            << before[i].first << " differs after the round trip";
    }
}

// Checks the file with Python, unzip and pngcheck before the program's own reader, so a writer and
// reader that shared the same mistake would still be caught.
TEST_F(SaveStates, OutsideToolsReadTheContainerInItsOrder) {
    scribble(1);
    const std::string path = save("order.qstate");
    int code = 0;
    const std::string listing =
        run_output("python3 " + qor_test::quoted(kCraft) + " list " + qor_test::quoted(path), &code);
    ASSERT_EQ(code, 0) << listing;
    // A listing line is the entry's name, a space and its zip compression method. Method 0 means
    // stored, so the version entry here and the screenshot below must be uncompressed; the other
    // names are matched without their method.
    std::vector<std::string> expected = {"ZAMRIX Savestate Version.id 0", "ZAMRIX Internal Structures.dat"};
    for (const std::string& n : SaveState::EntryNames())
        if (n != "USB.bin" && n != "Achievements.bin") expected.push_back(n);
    expected.push_back("Screenshot.png 0");
    size_t at = 0;
    for (const std::string& e : expected) {
        // Each search starts where the last match ended, so an entry that is present but too early
        // counts as missing. Further entries in between would not be noticed.
        const size_t found = listing.find(e, at);
        ASSERT_NE(found, std::string::npos) << e << " missing or out of order in\n" << listing;
        at = found + e.size();
    }
    EXPECT_EQ(listing.find("Achievements.bin"), std::string::npos);
    // The default asks for Zstandard; a zip library that cannot write it gets deflate.
    const std::string method = zip_compression_method_supported(93, 1) ? "93" : "8";
    // The newline ends the method number, so a longer number that merely begins with the same
    // digits does not match.
    EXPECT_NE(listing.find("eeMemory.bin " + method + "\n"), std::string::npos) << listing;
    const std::string unzip = run_output("unzip -lv " + qor_test::quoted(path), &code);
    EXPECT_EQ(code, 0) << unzip;
    EXPECT_LT(unzip.find("ZAMRIX Savestate Version.id"), unzip.find("eeMemory.bin"));
    const std::string png = dir.file("Screenshot.png");
    ASSERT_TRUE(
        run("unzip -o -q " + qor_test::quoted(path) + " Screenshot.png -d " + qor_test::quoted(dir.path())));
    const std::string check = run_output("pngcheck " + qor_test::quoted(png), &code);
    EXPECT_EQ(code, 0) << check;

    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    ASSERT_TRUE(SaveState::ReadScreenshotFromZip(path, &w, &h, &pixels));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    // Pixels are stored row by row, so this is x = 7, y = 5: red 28, green 25, blue 0x80, with the
    // top byte now filled with 0xFF.
    EXPECT_EQ(pixels[5 * 64 + 7], (7u * 4 | 25u << 8 | 0x80u << 16 | 0xFF000000u));
}

// Each case crafts a fresh file from the same good one. Missing entries and wrong versions are
// refused without a reset, while a damaged entry's contents lead to exactly one.
TEST_F(SaveStates, DamagedContainersAreRefusedWithTheirMessage) {
    const std::string good = save("good.qstate", false);
    struct Case {
        const char* craft;
        // Null when the craft case takes no argument.
        const char* arg;
        const char* message; // null: loads
        // Whether the refused load is expected to call the reset handler once. It is looked at
        // only for cases that have a message.
        bool resets;
    };
    // The version rows bracket what is accepted: 9A590000 loads, one more in the low half is
    // refused, and so is one less in the high half.
    const Case cases[] = {
        {"tag", "Cycles", "Save state corruption in internal structures.", true},
        {"drop", "PAD.bin", "Some required components were not found or are incomplete.", false},
        {"drop", "ZAMRIX Internal Structures.dat",
         "Some required components were not found or are incomplete.", false},
        {"short", "eeMemory.bin", "Save state corruption in eeMemory.bin.", true},
        {"short", "GS.bin", "Save state corruption in GS.bin.", true},
        {"short", "ZAMRIX Internal Structures.dat", "Save state corruption in internal structures.", true},
        // Larger than any capture: refused before its bytes are read.
        {"grow", "ZAMRIX Internal Structures.dat", "Save state corruption in internal structures.", true},
        {"version", "9A590001", "incompatible version", false},
        {"version", "9A580000", "incompatible version", false},
        {"drop", "ZAMRIX Savestate Version.id", "Savestate file does not contain version indicator.", false},
        {"version", "9A590000", nullptr, false},
        {"version4", nullptr, nullptr, false},
        {"zstd", "ZAMRIX Internal Structures.dat", nullptr, false},
        {"zstd", "eeMemory.bin", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.craft) + " " + (c.arg ? c.arg : ""));
        const std::string crafted =
            craft(good, c.craft, c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{});
        g_resets = 0;
        Error error;
        const bool loaded = SaveState::LoadZip(crafted, &error);
        if (!c.message) {
            EXPECT_TRUE(loaded) << error.GetDescription();
            continue;
        }
        EXPECT_FALSE(loaded);
        // A substring search, so a row may give only the telling part of a longer message, as
        // "incompatible version" does.
        EXPECT_NE(error.GetDescription().find(c.message), std::string::npos) << error.GetDescription();
        EXPECT_EQ(g_resets, c.resets ? 1 : 0);
    }
    Error error;
    EXPECT_FALSE(SaveState::LoadZip(dir.file("absent.qstate"), &error));
    EXPECT_EQ(error.GetDescription(), "Savestate file does not exist.");
}

TEST_F(SaveStates, AStateOfTheOtherMemorySizeIsRefused) {
    ASSERT_TRUE(EeMachineReset(true));
    // This state is saved while the EE has the extended memory; the next reset returns the machine
    // to the smaller size before the load is tried.
    const std::string big = save("big.qstate", false);
    ASSERT_TRUE(EeMachineReset(false));
    Error error;
    EXPECT_FALSE(SaveState::LoadZip(big, &error));
    EXPECT_EQ(error.GetDescription(),
              "Memory size mismatch, save state requires 128MB, but VM currently has 32MB.");
    // The size mismatch costs a reset, unlike a missing entry or a wrong version. The two
    // EeMachineReset calls above do not count, since they bypass the handler.
    EXPECT_EQ(g_resets, 1);
}

TEST_F(SaveStates, OnlyTheWritersKindOfScreenshotIsRead) {
    const std::string good = save("shot.qstate");
    struct Case {
        const char* magick;
        bool readable;
    };
    // The second row is the accepted kind. The third has the same format and depth but is 4000
    // pixels wide, so its refusal comes from the size; the first and last differ in depth or
    // colour type.
    const Case cases[] = {
        {"-size 8x6 xc:red -depth 16 png48:", false},
        {"-size 8x6 xc:red -depth 8 png24:", true},
        {"-size 4000x4 xc:blue -depth 8 png24:", false},
        {"-size 8x6 xc:gray -depth 8 -type Grayscale png8:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magick);
        const std::string png = dir.file("replacement.png");
        // Each magick string ends in a format prefix such as png24:, and the quoted path follows
        // it directly to form one ImageMagick output argument.
        ASSERT_TRUE(run(std::string("convert ") + c.magick + qor_test::quoted(png)));
        const std::string crafted = craft(good, "replace", {"Screenshot.png", png});
        u32 w = 0, h = 0;
        std::vector<u32> pixels;
        EXPECT_EQ(SaveState::ReadScreenshotFromZip(crafted, &w, &h, &pixels), c.readable);
        if (c.readable) {
            // Red sits in the lowest byte and the opaque top byte is 0xFF. Using at() makes an
            // empty result throw instead of reading past the end.
            EXPECT_EQ(pixels.at(0), 0xFF0000FFu);
        }
    }
}

TEST_F(SaveStates, SlotNamesStayInTheFolder) {
    // The checksum is padded to eight hex digits and the slot to two, so 0xBEEF and 3 become
    // 0000BEEF and 03.
    EXPECT_EQ(VMManager::GetSaveStateFileName("ABCD-12345", 0xBEEF, 3, false),
              dir.file("ABCD-12345 (0000BEEF).03.qstate"));
    EXPECT_EQ(VMManager::GetSaveStateFileName("ABCD-12345", 0xBEEF, 3, true),
              dir.file("ABCD-12345 (0000BEEF).03.qstate.backup"));
    // Slot -1 selects the resume name, and asking for its backup changes nothing.
    EXPECT_EQ(VMManager::GetSaveStateFileName("ABCD-12345", 0xBEEF, -1, true),
              dir.file("ABCD-12345 (0000BEEF).resume.qstate"));
    // Without a serial there is no name at all, which a slot save reports as a failure, as
    // SlotRefusals shows.
    EXPECT_EQ(VMManager::GetSaveStateFileName("", 0xBEEF, 1, false), "");
    // Serials containing separators or dots must still give a file directly inside the folder,
    // neither above it nor in a subfolder.
    for (const char* serial : {"../../evil", "a/b", ".."}) {
        const std::filesystem::path p = VMManager::GetSaveStateFileName(serial, 1, 0, false);
        EXPECT_EQ(p.parent_path(), dir.path()) << serial;
    }
}

TEST_F(SaveStates, SlotSavesKeepOneBackupAndLoadBack) {
    VMManager::Internal::SetDiscDetails("SLUS-20001", "", "", "", 0xBEEF);
    VMManager::SetState(VMState::Running);
    // With this on, the second save to a slot has to keep the first one's file beside it.
    EmuConfig.BackupSavestate = true;
    std::vector<std::string> failures;
    const auto note = [&](const std::string& m) { failures.push_back(m); };

    scribble(1);
    VMManager::SaveStateToSlot(1, true, note);
    // The zip may still be being written when the call above returns, so the wait has to come
    // before the file is looked for.
    VMManager::WaitForSaveStateZips();
    ASSERT_TRUE(VMManager::HasSaveStateInSlot("SLUS-20001", 0xBEEF, 1));
    const std::string slot = VMManager::GetSaveStateFileName("SLUS-20001", 0xBEEF, 1, false);
    // The slot was empty, so there was nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(slot + ".backup"));
    const auto saved = ImGuiManager::GetOSDMessage("SaveStateSlot1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, "\uF0C7  Saved state to slot 1.");
    const std::string first = read_file(slot);

    scribble(2);
    VMManager::SaveStateToSlot(1, false, note);
    // The streamed front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The backup must be the first file byte for byte, not a newly written state. The files are
    // read with no wait because this save passed false.
    EXPECT_EQ(read_file(slot + ".backup"), first);

    Error error;
    // True loads the backup, which holds seed 1, and false the slot's own file, which holds seed
    // 2. Scratch[100] tells them apart because scribble stores the bare seed there.
    ASSERT_TRUE(VMManager::LoadStateFromSlot(1, true, &error)) << error.GetDescription();
    EXPECT_EQ(eeMem.Scratch[100], 1);
    ASSERT_TRUE(VMManager::LoadStateFromSlot(1, false, &error)) << error.GetDescription();
    EXPECT_EQ(eeMem.Scratch[100], 2);
    EXPECT_EQ(ImGuiManager::GetOSDMessage("LoadStateFromSlot")->text, "\uF07C  Loaded state from slot 1.");

    // Slot -1 is the resume state.
    EXPECT_TRUE(VMManager::WriteStateFile(VMManager::GetSaveStateFileName("SLUS-20001", 0xBEEF, -1, false),
                                          -1, false, false, note));
    EXPECT_TRUE(std::filesystem::exists(dir.file("SLUS-20001 (0000BEEF).resume.qstate")));
}

TEST_F(SaveStates, SlotRefusals) {
    std::vector<std::string> failures;
    const auto note = [&](const std::string& m) { failures.push_back(m); };
    // The fixture leaves the serial empty until the next line sets it, so no file name can be
    // formed.
    VMManager::SaveStateToSlot(2, false, note); // no serial: a BIOS boot
    VMManager::Internal::SetDiscDetails("SLUS-20001", "", "", "", 0xBEEF);
    FileMcd::SetBusy();
    VMManager::SaveStateToSlot(2, false, note);
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("SaveStateSlot2")); // refused before the saving message
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "Cannot generate filename for save state.");
    EXPECT_EQ(
        failures[1],
        "The memory card is busy, so the state save operation has been cancelled to prevent data loss.");

    Error error;
    // Both saves above were refused and wrote nothing, so the slot is still empty. The card is
    // still marked busy, yet the message is about the slot.
    EXPECT_FALSE(VMManager::LoadStateFromSlot(2, false, &error));
    EXPECT_EQ(error.GetDescription(), "The save slot is empty.");
    FileMcd::ClearBusy();

    // A backup that cannot be made keeps the old file and fails the save.
    EmuConfig.BackupSavestate = true;
    // This save has to succeed to give the slot an old file. The later count of three failures
    // shows that it added none.
    VMManager::SaveStateToSlot(2, false, note);
    const std::string slot = VMManager::GetSaveStateFileName("SLUS-20001", 0xBEEF, 2, false);
    const std::string kept = read_file(slot);
    // A directory now occupies the backup's name, and the file inside keeps it from being removed
    // as an empty one, so the old state cannot be moved there.
    std::filesystem::create_directory(slot + ".backup");
    write_file(std::filesystem::path(slot + ".backup") / "occupied", "x");
    VMManager::SaveStateToSlot(2, false, note);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[2], "Cannot back up old save state 'SLUS-20001 (0000BEEF).02.qstate'.");
    EXPECT_EQ(read_file(slot), kept);

    // A failed load through the path resets the machine; the slot load does not.
    write_file(dir / "junk.qstate", "not a zip");
    // Zeroed so that the check below counts only the junk file's load.
    g_resets = 0;
    EXPECT_FALSE(VMManager::LoadState(dir.file("junk.qstate"), &error));
    EXPECT_EQ(g_resets, 1);
}

} // namespace
