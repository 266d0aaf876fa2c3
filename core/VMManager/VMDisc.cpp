/*
 * Works out who the current game is and spreads that identity. read_identity collects serial, CRC
 * and names from a GS dump, an ELF override, the BIOS or the disc. RefreshDiscDetails settles the
 * title, stores the result with SetDiscDetails, and then calls the consumers in turn: settings,
 * patches, user interface, graphics thread, achievements, remote access and memory cards.
 * ChangeDisc switches the source first and ends in the same refresh, so a swap and a boot share
 * one path. Play time is booked on the old serial before the new one replaces it.
 */
#include "core/VMManager/VMDisc.h"

#include "core/GameDatabase/GameDatabase.h"
#include "core/MTGS/MTGS.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/Patch/Patch.h"
#include "core/RemoteAccess/RemoteAccessServer.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/StringUtil.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace {

constexpr u32 kNoDisc = 2;
constexpr const char* kDiscIcon = "\uF8A2";

std::string tr(const char* text) {
    return Host::TranslateStdString("VMManager", text);
}

// Compares the tail of the path without regard to case. The size check comes first because the
// offset is unsigned: "a.iso" (5) against ".iso" (4) compares from offset 1, while a path shorter
// than the ending would wrap.
bool ends_with_any(std::string_view path, std::initializer_list<std::string_view> endings) {
    for (std::string_view e : endings)
        if (path.size() >= e.size() && StringUtil::EqualNoCase(path.substr(path.size() - e.size()), e))
            return true;
    return false;
}

struct DiscIdentity {
    std::string serial, elf, version, title;
    u32 crc = 0;
    bool has_serial = false;
};

// The order of the cases matters: a dump replay wins over whatever source is selected, and an
// override counts as the serial's origin only with no disc. has_serial stays false for the
// override's file title and for the BIOS serial, which keeps both out of the game database lookup.
DiscIdentity read_identity() {
    DiscIdentity d;
    const std::string& override_path = VMManager::GetElfOverride();
    const u32 type = VMCdvd().current_source_type();
    if (GSDumpReplayer::IsReplayingDump()) {
        d.serial = GSDumpReplayer::GetDumpSerial();
        d.crc = GSDumpReplayer::GetDumpCRC();
        d.has_serial = !d.serial.empty();
    } else if (type == kNoDisc && !override_path.empty()) {
        d.serial = std::string(Path::GetPathFileTitle(override_path));
    } else if (type == kNoDisc) {
        d.serial = BiosImage::Serial();
        d.title = fmt::format("PS2 BIOS ({})", BiosImage::RegionName());
    } else {
        VMCdvd().disc_info(&d.serial, &d.elf, &d.version, &d.crc, nullptr);
        d.has_serial = !d.serial.empty();
    }
    // Runs after every case above, so an override's CRC replaces the one from the disc or dump
    // while the serial stays.
    if (!override_path.empty()) d.crc = VMCdvd().elf_crc(override_path);
    return d;
}

// The server answers from the VM manager's getters; the machine's owner adds the state saves and loads.
void update_remote_access() {
    // The hooks are filled in on each call, even when the server itself needs no restart.
    RemoteAccessServer::Hooks& h = RemoteAccessServer::GetHooks();
    h.is_vm_valid = VMManager::IsVMValid;
    h.status = [] {
        const VMState state = VMManager::GetState();
        return state == VMState::Running ? 0u : state == VMState::Paused ? 1u : 2u;
    };
    h.title = [] { return VMManager::GetGameTitle(false); };
    h.serial = VMManager::GetDiscSerial;
    h.crc = VMManager::GetDiscCRC;
    h.version = VMManager::GetDiscVersion;
    const bool enabled = EmuConfig.EnableRemoteAccess;
    // Nothing to do when the server is already in the wanted state on the wanted slot. A new slot
    // needs a stop and a start, because the slot is handed over in Initialize.
    if (RemoteAccessServer::IsInitialized() == enabled && RemoteAccessServer::GetSlot() == EmuConfig.RemoteAccessSlot)
        return;
    RemoteAccessServer::Deinitialize();
    if (enabled) RemoteAccessServer::Initialize(EmuConfig.RemoteAccessSlot);
}

// Taking the ticks resets the counter, so no stretch of play is booked twice. Seconds are rounded
// to the nearest: 90.6 books 91, and 0.4 books 0.
void book_play_time(const std::string& serial) {
    const u64 ticks = VMManager::Internal::TakePlayTicks();
    const u64 seconds = static_cast<u64>(std::llround(Timer::TicksToSeconds(ticks)));
    GameList::AddPlayTime(serial, static_cast<s64>(std::time(nullptr)), seconds);
}

} // namespace

bool VMManager::IsDiscFileName(std::string_view path) {
    return ends_with_any(path, {".iso", ".bin", ".img", ".mdf", ".gz", ".cso", ".zso", ".chd"});
}

bool VMManager::IsElfFileName(std::string_view path) {
    return ends_with_any(path, {".elf"});
}

// With an empty serial stored, the next RefreshDiscDetails has no old game to book play time on.
void VMManager::ClearDiscDetails() {
    Internal::SetDiscDetails("", "", "", "", 0);
}

void VMManager::RefreshDiscDetails(bool always) {
    // Taken before SetDiscDetails overwrites them; they decide both the early return and who gets
    // the play time.
    const std::string old_serial = GetDiscSerial();
    const u32 old_crc = GetDiscCRC();
    DiscIdentity d = read_identity();
    if (!always && d.serial == old_serial && d.crc == old_crc) {
        LogInfo("Skipping disc details update, no change.");
        return;
    }
    const bool replaying = GSDumpReplayer::IsReplayingDump();
    // Comes after the early return, so an unchanged refresh leaves the play counter running. A
    // dump replay books nothing.
    if (!replaying && !old_serial.empty()) book_play_time(old_serial);

    const std::string source_path = VMCdvd().source_path(VMCdvd().current_source_type());
    const std::string list_title = GameList::FindTitleForPath(source_path);
    std::string search, replacement, memcard_filter;
    if (d.has_serial) {
        if (const GameDatabase::GameRecord* game = GameDatabase::LookupSerial(d.serial)) {
            memcard_filter = game->MemcardFilterString();
            if (!game->name_en.empty()) {
                // The pair tells SetEnglishTitle which part of the title to replace. Both stay
                // empty when the record has no English name.
                search = game->name;
                replacement = game->name_en;
            }
            // A title from the game list wins over the database name, and an override is added in
            // brackets, as in "Name [file]".
            d.title = !list_title.empty() ? list_title : game->name;
            if (!GetElfOverride().empty())
                d.title = fmt::format("{} [{}]", d.title, Path::GetPathFileTitle(GetElfOverride()));
        } else {
            LogWarning("Serial '%s' not found in GameDB.", d.serial.c_str());
        }
    }
    // Reached by an unknown serial or a source without one. The game list is asked first, then
    // serial, then boot ELF, so serial ABCD-12345 without a list title shows as "ABCD-12345 [?]".
    if (d.title.empty()) {
        d.title = list_title;
        if (d.title.empty()) {
            if (!d.serial.empty())
                d.title = fmt::format("{} [?]", d.serial);
            else if (!d.elf.empty())
                d.title = fmt::format("{} [?]", Path::GetPathFileName(d.elf));
            else
                d.title = tr("Unknown Game");
        }
    }
    Internal::SetEnglishTitle(search, replacement);
    // Must precede the calls below: ApplyGameFixes, for one, finds its database record through
    // GetDiscSerial.
    Internal::SetDiscDetails(d.serial, d.elf, d.version, d.title, d.crc);

    LogInfo("Disc changed to %s.", std::string(Path::GetPathFileName(source_path)).c_str());
    LogInfo("  Name: %s", d.title.c_str());
    LogInfo("  Serial: %s", d.serial.c_str());
    LogInfo("  Version: %s", d.version.c_str());
    LogFmt(LogLevel::Info, LogColour::Default, "  CRC: {:08X}", d.crc);

    SwapGameSettingsLayers();
    ApplySettings();
    // The active CRC is 0 until the ELF has executed, so a refresh during boot does not yet name a
    // running ELF to the patches.
    Patch::ReloadForGame(d.serial, GetActiveCRC(), true, true, false, false);
    VMFullscreenUI::GameChanged(source_path, d.serial, d.title, d.crc, GetElfCRC());
    if (MTGS::IsOpen()) MTGS::GameChanged(d.serial);
    // A replayed dump has no use for the rest: achievements, remote access and memory cards keep
    // their state.
    if (replaying) return;
    VMAchievements::GameChanged(d.crc, GetElfCRC());
    update_remote_access();
    FileMcd::ReopenAll(memcard_filter.empty() ? d.serial : memcard_filter);
}

void VMManager::ChangeDisc(u32 type, std::string path) {
    const u32 old_type = VMCdvd().current_source_type();
    // Copied before the switch, since both the revert and the "Disc removed." message need it.
    const std::string old_path = VMCdvd().source_path(old_type);
    VMCdvd().select_source(type);
    // An empty path keeps the file already set for that source type.
    if (!path.empty()) VMCdvd().set_source_file(type, path);
    Error error;
    if (VMCdvd().open_current_source(&error)) {
        if (type == kNoDisc) {
            if (!old_path.empty()) {
                ImGuiManager::QueueOSDMessage("ChangeDisc", kDiscIcon, tr("Disc removed."), 5.0f);
                LogDev("Removed disc: '%s'", old_path.c_str());
            } else {
                ImGuiManager::QueueOSDMessage("ChangeDisc", kDiscIcon, tr("No disc to remove."), 5.0f);
            }
        } else {
            ImGuiManager::QueueOSDMessage("ChangeDisc", kDiscIcon,
                                          fmt::format(fmt::runtime(tr("Disc changed to '{}'.")),
                                                      Path::GetPathFileName(VMCdvd().source_path(type))),
                                          5.0f);
        }
    } else {
        ImGuiManager::QueueOSDMessage(
            "ChangeDisc", kDiscIcon,
            fmt::format(fmt::runtime(
                            tr("Failed to open new disc image '{}'. Reverting to old image.\nError was: {}")),
                        Path::GetPathFileName(path), error.GetDescription()),
            15.0f);
        // The failed open has already changed the selection, and perhaps the file, so both are put
        // back before the old source is opened again.
        VMCdvd().select_source(old_type);
        if (!old_path.empty()) VMCdvd().set_source_file(old_type, old_path);
        Error revert_error;
        if (!VMCdvd().open_current_source(&revert_error)) {
            ImGuiManager::QueueOSDMessage(
                "ChangeDisc", kDiscIcon,
                fmt::format(fmt::runtime(
                                tr("Failed to switch back to old disc image. Removing disc.\nError was: {}")),
                            revert_error.GetDescription()),
                20.0f);
            // Last resort when neither disc opens: continue with an empty drive and ignore the
            // result.
            VMCdvd().select_source(kNoDisc);
            VMCdvd().open_current_source(nullptr);
        }
    }
    // Done on every outcome, including a revert.
    VMCdvd().start_disc_swap();
    // Without force, a revert to the same serial and CRC stops at the comparison and reloads
    // nothing.
    RefreshDiscDetails(false);
}
