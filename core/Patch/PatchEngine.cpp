// Which groups are active for the running game, the passes that write their commands, the dynamic patches
// applied at compile time and the overrides that active groups ask of the configuration.
#include "core/Patch/PatchState.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/MemoryInterface.h"
#include "common/SmallString.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace Patch {
namespace {

// Stays default-constructed until SetHooks fills it. The passes, the deferred work of
// EnablePatches and ApplyDynamicPatches read it when they run, so replaced hooks count from the
// next run on. RefreshActivePatches turns the loaded groups into one flat list in State(); the
// passes walk that list and reach memory through the ee and iop pointers held here.
Hooks g_hooks;

// Forwards to a memory and counts the accesses it refused, so that a pass can report the command that
// reached outside memory.
class CheckedMemory final : public MemoryInterface {
public:
    // The inner memory is not owned and may be null: a read then gives zero, a write gives false,
    // and both count as refused.
    explicit CheckedMemory(MemoryInterface* inner) : inner_(inner) {}
    u32 refused = 0;

    u8 Read8(u32 a, bool* v) override { return read(a, v, &MemoryInterface::Read8); }
    u16 Read16(u32 a, bool* v) override { return read(a, v, &MemoryInterface::Read16); }
    u32 Read32(u32 a, bool* v) override { return read(a, v, &MemoryInterface::Read32); }
    u64 Read64(u32 a, bool* v) override { return read(a, v, &MemoryInterface::Read64); }
    u128 Read128(u32 a, bool* v) override { return read(a, v, &MemoryInterface::Read128); }
    bool ReadBytes(u32 a, void* d, u32 n) override { return count(inner_ && inner_->ReadBytes(a, d, n)); }
    bool Write8(u32 a, u8 x) override { return count(inner_ && inner_->Write8(a, x)); }
    bool Write16(u32 a, u16 x) override { return count(inner_ && inner_->Write16(a, x)); }
    bool Write32(u32 a, u32 x) override { return count(inner_ && inner_->Write32(a, x)); }
    bool Write64(u32 a, u64 x) override { return count(inner_ && inner_->Write64(a, x)); }
    bool Write128(u32 a, u128 x) override { return count(inner_ && inner_->Write128(a, x)); }
    bool WriteBytes(u32 a, const void* s, u32 n) override { return count(inner_ && inner_->WriteBytes(a, s, n)); }
    // A false result may simply mean that the bytes differ, so it is not counted as a refusal.
    bool CompareBytes(u32 a, const void* s, u32 n) override { return inner_ && inner_->CompareBytes(a, s, n); }

private:
    // Asks the inner memory with a flag of its own, so a refused read is counted even when the
    // caller passed no flag.
    template <typename T>
    T read(u32 a, bool* v, T (MemoryInterface::*op)(u32, bool*)) {
        bool ok = false;
        const T value = inner_ ? (inner_->*op)(a, &ok) : T{};
        if (v) *v = ok;
        count(ok);
        return value;
    }
    // Hands its argument back, which lets the one-line overrides count and return in one
    // expression.
    bool count(bool ok) {
        if (!ok) refused++;
        return ok;
    }
    MemoryInterface* inner_;
};

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Keeps the order of the first list: now {A, B, C} against old {B} gives {A, C}. An empty old list
// makes everything new.
std::vector<std::string> newly(const std::vector<std::string>& now, const std::vector<std::string>& old) {
    std::vector<std::string> out;
    for (const std::string& n : now) {
        if (!contains(old, n)) out.push_back(n);
    }
    return out;
}

// An unset hook means not hardcore.
bool hardcore() { return g_hooks.is_hardcore && g_hooks.is_hardcore(); }

// One command of a pass, reported once when it reached outside memory.
void apply_checked(const PatchCommand& c, CheckedMemory& ee, CheckedMemory& iop, ExtendedState& s) {
    // The counters run on over a whole pass, so only the difference across this one command tells
    // whether it was the one refused.
    const u32 before = ee.refused + iop.refused;
    ApplyCommand(c, ee, iop, s);
    // The set is keyed by the command's address and insert yields true only the first time, so a
    // command that fails on each continuous pass is logged once. ReloadForGame and Unload must
    // empty the set, since a later command could be allocated at the same address and would then
    // stay silent.
    if (ee.refused + iop.refused != before && State().refusals_reported.insert(&c).second)
        LogFmt(LogLevel::Error, kLogErrorColour, "Patch: {} reaches outside memory; nothing was written there.",
               c.ToString());
}

// Walks the active list in the order in which EnablePatches filled it and runs the commands of one
// place.
void run_pass(PatchPlace place) {
    EngineState& st = State();
    CheckedMemory ee(g_hooks.ee), iop(g_hooks.iop);
    ExtendedState s;
    for (const PatchCommand* c : st.active_patches) {
        // A null entry marks the start of a group. The fresh state keeps an unfinished two-line
        // code or a leftover skip count from reaching into the next group.
        if (!c) {
            s = ExtendedState();
            continue;
        }
        // Commands of another place do not touch the state, so a condition that skips two lines
        // skips the next two extended EE lines of this same pass, even if lines of other places
        // stand between them.
        if (c->place == place) apply_checked(*c, ee, iop, s);
    }
}

} // namespace

EngineState& State() {
    // Built on first use and shared by the engine and the loading code.
    static EngineState s;
    return s;
}

// Copies the structure, but the memories that ee and iop point to must outlive their use here.
void SetHooks(const Hooks& hooks) { g_hooks = hooks; }
const Hooks& GetHooks() { return g_hooks; }

// These are references to the live lists, which a reload clears and refills, so a pointer to a
// group must not be kept across one.
const PatchList& GameDbGroups() { return State().gamedb_patches; }
const PatchList& GamePatchGroups() { return State().game_patches; }
const PatchList& CheatGroups() { return State().cheat_patches; }

// Only appends, so RefreshActivePatches empties the active lists first. The active list gets
// pointers to the groups' own commands: changing or freeing a group while it is listed leaves
// those pointers dangling.
u32 EnablePatches(const PatchList& groups, const std::vector<std::string>& enabled,
                  const std::vector<std::string>* newly_enabled) {
    EngineState& st = State();
    u32 count = 0;
    for (const PatchGroup& g : groups) {
        // A group without a name cannot be switched by name and is therefore always taken.
        if (!g.name.empty() && !contains(enabled, g.name)) continue;
        LogFmt(LogLevel::Info, LogColour::Green, "Enabled patch: {}", g.name.empty() ? "<unknown>" : g.name);
        // Opens the group for run_pass, which resets the extended state here.
        st.active_patches.push_back(nullptr);
        for (const PatchCommand& c : g.patches) {
            // The level is tested first so that ToString is not run for each command when the line
            // would not be logged.
            if (GetMaxLogLevel() >= LogLevel::Dev) LogFmt(LogLevel::Dev, LogColour::Default, "  {}", c.ToString());
            st.active_patches.push_back(&c);
        }
        st.active_dynamic_patches.insert(st.active_dynamic_patches.end(), g.dpatches.begin(), g.dpatches.end());
        // The last group that carries an override wins. Groups come in the order GameDB, game
        // patches, cheats, so a cheat's request replaces one from a game patch.
        if (g.override_aspect_ratio) st.override_aspect_ratio = g.override_aspect_ratio;
        if (g.override_interlace_mode) st.override_interlace_mode = g.override_interlace_mode;
        // A named group counts as one whatever its size, while an unnamed one counts its commands:
        // three commands and one dynamic patch add 4.
        count += g.name.empty() ? static_cast<u32>(g.patches.size() + g.dpatches.size()) : 1;
    }
    if (newly_enabled && !newly_enabled->empty()) {
        // The lambda takes its own copy of the names, so later changes to the caller's list do not
        // matter. The groups are reached by pointer, so the list object must still exist when the
        // lambda runs; the callers pass lists held in the static State().
        const std::vector<std::string> names = *newly_enabled;
        const PatchList* list = &groups;
        Host::RunOnCPUThread(
            [list, names]() {
                CheckedMemory ee(g_hooks.ee), iop(g_hooks.iop);
                for (const PatchGroup& g : *list) {
                    if (!contains(names, g.name)) continue;
                    ExtendedState s;
                    for (const PatchCommand& c : g.patches) {
                        // Runs just the commands meant for the moment of enabling, and just for
                        // the newly enabled names; the other places are left to the regular
                        // passes.
                        if (c.place == PPT_ON_LOAD_OR_WHEN_ENABLED) apply_checked(c, ee, iop, s);
                    }
                }
            },
            false);
    }
    return count;
}

// Rebuilds the active lists from the loaded groups in three steps: settle the enabled names, clear
// what the last refresh left, then enable GameDB, game and cheat groups in that order. It reads no
// patch files, so ReloadForGame must have loaded the groups before.
void RefreshActivePatches(bool reload_enabled_list, bool verbose, bool verbose_if_changed, bool apply_new) {
    EngineState& st = State();
    if (reload_enabled_list) {
        // Copied before the lists are overwritten, because newly() needs the former names to
        // compare with.
        const std::vector<std::string> old_cheats = st.enabled_cheats, old_patches = st.enabled_patches;
        st.enabled_cheats = EmuConfig.EnableCheats && !hardcore() ? Host::GetStringListSetting("Cheats", "Enable")
                                                                  : std::vector<std::string>();
        st.enabled_patches = Host::GetStringListSetting("Patches", "Enable");
        const std::vector<std::string> disabled = Host::GetStringListSetting("Patches", "Disable");
        // The two global settings act as if the user had enabled a group of that name; the test
        // avoids a duplicate entry.
        if (EmuConfig.EnableWideScreenPatches && !contains(st.enabled_patches, "Widescreen 16:9"))
            st.enabled_patches.emplace_back("Widescreen 16:9");
        if (EmuConfig.EnableNoInterlacingPatches && !contains(st.enabled_patches, "No-Interlacing"))
            st.enabled_patches.emplace_back("No-Interlacing");
        // Runs after the global settings have added their names, so a name in the disabled list
        // wins over them: with widescreen patches on, a disabled "Widescreen 16:9" still drops
        // out.
        std::erase_if(st.enabled_patches, [&](const std::string& n) { return contains(disabled, n); });
        st.newly_enabled_cheats = newly(st.enabled_cheats, old_cheats);
        st.newly_enabled_patches = newly(st.enabled_patches, old_patches);
    }
    // Taken before the clear, to tell further down whether the list changed in size.
    const size_t before = st.active_patches.size();
    st.active_patches.clear();
    st.override_aspect_ratio.reset();
    st.override_interlace_mode.reset();
    st.active_dynamic_patches.clear();

    std::string message;
    const auto append = [&message](std::string text) {
        if (!message.empty()) message += '\n';
        message += text;
    };
    st.gamedb_count = 0;
    if (EmuConfig.EnablePatches) {
        // With an empty name list only the unnamed GameDB groups become active.
        st.gamedb_count = EnablePatches(st.gamedb_patches, {}, nullptr);
        if (st.gamedb_count > 0)
            append(Host::TranslatePluralToString(Host::TranslateStdString("Patch", "%n GameDB patches are active."),
                                                 static_cast<int>(st.gamedb_count)));
    }
    st.game_count = EnablePatches(st.game_patches, st.enabled_patches, apply_new ? &st.newly_enabled_patches : nullptr);
    if (st.game_count > 0)
        append(Host::TranslatePluralToString(Host::TranslateStdString("Patch", "%n game patches are active."),
                                             static_cast<int>(st.game_count)));
    st.cheat_count = 0;
    if (EmuConfig.EnableCheats) {
        st.cheat_count = EnablePatches(st.cheat_patches, st.enabled_cheats, apply_new ? &st.newly_enabled_cheats : nullptr);
        if (st.cheat_count > 0)
            append(Host::TranslatePluralToString(Host::TranslateStdString("Patch", "%n cheat patches are active."),
                                                 static_cast<int>(st.cheat_count)));
    }
    // On a mere change the message is held back when GameDB patches are all there is; verbose
    // shows it regardless. The comparison is by list length, in which the null entry of each group
    // counts too.
    const bool only_gamedb = st.gamedb_count > 0 && st.game_count == 0 && st.cheat_count == 0;
    if (verbose || (verbose_if_changed && st.active_patches.size() != before && !only_gamedb)) {
        ImGuiManager::QueueOSDMessage(
            "LoadPatches", "\xef\x91\xa2",
            message.empty() ? Host::TranslateStdString(
                                  "Patch", "No cheats or patches (widescreen, compatibility or others) are found / enabled.")
                            : message,
            5.0f);
    }
    // Dynamic patches are matched when code is compiled, not by the passes, so the provider is
    // reset once the new lists are in place and at least one of them has entries.
    if ((!st.gamedb_dynamic_patches.empty() || !st.active_dynamic_patches.empty()) && g_hooks.reset_ee_provider)
        g_hooks.reset_ee_provider();
}

// Each pass walks the whole list, so the once-on-load commands of all active groups run before the
// first combined one, whatever the order of the groups.
void ApplyBootPatches() {
    run_pass(PPT_ONCE_ON_LOAD);
    run_pass(PPT_COMBINED_0_1);
    run_pass(PPT_ON_LOAD_OR_WHEN_ENABLED);
}

void ApplyContinuousPatches() {
    run_pass(PPT_CONTINUOUSLY);
    // Combined commands run at boot and again here on each call, after the continuous ones.
    run_pass(PPT_COMBINED_0_1);
}

// Compares the words around pc with each patch's pattern and, on a full match, writes the
// replacement words at offsets from the same pc.
void ApplyDynamicPatches(u32 pc) {
    if (!g_hooks.host_pointer || !g_hooks.write32) return;
    const auto matches = [pc](const DynamicPatch& dp) {
        // The first differing or unmapped word ends the comparison; a pattern without words
        // matches at once.
        for (const DynamicPatchWord& w : dp.pattern) {
            // The mask drops the top three address bits, the segment: pc 0x80100000 with offset
            // 0x10 is looked up at 0x00100010.
            const u8* p = g_hooks.host_pointer((pc + w.offset) & 0x1FFFFFFF);
            u32 v = 0;
            if (!p) return false;
            // Copied bytewise, as the host pointer need not be aligned for a u32.
            std::memcpy(&v, p, sizeof v);
            if (v != w.value) return false;
        }
        return true;
    };
    const auto apply = [pc, &matches](const std::vector<DynamicPatch>& list) {
        for (const DynamicPatch& dp : list) {
            if (!matches(dp)) continue;
            LogInfo("Applying Dynamic Patch to address 0x%08X", pc);
            for (const DynamicPatchWord& w : dp.replacement) g_hooks.write32(pc + w.offset, w.value);
        }
    };
    apply(State().active_dynamic_patches);
    // The database's dynamic patches are kept in a list of their own and belong to no group, so
    // they apply without an enabled name. They are matched after the active ones.
    apply(State().gamedb_dynamic_patches);
}

void ApplySettingOverrides() {
    EngineState& st = State();
    // The request counts only while the ratio is on automatic, so a fixed choice of the user
    // stands. The float is stored as its bit pattern: 1.5 becomes 0x3FC00000.
    if (st.override_aspect_ratio && EmuConfig.CurrentAspectRatio == static_cast<u8>(AspectRatioType::RAuto4_3_3_2)) {
        EmuConfig.CurrentCustomAspectRatio = std::bit_cast<u32>(*st.override_aspect_ratio);
        LogFmt(LogLevel::Info, LogColour::Gold, "Patch: Setting aspect ratio to {} by patch request.",
               *st.override_aspect_ratio);
    }
    // Mode 0 is the one value a patch may replace. Once replaced, the mode is no longer 0, so a
    // later request takes hold only after RereadPatchAffectingSettings has read the setting again.
    if (st.override_interlace_mode && EmuConfig.GS.deinterlace_mode == 0) {
        LogFmt(LogLevel::Info, LogColour::Gold, "Patch: Setting deinterlace mode to {} by patch request.",
               *st.override_interlace_mode);
        EmuConfig.GS.deinterlace_mode = *st.override_interlace_mode;
    }
}

bool RereadPatchAffectingSettings() {
    // The position in this table is the number stored as the aspect ratio, so the order must not
    // change.
    static constexpr const char* kAspectNames[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"};
    const u8 old_ar = EmuConfig.CurrentAspectRatio;
    const float old_custom = std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio);
    const u8 old_deinterlace = EmuConfig.GS.deinterlace_mode;
    const std::string ar = Host::GetStringSettingValue("VizIroz/GS", "AspectRatio",
                                                       old_ar < 5 ? kAspectNames[old_ar] : kAspectNames[1]);
    // A name that is not in the table leaves this at 1, the automatic ratio.
    u8 mapped = 1;
    for (u8 i = 0; i < 5; i++) {
        if (ar == kAspectNames[i]) mapped = i;
    }
    EmuConfig.GS.AspectRatio = mapped;
    EmuConfig.CurrentAspectRatio = mapped;
    EmuConfig.GS.deinterlace_mode = static_cast<u8>(Host::GetIntSettingValue("VizIroz/GS", "deinterlace_mode", 0));
    // Must follow the reread: the overrides test the user's own values, not those an earlier
    // override left behind.
    ApplySettingOverrides();
    return EmuConfig.CurrentAspectRatio != old_ar ||
           std::bit_cast<float>(EmuConfig.CurrentCustomAspectRatio) != old_custom ||
           EmuConfig.GS.deinterlace_mode != old_deinterlace;
}

// The counts are those of the last refresh and mix units, as EnablePatches counts a named group
// once and an unnamed one by its commands.
u32 GetGameDbPatchCount() { return State().gamedb_count; }
u32 GetGamePatchCount() { return State().game_count; }
u32 GetCheatPatchCount() { return State().cheat_count; }
u32 GetAllPatchCount() { return GetGameDbPatchCount() + GetGamePatchCount() + GetCheatPatchCount(); }

void Unload() {
    EngineState& st = State();
    st.override_aspect_ratio.reset();
    st.override_interlace_mode.reset();
    // With 0 here, the next ReloadForGame with a nonzero CRC loads the files again, even for the
    // same game.
    st.loaded_crc = 0;
    // Goes before the groups, because its entries point into them.
    st.active_patches.clear();
    st.active_dynamic_patches.clear();
    st.gamedb_dynamic_patches.clear();
    st.enabled_patches.clear();
    st.enabled_cheats.clear();
    st.refusals_reported.clear();
    st.cheat_patches.clear();
    st.game_patches.clear();
    st.gamedb_patches.clear();
}

} // namespace Patch
