#include "common/Config.h"

#include "common/ConfigWrap.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* s_run_condition_names[] = {"Always", "If Debugger Is Open", "Never", nullptr};
constexpr const char* s_function_scan_mode_names[] = {"Scan From ELF", "Scan From Memory", "Skip", nullptr};

constexpr const char* s_ee_trace_keys[] = {
    "EE.bios", "EE.memory",   "EE.giftag", "EE.vifcode", "EE.mskpath3",  "EE.r5900", "EE.cop0",
    "EE.cop1", "EE.cop2",     "EE.cache",  "EE.knownhw", "EE.unknownhw", "EE.dmahw", "EE.ipu",
    "EE.dmac", "EE.counters", "EE.spr",    "EE.vif",     "EE.gif"};
constexpr const char* s_iop_trace_keys[] = {
    "IOP.bios",      "IOP.memcards", "IOP.pad",  "IOP.r3000a",   "IOP.cop2", "IOP.memory", "IOP.knownhw",
    "IOP.unknownhw", "IOP.dmahw",    "IOP.dmac", "IOP.counters", "IOP.cdvd", "IOP.mdec"};
constexpr const char* s_misc_trace_keys[] = {"MISC.sif"};

void FlagWordEntries(SettingsWrapper& wrap, const char* section, const char* const* keys, u32 count,
                     u32& word) {
    for (u32 i = 0; i < count; i++) {
        const bool current = (word >> i) & 1;
        const bool value = wrap.BitBoolEntry(section, keys[i], current, current);
        word = (word & ~(1u << i)) | (u32(value) << i);
    }
}

} // namespace

void ZamrixConfig::DebugAnalysisOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "Debugger/Analysis"
    SettingsWrapIntEnumEx(RunCondition, "RunCondition", s_run_condition_names);
    SettingsWrapEntry(GenerateSymbolsForIRXExports);
    SettingsWrapEntry(AutomaticallySelectSymbolsToClear);
    SettingsWrapEntry(ImportSymbolsFromELF);
    SettingsWrapEntry(DemangleSymbols);
    SettingsWrapEntry(DemangleParameters);
    SettingsWrapIntEnumEx(FunctionScanMode, "FunctionScanMode", s_function_scan_mode_names);
    SettingsWrapEntry(CustomFunctionScanRange);
    SettingsWrapEntry(FunctionScanStartAddress);
    SettingsWrapEntry(FunctionScanEndAddress);
    SettingsWrapEntry(GenerateFunctionHashes);
#undef CURRENT_SETTINGS_SECTION

    // The lists are not emptied first: loading appends the stored entries.
    s32 source_count = static_cast<s32>(SymbolSources.size());
    wrap.Entry("Debugger/Analysis/SymbolSources", "Count", source_count, source_count);
    for (s32 i = 0; i < source_count; i++) {
        const std::string section = fmt::format("Debugger/Analysis/SymbolSources/{}", i);
        DebugSymbolSource source;
        if (wrap.IsSaving()) source = SymbolSources[static_cast<size_t>(i)];
        wrap.Entry(section.c_str(), "Name", source.Name, source.Name);
        wrap.Entry(section.c_str(), "ClearDuringAnalysis", source.ClearDuringAnalysis,
                   source.ClearDuringAnalysis);
        if (wrap.IsLoading()) SymbolSources.push_back(std::move(source));
    }

    s32 file_count = static_cast<s32>(ExtraSymbolFiles.size());
    wrap.Entry("Debugger/Analysis/ExtraSymbolFiles", "Count", file_count, file_count);
    for (s32 i = 0; i < file_count; i++) {
        const std::string section = fmt::format("Debugger/Analysis/ExtraSymbolFiles/{}", i);
        DebugExtraSymbolFile file;
        if (wrap.IsSaving()) file = ExtraSymbolFiles[static_cast<size_t>(i)];
        wrap.Entry(section.c_str(), "Path", file.Path, file.Path);
        wrap.Entry(section.c_str(), "BaseAddress", file.BaseAddress, file.BaseAddress);
        wrap.Entry(section.c_str(), "Condition", file.Condition, file.Condition);
        if (wrap.IsLoading()) ExtraSymbolFiles.push_back(std::move(file));
    }
}

void ZamrixConfig::TraceLogFilters::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz/TraceLog"
    SettingsWrapEntry(Enabled);
#undef CURRENT_SETTINGS_SECTION
    FlagWordEntries(wrap, "VizIroz/TraceLog", s_ee_trace_keys, std::size(s_ee_trace_keys), EE);
    FlagWordEntries(wrap, "VizIroz/TraceLog", s_iop_trace_keys, std::size(s_iop_trace_keys), IOP);
    FlagWordEntries(wrap, "VizIroz/TraceLog", s_misc_trace_keys, std::size(s_misc_trace_keys), MISC);
}

void ZamrixConfig::AchievementsOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "Achievements"
    SettingsWrapBitBool(Enabled);
    SettingsWrapBitBool(ChallengeMode);
    SettingsWrapBitBool(EncoreMode);
    SettingsWrapBitBool(SpectatorMode);
    SettingsWrapBitBool(UnofficialTestMode);
    SettingsWrapBitBool(Notifications);
    SettingsWrapBitBool(LeaderboardNotifications);
    SettingsWrapBitBool(SoundEffects);
    SettingsWrapBitBool(InfoSound);
    SettingsWrapBitBool(UnlockSound);
    SettingsWrapBitBool(LBSubmitSound);
    SettingsWrapBitBool(Overlays);
    SettingsWrapBitBool(LBOverlays);
    SettingsWrapEntry(NotificationsDuration);
    SettingsWrapEntry(LeaderboardsDuration);
    SettingsWrapBitfield(OverlayPosition);
    SettingsWrapBitfield(NotificationPosition);
    SettingsWrapEntry(InfoSoundName);
    SettingsWrapEntry(UnlockSoundName);
    SettingsWrapEntry(LBSubmitSoundName);
#undef CURRENT_SETTINGS_SECTION
    if (wrap.IsLoading()) {
        NotificationsDuration = std::clamp<u32>(NotificationsDuration, 3, 30);
        LeaderboardsDuration = std::clamp<u32>(LeaderboardsDuration, 3, 30);
    }
}

bool ZamrixConfig::AchievementsOptions::operator!=(const AchievementsOptions& o) const {
    return bitset != o.bitset || NotificationsDuration != o.NotificationsDuration ||
           LeaderboardsDuration != o.LeaderboardsDuration || OverlayPosition != o.OverlayPosition ||
           NotificationPosition != o.NotificationPosition;
}
