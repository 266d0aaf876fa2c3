#include "core/VMManager/VMNeighbours.h"

#include "core/ee/elf/ElfObject.h"

#include "common/Error.h"

#include <map>
#include <utility>
#include <mutex>

namespace {
std::mutex g_calls_mutex;
} // namespace

// Hands out the list itself without taking the lock, so read or clear it only while no other
// thread can be recording.
std::vector<std::string>& VMNeighbours::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void VMNeighbours::Record(std::string call) {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    Calls().push_back(std::move(call));
}

namespace {
VMUnitHooks g_units;
}

void VMSetUnitHooks(const VMUnitHooks& hooks) {
    g_units = hooks;
}

const VMUnitHooks& VMUnits() {
    return g_units;
}

void VU1Thread::WaitVU1() {
    // Recorded before the hook runs, so anything the hook records itself comes later in the list.
    // The other forwarding functions keep this order too.
    VMNeighbours::Record("VU1Thread::WaitVU1");
    if (g_units.vu1_wait) g_units.vu1_wait();
}

void VU1Thread::SetAffinity(u64 mask) {
    VMNeighbours::Record("VU1Thread::SetAffinity(" + std::to_string(mask) + ")");
    if (g_units.vu1_set_affinity) g_units.vu1_set_affinity(mask);
}

void Spu2Core::SetOutputPaused(bool paused) {
    VMNeighbours::Record(paused ? "Spu2Core::SetOutputPaused(true)" : "Spu2Core::SetOutputPaused(false)");
    if (g_units.spu2_set_output_paused) g_units.spu2_set_output_paused(paused);
}

void Spu2Core::OnTargetSpeedChanged() {
    VMNeighbours::Record("Spu2Core::OnTargetSpeedChanged");
    if (g_units.spu2_target_speed_changed) g_units.spu2_target_speed_changed();
}

namespace {
struct SoundOutput {
    bool present = false;
    u32 volume = 0;
    bool muted_in_settings = false;
    bool muted = false;
} g_sound;
} // namespace

void VMNeighbours::SetSoundOutput(bool present, u32 volume, bool muted_in_settings) {
    g_sound = {present, volume, muted_in_settings, false};
}

u32 SPU2GetOutputVolume() {
    if (g_units.spu2_get_volume) return g_units.spu2_get_volume();
    return g_sound.present ? g_sound.volume : 0;
}

// The call is recorded even when nothing takes the volume: with no hook and no output present the
// value is dropped, and SPU2GetOutputVolume goes on returning 0.
void SPU2SetOutputVolume(u32 volume) {
    VMNeighbours::Record("SPU2SetOutputVolume(" + std::to_string(volume) + ")");
    if (g_units.spu2_set_volume) return g_units.spu2_set_volume(volume);
    if (g_sound.present) g_sound.volume = volume;
}

bool SPU2SetOutputMuted(bool muted) {
    if (g_units.spu2_set_muted) return g_units.spu2_set_muted(muted);
    // Muting needs only an output, but unmuting is refused while the settings mute the sound. With
    // an output muted in the settings, a request for true succeeds and a following one for false
    // returns false and leaves the sound muted.
    if (!g_sound.present || (!muted && g_sound.muted_in_settings)) return false;
    g_sound.muted = muted;
    return true;
}

bool SPU2IsOutputMuted() {
    if (g_units.spu2_is_muted) return g_units.spu2_is_muted();
    // Reports only what SPU2SetOutputMuted stored; muted_in_settings alone does not make this
    // true.
    return g_sound.muted;
}

namespace {
// A switch kept apart from the client's own mode, so hardcore mode can be on with no client
// installed.
bool g_hardcore = false;
VMAchievementsHooks g_achievements;
} // namespace
void VMSetAchievementsHooks(const VMAchievementsHooks& hooks) {
    g_achievements = hooks;
}
bool VMAchievements::IsActive() {
    // With no hook this is false, and SetState then skips NotifyPaused.
    return g_achievements.is_active && g_achievements.is_active();
}
void VMNeighbours::SetHardcoreMode(bool active) {
    g_hardcore = active;
}
bool VMAchievements::IsHardcoreModeActive() {
    // Either source is enough to turn the mode on, which is why DisableHardcoreMode has to clear
    // the flag and also tell the client.
    return g_hardcore || (g_achievements.is_hardcore_mode_active && g_achievements.is_hardcore_mode_active());
}
// Forwarded without being recorded, as are ReevaluateHardcoreMode, ResetClient and the two
// state-data calls, so a check of the call order does not see them.
void VMAchievements::NotifyPaused(bool paused) {
    if (g_achievements.notify_paused) g_achievements.notify_paused(paused);
}
void VMAchievements::SwitchToExternalIntegration() {
    VMNeighbours::Record("Achievements::SwitchToExternalIntegration");
    if (g_achievements.switch_to_external_integration) g_achievements.switch_to_external_integration();
}
void VMAchievements::DisableHardcoreMode() {
    VMNeighbours::Record("Achievements::DisableHardcoreMode");
    g_hardcore = false;
    if (g_achievements.disable_hardcore_mode) g_achievements.disable_hardcore_mode();
}
bool VMAchievements::ReevaluateHardcoreMode(bool booting) {
    // Without a client the answer is false, meaning no change, and g_hardcore is not touched.
    return g_achievements.reevaluate_hardcore_mode && g_achievements.reevaluate_hardcore_mode(booting);
}
void VMAchievements::ResetClient() {
    if (g_achievements.reset_client) g_achievements.reset_client();
}
void VMAchievements::SaveStateData(SaveStateBase& state) {
    if (g_achievements.save_state_data) g_achievements.save_state_data(state);
}
void VMAchievements::LoadStateData(const u8* data, u32 size) {
    if (g_achievements.load_state_data) g_achievements.load_state_data(data, size);
}


bool HostPlatform::SetTimerResolutionIncreased(bool enabled) {
    VMNeighbours::Record(enabled ? "HostPlatform::SetTimerResolutionIncreased(true)"
                                 : "HostPlatform::SetTimerResolutionIncreased(false)");
    // Reporting success makes SetState mark the period as held, so the matching release is
    // requested and recorded later.
    return true;
}

bool HostPlatform::SetScreensaverInhibit(bool inhibit) {
    VMNeighbours::Record(inhibit ? "HostPlatform::SetScreensaverInhibit(true)"
                                 : "HostPlatform::SetScreensaverInhibit(false)");
    // With true here update_screensaver stores the new value, and a repeated request is not
    // recorded again.
    return true;
}

namespace {
VMSymbolImporterHooks symbol_importer_hooks;
} // namespace
void VMSetSymbolImporterHooks(const VMSymbolImporterHooks& hooks) { symbol_importer_hooks = hooks; }
void R5900SymbolImporter::OnElfChanged(const std::vector<u8>& image, const std::string& path) {
    // Only the path goes into the text; the image reaches the hook alone.
    VMNeighbours::Record("R5900SymbolImporter::OnElfChanged(" + path + ")");
    if (symbol_importer_hooks.elf_changed) symbol_importer_hooks.elf_changed(image, path);
}
void R5900SymbolImporter::OnElfLoadedInMemory() {
    VMNeighbours::Record("R5900SymbolImporter::OnElfLoadedInMemory");
    if (symbol_importer_hooks.elf_loaded_in_memory) symbol_importer_hooks.elf_loaded_in_memory();
}
void VMAchievements::GameChanged(u32 disc_crc, u32 crc) {
    // The text carries the running ELF's CRC in decimal; disc_crc is passed to the hook only.
    VMNeighbours::Record("Achievements::GameChanged(" + std::to_string(crc) + ")");
    if (g_achievements.game_changed) g_achievements.game_changed(disc_crc, crc);
}
void HostHooks::PumpMessagesOnCPUThread() {
    VMNeighbours::Record("Host::PumpMessagesOnCPUThread");
}
void IopCpu::Reset() {
    VMNeighbours::Record("IopCpu::Reset");
    if (g_units.iop_reset) g_units.iop_reset();
}
void VuCpu::Reset(u32 unit) {
    VMNeighbours::Record("VuCpu::Reset(" + std::to_string(unit) + ")");
    if (g_units.vu_reset) g_units.vu_reset(unit);
}
// Has no hook to forward to, so the call is only recorded.
void recVU0::Reset() {
    VMNeighbours::Record("recVU0::Reset");
}
void VifBlocks::Reset(u32 vif) {
    VMNeighbours::Record("VifBlocks::Reset(" + std::to_string(vif) + ")");
    if (g_units.vif_reset) g_units.vif_reset(vif);
}
void VU1Thread::ResetRing() {
    VMNeighbours::Record("VU1Thread::ResetRing");
    if (g_units.vu1_reset_ring) g_units.vu1_reset_ring();
}

namespace {
struct DiscStandIns {
    std::map<std::string, VMNeighbours::StandInDisc> discs;
    std::map<std::string, std::string> titles;
    u32 type = 2;
    std::string paths[3];
};
DiscStandIns& discs() {
    static DiscStandIns d;
    return d;
}
} // namespace

void VMNeighbours::SetDisc(const std::string& path, const StandInDisc& disc) { discs().discs[path] = disc; }
// Assigning a fresh object also clears the game titles and the source paths and returns the type
// to 2.
void VMNeighbours::ClearDiscs() { discs() = DiscStandIns(); }
void VMNeighbours::SetGameListTitle(const std::string& path, const std::string& title) { discs().titles[path] = title; }

namespace {
u32 standin_source_type() { return discs().type; }
// The bound keeps type inside the three-entry array; a larger value reads as an empty path, and
// the setter below ignores it.
std::string standin_source_path(u32 type) { return type < 3 ? discs().paths[type] : std::string(); }
void standin_set_source_file(u32 type, const std::string& path) {
    if (type < 3) discs().paths[type] = path;
}
// An unknown type selects no disc, so d.type can index paths elsewhere without a check.
void standin_select_source(u32 type) { discs().type = type < 3 ? type : 2; }
bool standin_open_current_source(Error* error) {
    DiscStandIns& d = discs();
    // No disc always opens. For types 0 and 1 the selected path must have been given to SetDisc
    // with opens left true; otherwise the error is set and the result is false.
    if (d.type == 2) return true;
    const auto it = d.discs.find(d.paths[d.type]);
    if (it == d.discs.end() || !it->second.opens) {
        Error::SetString(error, "The file does not exist.");
        return false;
    }
    return true;
}
bool standin_disc_info(std::string* serial, std::string* elf, std::string* version, u32* crc, Error*) {
    DiscStandIns& d = discs();
    const auto it = d.discs.find(d.paths[d.type]);
    // The four outputs are written only on success, so the caller's values survive a false result.
    // The opens flag is not looked at here.
    if (d.type == 2 || it == d.discs.end()) return false;
    *serial = it->second.serial;
    *elf = it->second.elf;
    *version = it->second.version;
    *crc = it->second.crc;
    return true;
}
u32 standin_elf_crc(const std::string& path) {
    ElfObject elf;
    // A file that cannot be opened gives 0, and the reason is dropped because no error object is
    // passed.
    return elf.OpenFile(path, false, nullptr) ? elf.ComputeCrc() : 0;
}
void standin_start_disc_swap() { VMNeighbours::Record("CdvdStartDiscSwap"); }
void standin_forget_source_files() {
    // Empties the paths but keeps the selected type and the registered discs.
    for (std::string& path : discs().paths) path.clear();
    VMNeighbours::Record("CdvdForgetSourceFiles");
}
bool standin_load_elf(ElfObject* elf, const std::string& path, bool is_psx, Error* error) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // cdrom0: paths are refused, while a host path with cdrom further in goes on to OpenFile.
    if (path.rfind("cdrom", 0) == 0) {
        Error::SetString(error, "No disc drive in this machine yet.");
        return false;
    }
    return elf->OpenFile(path, is_psx, error);
}

VMCdvdHooks& cdvd_hooks() {
    // Filled by position, so the order must follow the fields of VMCdvdHooks. Swapping
    // start_disc_swap and forget_source_files would still compile, since both have the same type.
    static VMCdvdHooks h{standin_source_type,     standin_source_path,         standin_set_source_file,
                         standin_select_source,   standin_open_current_source, standin_disc_info,
                         standin_elf_crc,         standin_start_disc_swap,     standin_forget_source_files,
                         standin_load_elf};
    return h;
}
} // namespace

// Unlike the other tables this one has no fallback for single entries. GetDiscPath calls through
// it without a null check, so an installed table must fill every pointer.
void VMSetCdvdHooks(const VMCdvdHooks& hooks) { cdvd_hooks() = hooks; }
const VMCdvdHooks& VMCdvd() { return cdvd_hooks(); }
std::string BiosImage::Serial() { return g_units.bios_serial ? g_units.bios_serial() : "SCPH-39001"; }
std::string BiosImage::RegionName() { return g_units.bios_region_name ? g_units.bios_region_name() : "USA"; }
std::string GameList::FindTitleForPath(const std::string& path) {
    if (g_units.game_list_title) return g_units.game_list_title(path);
    const auto it = discs().titles.find(path);
    return it == discs().titles.end() ? std::string() : it->second;
}
void GameList::AddPlayTime(const std::string& serial, s64 last_played, u64 seconds) {
    // The text leaves out last_played, which goes to the hook only.
    VMNeighbours::Record("GameList::AddPlayTime(" + serial + ", " + std::to_string(seconds) + ")");
    if (g_units.game_list_add_play_time) g_units.game_list_add_play_time(serial, last_played, seconds);
}

void Spu2Core::ApplyConfigChanges(const ZamrixConfig& old) {
    VMNeighbours::Record("Spu2Core::ApplyConfigChanges");
    if (g_units.spu2_apply_config) g_units.spu2_apply_config(old);
}
namespace {
void (*dev9_apply_hook)(const ZamrixConfig&) = nullptr;
} // namespace
// Passing null removes the hook, and later calls are then only recorded; the USB one below works
// the same way.
void Dev9::SetApplyHook(void (*hook)(const ZamrixConfig&)) { dev9_apply_hook = hook; }
void Dev9::ApplyConfigChanges(const ZamrixConfig& old) {
    VMNeighbours::Record("Dev9::ApplyConfigChanges");
    if (dev9_apply_hook) dev9_apply_hook(old);
}
namespace {
void (*usb_apply_hook)(const ZamrixConfig&) = nullptr;
} // namespace
void UsbPorts::SetApplyHook(void (*hook)(const ZamrixConfig&)) { usb_apply_hook = hook; }
void UsbPorts::ApplyConfigChanges(const ZamrixConfig& old) {
    VMNeighbours::Record("UsbPorts::ApplyConfigChanges");
    if (usb_apply_hook) usb_apply_hook(old);
}
void VMAchievements::ApplyConfigChanges(const ZamrixConfig& old) {
    VMNeighbours::Record("Achievements::ApplyConfigChanges");
    if (g_achievements.apply_config_changes) g_achievements.apply_config_changes(old);
}
bool VMAchievements::GetRichPresence(std::string* icon, std::string* text) {
    // Without a hook this is false and neither string is written.
    return g_achievements.get_rich_presence && g_achievements.get_rich_presence(icon, text);
}

