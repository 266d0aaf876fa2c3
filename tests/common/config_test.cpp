/*
 * Checks the configuration record: its defaults, how sections are read from and written to a
 * settings store, and the helpers that clamp, mask, name and compare options. Most loading tests
 * fill a MemorySettingsInterface, load it through a SettingsLoadWrapper and examine the fields; a
 * SettingsSaveWrapper sends the same LoadSave methods the other way. Two tests go through an ini
 * file, one against a golden text and one as a round trip. EmuFolders paths are shared by the
 * whole process, so tests that change them save the old value and put it back.
 */
#include "common/Config.h"

#include "common/EmuFolders.h"
#include "common/INISettingsInterface.h"
#include "common/MemorySettingsInterface.h"
#include "common/SettingsWrapper.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Loads the core sections together with the device ones. Fields already set in config are not
// reset first, which the tests that load twice rely on.
void Load(ZamrixConfig& config, SettingsInterface& si) {
    SettingsLoadWrapper wrap(si);
    config.LoadSaveWithDevices(wrap);
}

// Loads a single section through its own LoadSave, so steps that the whole record adds after
// loading, such as setting CurrentAspectRatio, do not run.
template <typename Section>
void LoadSection(Section& section, SettingsInterface& si) {
    SettingsLoadWrapper wrap(si);
    section.LoadSave(wrap);
}

} // namespace

// The words pin the bit position of each flag as well as its default, so moving a flag or
// inserting one in the middle can fail here even if no default changed. For example 0x2E means
// that bits 1, 2, 3 and 5 are on.
TEST(Config, DefaultsOfTheFlagWords) {
    ZamrixConfig config;
    EXPECT_EQ(config.bitset, 0x00239908u);
    const u8 expect[16] = {0x10, 0x80, 0x00, 0x02, 0x83, 0x06, 0x00, 0x00, 0x00, 0x60, 0x25, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(config.GS.bitset, expect, 16), 0);
    EXPECT_EQ(config.Cpu.Recompiler.bitset, 0x0001111Fu);
    EXPECT_EQ(config.Speedhacks.bitset, 0x2Eu);
    EXPECT_EQ(config.Profiler.bitset, 0xFFFFFFFEu);
    EXPECT_EQ(config.Achievements.bitset, 0x1FE0u);
    EXPECT_EQ(config.Cpu.FPUDivFPCR.RoundingMode(), 0u);
    EXPECT_EQ(config.Cpu.FPUFPCR.RoundingMode(), 3u);
    EXPECT_EQ(config.Pad.Types[0], 1);
    EXPECT_EQ(config.Pad.Types[1], 0);
    EXPECT_EQ(config.Mcd[0].Filename, "Mcd001.ps2");
    // Card indices 0 and 1 are the plain slots. Index 4 is slot 4 of the first multitap and index
    // 7 is slot 4 of the second.
    EXPECT_EQ(config.Mcd[4].Filename, "Mcd-Multitap1-Slot04.ps2");
    EXPECT_EQ(config.Mcd[7].Filename, "Mcd-Multitap2-Slot04.ps2");
    EXPECT_TRUE(config.Mcd[1].Enabled);
    EXPECT_FALSE(config.Mcd[2].Enabled);
}

TEST(Config, EmptyStoreKeepsTheDefaults) {
    MemorySettingsInterface si;
    ZamrixConfig config;
    // A value that no default has, so the 0 expected below shows that loading resets this field
    // rather than leaving it alone.
    config.CurrentCustomAspectRatio = 77;
    Load(config, si);
    const ZamrixConfig fresh;
    EXPECT_TRUE(config.GS == fresh.GS);
    EXPECT_EQ(config.bitset, fresh.bitset);
    EXPECT_EQ(config.CurrentAspectRatio, 1);
    EXPECT_EQ(config.CurrentCustomAspectRatio, 0u);
}

// The whole configuration copied from an empty store into an ini file, as it is written.
TEST(Config, CopyConfigurationWritesEveryKeyWithItsDefault) {
    TempDir tmp;
    const std::string saved_root = EmuFolders::DataRoot;
    // A fixed root keeps paths that depend on it the same on every machine; otherwise the written
    // text could not be compared with a stored one.
    EmuFolders::DataRoot = "/data";
    MemorySettingsInterface empty;
    INISettingsInterface ini(tmp.file("copy.ini"));
    ZamrixConfig::CopyConfiguration(&ini, empty);
    ASSERT_TRUE(ini.Save());
    EmuFolders::DataRoot = saved_root;

    const std::string written = ReadWholeFile(tmp.file("copy.ini"));
    const std::string golden_path = std::string(QOR_COMMON_TEST_DATA) + "/default_config.ini";
    // With this variable set the golden file is rewritten from the current output, so the
    // comparison below then passes by construction. The changed file has to be read through by
    // hand.
    if (std::getenv("QOR_UPDATE_GOLDEN")) WriteWholeFile(golden_path, written);
    const std::string golden = ReadWholeFile(golden_path);
    // Without this check an empty golden and an empty output would count as equal.
    ASSERT_FALSE(golden.empty());
    // The comparison is byte for byte, so the order of sections and keys and the way numbers are
    // printed matter as much as the values.
    EXPECT_EQ(written, golden);

    s32 remote_slot = 0;
    EXPECT_TRUE(ini.GetIntValue("VizIroz", "RemoteAccessSlot", &remote_slot));
    EXPECT_EQ(remote_slot, 28100);
    float turbo = 0;
    EXPECT_TRUE(ini.GetFloatValue("Framerate", "TurboScalar", &turbo));
    EXPECT_EQ(turbo, 2.0f);
    std::string slot;
    EXPECT_TRUE(ini.GetStringValue("MemoryCards", "Slot1_Filename", &slot));
    EXPECT_EQ(slot, "Mcd001.ps2");
    EXPECT_TRUE(ini.ContainsValue("VizIroz/GS", "SyncToHostRefreshRate"));
}

TEST(Config, ClearConfigurationLeavesOtherKeys) {
    MemorySettingsInterface si;
    ZamrixConfig defaults;
    SettingsSaveWrapper save(si);
    // Writes the core keys first, so that the clear below has something to remove and the missing
    // keys prove something.
    defaults.LoadSave(save);
    // A controller binding is not part of the configuration record, so clearing must not take the
    // user's bindings with it.
    si.SetStringValue("Pad1", "Cross", "Keyboard/X");
    ZamrixConfig::ClearConfiguration(&si);
    EXPECT_FALSE(si.ContainsValue("VizIroz", "RemoteAccessSlot"));
    EXPECT_FALSE(si.ContainsValue("VizIroz/GS", "Renderer"));
    EXPECT_TRUE(si.ContainsValue("Pad1", "Cross"));
    si.SetBoolValue("VizIroz", "EnableWideScreenPatches", true);
    ZamrixConfig::ClearPatchToggles(&si);
    EXPECT_FALSE(si.ContainsValue("VizIroz", "EnableWideScreenPatches"));
}

TEST(Config, BiosAndMemoryCardPaths) {
    ZamrixConfig config;
    // With no BIOS chosen the path is empty, not the bare folder, so a caller can test it for
    // emptiness.
    EXPECT_EQ(config.GetBiosFullPath(), "");
    const std::string saved = EmuFolders::Bios;
    EmuFolders::Bios = "/b";
    config.BiosFilename = "scph.bin";
    EXPECT_EQ(config.GetBiosFullPath(), "/b/scph.bin");
    EmuFolders::Bios = saved;
}

// An end below the start is raised to it: 10 and 5 load as 10 and 10, so the range is never
// reversed.
TEST(GSOptions, SkipDrawEndNeverBelowStart) {
    MemorySettingsInterface si;
    si.SetIntValue("VizIroz/GS", "UserHacks_SkipDraw_Start", 10);
    si.SetIntValue("VizIroz/GS", "UserHacks_SkipDraw_End", 5);
    ZamrixConfig::GSOptions gs;
    LoadSection(gs, si);
    EXPECT_EQ(gs.UserHacks_SkipDraw_Start, 10);
    EXPECT_EQ(gs.UserHacks_SkipDraw_End, 10);
}

// A relative dump folder is joined to the data root, while an absolute one is kept as it stands.
TEST(GSOptions, DumpFoldersAreTakenBelowTheDataRoot) {
    const std::string saved = EmuFolders::DataRoot;
    EmuFolders::DataRoot = "/root/data";
    MemorySettingsInterface si;
    si.SetStringValue("VizIroz/GS", "HWDumpDirectory", "dumps");
    si.SetStringValue("VizIroz/GS", "SWDumpDirectory", "/abs/sw");
    ZamrixConfig::GSOptions gs;
    LoadSection(gs, si);
    EXPECT_EQ(gs.HWDumpDirectory, "/root/data/dumps");
    EXPECT_EQ(gs.SWDumpDirectory, "/abs/sw");

    // Only the hardware folder is set here. With the software one left empty, loading turns
    // dumping off again and logs why.
    MemorySettingsInterface dump;
    dump.SetBoolValue("VizIroz/GS", "DumpGSData", true);
    dump.SetStringValue("VizIroz/GS", "HWDumpDirectory", "dumps");
    ZamrixConfig::GSOptions dumping;
    LogCapture log;
    LoadSection(dumping, dump);
    EXPECT_FALSE(dumping.DumpGSData);
    EXPECT_TRUE(log.contains("Draw dumping is enabled but directory is unconfigured, please set one."));
    EmuFolders::DataRoot = saved;
}

// The first argument is the draw number and the second the frame number. The default draw window
// is half open: 5000 draws from 0, so 4999 is in and 5000 is out.
TEST(GSOptions, ShouldDumpWindow) {
    ZamrixConfig::GSOptions gs;
    EXPECT_FALSE(gs.ShouldDump(0, 0));
    gs.DumpGSData = true;
    EXPECT_TRUE(gs.ShouldDump(0, 0));
    EXPECT_TRUE(gs.ShouldDump(4999, 12));
    EXPECT_FALSE(gs.ShouldDump(5000, 12));
    // A step of 3 picks multiples of 3: 6 % 3 is 0 and passes, 7 % 3 is 1 and does not.
    gs.SaveDrawBy = 3;
    EXPECT_TRUE(gs.ShouldDump(6, 0));
    EXPECT_FALSE(gs.ShouldDump(7, 0));
    // A step of 0 must not reach a modulo, which would divide by zero. It means no thinning out,
    // so draw 7 passes again.
    gs.SaveDrawBy = 0;
    gs.SaveFrameBy = 0;
    EXPECT_TRUE(gs.ShouldDump(7, 3));
    gs.SaveFrameStart = 5;
    EXPECT_FALSE(gs.ShouldDump(7, 3));
}

TEST(GSOptions, MasksAndNames) {
    ZamrixConfig::GSOptions gs;
    gs.UserHacks_align_sprite_X = true;
    gs.UserHacks_HalfPixelOffset = 2;
    gs.upscale_multiplier = 1.5f;
    // At 1.5 the picture is upscaled and the hacks stay; at 1.0 the same call clears them.
    gs.MaskUpscalingHacks();
    EXPECT_TRUE(gs.UserHacks_align_sprite_X);
    gs.upscale_multiplier = 1.0f;
    EXPECT_EQ(gs.MaskUpscalingHacks(), 1.0f);
    EXPECT_FALSE(gs.UserHacks_align_sprite_X);
    EXPECT_EQ(gs.UserHacks_HalfPixelOffset, 0);
    // NaN compares false with every number, so a plain "at most 1" test would miss it. The mask
    // has to treat it as not upscaled.
    gs.upscale_multiplier = NAN;
    gs.UserHacks_merge_pp_sprite = true;
    gs.MaskUpscalingHacks();
    EXPECT_FALSE(gs.UserHacks_merge_pp_sprite);

    // The mask reaches beyond the fields with the UserHacks prefix: paltex is cleared too, while
    // fxaa, an ordinary picture option, survives.
    ZamrixConfig::GSOptions hacks;
    hacks.UserHacks_DrawBuffering = true;
    hacks.paltex = true;
    hacks.fxaa = true;
    hacks.UserHacks_CPUCLUTRender = 2;
    hacks.MaskUserHacks();
    EXPECT_FALSE(hacks.UserHacks_DrawBuffering);
    EXPECT_FALSE(hacks.paltex);
    EXPECT_TRUE(hacks.fxaa);
    EXPECT_EQ(hacks.UserHacks_CPUCLUTRender, 0);

    EXPECT_STREQ(ZamrixConfig::GSOptions::GetRendererName(-1), "Auto");
    EXPECT_STREQ(ZamrixConfig::GSOptions::GetRendererName(14), "Vulkan");
    // Numbers without a renderer give an empty string rather than null, so the result can be
    // printed directly.
    EXPECT_STREQ(ZamrixConfig::GSOptions::GetRendererName(16), "");
    EXPECT_STREQ(ZamrixConfig::GSOptions::GetRendererName(42), "");
    // -1 means that no choice was made and gives an empty optional; 2 still counts as true.
    EXPECT_EQ(ZamrixConfig::GSOptions::GetOptionalBool(-1), std::nullopt);
    EXPECT_EQ(ZamrixConfig::GSOptions::GetOptionalBool(2), true);
    EXPECT_TRUE(gs.UseHardwareRenderer());
    gs.Renderer = 13;
    EXPECT_FALSE(gs.UseHardwareRenderer());
}

// Restart equality is narrower than ==. A new adapter differs under both, but a new OSD scale
// differs only under ==, so it can be applied while running.
TEST(GSOptions, EqualityAndRestartEquality) {
    ZamrixConfig::GSOptions a, b;
    EXPECT_TRUE(a == b);
    b.Adapter = "other";
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.RestartOptionsAreEqual(b));
    ZamrixConfig::GSOptions c;
    c.OsdScale = 50.0f;
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a.RestartOptionsAreEqual(c));
    ZamrixConfig::GSOptions n1, n2;
    // Two NaNs are unequal even with identical bits, so this fails if == is ever replaced by a
    // comparison of raw memory.
    n1.StretchY = n2.StretchY = NAN;
    EXPECT_FALSE(n1 == n2);
}

TEST(GSOptions, AspectRatioByName) {
    MemorySettingsInterface si;
    // The store holds the name, the record holds its index. Loading the whole record also copies
    // that index to CurrentAspectRatio.
    si.SetStringValue("VizIroz/GS", "AspectRatio", "16:9");
    ZamrixConfig config;
    Load(config, si);
    EXPECT_EQ(config.GS.AspectRatio, 3);
    EXPECT_EQ(config.CurrentAspectRatio, 3);
}

TEST(CpuOptions, ClampsAndControlWords) {
    MemorySettingsInterface si;
    // The cycle rate is held to -3..3, so -7 becomes -3 here and 9 becomes 3 below.
    si.SetIntValue("VizIroz/Speedhacks", "EECycleRate", -7);
    si.SetIntValue("VizIroz/Speedhacks", "EECycleSkip", 200);
    // 6 is expected to end as 3. Masking it to two bits would give 2 instead.
    si.SetUIntValue("VizIroz/CPU", "FPU.Roundmode", 6);
    // Only this key is written, yet both the denormals and the flush bit are expected to be off
    // afterwards.
    si.SetBoolValue("VizIroz/CPU", "VU0.DenormalsAreZero", false);
    ZamrixConfig config;
    Load(config, si);
    EXPECT_EQ(config.Speedhacks.EECycleRate, -3);
    EXPECT_EQ(config.Speedhacks.EECycleSkip, 3);
    EXPECT_EQ(config.Cpu.FPUFPCR.RoundingMode(), 3u);
    EXPECT_FALSE(config.Cpu.VU0FPCR.DenormalsAreZero());
    EXPECT_FALSE(config.Cpu.VU0FPCR.FlushToZero());

    si.SetIntValue("VizIroz/Speedhacks", "EECycleRate", 9);
    Load(config, si);
    EXPECT_EQ(config.Speedhacks.EECycleRate, 3);

    ZamrixConfig::SpeedhackOptions hacks;
    // Set applies the same limit as loading, so 5 becomes 3. The name look-up is case sensitive,
    // as the all-lowercase spelling on the next check shows.
    hacks.Set(*ZamrixConfig::SpeedhackOptions::ParseSpeedHackName("eeCycleRate"), 5);
    EXPECT_EQ(hacks.EECycleRate, 3);
    EXPECT_EQ(ZamrixConfig::SpeedhackOptions::ParseSpeedHackName("eecyclerate"), std::nullopt);
    // A hack's id is its position in this list, so the order has to match the one in the options.
    // Id 4, one past the end, gives an empty name.
    const char* const hack_names[] = {"vuFlag", "instantVU1", "vu1Thread", "eeCycleRate"};
    for (u32 id = 0; id < std::size(hack_names); id++) {
        EXPECT_STREQ(ZamrixConfig::SpeedhackOptions::GetSpeedHackName(id), hack_names[id]);
        EXPECT_EQ(ZamrixConfig::SpeedhackOptions::ParseSpeedHackName(hack_names[id]), id);
    }
    EXPECT_STREQ(ZamrixConfig::SpeedhackOptions::GetSpeedHackName(4), "");
    hacks.Set(*ZamrixConfig::SpeedhackOptions::ParseSpeedHackName("vu1Thread"), 1);
    EXPECT_TRUE(hacks.vuThread);

    ZamrixConfig::GamefixOptions fixes;
    // Id 18 names no game fix and is ignored, leaving the word at 0 instead of setting a stray
    // bit.
    fixes.Set(18, true);
    EXPECT_EQ(fixes.bitset, 0u);
    fixes.Set(15, true);
    EXPECT_STREQ(ZamrixConfig::GamefixOptions::GetGameFixName(15), "XGKick");

    // ExtraMemory takes no part in ==, so a caller that must react to it has to compare that field
    // itself.
    ZamrixConfig::CpuOptions x, y;
    y.ExtraMemory = true;
    EXPECT_TRUE(x == y);
    y.Recompiler.EnableVU1 = false;
    EXPECT_TRUE(ZamrixConfig::CpuOptions::RecompilerSelectionChanged(x, y));
    y.Recompiler.fpuExtraOverflow = true;
    EXPECT_EQ(y.Recompiler.GetEEClampMode(), 2u);
}

TEST(DeviceOptions, AddressesAndHosts) {
    MemorySettingsInterface si;
    si.SetStringValue("DEV9/Eth", "PS2IP", "192.168.1.20");
    si.SetStringValue("DEV9/Eth", "Gateway", "192.168.1");
    si.SetStringValue("DEV9/Eth", "DNS2", "8.8.4.4");
    si.SetIntValue("DEV9/Eth/Hosts", "Count", 2);
    si.SetStringValue("DEV9/Eth/Hosts/Host0", "Url", "first");
    si.SetStringValue("DEV9/Eth/Hosts/Host1", "Url", "second");
    si.SetStringValue("DEV9/Eth/Hosts/Host1", "Address", "1.2.3.4");
    ZamrixConfig::DEV9Options dev9;
    dev9.DNS1 = {9, 9, 9, 9};
    LogCapture log;
    LoadSection(dev9, si);
    EXPECT_EQ(dev9.PS2IP, (std::array<u8, 4>{192, 168, 1, 20}));
    EXPECT_EQ(dev9.Gateway, (std::array<u8, 4>{0, 0, 0, 0}));
    EXPECT_EQ(dev9.DNS1, (std::array<u8, 4>{0, 0, 0, 0}));
    EXPECT_EQ(dev9.DNS2, (std::array<u8, 4>{8, 8, 4, 4}));
    EXPECT_TRUE(log.contains("Invalid IP address in settings file"));
    ASSERT_EQ(dev9.EthHosts.size(), 2u);
    EXPECT_EQ(dev9.EthHosts[0].Url, "first");
    EXPECT_EQ(dev9.EthHosts[1].Address, (std::array<u8, 4>{1, 2, 3, 4}));

    MemorySettingsInterface out;
    SettingsSaveWrapper save(out);
    dev9.LoadSave(save);
    std::string text;
    out.GetStringValue("DEV9/Eth", "PS2IP", &text);
    EXPECT_EQ(text, "192.168.1.20");

    // A negative count is read as no hosts. The two from the first load are gone as well, so this
    // list is rebuilt on each load rather than extended.
    si.SetIntValue("DEV9/Eth/Hosts", "Count", -1);
    LoadSection(dev9, si);
    EXPECT_TRUE(dev9.EthHosts.empty());
}

TEST(DeviceOptions, SoundPadAndUsb) {
    MemorySettingsInterface si;
    // The dump switch alone has no effect: without the section's global enable it loads as false.
    // The round-trip test sets both.
    si.SetBoolValue("SPU2/Debug", "Dump_Regs", true);
    si.SetStringValue("SPU2/Output", "Backend", "SDL");
    // An unknown name falls back to a usable value instead of failing the load: this sync mode
    // becomes 1, and the unknown pad type below becomes 0, disconnected, with a message.
    si.SetStringValue("SPU2/Output", "SyncMode", "Nonsense");
    si.SetStringValue("SPU2/Output", "ExpansionMode", "Surround51");
    si.SetStringValue("Pad3", "Type", "NoSuchPad");
    si.SetStringValue("Pad2", "Type", "Guitar");
    si.SetStringValue("Pad4", "Type", "ButtonPanel");
    si.SetStringValue("USB1", "Type", "None");
    ZamrixConfig config;
    LogCapture log;
    Load(config, si);
    EXPECT_FALSE(config.SPU2.Dump_Regs);
    EXPECT_EQ(config.SPU2.Backend, 2);
    EXPECT_EQ(config.SPU2.SyncMode, 1);
    EXPECT_EQ(config.SPU2.StreamParameters.expansion_mode, 4);
    EXPECT_EQ(config.Pad.Types[1], 2);
    EXPECT_EQ(config.Pad.Types[2], 0);
    EXPECT_EQ(config.Pad.Types[3], 5);
    EXPECT_TRUE(log.contains("Invalid controller type NoSuchPad specified in config, disconnecting."));
    EXPECT_EQ(config.USB.Ports[0].DeviceType, -1);
    // With no device there is no subtype to look up, so no key built from the name None may turn
    // up in the store.
    EXPECT_FALSE(si.ContainsValue("USB1", "None_subtype"));
}

TEST(DebugOptions, ListsAppendAndDurationsClamp) {
    MemorySettingsInterface si;
    si.SetIntValue("Debugger/Analysis/ExtraSymbolFiles", "Count", 2);
    si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles/0", "Path", "a.elf");
    si.SetStringValue("Debugger/Analysis/ExtraSymbolFiles/1", "Path", "b.elf");
    si.SetUIntValue("Achievements", "NotificationsDuration", 0);
    si.SetUIntValue("Achievements", "LeaderboardsDuration", 100);
    ZamrixConfig config;
    Load(config, si);
    ASSERT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles.size(), 2u);
    EXPECT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles[1].Path, "b.elf");
    // Durations are held to 3..30, so 0 is raised to 3 and 100 is cut to 30.
    EXPECT_EQ(config.Achievements.NotificationsDuration, 3u);
    EXPECT_EQ(config.Achievements.LeaderboardsDuration, 30u);
    // Unlike the host list, symbol files are appended: a second load into the same record gives 2
    // + 2 = 4. A caller that reloads and wants no duplicates needs a fresh record.
    Load(config, si);
    EXPECT_EQ(config.DebuggerAnalysis.ExtraSymbolFiles.size(), 4u);

    ZamrixConfig::AchievementsOptions a, b;
    // Sound names are left out of the comparison, so this change goes unnoticed, while the overlay
    // position counts.
    b.InfoSoundName = "ding.wav";
    EXPECT_FALSE(a != b);
    b.OverlayPosition = 2;
    EXPECT_TRUE(a != b);
}

TEST(DebugOptions, TraceFiltersLoadAsBits) {
    MemorySettingsInterface si;
    si.SetBoolValue("VizIroz/TraceLog", "Enabled", true);
    si.SetBoolValue("VizIroz/TraceLog", "EE.gif", true);
    si.SetBoolValue("VizIroz/TraceLog", "IOP.mdec", true);
    ZamrixConfig::TraceLogFilters trace;
    LoadSection(trace, si);
    // Comparing the whole word, not one bit, also shows that no other EE trace is on by default.
    EXPECT_EQ(trace.EE, 1u << 18);
    EXPECT_EQ(trace.IOP, 1u << 12);
    EXPECT_TRUE(trace.Enabled);
}

TEST(SettingDescriptor, ParsesItsTexts) {
    SettingDescriptor d;
    d.type = SettingDescriptor::Type::Integer;
    d.default_value = "12";
    // A number followed by other text is rejected as a whole, not read as 3, so the minimum falls
    // back to the lowest integer. The unset maximum falls back to the highest.
    d.min_value = "3x";
    EXPECT_EQ(d.GetDefaultIntValue(), 12);
    EXPECT_EQ(d.GetIntMinValue(), INT32_MIN);
    EXPECT_EQ(d.GetIntMaxValue(), INT32_MAX);
    EXPECT_EQ(d.GetFloatStepValue(), 0.1f);
    EXPECT_STREQ(SettingDescriptor().GetDefaultStringValue(), "");

    MemorySettingsInterface src, dest;
    src.SetIntValue("S", "k", 5);
    dest.SetIntValue("S", "gone", 1);
    d.CopyValue(&dest, src, "S", "k");
    // Copying a key the source lacks removes it from the destination, so a copy leaves no stale
    // value behind.
    d.CopyValue(&dest, src, "S", "gone");
    s32 v = 0;
    EXPECT_TRUE(dest.GetIntValue("S", "k", &v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(dest.ContainsValue("S", "gone"));
}

// The fields are given distinctive values so that one missed by either direction shows up:
// fractions test how floats are printed and parsed, and the adapter name carries a non-ASCII
// letter in UTF-8.
TEST(Config, SavedRecordLoadsBackEqual) {
    TempDir tmp;
    ZamrixConfig config;
    config.GS.upscale_multiplier = 2.5f;
    config.GS.FramerateNTSC = 59.94f;
    config.GS.Renderer = 14;
    config.GS.TriFilter = 2;
    config.GS.OsdshowPatches = true;
    config.GS.OrganizeVideoCaptureByGame = true;
    config.GS.Adapter = "GPU \xC3\xA9";
    config.GS.AspectRatio = 4;
    config.Cpu.VU1FPCR.SetRoundingMode(1);
    config.Cpu.VU1FPCR.SetDenormalsAreZero(false);
    config.Cpu.VU1FPCR.SetFlushToZero(false);
    config.Speedhacks.EECycleRate = -2;
    config.Gamefixes.Set(17, true);
    config.SPU2.Global_Enable = true;
    config.SPU2.Dump_Regs = true;
    config.DEV9.PS2IP = {10, 0, 0, 2};
    config.DEV9.EthHosts.push_back({"host", "desc", {1, 1, 1, 1}, true});
    config.Mcd[3].Enabled = true;
    config.Mcd[3].Filename = "card.ps2";
    config.Pad.Types[3] = 5;
    config.Framerate.TurboScalar = 3.0f;
    config.Achievements.OverlayPosition = 4;
    {
        // The writer lives only in this block, so the reader below works from the file and not
        // from anything the writer still holds.
        INISettingsInterface out(tmp.file("round.ini"));
        SettingsSaveWrapper save(out);
        config.LoadSaveWithDevices(save);
        ASSERT_TRUE(out.Save());
    }
    INISettingsInterface in(tmp.file("round.ini"));
    ASSERT_TRUE(in.Load());
    ZamrixConfig back;
    SettingsLoadWrapper load(in);
    back.LoadSaveWithDevices(load);
    EXPECT_TRUE(back.GS == config.GS);
    EXPECT_TRUE(back.Cpu == config.Cpu);
    EXPECT_TRUE(back.Speedhacks == config.Speedhacks);
    EXPECT_TRUE(back.Gamefixes == config.Gamefixes);
    EXPECT_EQ(back.SPU2.bitset, config.SPU2.bitset);
    EXPECT_TRUE(back.DEV9 == config.DEV9);
    EXPECT_EQ(back.Mcd[3].Filename, "card.ps2");
    EXPECT_TRUE(back.Mcd[3].Enabled);
    EXPECT_EQ(back.Pad.Types, config.Pad.Types);
    EXPECT_TRUE(back.Framerate == config.Framerate);
    EXPECT_FALSE(back.Achievements != config.Achievements);
    // Nothing set this field in the saved record. It follows from GS.AspectRatio = 4 when the file
    // is loaded.
    EXPECT_EQ(back.CurrentAspectRatio, 4);
}

TEST(Config, CopyRuntimeStateTakesOnlyTheRunTimeFields) {
    ZamrixConfig from;
    from.BlockDumpSaveDirectory = "/dumps";
    from.CurrentAspectRatio = 3;
    from.ForcePortableMode = true;
    from.Mcd[5].Type = 2;
    from.RemoteAccessSlot = 1;
    ZamrixConfig to;
    to.CopyRuntimeState(from);
    EXPECT_EQ(to.BlockDumpSaveDirectory, "/dumps");
    EXPECT_EQ(to.CurrentAspectRatio, 3);
    EXPECT_TRUE(to.ForcePortableMode);
    EXPECT_EQ(to.Mcd[5].Type, 2u);
    // The remote slot is an ordinary setting, so the target keeps its own default instead of
    // taking the 1.
    EXPECT_EQ(to.RemoteAccessSlot, 28100);
}
