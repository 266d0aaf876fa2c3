#include "common/Config.h"

#include "common/ConfigWrap.h"

#include <algorithm>
#include <fmt/format.h>

ZamrixConfig::RecompilerOptions::RecompilerOptions() : bitset(0x0001111Fu) {}

void ZamrixConfig::RecompilerOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz/CPU/Recompiler"
    SettingsWrapBitBool(EnableEE);
    SettingsWrapBitBool(EnableIOP);
    SettingsWrapBitBool(EnableEECache);
    SettingsWrapBitBool(EnableVU0);
    SettingsWrapBitBool(EnableVU1);
    SettingsWrapBitBool(EnableFastmem);
    SettingsWrapBitBool(PauseOnTLBMiss);
    SettingsWrapBitBool(vu0Overflow);
    SettingsWrapBitBool(vu0ExtraOverflow);
    SettingsWrapBitBool(vu0SignOverflow);
    SettingsWrapBitBool(vu0Underflow);
    SettingsWrapBitBool(vu1Overflow);
    SettingsWrapBitBool(vu1ExtraOverflow);
    SettingsWrapBitBool(vu1SignOverflow);
    SettingsWrapBitBool(vu1Underflow);
    SettingsWrapBitBool(fpuOverflow);
    SettingsWrapBitBool(fpuExtraOverflow);
    SettingsWrapBitBool(fpuFullMode);
#undef CURRENT_SETTINGS_SECTION
}

u32 ZamrixConfig::RecompilerOptions::GetEEClampMode() const {
    return fpuFullMode ? 3 : (fpuExtraOverflow ? 2 : (fpuOverflow ? 1 : 0));
}

u32 ZamrixConfig::RecompilerOptions::GetVU0ClampMode() const {
    return vu0SignOverflow ? 3 : (vu0ExtraOverflow ? 2 : (vu0Overflow ? 1 : 0));
}

ZamrixConfig::CpuOptions::CpuOptions() : bitset(0) {
    FPUFPCR.bitmask = 0xFFC0;
    FPUDivFPCR.bitmask = 0x9FC0;
    VU0FPCR.bitmask = 0xFFC0;
    VU1FPCR.bitmask = 0xFFC0;
}

void ZamrixConfig::CpuOptions::LoadSave(SettingsWrapper& wrap) {
    static constexpr const char* section = "VizIroz/CPU";
    const auto control_word = [&wrap](const char* prefix, FPControlRegister& reg) {
        // Flush-to-zero has no key of its own: it follows the denormals key, both ways.
        const std::string daz_key = fmt::format("{}.DenormalsAreZero", prefix);
        reg.SetDenormalsAreZero(
            wrap.BitBoolEntry(section, daz_key.c_str(), reg.DenormalsAreZero(), reg.DenormalsAreZero()));
        reg.SetFlushToZero(wrap.BitBoolEntry(section, daz_key.c_str(), reg.FlushToZero(), reg.FlushToZero()));
        const std::string round_key = fmt::format("{}.Roundmode", prefix);
        u32 mode = reg.RoundingMode();
        wrap.Entry(section, round_key.c_str(), mode, mode);
        reg.SetRoundingMode(std::min<u32>(mode, 3));
    };
    control_word("FPU", FPUFPCR);
    control_word("FPUDiv", FPUDivFPCR);
    control_word("VU0", VU0FPCR);
    control_word("VU1", VU1FPCR);
#define CURRENT_SETTINGS_SECTION "VizIroz/CPU"
    SettingsWrapBitBool(ExtraMemory);
#undef CURRENT_SETTINGS_SECTION
    Recompiler.LoadSave(wrap);
}

bool ZamrixConfig::CpuOptions::operator==(const CpuOptions& o) const {
    return FPUFPCR == o.FPUFPCR && FPUDivFPCR == o.FPUDivFPCR && VU0FPCR == o.VU0FPCR &&
           VU1FPCR == o.VU1FPCR && Recompiler == o.Recompiler;
}

bool ZamrixConfig::CpuOptions::RecompilerSelectionChanged(const CpuOptions& a, const CpuOptions& b) {
    return a.Recompiler.EnableEE != b.Recompiler.EnableEE ||
           a.Recompiler.EnableIOP != b.Recompiler.EnableIOP ||
           a.Recompiler.EnableVU0 != b.Recompiler.EnableVU0 ||
           a.Recompiler.EnableVU1 != b.Recompiler.EnableVU1;
}

ZamrixConfig::SpeedhackOptions::SpeedhackOptions() : bitset(0x2Eu) {}

void ZamrixConfig::SpeedhackOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz/Speedhacks"
    SettingsWrapBitfield(EECycleRate);
    SettingsWrapBitfield(EECycleSkip);
    SettingsWrapBitBool(fastCDVD);
    SettingsWrapBitBool(IntcStat);
    SettingsWrapBitBool(WaitLoop);
    SettingsWrapBitBool(vuFlagHack);
    SettingsWrapBitBool(vuThread);
    SettingsWrapBitBool(vu1Instant);
#undef CURRENT_SETTINGS_SECTION
    EECycleRate = std::clamp<s8>(EECycleRate, -3, 3);
    EECycleSkip = std::min<u8>(EECycleSkip, 3);
}

void ZamrixConfig::SpeedhackOptions::Set(u32 id, s32 value) {
    switch (id) {
    case 1:
        vu1Instant = value != 0;
        break;
    case 2:
        vuThread = value != 0;
        break;
    case 3:
        EECycleRate = static_cast<s8>(std::clamp(value, -3, 3));
        break;
    default:
        vuFlagHack = value != 0;
        break;
    }
}

namespace {
constexpr const char* s_speedhack_names[] = {"vuFlag", "instantVU1", "vu1Thread", "eeCycleRate"};
constexpr const char* s_gamefix_names[ZamrixConfig::GamefixOptions::COUNT] = {
    "FpuMul",     "VebrinTlb",       "SoftwareRendererFMV",
    "SkipMPEG",   "OPHFlag",         "EETiming",
    "InstantDMA", "DMABusy",         "GIFFIFO",
    "VIFFIFO",    "VIF1Stall",       "VuAddSub",
    "Ibit",       "VUSync",          "VUOverflow",
    "XGKick",     "BlitInternalFPS", "FullVU0Sync"};
} // namespace

const char* ZamrixConfig::SpeedhackOptions::GetSpeedHackName(u32 id) {
    return id < std::size(s_speedhack_names) ? s_speedhack_names[id] : "";
}

std::optional<u32> ZamrixConfig::SpeedhackOptions::ParseSpeedHackName(std::string_view name) {
    for (u32 i = 0; i < std::size(s_speedhack_names); i++) {
        if (name == s_speedhack_names[i]) return i;
    }
    return std::nullopt;
}

void ZamrixConfig::GamefixOptions::Set(u32 id, bool enabled) {
    if (id >= COUNT) return;
    if (enabled)
        bitset |= 1u << id;
    else
        bitset &= ~(1u << id);
}

const char* ZamrixConfig::GamefixOptions::GetGameFixName(u32 id) {
    return id < COUNT ? s_gamefix_names[id] : "";
}

void ZamrixConfig::GamefixOptions::LoadSave(SettingsWrapper& wrap) {
    static constexpr const char* section = "VizIroz/Gamefixes";
    static constexpr struct {
        const char* key;
        u32 bit;
    } order[] = {
        {"VuAddSubHack", 11},        {"FpuMulHack", 0},
        {"XgKickHack", 15},          {"EETimingHack", 5},
        {"InstantDMAHack", 6},       {"SoftwareRendererFMVHack", 2},
        {"SkipMPEGHack", 3},         {"OPHFlagHack", 4},
        {"DMABusyHack", 7},          {"VIFFIFOHack", 9},
        {"VIF1StallHack", 10},       {"GIFFIFOHack", 8},
        {"VebrinTlbHack", 1},        {"IbitHack", 12},
        {"VUSyncHack", 13},          {"VUOverflowHack", 14},
        {"BlitInternalFPSHack", 16}, {"FullVU0SyncHack", 17},
    };
    for (const auto& entry : order) {
        const bool current = Get(entry.bit);
        Set(entry.bit, wrap.BitBoolEntry(section, entry.key, current, current));
    }
}

void ZamrixConfig::ProfilerOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz/Profiler"
    SettingsWrapBitBool(Enabled);
    SettingsWrapBitBool(RecBlocks_EE);
    SettingsWrapBitBool(RecBlocks_IOP);
    SettingsWrapBitBool(RecBlocks_VU0);
    SettingsWrapBitBool(RecBlocks_VU1);
#undef CURRENT_SETTINGS_SECTION
}
