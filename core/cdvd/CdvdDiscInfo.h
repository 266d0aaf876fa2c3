#pragma once
// What is on the disc: the boot executable SYSTEM.CNF names, PS1 or PS2, the version, the serial and the
// executable's CRC; and executables loaded from the disc or the host by their device path.

#include "common/Types.h"

#include <string>
#include <string_view>

class ElfObject;
class Error;
class IsoReader;

enum CdvdDiscKind : s32 {
    CDVD_DISC_NONE = 0,
    CDVD_DISC_PS1 = 1,
    CDVD_DISC_PS2 = 2,
};

bool cdvdLoadElf(ElfObject* elf, std::string_view path, bool isPSXElf, Error* error);
bool CdvdLoadElfFromIso(ElfObject* elf, IsoReader& reader, std::string_view path, bool isPSXElf, Error* error);
u32 CdvdGetElfCrc(const std::string& path);
// Every output but the version may be null.
void CdvdGetDiscInfo(std::string* out_serial, std::string* out_elf_path, std::string* out_version, u32* out_crc,
                     s32* out_disc_kind);
// The serial an executable path gives (ABCD_123.45;1 gives ABCD-12345); empty for names of another form.
std::string CdvdSerialFromElfPath(std::string_view path);
