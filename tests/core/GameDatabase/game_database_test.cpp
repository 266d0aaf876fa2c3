// The game database over files that Python's YAML writer makes (anchors and aliases included): the records'
// fields and every message for bad values, lookups in any case, patches by CRC, and the fixes applied to the
// core configuration and the GS options with their on-screen warnings.
#include "core/GameDatabase/GameDatabase.h"
#include "core/ee/vtlb/Vtlb.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/EmuFolders.h"
#include "tests/common/test_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using GameDatabase::GameRecord;
using GameDatabase::GsHardwareFixId;

// The main fixture: one record with every field, a duplicate serial in other case, an alias of the first
// record's GS fixes, and root children that are not maps.
constexpr const char* kWriter = R"PY(
import sys, yaml
gs = {'autoFlush': 1, 'mipmap': None, 'getSkipCount': 'GSC_SkipAfterT8Pass', 'beforeDraw': 'OI_NoSuchHook',
      'noSuchFix': 1, 'skipDrawStart': 5, 'skipDrawEnd': 2, 'texturePreloading': 1, 'halfPixelOffset': 'x'}
db = {
  'SLUS-20001': {
    'name': 'Alpha', 'name-sort': 'alpha', 'name-en': 'Alpha EN', 'region': 'NTSC-U', 'compat': 5,
    'roundModes': {'eeRoundMode': 4, 'vuRoundMode': 1, 'vu1RoundMode': 3, 'eeDivRoundMode': 2},
    'clampModes': {'eeClampMode': 2, 'vuClampMode': 3, 'vu0ClampMode': 0},
    'gameFixes': ['FpuMulHack', 'FpuMulHack', 'FpuMul', 'VebrinTlbHack', 'fpuMulHack', 'Hack'],
    'speedHacks': {'eeCycleRate': 9, 'vu1Thread': '1x', 'vuFlag': 0, 'noSuchHack': 1, 'instantVU1': 'x'},
    'gsHWFixes': gs,
    'memcardFilters': ['SLUS-20001', 'SLUS-20002'],
    'patches': {'DEFAULT': {'content': 'default text'}, '1f': {'content': 'crc 1f text'},
                'zz': {'content': 'never'}, '01F': {'content': 'second 1f'}, '123456789': {'content': 'x'},
                'ABCD0000': {}},
    'dynaPatches': [{'pattern': [{'offset': 0, 'value': 0x2402}], 'replacement': [{'offset': 4, 'value': 0}]},
                    {'pattern': []}],
  },
  'slus-20001': {'name': 'Duplicate'},
  'SLUS-20002': {'name': 'Beta', 'gsHWFixes': gs},
  'SLUS-20009': 'a scalar',
  'SLUS-20010': ['a', 'sequence'],
}
sys.stdout.write(yaml.dump(db, sort_keys=False))
# Number forms Python's writer does not produce, and values past their field's range.
sys.stdout.write('''SLUS-20020:
  compat: 0x10
  roundModes:
    eeRoundMode: 0b10
  clampModes:
    eeClampMode: -0b11
    vu0ClampMode: 0o17
    vu1ClampMode: 99999999999
SLUS-20021:
  compat: 2147483648
  dynaPatches:
    - pattern:
        - offset: 0x100000000
          value: 1
''')
)PY";

// Runs the writer script and stores its output as game_database.yaml in the given folder, the name
// the database looks for in the resources folder. The text is returned too, so that tests can
// parse it or count its lines. The check is an EXPECT because an ASSERT can't be used in a
// function that returns a value.
std::string write_fixture(const qor_test::TempDir& dir) {
    const std::string script = dir.file("writer.py");
    qor_test::write_file(script, kWriter);
    const std::string out = dir.file("game_database.yaml");
    int rc = -1;
    const std::string text = qor_test::run_output("python3 " + qor_test::quoted(script), &rc);
    EXPECT_EQ(rc, 0) << text;
    qor_test::write_file(out, text);
    return text;
}

// Parses the generated file anew for each test and keeps the text, the records and the lines
// logged while parsing, so a test can check a value against the message it caused.
class GameDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_ = write_fixture(dir_);
        // PyYAML writes an anchor because two records share the same gs object; without one, the
        // alias would go untested.
        ASSERT_NE(text_.find("&id001"), std::string::npos) << "the writer made no anchor";
        LogCapture capture(LogLevel::Info);
        db_ = GameDatabase::ParseDatabase(text_, dir_.file("game_database.yaml"));
        // The capture ends with SetUp, so its lines are copied out for the tests.
        log_ = capture.texts();
    }
    // Tests pass serials in lower case, the form in which the parser reports them.
    const GameRecord& record(const std::string& serial) {
        const auto it = db_.find(serial);
        EXPECT_NE(it, db_.end()) << serial;
        return it->second;
    }
    bool logged(const std::string& text) const { return std::find(log_.begin(), log_.end(), text) != log_.end(); }

    qor_test::TempDir dir_{"qor-gamedb"};
    std::string text_;
    GameDatabase::RecordMap db_;
    std::vector<std::string> log_;
};

TEST_F(GameDatabaseTest, RecordsAreReadWithEveryField) {
    EXPECT_EQ(db_.size(), 4u) << "the duplicate, the scalar and the sequence are not records";
    const GameRecord& a = record("slus-20001");
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.name_sort, "alpha");
    EXPECT_EQ(a.name_en, "Alpha EN");
    EXPECT_EQ(a.region, "NTSC-U");
    EXPECT_EQ(a.compat, 5);
    // The file asks for 4, which is past the last mode, so the field stays unset rather than being
    // clamped.
    EXPECT_EQ(a.ee_round_mode, GameDatabase::kRoundModeUnset);
    EXPECT_EQ(a.ee_div_round_mode, 2);
    // vuRoundMode sets both units and a unit's own key overrides it: 1 for both, then 3 for VU1.
    // The clamp modes work the same way, with 3 for both and then 0 for VU0.
    EXPECT_EQ(a.vu0_round_mode, 1);
    EXPECT_EQ(a.vu1_round_mode, 3);
    EXPECT_EQ(a.ee_clamp_mode, 2);
    EXPECT_EQ(a.vu0_clamp_mode, 0);
    EXPECT_EQ(a.vu1_clamp_mode, 3);
    // The names lose their Hack suffix and are matched with case kept. The second FpuMulHack adds
    // nothing, and FpuMul, fpuMulHack and Hack are dropped, which leaves two ids.
    EXPECT_EQ(a.game_fixes, (std::vector<u32>{0, 1}));
    // The pairs are id and value in file order. A number is read as far as its digits go, so '1x'
    // gives 1 while 'x' is dropped, and the 9 is stored as it is because the limit comes in when
    // the fixes are applied.
    EXPECT_EQ(a.speed_hacks, (std::vector<std::pair<u32, s32>>{{3, 9}, {2, 1}, {0, 0}}));
    EXPECT_EQ(a.MemcardFilterString(), "SLUS-20001/SLUS-20002");
    ASSERT_EQ(a.dyna_patches.size(), 2u);
    EXPECT_EQ(a.dyna_patches[0].pattern, (std::vector<Patch::DynamicPatchWord>{{0, 0x2402}}));
    EXPECT_EQ(a.dyna_patches[0].replacement, (std::vector<Patch::DynamicPatchWord>{{4, 0}}));
    EXPECT_TRUE(a.dyna_patches[1].pattern.empty() && a.dyna_patches[1].replacement.empty());

    // Fixes keep the file's order. A key with no value, as mipmap has, counts as 1, and a function
    // name turns into its number. The unknown hook, the unknown fix and the non-numeric
    // halfPixelOffset leave no entry.
    const std::vector<std::pair<u32, s32>> gs = {{static_cast<u32>(GsHardwareFixId::AutoFlush), 1},
                                                 {static_cast<u32>(GsHardwareFixId::Mipmap), 1},
                                                 {static_cast<u32>(GsHardwareFixId::GetSkipCount), 1},
                                                 {static_cast<u32>(GsHardwareFixId::SkipDrawStart), 5},
                                                 {static_cast<u32>(GsHardwareFixId::SkipDrawEnd), 2},
                                                 {static_cast<u32>(GsHardwareFixId::TexturePreloading), 1}};
    EXPECT_EQ(a.gs_hw_fixes, gs);
    EXPECT_EQ(record("slus-20002").gs_hw_fixes, gs) << "the alias reads as the anchored map";

    const GameRecord& n = record("slus-20020");
    // Hexadecimal, binary and octal prefixes are read, also behind a minus sign: 0x10 is 16, -0b11
    // is -3 and 0o17 is 15.
    EXPECT_EQ(n.compat, 16);
    EXPECT_EQ(n.ee_round_mode, 2);
    EXPECT_EQ(n.ee_clamp_mode, -3);
    EXPECT_EQ(n.vu0_clamp_mode, 15);
    EXPECT_EQ(n.vu1_clamp_mode, GameDatabase::kClampModeUnset) << "a value past 32 bits is refused, not wrapped";
    // 2147483648 is one more than a signed 32-bit value can hold, so compat keeps its 0.
    EXPECT_EQ(record("slus-20021").compat, 0);
    // One offset past 32 bits drops the whole patch entry, whereas the empty pattern of the first
    // record still makes one.
    EXPECT_TRUE(record("slus-20021").dyna_patches.empty());
}

TEST_F(GameDatabaseTest, EveryBadValueIsReportedWithItsSerial) {
    // Messages give lines counted from 1, so this is the number of newlines before the key plus
    // one. It is worked out from the text because PyYAML decides how many lines the records above
    // take.
    const int line_vu1 = [this] {
        const size_t at = text_.find("vu1ClampMode: 99999999999");
        return static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<long>(at), '\n')) + 1;
    }();
    // The count at the end of the test refers to entry 2 by its index, so add new messages after
    // it or change that index too.
    const std::string expected[] = {
        "GameDB: Duplicate serial 'slus-20001' found in GameDB. Skipping, Serials are case-insensitive!",
        "GameDB: Invalid EE round mode '4', specified for serial: 'slus-20001'.",
        "GameDB: Invalid gamefix: 'FpuMul', specified for serial: 'slus-20001'. Dropping!",
        "GameDB: Invalid gamefix: 'fpuMul', specified for serial: 'slus-20001'. Dropping!",
        "GameDB: Invalid gamefix: '', specified for serial: 'slus-20001'. Dropping!",
        "GameDB: Invalid speedhack: 'noSuchHack=1', specified for serial: 'slus-20001'. Dropping!",
        "GameDB: Invalid speedhack: 'instantVU1=x', specified for serial: 'slus-20001'. Dropping!",
        "GameDB: Invalid GS HW Fix Value for 'beforeDraw' in 'slus-20001': 'OI_NoSuchHook'",
        "GameDB: Invalid GS HW Fix: 'noSuchFix' specified for serial 'slus-20001'. Dropping!",
        "GameDB: Invalid GS HW Fix: 'halfPixelOffset' specified for serial 'slus-20001'. Dropping!",
        "GameDB: Invalid CRC 'zz' found for serial: 'slus-20001'. Skipping!",
        "GameDB: Invalid CRC '123456789' found for serial: 'slus-20001'. Skipping!",
        "GameDB: Duplicate CRC '01F' found for serial: 'slus-20001'. Skipping, CRCs are case-insensitive!",
        "GameDB: Invalid integer '99999999999' for 'vu1ClampMode' at line " + std::to_string(line_vu1) +
            ", specified for serial: 'slus-20020'. Dropping!",
        "GameDB: Invalid integer '2147483648' for 'compat' at line " +
            std::to_string(std::count(text_.begin(), text_.begin() + static_cast<long>(text_.find("2147483648")), '\n') + 1) +
            ", specified for serial: 'slus-20021'. Dropping!",
    };
    for (const std::string& e : expected) EXPECT_TRUE(logged(e)) << e;
    // The duplicate fix is reported once as such; the second FpuMulHack is the reported "FpuMul" with the suffix.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), expected[2]), 2);
}

TEST_F(GameDatabaseTest, PatchesAreFoundByCrcWithTheDefaultBehind) {
    const GameRecord& a = record("slus-20001");
    struct Case {
        u32 crc;
        const char* text;
    };
    // 0x1F finds the key '1f', and 0x99 has no entry and gets the default. ABCD0000 has an entry
    // without content, so its empty text wins over the default, and CRC 0 finds nothing even
    // though a default exists.
    const Case cases[] = {{0x1F, "crc 1f text"}, {0x99, "default text"}, {0xABCD0000, ""}, {0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        const std::string* t = a.FindPatch(c.crc);
        if (!c.text) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(*t, c.text);
        }
    }
    EXPECT_EQ(record("slus-20002").FindPatch(0x99), nullptr) << "no default, no text";
}

TEST_F(GameDatabaseTest, CoreFixesSetTheControlWordsFlagsAndHacks) {
    ZamrixConfig config;
    // These starting values make the changes visible: all ones reveal a stray change to the
    // control word, and a flag that is already true shows that a value of 0 turns the hack off.
    config.Cpu.FPUDivFPCR.bitmask = 0xFFFFFFFF;
    config.Speedhacks.vuFlagHack = true;
    LogCapture capture(LogLevel::Info);
    record("slus-20001").ApplyCoreFixes(config, true);
    // & binds tighter than |, so the two bits are cleared first and then set to 2: 0xFFFFFFFF
    // becomes 0xFFFF9FFF, then 0xFFFFDFFF.
    EXPECT_EQ(config.Cpu.FPUDivFPCR.bitmask, 0xFFFFFFFFu & ~(3u << 13) | (2u << 13)) << "bits 13-14 only";
    EXPECT_EQ(config.Cpu.VU0FPCR.RoundingMode(), 1u);
    EXPECT_EQ(config.Cpu.VU1FPCR.RoundingMode(), 3u);
    const auto& r = config.Cpu.Recompiler;
    // A clamp mode turns on that many flags in order: EE mode 2 sets the first two, VU0 mode 0
    // none and VU1 mode 3 all three.
    EXPECT_EQ((std::vector<bool>{r.fpuOverflow, r.fpuExtraOverflow, r.fpuFullMode}), (std::vector<bool>{1, 1, 0}));
    EXPECT_EQ((std::vector<bool>{r.vu0Overflow, r.vu0ExtraOverflow, r.vu0SignOverflow}), (std::vector<bool>{0, 0, 0}));
    EXPECT_EQ((std::vector<bool>{r.vu1Overflow, r.vu1ExtraOverflow, r.vu1SignOverflow}), (std::vector<bool>{1, 1, 1}));
    EXPECT_EQ(config.Speedhacks.EECycleRate, 3) << "clamped to 3";
    EXPECT_TRUE(config.Speedhacks.vuThread);
    EXPECT_FALSE(config.Speedhacks.vuFlagHack);
    EXPECT_TRUE(config.Gamefixes.Get(0));
    EXPECT_TRUE(config.Gamefixes.Get(1));
    EXPECT_TRUE(capture.contains("GameDB: Changing VU1 roundmode to 3 [Chop]"));
    EXPECT_TRUE(capture.contains("GameDB: Changing EE/FPU clamp mode [mode=2]"));
    // The log shows the 9 from the file, while the setting holds the limited 3.
    EXPECT_TRUE(capture.contains("GameDB: Setting Speedhack 'eeCycleRate' to [mode=9]"));
    EXPECT_TRUE(capture.contains("GameDB: Enabled Gamefix: VebrinTlb"));
    EXPECT_TRUE(VtlbHasPpmap()) << "the fix's physical page list is made with it";

    // With fixes disabled the configuration must still equal a default one, and the log tells what
    // was skipped.
    ZamrixConfig untouched, off;
    LogCapture skipped(LogLevel::Info);
    record("slus-20001").ApplyCoreFixes(off, false);
    EXPECT_EQ(off.Cpu, untouched.Cpu);
    EXPECT_EQ(off.Speedhacks, untouched.Speedhacks);
    EXPECT_EQ(off.Gamefixes, untouched.Gamefixes);
    EXPECT_TRUE(skipped.contains("GameDB: Game Fixes are disabled"));
    EXPECT_TRUE(skipped.contains("GameDB: Skipping changing VU0 roundmode to 1 [NegativeInfinity]"));
    EXPECT_TRUE(skipped.contains("GameDB: Skipping Gamefix: FpuMul"));
}

TEST_F(GameDatabaseTest, GsFixesFollowTheirRules) {
    // With manual fixes on, the fixes that are not applied every time are listed unless already in place.
    const std::string both = "\n   skipDrawStart = 5\n   skipDrawEnd = 2";
    struct Case {
        const char* what;
        bool manual;
        u8 auto_flush, preload;
        s8 renderer;
        u8 expect_flush, expect_preload;
        std::string warning;
    };
    // The record asks for autoFlush 1, texturePreloading 1 and a skip range of 5 to 2. Manual mode
    // keeps the user's flush and lists only values that differ, so a flush already at 1 is left
    // out. The software renderer gets no warning. Preloading goes from 2 down to 1, but a 0 stays
    // 0.
    const Case cases[] = {
        {"automatic fixes apply", false, 0, 2, -1, 1, 1, ""},
        {"manual fixes, one already equal", true, 1, 2, -1, 1, 1, both},
        {"manual fixes, all different", true, 0, 2, -1, 0, 1, "\n   autoFlush = 1" + both},
        {"manual fixes, software renderer", true, 0, 2, 13, 0, 1, ""},
        {"preloading only lowers", false, 0, 0, -1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages outlive a row of the table, so one row's warning must not be left for the next
        // to find.
        ImGuiManager::ClearOSDMessages();
        ZamrixConfig::GSOptions gs;
        gs.UserHacks = c.manual;
        gs.UserHacks_AutoFlushLevel = c.auto_flush;
        gs.texture_preloading = c.preload;
        gs.Renderer = c.renderer;
        LogCapture capture(LogLevel::Info);
        record("slus-20001").ApplyGsHardwareFixes(gs);
        EXPECT_EQ(gs.UserHacks_AutoFlushLevel, c.expect_flush);
        EXPECT_EQ(gs.texture_preloading, c.expect_preload) << "an always fix";
        EXPECT_EQ(gs.GetSkipCountFunctionId, 1);
        EXPECT_TRUE(gs.hw_mipmap);
        // An end of 2 lies before the start of 5, so it is raised to 5; with manual fixes neither
        // is applied and the end stays 0.
        EXPECT_EQ(gs.UserHacks_SkipDraw_End, c.manual ? 0 : 5) << "the end follows the start";
        const auto warning = ImGuiManager::GetOSDMessage("HWFixesWarning");
        ASSERT_EQ(warning.has_value(), !c.warning.empty()) << "shown, or removed";
        if (warning) {
            // The first line of the list has no newline before it.
            EXPECT_EQ(warning->text, "\uE2CA Manual GS hardware renderer fixes are enabled, automatic fixes were not "
                                     "applied:\n" + c.warning.substr(1));
        }
        // This line is logged for the software renderer too, where no on-screen warning is shown.
        EXPECT_EQ(capture.contains("GameDB: Skipping GS Hardware Fix: autoFlush to [mode=1]"),
                  c.manual && c.auto_flush == 0);
    }
}

TEST_F(GameDatabaseTest, RecommendationsShowUntilMet) {
    GameDatabase::RecordMap db = GameDatabase::ParseDatabase(
        "X:\n  gsHWFixes:\n    recommendedBlendingLevel: 3\n    recommendedAccurateAlphaTest: 1\n", "x.yaml");
    ZamrixConfig::GSOptions gs;
    gs.accurate_blending_unit = 1;
    ImGuiManager::ClearOSDMessages();
    db["x"].ApplyGsHardwareFixes(gs);
    const auto blend = ImGuiManager::GetOSDMessage("HWBlendingWarning");
    ASSERT_TRUE(blend.has_value());
    EXPECT_NE(blend->text.find("Current Blending Accuracy is Basic.\nRecommended Blending Accuracy for this game is High."),
              std::string::npos);
    EXPECT_TRUE(ImGuiManager::GetOSDMessage("HWAlphaTestWarning").has_value());
    gs.accurate_blending_unit = 3;
    gs.HWAccurateAlphaTest = true;
    db["x"].ApplyGsHardwareFixes(gs);
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("HWBlendingWarning").has_value()) << "removed once met";
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("HWAlphaTestWarning").has_value());
}

TEST(GameDatabaseParse, AParseErrorLeavesNoRecordsAndNamesTheLine) {
    LogCapture capture(LogLevel::Info);
    const GameDatabase::RecordMap db = GameDatabase::ParseDatabase("A:\n  name: [unclosed\n", "/some/game_database.yaml");
    EXPECT_TRUE(db.empty());
    const std::vector<std::string> lines = capture.texts();
    // The checks below index the first two lines, so the test must stop here when fewer were
    // logged.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GameDB: Failed to parse game database file /some/game_database.yaml:");
    // The line before gives the full path, this one starts with the bare file name.
    EXPECT_EQ(lines[1].rfind("game_database.yaml:", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("ERROR: [parse]"), std::string::npos);
}

TEST(GameDatabaseFile, TheFileIsLoadedOnceAndLookedUpInAnyCase) {
    qor_test::TempDir dir{"qor-gamedb-file"};
    write_fixture(dir);
    const std::string saved = EmuFolders::Resources;
    // The first lookup in the program loads the file from the resources folder, so the folder must
    // point at the fixture before it, and no earlier test may call LookupSerial. The saved folder
    // can return right after, since later lookups use the records in memory.
    EmuFolders::Resources = dir.path().string();
    LogCapture capture(LogLevel::Info);
    const GameRecord* a = GameDatabase::LookupSerial("SluS-20001");
    EmuFolders::Resources = saved;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Alpha");
    // The same address shows that both spellings reach one stored record.
    EXPECT_EQ(GameDatabase::LookupSerial("slus-20001"), a);
    EXPECT_EQ(GameDatabase::LookupSerial("SLUS-20009"), nullptr);
    EXPECT_EQ(GameDatabase::RecordCount(), 4u);
    EXPECT_TRUE(capture.contains("GameDB: Has not been initialized yet, initializing..."));
    EXPECT_TRUE(capture.contains("GameDB: 4 games on record (loaded in "));
}

} // namespace
