#include "core/VMBoot/VMCdvd.h"

#include "core/VMManager/VMNeighbours.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDiscInfo.h"
#include "core/cdvd/CdvdDrive.h"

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
    return type < kCdvdSourceTypeCount ? CdvdGetSourcePath(source_type(type)) : std::string();
}
void set_source_file(u32 type, const std::string& path) {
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
} // namespace

void VMMachineInstallCdvd() {
    VMSetCdvdHooks({current_source_type, source_path, set_source_file, select_source, open_current_source, disc_info,
                    elf_crc, CdvdNewDisc, forget_source_files, load_elf});
    CdvdDriveInstall();
}
