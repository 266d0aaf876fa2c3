/*
 * Connects the VM manager to the CDVD layer through tables of function pointers. Small adapters
 * turn the manager's plain source numbers into CDVD source types, and VMMachineInstallCdvd
 * registers them along with the drive's callbacks into the manager, memory cards and counters.
 * Boot installs them once it holds the CDVD lock and before it uses VMCdvd().
 */
#include "core/VMBoot/VMCdvd.h"

#include "core/Recording/InputRecording.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SaveStateZip/SaveStateInternals.h"
#include "core/VMBoot/VMBootNeighbours.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDiscInfo.h"
#include "core/cdvd/CdvdDrive.h"
#include "core/cdvd/CdvdNvram.h"
#include "core/cdvd/ps1/CdromController.h"
#include "core/ee/counters/Counters.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include <string>

namespace {
// The manager numbers the sources as the CDVD layer does; anything else is no disc.
CdvdSourceType source_type(u32 type) {
    return type < kCdvdSourceTypeCount ? static_cast<CdvdSourceType>(type) : CdvdSourceType::NoDisc;
}

u32 current_source_type() {
    return static_cast<u32>(CdvdGetCurrentSourceType());
}
std::string source_path(u32 type) {
    // Tests the range itself, because source_type would turn an unknown number into NoDisc and
    // return that source's path.
    return type < kCdvdSourceTypeCount ? CdvdGetSourcePath(source_type(type)) : std::string();
}
void set_source_file(u32 type, const std::string& path) {
    // An unknown type is ignored here, whereas select_source falls back to NoDisc.
    if (type < kCdvdSourceTypeCount) CdvdSetSourcePath(source_type(type), path);
}
void select_source(u32 type) {
    CdvdSetSourceType(source_type(type));
}
// A disc change opens the new source over the old one, so the old one is closed first.
bool open_current_source(Error* error) {
    CdvdCloseDisc();
    return CdvdOpenDisc(error);
}
// Success means a serial was found; without one it returns false even if other fields were filled.
// The serial pointer must not be null, and the error is left untouched.
bool disc_info(std::string* serial, std::string* elf, std::string* version, u32* crc, Error*) {
    s32 kind = 0;
    CdvdGetDiscInfo(serial, elf, version, crc, &kind);
    return !serial->empty();
}
u32 elf_crc(const std::string& path) {
    return CdvdGetElfCrc(path);
}
void forget_source_files() {
    CdvdClearSourcePaths();
}
bool load_elf(ElfObject* elf, const std::string& path, bool is_psx, Error* error) {
    return cdvdLoadElf(elf, path, is_psx, error);
}

// The drive's power-off command ends the machine as the host's shutdown request does, without a question.
void request_shutdown() {
    HostHooks::RequestShutdown(false, true, false);
}
void queue_osd_message(const char* key, const std::string& message, float seconds) {
    ImGuiManager::QueueOSDMessageString(key, message, seconds);
}
} // namespace

void VMMachineInstallCdvd() {
    // Filled by position, so the order must follow the hook structure's fields.
    VMSetCdvdHooks({current_source_type, source_path, set_source_file, select_source, open_current_source, disc_info,
                    elf_crc, CdvdNewDisc, forget_source_files, load_elf});
    SaveState::SetDiscFreezes({CdromFreeze, CdvdFreeze});
    CdvdDriveHooks drive;
    // Functions are stored rather than results, so the drive gets the answer current at each call.
    drive.fast_boot_pending = VMManager::IsFastBootPending;
    drive.disc_serial = VMManager::GetDiscSerial;
    drive.request_shutdown = request_shutdown;
    drive.video_frequency = GetVideoModeFrequency;
    drive.memcard_second = FileMcd::NextFrameAll;
    CdvdSetDriveHooks(drive);
    CdvdCommonHooks common;
    common.new_disc = CdvdNewDisc;
    common.queue_osd_message = queue_osd_message;
    CdvdSetCommonHooks(common);
    // Boot settles fast boot only after this installation, so a value copied here would be too
    // early.
    CdvdFastBootRequested = VMManager::IsFastBootRequested;
    CdvdInputRecordingActive = InputRecording::IsActive;
    // Comes last, once the hooks are in place.
    CdvdDriveInstall();
}
