/*
 * Moves the emulator's settings between ZamrixConfig and a settings store, and reads the text
 * limits of setting descriptors. A single walk over the fields, LoadSave, serves loading, saving
 * and clearing; the wrapper passed in decides which one happens. CopyConfiguration and
 * ClearConfiguration run that walk on a temporary object, so EmuConfig is not touched by them. A
 * new setting therefore needs its entry in the walk to take part in all three.
 */
#include "common/Config.h"

#include "common/ConfigWrap.h"
#include "common/EmuFolders.h"
#include "common/Path.h"
#include "common/StringUtil.h"

#include <fmt/format.h>

#include <cfloat>
#include <climits>

ZamrixConfig EmuConfig;

ZamrixConfig::ZamrixConfig() {
    // Cleared before the flags below are turned on, so that the clearing cannot undo them.
    bitset = 0;
    EnablePatches = true;
    EnableFastBoot = true;
    EnableRecordingTools = true;
    EnableGameFixes = true;
    UseSavestateSelector = true;
    InhibitScreensaver = true;
    BackupSavestate = true;
    WarnAboutUnsafeSettings = true;

    // Every card slot gets a default file name, but those behind a multitap start disabled.
    for (u32 i = 0; i < Mcd.size(); i++) {
        Mcd[i].Enabled = !IsMultitapSlot(i);
        Mcd[i].Filename = GetDefaultMemoryCardName(i);
    }
}

void ZamrixConfig::FramerateOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "Framerate"
    SettingsWrapEntry(NominalScalar);
    SettingsWrapEntry(TurboScalar);
    SettingsWrapEntry(SlomoScalar);
#undef CURRENT_SETTINGS_SECTION
    // These two belong to the frame rate but live with the GS section's keys.
#define CURRENT_SETTINGS_SECTION "VizIroz/GS"
    SettingsWrapBitBool(SyncToHostRefreshRate);
    SettingsWrapBitBool(UseVSyncForTiming);
#undef CURRENT_SETTINGS_SECTION
}

// Needs Mcd to hold at least eight cards: 0 and 1 are the direct slots, 2 to 7 the multitap ones.
// BitBoolEntry gives its value back as a result, which has to be assigned, while Entry works on
// the string itself.
void ZamrixConfig::LoadSaveMemcards(SettingsWrapper& wrap) {
    for (u32 i = 0; i < 2; i++) {
        const std::string enable = fmt::format("Slot{}_Enable", i + 1);
        const std::string file = fmt::format("Slot{}_Filename", i + 1);
        Mcd[i].Enabled = wrap.BitBoolEntry("MemoryCards", enable.c_str(), Mcd[i].Enabled, Mcd[i].Enabled);
        wrap.Entry("MemoryCards", file.c_str(), Mcd[i].Filename, Mcd[i].Filename);
    }
    for (u32 i = 2; i < 8; i++) {
        // Key names count from 1: a card at port 0, slot 1 is stored under Multitap1_Slot2_Enable.
        const u32 port = GetMultitapPort(i) + 1;
        const u32 slot = GetMultitapSlot(i) + 1;
        const std::string enable = fmt::format("Multitap{}_Slot{}_Enable", port, slot);
        const std::string file = fmt::format("Multitap{}_Slot{}_Filename", port, slot);
        Mcd[i].Enabled = wrap.BitBoolEntry("MemoryCards", enable.c_str(), Mcd[i].Enabled, Mcd[i].Enabled);
        wrap.Entry("MemoryCards", file.c_str(), Mcd[i].Filename, Mcd[i].Filename);
    }
}

// USB and Pad are left out here; LoadSaveWithDevices adds them. Whatever goes through this
// function alone leaves the device settings as they are.
void ZamrixConfig::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz"
    SettingsWrapBitBool(CdvdVerboseReads);
    SettingsWrapBitBool(CdvdDumpBlocks);
    SettingsWrapBitBool(CdvdPrecache);
    SettingsWrapBitBool(EnablePatches);
    SettingsWrapBitBool(EnableCheats);
    SettingsWrapBitBool(EnableRemoteAccess);
    SettingsWrapBitBool(EnableWideScreenPatches);
    SettingsWrapBitBool(EnableNoInterlacingPatches);
    SettingsWrapBitBool(EnableFastBoot);
    SettingsWrapBitBool(EnableFastBootFastForward);
    SettingsWrapBitBool(EnableThreadPinning);
    SettingsWrapBitBool(EnableRecordingTools);
    SettingsWrapBitBool(EnableGameFixes);
    SettingsWrapBitBool(SaveStateOnShutdown);
    SettingsWrapBitBool(UseSavestateSelector);
    SettingsWrapBitBool(EnableRichPresence);
    SettingsWrapBitBool(InhibitScreensaver);
    SettingsWrapBitBool(HostFs);
    SettingsWrapBitBool(BackupSavestate);
    SettingsWrapBitBool(WarnAboutUnsafeSettings);
    SettingsWrapBitBool(ManuallySetRealTimeClock);
    SettingsWrapBitBool(UseSystemLocaleFormat);

    Speedhacks.LoadSave(wrap);
    Cpu.LoadSave(wrap);
    GS.LoadSave(wrap);
    SPU2.LoadSave(wrap);
    DEV9.LoadSave(wrap);
    Gamefixes.LoadSave(wrap);
    Profiler.LoadSave(wrap);

    SettingsWrapBitfield(SavestateCompressionType);
    SettingsWrapBitfield(SavestateCompressionRatio);

    DebuggerAnalysis.LoadSave(wrap);
    Trace.LoadSave(wrap);
    Achievements.LoadSave(wrap);

    SettingsWrapEntry(GzipIsoIndexTemplate);
    SettingsWrapEntry(RemoteAccessSlot);
    SettingsWrapEntry(RtcYear);
    SettingsWrapEntry(RtcMonth);
    SettingsWrapEntry(RtcDay);
    SettingsWrapEntry(RtcHour);
    SettingsWrapEntry(RtcMinute);
    SettingsWrapEntry(RtcSecond);
    SettingsWrapEntry(BlockDumpSaveDirectory);
#undef CURRENT_SETTINGS_SECTION
    wrap.Entry("Filenames", "BIOS", BiosFilename, BiosFilename);

    Framerate.LoadSave(wrap);
    LoadSaveMemcards(wrap);

    // The current aspect ratio is running state that starts from the setting, so saving or
    // clearing must not reset it. The custom ratio is zeroed only for the automatic type and
    // otherwise keeps its value.
    if (wrap.IsLoading()) {
        CurrentAspectRatio = GS.AspectRatio;
        if (CurrentAspectRatio == static_cast<u8>(AspectRatioType::RAuto4_3_3_2))
            CurrentCustomAspectRatio = 0;
    }
}

void ZamrixConfig::LoadSaveWithDevices(SettingsWrapper& wrap) {
    LoadSave(wrap);
    USB.LoadSave(wrap);
    Pad.LoadSave(wrap);
}

// Carries over state that a fresh load would lose, such as the card types, which have no settings
// key here. The strings are moved, so other must not be relied on for them afterwards. Call it
// after loading: a later load sets CurrentAspectRatio from the GS setting again.
void ZamrixConfig::CopyRuntimeState(ZamrixConfig& other) {
    BlockDumpSaveDirectory = std::move(other.BlockDumpSaveDirectory);
    CurrentBlockdump = std::move(other.CurrentBlockdump);
    CurrentIRX = std::move(other.CurrentIRX);
    CurrentAspectRatio = other.CurrentAspectRatio;
    CurrentCustomAspectRatio = other.CurrentCustomAspectRatio;
    ForcePortableMode = other.ForcePortableMode;
    for (u32 i = 0; i < Mcd.size(); i++)
        Mcd[i].Type = other.Mcd[i].Type;
}

std::string ZamrixConfig::GetBiosFullPath() const {
    // With no BIOS chosen the result is empty, not the path of the BIOS folder, so callers can
    // test for it.
    if (BiosFilename.empty()) return {};
    return Path::CombinePath(EmuFolders::Bios, BiosFilename);
}

std::string ZamrixConfig::GetMemoryCardFullPath(u32 slot) const {
    // Without a card folder a relative name has no place: no path, rather than one at the file system's root.
    if (EmuFolders::MemoryCards.empty() && !Path::IsAbsolutePath(Mcd[slot].Filename)) return {};
    return Path::CombinePath(EmuFolders::MemoryCards, Mcd[slot].Filename);
}

// Copies by loading into a temporary and saving that. Only keys that LoadSave visits are carried
// over; others in src, the USB and Pad settings among them, are not.
void ZamrixConfig::CopyConfiguration(SettingsInterface* dest, SettingsInterface& src) {
    ZamrixConfig temp;
    SettingsLoadWrapper load(src);
    temp.LoadSave(load);
    SettingsSaveWrapper save(*dest);
    temp.LoadSave(save);
}

void ZamrixConfig::ClearConfiguration(SettingsInterface* si) {
    // The temporary only provides the walk over the keys; its values are not the user's settings.
    ZamrixConfig temp;
    SettingsClearWrapper clear(*si);
    temp.LoadSave(clear);
}

void ZamrixConfig::ClearPatchToggles(SettingsInterface* si) {
    // Section and key names have to match those LoadSave uses for the same two fields.
    si->DeleteValue("VizIroz", "EnableWideScreenPatches");
    si->DeleteValue("VizIroz", "EnableNoInterlacingPatches");
}

// A signed decimal with nothing after the digits.
static std::optional<s32> ParseWholeInt(const char* text) {
    // No text gives no value, which lets the getters below fall back to their own defaults for a
    // field left null.
    if (!text) return std::nullopt;
    const char* p = text;
    const bool negative = (*p == '-');
    if (negative) p++;
    s64 value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // The limit is one above INT_MAX so that the digits of INT_MIN pass. Checking at each
        // digit also keeps a long number from overflowing the 64-bit value.
        if (value > 2147483648LL) return std::nullopt;
        p++;
    }
    // Turns away an empty text, a lone minus sign and anything after the digits, such as "12px". A
    // leading plus or space fails too.
    if (p == digits || *p != '\0') return std::nullopt;
    value = negative ? -value : value;
    // The sign decides the edge case: "-2147483648" is accepted, "2147483648" is not.
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<s32>(value);
}

static std::optional<float> ParseFloatText(const char* text) {
    return text ? StringUtil::ParseFloat(text) : std::nullopt;
}

const char* SettingDescriptor::GetDefaultStringValue() const {
    return default_value ? default_value : "";
}

bool SettingDescriptor::GetDefaultBoolValue() const {
    // Text that does not parse as a boolean counts as false, the same as no default.
    return default_value ? StringUtil::ParseBool(default_value).value_or(false) : false;
}

s32 SettingDescriptor::GetDefaultIntValue() const {
    // A default such as "1.5" is not a whole number and so gives 0, not 1.
    return ParseWholeInt(default_value).value_or(0);
}

s32 SettingDescriptor::GetIntMinValue() const {
    // A missing or malformed bound leaves that side unlimited within the range of s32; the maximum
    // works the same way.
    return ParseWholeInt(min_value).value_or(INT_MIN);
}

s32 SettingDescriptor::GetIntMaxValue() const {
    return ParseWholeInt(max_value).value_or(INT_MAX);
}

float SettingDescriptor::GetDefaultFloatValue() const {
    return ParseFloatText(default_value).value_or(0.0f);
}

float SettingDescriptor::GetFloatMinValue() const {
    return ParseFloatText(min_value).value_or(FLT_MIN);
}

float SettingDescriptor::GetFloatMaxValue() const {
    return ParseFloatText(max_value).value_or(FLT_MAX);
}

float SettingDescriptor::GetFloatStepValue() const {
    // Without a usable step the value moves by 0.1.
    return ParseFloatText(step_value).value_or(0.1f);
}

// Makes dest agree with src for one key. When src has no readable value of this type the key is
// deleted from dest, so an older value does not survive there. The value is read and written by
// type, not as raw text.
void SettingDescriptor::CopyValue(SettingsInterface* dest, const SettingsInterface& src, const char* section,
                                  const char* key) const {
    switch (type) {
    case Type::Boolean: {
        bool value;
        if (src.GetBoolValue(section, key, &value))
            dest->SetBoolValue(section, key, value);
        else
            dest->DeleteValue(section, key);
        break;
    }
    case Type::Integer:
    // An integer list is stored as a plain integer, so it shares this path; string lists and paths
    // likewise share the string one.
    case Type::IntegerList: {
        s32 value;
        if (src.GetIntValue(section, key, &value))
            dest->SetIntValue(section, key, value);
        else
            dest->DeleteValue(section, key);
        break;
    }
    case Type::Float: {
        float value;
        if (src.GetFloatValue(section, key, &value))
            dest->SetFloatValue(section, key, value);
        else
            dest->DeleteValue(section, key);
        break;
    }
    case Type::String:
    case Type::StringList:
    case Type::Path: {
        std::string value;
        if (src.GetStringValue(section, key, &value))
            dest->SetStringValue(section, key, value.c_str());
        else
            dest->DeleteValue(section, key);
        break;
    }
    // Other types store no value to copy here: dest is neither written nor cleared.
    default:
        break;
    }
}
