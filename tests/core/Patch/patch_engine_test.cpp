// The patch engine over memories of the test's own: boot and continuous passes on a 32 MiB EE memory, the
// extended codes across lines, writes outside memory refused and reported, dynamic patches, the activation
// by the settings' lists, and the sources: patch folders and a "patches.zip" made with the zip tool.
#include "core/Patch/Patch.h"

#include "tests/core/Patch/array_memory.h"
#include "tests/core/core_test_settings.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/EmuFolders.h"
#include "tests/common/test_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

namespace {

using namespace Patch;
using patch_test::ArrayMemory;

// Equals 0x02000000, which is also the first address past the memory, because ee_ starts at 0.
constexpr u32 kEeRam = 32u << 20;

// Gives each test default settings, empty folders inside a temporary directory and hooks onto two
// zeroed memories. Settings, folders and hooks are global, so TearDown has to put them back.
class PatchEngine : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        core_test::base_settings().Clear();
        // TearDown restores these by index, so the order Patches, Cheats, Resources must match
        // there.
        saved_ = {EmuFolders::Patches, EmuFolders::Cheats, EmuFolders::Resources};
        EmuFolders::Patches = (dir_ / "patches").string();
        EmuFolders::Cheats = (dir_ / "cheats").string();
        EmuFolders::Resources = (dir_ / "resources").string();
        for (const char* f : {"patches", "cheats", "resources"}) std::filesystem::create_directories(dir_ / f);
        Hooks h;
        h.ee = &ee_;
        h.iop = &iop_;
        Patch::SetHooks(h);
        Patch::Unload();
    }
    void TearDown() override {
        Patch::Unload();
        // The hooks hold pointers to ee_ and iop_, which die with the fixture, so they are dropped
        // here, after the unload.
        Patch::SetHooks({});
        EmuFolders::Patches = saved_[0];
        EmuFolders::Cheats = saved_[1];
        EmuFolders::Resources = saved_[2];
        core_test::base_settings().Clear();
        EmuConfig = ZamrixConfig();
    }
    // Loads one text as the game's patch file and activates it.
    void load(const std::string& text, const char* enabled = nullptr) {
        // With null the list stays as the test set it. Commands outside a named group run without
        // being enabled, so many texts here need no name.
        if (enabled) core_test::base_settings().SetStringList("Patches", "Enable", {enabled});
        // The name carries the same serial and CRC that the reload below asks for. A second load
        // in one test replaces the file.
        qor_test::write_file(dir_ / "patches" / "SLUS-20001_1A2B3C4D.patch", text);
        ReloadForGame("SLUS-20001", 0x1A2B3C4D, true, true, false, false);
    }

    qor_test::TempDir dir_{"qor-patch"};
    std::vector<std::string> saved_;
    ArrayMemory ee_{0, kEeRam}, iop_{0, 0x200000};
};

TEST_F(PatchEngine, BootAndContinuousPassesWriteTheirPlaces) {
    load("patch=0,EE,00100000,word,11111111\n"
         "patch=1,EE,00100004,word,22222222\n"
         "patch=2,EE,00100008,word,33333333\n"
         "patch=3,EE,0010000C,word,44444444\n"
         "patch=0,EE,01FFFFF8,double,0102030405060708\n"
         "patch=0,EE,00100010,beword,AABBCCDD\n"
         "patch=0,EE,00100014,beshort,1122\n"
         "patch=0,EE,00100018,bytes,0A0B0C\n"
         "patch=0,IOP,00001000,byte,7F\n"
         "patch=0,IOP,00001008,double,1\n");
    // The boot pass runs places 0, 2 and 3. Place 1 is left for the continuous pass, so its word
    // is still zero afterwards.
    ApplyBootPatches();
    EXPECT_EQ(ee_.get<u32>(0x00100000), 0x11111111u);
    EXPECT_EQ(ee_.get<u32>(0x00100004), 0u) << "continuous only";
    EXPECT_EQ(ee_.get<u32>(0x00100008), 0x33333333u);
    EXPECT_EQ(ee_.get<u32>(0x0010000C), 0x44444444u);
    // 0x01FFFFF8 plus 8 bytes ends exactly at 0x02000000, so a range check that is off by one
    // would refuse it.
    EXPECT_EQ(ee_.get<u64>(0x01FFFFF8), 0x0102030405060708ull) << "the last double of 32 MiB";
    // The be sizes store the most significant byte first: AABBCCDD lies in memory as AA BB CC DD
    // and reads back little-endian as DDCCBBAA.
    EXPECT_EQ(ee_.get<u32>(0x00100010), 0xDDCCBBAAu);
    EXPECT_EQ(ee_.get<u16>(0x00100014), 0x2211u);
    // Only three bytes were given, so the mask leaves the fourth out of the comparison.
    EXPECT_EQ(ee_.get<u32>(0x00100018) & 0xFFFFFF, 0x0C0B0Au);
    EXPECT_EQ(iop_.get<u8>(0x1000), 0x7Fu);
    EXPECT_EQ(iop_.get<u64>(0x1008), 0u) << "no doubles on the IOP";

    // Clearing the place 2 word gives the continuous pass something to restore. Together with the
    // place 1 word, still zero, that makes the two writes counted below.
    ee_.set<u32>(0x00100008, 0);
    const u32 before = ee_.writes;
    ApplyContinuousPatches();
    EXPECT_EQ(ee_.get<u32>(0x00100004), 0x22222222u);
    EXPECT_EQ(ee_.get<u32>(0x00100008), 0x33333333u);
    EXPECT_EQ(ee_.writes - before, 2u);
    // The values already match by now, so this pass must leave the write counter where it was.
    ApplyContinuousPatches();
    EXPECT_EQ(ee_.writes - before, 2u) << "equal values are not written again";
}

TEST_F(PatchEngine, WritesOutsideMemoryAreRefusedAndReportedOnce) {
    // 02000000 is the first address past the 32 MiB. The valid line after it shows that a refused
    // command does not end the pass.
    load("patch=1,EE,02000000,word,1\npatch=1,EE,00000010,word,5\n");
    LogCapture capture(LogLevel::Error);
    ApplyContinuousPatches();
    ApplyContinuousPatches();
    EXPECT_EQ(ee_.get<u32>(0x10), 5u) << "the commands after it still run";
    const std::vector<std::string> lines = capture.texts();
    // Two passes meet the same bad command, yet one message is expected. The size is asserted
    // first because the next line reads element 0.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Patch: 1,EE,word,02000000,1 reaches outside memory; nothing was written there.");
}

// One run of extended codes. The pairs in memory_before are words set beforehand, those in
// words_after are words expected at the end, and an expected 0 shows that a write was skipped.
struct ExtendedCase {
    const char* what;
    std::vector<std::pair<u32, u32>> lines; // address field, data
    std::vector<std::pair<u32, u32>> memory_before;
    std::vector<std::pair<u32, u32>> words_after;
};

TEST_F(PatchEngine, ExtendedCodesRunAcrossLines) {
    // In the D lines the low half of the data is compared with the halfword in memory and the top
    // byte is the skip count n: 02000005 against 4 fails and skips two lines, and n = 0 counts as
    // one. In the serial write, 00030001 means three words one word apart, and the next line gives
    // the start 0x10 and the step 2, hence 10, 12, 14. The pointer write reads 00200000, adds the
    // offset 0x10 and stores 77 there.
    const ExtendedCase cases[] = {
        {"plain writes", {{0x00100000, 0xAB}, {0x10100002, 0xBEEF}, {0x20100004, 0x12345678}}, {},
         {{0x00100000, 0xBEEF00AB}, {0x00100004, 0x12345678}}},
        {"a failing D condition with n = 0 skips one line",
         {{0xD0100000, 0x00000005}, {0x20100010, 1}, {0x20100014, 2}}, {{0x00100000, 4}},
         {{0x00100010, 0}, {0x00100014, 2}}},
        {"a holding condition skips nothing", {{0xD0100000, 0x00000004}, {0x20100010, 1}}, {{0x00100000, 4}},
         {{0x00100010, 1}}},
        {"n = 2 skips two lines", {{0xD0100000, 0x02000005}, {0x20100010, 1}, {0x20100014, 2}, {0x20100018, 3}},
         {{0x00100000, 4}}, {{0x00100010, 0}, {0x00100014, 0}, {0x00100018, 3}}},
        {"an E condition on a byte compares the low 8 bits",
         {{0xE1010134, 0x00100000}, {0x20100010, 1}}, {{0x00100000, 0x1234}}, {{0x00100010, 1}}},
        {"serial write", {{0x40100000, 0x00030001}, {0x00000010, 0x00000002}}, {},
         {{0x00100000, 0x10}, {0x00100004, 0x12}, {0x00100008, 0x14}, {0x0010000C, 0}}},
        {"a serial write of 0 writes nothing and ends", {{0x40100000, 0x00000001}, {0x20100010, 7}, {0x20100014, 8}},
         {}, {{0x00100000, 0}, {0x00100010, 0}, {0x00100014, 8}}},
        {"copy bytes", {{0x50100000, 4}, {0x00100010, 0}}, {{0x00100000, 0xA1B2C3D4}}, {{0x00100010, 0xA1B2C3D4}}},
        {"32-bit increment takes the next line as its amount", {{0x30400000, 0x00100000}, {0x00000005, 0}},
         {{0x00100000, 10}}, {{0x00100000, 15}}},
        {"8-bit decrement", {{0x30100003, 0x00100000}}, {{0x00100000, 10}}, {{0x00100000, 7}}},
        {"a 3 code with bits 16-19 set does nothing", {{0x30010003, 0x00100000}}, {{0x00100000, 10}},
         {{0x00100000, 10}}},
        {"pointer write", {{0x60100000, 0x00000077}, {0x00020001, 0x00000010}}, {{0x00100000, 0x00200000}},
         {{0x00200010, 0x77}}},
        {"a null first pointer writes nothing but takes its lines",
         {{0x60100000, 0x00000077}, {0x00020002, 0x00000010}, {0x00000004, 0x00000008}, {0x20100020, 9}},
         {{0x00100000, 0}}, {{0x00000010, 0}, {0x00100020, 9}}},
        {"bitwise or of a halfword", {{0x70100000, 0x0010F000}}, {{0x00100000, 0x0000000F}}, {{0x00100000, 0xF00F}}},
    };
    for (const ExtendedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Memory and state are new for each case, so neither a leftover value nor a pending skip
        // can reach the next one.
        ArrayMemory mem{0, kEeRam};
        for (const auto& [a, v] : c.memory_before) mem.set<u32>(a, v);
        // Must outlive the inner loop: pending skips and half-read codes of several lines are
        // carried in it from one command to the next.
        ExtendedState state;
        for (const auto& [a, d] : c.lines) {
            PatchCommand cmd;
            cmd.type = EXTENDED_T;
            cmd.addr = a;
            cmd.data = d;
            ApplyExtendedCommand(cmd, mem, state);
        }
        for (const auto& [a, v] : c.words_after) EXPECT_EQ(mem.get<u32>(a), v) << std::hex << a;
    }
}

TEST_F(PatchEngine, ASkipNeverCrossesIntoTheNextGroup) {
    core_test::base_settings().SetStringList("Patches", "Enable", {"A", "B"});
    // The condition compares 5 with the 4 set below, fails, and would skip one line. It is the
    // last line of A, so the skip has nothing left to take and B's write must still happen.
    load("[A]\npatch=1,EE,D0100000,extended,00000005\n[B]\npatch=1,EE,20100010,extended,00000001\n");
    ee_.set<u32>(0x00100000, 4);
    ApplyContinuousPatches();
    EXPECT_EQ(ee_.get<u32>(0x00100010), 1u);
}

TEST_F(PatchEngine, GroupsAreActiveByTheSettingsLists) {
    const char* text = "[Widescreen 16:9]\ngsaspectratio=16:9\npatch=1,EE,00000000,byte,1\n"
                       "[Other]\ngsaspectratio=4:3\npatch=1,EE,00000004,byte,1\n";
    // count is the number of groups expected to be active, and an empty ratio means that no active
    // group overrides the aspect ratio.
    struct Case {
        const char* what;
        bool widescreen;
        std::vector<std::string> enable, disable;
        u32 count;
        std::optional<float> ratio;
    };
    // The widescreen switch activates its group without an entry in the enable list, but the
    // disable list beats the switch. In the last case both groups are active and the 4:3 of the
    // later one replaces 16:9.
    const Case cases[] = {
        {"nothing enabled", false, {}, {}, 0, std::nullopt},
        {"the widescreen switch", true, {}, {}, 1, 16.0f / 9.0f},
        {"the switch against the disable list", true, {}, {"Widescreen 16:9"}, 0, std::nullopt},
        {"the later group's override wins", true, {"Other"}, {}, 2, 4.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The switch and both lists must be set before load, since the reload decides from them
        // which groups are active.
        EmuConfig.EnableWideScreenPatches = c.widescreen;
        core_test::base_settings().SetStringList("Patches", "Enable", c.enable);
        core_test::base_settings().SetStringList("Patches", "Disable", c.disable);
        load(text);
        EXPECT_EQ(GetGamePatchCount(), c.count);
        // The configuration carries over between cases, so both fields are reset. Otherwise a
        // ratio from an earlier case could pass for this one's.
        EmuConfig.CurrentAspectRatio = 1;
        EmuConfig.CurrentCustomAspectRatio = 0;
        ApplySettingOverrides();
        // The custom ratio is kept as the bit pattern of a float in an integer field, so it is
        // cast back before comparing, and 0 means none was set.
        if (c.ratio)
            EXPECT_FLOAT_EQ(std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio), *c.ratio);
        else
            EXPECT_EQ(EmuConfig.CurrentCustomAspectRatio, 0u);
    }
    // The groups of the last case are still active here, so a 4:3 override is waiting. With this
    // setting it must not be applied.
    EmuConfig.CurrentAspectRatio = 3;
    EmuConfig.CurrentCustomAspectRatio = 0;
    ApplySettingOverrides();
    EXPECT_EQ(EmuConfig.CurrentCustomAspectRatio, 0u) << "a chosen 16:9 is kept";
}

TEST_F(PatchEngine, ARefreshWithNothingActiveSaysSo) {
    // Messages are looked up by key, so one left by an earlier test could otherwise be taken for
    // this refresh's.
    ImGuiManager::ClearOSDMessages();
    EmuConfig.EnablePatches = false;
    RefreshActivePatches(true, true, false, false);
    const auto m = ImGuiManager::GetOSDMessage("LoadPatches");
    ASSERT_TRUE(m.has_value());
    EXPECT_NE(m->text.find("No cheats or patches (widescreen, compatibility or others) are found / enabled."),
              std::string::npos);
    EXPECT_EQ(GetGameDbPatchCount(), 0u);
}

TEST_F(PatchEngine, DynamicPatchesReplaceMatchingWords) {
    // The lambdas below capture nothing and reach the fixture's memory through this static
    // pointer. It is cleared at the end because ee_ does not outlive the test.
    static ArrayMemory* ram = nullptr;
    ram = &ee_;
    Hooks h = GetHooks();
    // at() checks no range, so the limit has to be here. Addresses from kEeRam - 4 upwards give
    // null.
    h.host_pointer = [](u32 paddr) -> u8* { return paddr < kEeRam - 4 ? ram->at(paddr) : nullptr; };
    // The mask drops the top three address bits, so a write to 0x80100004 lands at 0x00100004.
    h.write32 = [](u32 a, u32 v) { ram->set<u32>(a & 0x1FFFFFFF, v); };
    SetHooks(h);
    // The fields are type 0, one pattern, one replacement, then offset and value pairs: if the
    // word at +0 is 24020001, the word at +4 becomes 0.
    load("[Dyn]\ndpatch=0,1,1,0,24020001,4,0\n", "Dyn");
    ee_.set<u32>(0x00100000, 0x24020001);
    ee_.set<u32>(0x00100004, 0xFFFFFFFF);
    LogCapture capture(LogLevel::Info);
    ApplyDynamicPatches(0x80100000);
    EXPECT_EQ(ee_.get<u32>(0x00100004), 0u);
    EXPECT_TRUE(capture.contains("Applying Dynamic Patch to address 0x80100000"));
    ee_.set<u32>(0x00100004, 0xFFFFFFFF);
    // The search now starts at the word holding FFFFFFFF, which is not the pattern, so nothing may
    // be replaced.
    ApplyDynamicPatches(0x00100004);
    EXPECT_EQ(ee_.get<u32>(0x00100004), 0xFFFFFFFFu) << "no match there";
    // host_pointer returns null for this address, so the call has to return without reading
    // through it. Nothing is asserted beyond that.
    ApplyDynamicPatches(kEeRam - 2);
    ram = nullptr;
}

TEST_F(PatchEngine, TheArchiveIsFoundInAnyCaseAndKeptOutByAnUnlabeledFile) {
    if (!qor_test::run("command -v zip")) GTEST_SKIP() << "no zip tool";
    const std::filesystem::path staging = dir_ / "staging";
    std::filesystem::create_directories(staging);
    // A game of its own: the archive stays open for the process once opened.
    qor_test::write_file(staging / "slus-20009_0badf00d.patch", "[Built-in]\npatch=1,EE,00000000,byte,1\n");
    // Changing into the folder first keeps folder names out of the archive entry.
    ASSERT_TRUE(qor_test::run("cd " + qor_test::quoted(staging) + " && zip -q " +
                              qor_test::quoted(dir_ / "resources" / "patches.zip") + " slus-20009_0badf00d.patch"));
    core_test::base_settings().SetStringList("Patches", "Enable", {"Built-in"});
    ReloadForGame("SLUS-20009", 0x0BADF00D, true, true, false, false);
    ASSERT_EQ(GamePatchGroups().size(), 1u);
    EXPECT_EQ(GamePatchGroups()[0].name, "Built-in");
    EXPECT_EQ(GetGamePatchCount(), 1u);
    const std::vector<PatchListing> listed = ListPatchesForSettings("SLUS-20009", 0x0BADF00D, false, false, nullptr);
    ASSERT_EQ(listed.size(), 1u);

    // A file with a command before its first header keeps the archive out of the load and the listing.
    qor_test::write_file(dir_ / "patches" / "0BADF00D_mine.patch", "patch=1,EE,00000004,byte,1\n");
    LogCapture capture(LogLevel::Info);
    ReloadForGame("SLUS-20009", 0x0BADF00D, true, true, false, false);
    EXPECT_TRUE(capture.contains("Patch: Disabling any bundled 'patches.zip' patches due to unlabeled patch being "
                                 "loaded. (To avoid conflicts)"));
    // The one group left is the nameless one from the new file, and Built-in from the archive is
    // gone.
    ASSERT_EQ(GamePatchGroups().size(), 1u);
    EXPECT_EQ(GamePatchGroups()[0].name, "");
    EXPECT_TRUE(ListPatchesForSettings("SLUS-20009", 0x0BADF00D, false, false, nullptr).empty());
}

TEST_F(PatchEngine, FileNamesComeFromTheSerialAndCrc) {
    EXPECT_EQ(MakePatchFileName("SLUS-20001", 0x1A2B3C4D, true, true, false), "SLUS-20001_1A2B3C4D*.patch");
    // With the last argument true, the wildcard takes the place of the CRC, so files for any CRC
    // of that serial match.
    EXPECT_EQ(MakePatchFileName("SLUS-20001", 0x1A2B3C4D, true, false, true), "SLUS-20001_*.patch");
    // Without a serial, the name is the CRC alone, with no leading underscore.
    EXPECT_EQ(MakePatchFileName("", 0x1A2B3C4D, true, false, false), "1A2B3C4D.patch");
    // A serial from a disc cannot reach outside the folder or match other games' files.
    EXPECT_EQ(MakePatchFileName("../x/*", 0x1, true, false, false), ".._x___00000001.patch");

    // The first file matches through the wildcard after the CRC and the second by its CRC alone.
    // The third has the right CRC but another serial, so it must be left out.
    qor_test::write_file(dir_ / "patches" / "SLUS-20001_1A2B3C4D_extra.patch", "");
    qor_test::write_file(dir_ / "patches" / "1A2B3C4D.patch", "");
    qor_test::write_file(dir_ / "patches" / "SLUS-20002_1A2B3C4D.patch", "");
    const std::vector<std::string> found = FindPatchFiles("SLUS-20001", 0x1A2B3C4D, false, false);
    ASSERT_EQ(found.size(), 2u);
    // The order matters too: files named by serial come before those named by CRC alone.
    EXPECT_NE(found[0].find("SLUS-20001_1A2B3C4D_extra.patch"), std::string::npos);
    EXPECT_NE(found[1].find("1A2B3C4D.patch"), std::string::npos);
}

} // namespace
